#pragma once

#include <PlatformImage/platformimage_export.h>

#include <QString>
#include <QVariant>

namespace platform
{

/**
 * Keys of image property dictionaries (QVariantMap). A source reports, for its container and for each frame,
 * a dictionary with top-level entries and nested dictionaries for the EXIF, TIFF, GPS, GIF and PNG groups; a
 * destination reads the same keys back. A null value (see isNullProperty) stands for "no value": given to a
 * destination it removes the property instead of writing it.
 *
 * EXIF, TIFF and GPS entries are keyed by their EXIF tag names ("PixelXDimension", "SubjectArea",
 * "Orientation", "GPSLatitude" …). Integers are int, rationals double, texts QString, several values a
 * QVariantList, undefined bytes QByteArray.
 */
struct PLATFORMIMAGE_EXPORT ImageProperty
{
    // Top level.
    static inline const QString PixelWidth = QStringLiteral("PixelWidth");
    static inline const QString PixelHeight = QStringLiteral("PixelHeight");
    /** The EXIF orientation 1 to 8 of the stored pixels (1 is upright). */
    static inline const QString Orientation = QStringLiteral("Orientation");
    /** Container only: the byte size of the encoded data. */
    static inline const QString FileSize = QStringLiteral("FileSize");

    // Groups.
    static inline const QString ExifDictionary = QStringLiteral("{Exif}");
    static inline const QString TIFFDictionary = QStringLiteral("{TIFF}");
    static inline const QString GPSDictionary = QStringLiteral("{GPS}");
    static inline const QString GIFDictionary = QStringLiteral("{GIF}");
    static inline const QString PNGDictionary = QStringLiteral("{PNG}");

    // Entries of the groups.
    static inline const QString ExifPixelXDimension = QStringLiteral("PixelXDimension");
    static inline const QString ExifPixelYDimension = QStringLiteral("PixelYDimension");
    static inline const QString ExifSubjectArea = QStringLiteral("SubjectArea");
    static inline const QString TIFFOrientation = QStringLiteral("Orientation");
    /** GIF: how often the animation repeats as the file says it (0: for ever); absent when the file says nothing. */
    static inline const QString GIFLoopCount = QStringLiteral("LoopCount");
    /** GIF: seconds a frame is shown, with delays of 0.01 s or less read as 0.1 s, as GIFs are commonly shown. */
    static inline const QString GIFDelayTime = QStringLiteral("DelayTime");
    /** GIF: seconds a frame is shown, exactly as the file says. */
    static inline const QString GIFUnclampedDelayTime = QStringLiteral("UnclampedDelayTime");
    static inline const QString GIFHasGlobalColorMap = QStringLiteral("HasGlobalColorMap");
    /** PNG: the rendering intent of an sRGB chunk. */
    static inline const QString PNGsRGBIntent = QStringLiteral("sRGBIntent");

    /** A value that stands for "no value". */
    static QVariant nullValue() { return QVariant::fromValue(nullptr); }
    /** True for an invalid QVariant and for a null pointer value. */
    static bool isNullProperty(const QVariant &value);
};

/** Type identifiers of the image formats sources read and destinations write. */
struct PLATFORMIMAGE_EXPORT ImageType
{
    static inline const QString PNG = QStringLiteral("public.png");
    static inline const QString JPEG = QStringLiteral("public.jpeg");
    static inline const QString GIF = QStringLiteral("com.compuserve.gif");
    static inline const QString TIFF = QStringLiteral("public.tiff");
    static inline const QString BMP = QStringLiteral("com.microsoft.bmp");
    static inline const QString ICO = QStringLiteral("com.microsoft.ico");
    static inline const QString WebP = QStringLiteral("org.webmproject.webp");
};

} // namespace platform
