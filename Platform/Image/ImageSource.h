#pragma once

#include <PlatformImage/platformimage_export.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace platform
{

class ImageSourcePrivate;

/**
 * Encoded image bytes opened for reading: the container's type, how many images (frames) it holds, the
 * properties of the container and of each image (keys of ImageProperty) and each image decoded.
 *
 * Sources read PNG, JPEG, GIF, TIFF, BMP, ICO and WebP, recognised by their leading bytes. Pixels come from
 * Qt's image readers, stored as they are (no EXIF orientation applied; CMYK JPEGs arrive as RGB, since Qt has
 * no CMYK image format); EXIF, TIFF and GPS groups come from exiv2; GIF timing and looping come from the GIF's
 * own blocks. The bytes are untrusted: Qt's allocation limit stays in force, and the frames of one source
 * together decode at most decodedBytesLimit() bytes; frames past it do not decode.
 *
 * Thread-safe; shared by std::shared_ptr.
 */
class PLATFORMIMAGE_EXPORT ImageSource
{
public:
    /** A source for \a data, or null when the bytes are of no format read here. The source may still hold no image. */
    [[nodiscard]] static std::shared_ptr<ImageSource> create(const QByteArray &data);
    ~ImageSource();
    ImageSource(const ImageSource &) = delete;
    ImageSource &operator=(const ImageSource &) = delete;

    const QByteArray &data() const;
    /** The type identifier of the container (ImageType). */
    QString type() const;
    /** How many images the container holds; frames that will not decode are counted too. */
    int count() const;
    /** The container's properties: its file size and, for a GIF, the GIF group with the loop count. */
    QVariantMap properties() const;
    /** The properties of image \a index, or nothing when the index is out of range. */
    std::optional<QVariantMap> propertiesAtIndex(int index) const;
    /** Image \a index decoded, or nothing when it is out of range or does not decode. */
    std::optional<QImage> imageAtIndex(int index) const;

    /** The most bytes the frames of one source decode to together. */
    static qsizetype decodedBytesLimit();

private:
    explicit ImageSource(std::unique_ptr<ImageSourcePrivate> d);
    const std::unique_ptr<ImageSourcePrivate> d;
};

} // namespace platform
