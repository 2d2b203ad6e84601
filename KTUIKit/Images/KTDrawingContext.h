#pragma once

#include <KTUIKit/Images/KTColorSpace.h>
#include <KTUIKit/Images/KTNativeImage.h>
#include <KTUIKit/ktuikit_export.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

/** Where and whether a bitmap's pixels keep alpha. */
enum class KTImageAlphaInfo { None, PremultipliedLast, PremultipliedFirst, Last, First, NoneSkipLast, NoneSkipFirst, Only };

/** The layout of a bitmap's pixels: its alpha and whether 32-bit pixels are little-endian. */
struct KTUIKIT_EXPORT KTBitmapInfo
{
    KTImageAlphaInfo alphaInfo = KTImageAlphaInfo::None;
    bool byteOrder32Little = false;
    bool operator==(const KTBitmapInfo &) const = default;
};

/**
 * An off-screen bitmap of a given size (points) and scale (pixels per point) to draw into with a QPainter
 * and take out as an image or as encoded data.
 *
 * The bitmap has 8 bits per component. Its pixel size is the size times the scale, each side rounded to the
 * nearest integer (halves away from zero); drawing coordinates are points, already scaled, with the origin
 * at the top left. RGB spaces draw into premultiplied 32-bit ARGB; monochrome spaces into 8-bit grey (or,
 * with alpha, into ARGB whose snapshot is grey); CMYK spaces, which Qt cannot hold, into opaque RGB.
 *
 * An identity object (std::shared_ptr); one thread at a time.
 */
class KTUIKIT_EXPORT KTDrawingContext
{
public:
    /**
     * A new context, or null when the pixel size rounds to 0 on either side or the bitmap cannot be
     * allocated. A colour space that cannot serve for output, or none, is replaced by sRGB.
     */
    [[nodiscard]] static std::shared_ptr<KTDrawingContext> drawingContextWithSize(
        QSizeF size, std::optional<KTColorSpace> colorSpace, KTImageAlphaInfo alphaInfo, double scale);
    /** The same at defaultContextScale(). */
    [[nodiscard]] static std::shared_ptr<KTDrawingContext> drawingContextWithSize(
        QSizeF size, std::optional<KTColorSpace> colorSpace, KTImageAlphaInfo alphaInfo);
    /** The same with defaultAlphaInfoForColorSpace(). */
    [[nodiscard]] static std::shared_ptr<KTDrawingContext> drawingContextWithSize(QSizeF size, const KTColorSpace &colorSpace);
    /** The same in copyDefaultColorSpace(). */
    [[nodiscard]] static std::shared_ptr<KTDrawingContext> drawingContextWithSize(QSizeF size);

    /** sRGB. */
    static KTColorSpace copyDefaultColorSpace();
    /** 1.0. */
    static double defaultContextScale();
    /** Premultiplied alpha first, except for monochrome spaces and spaces of 1 or 4 components: no alpha. */
    static KTImageAlphaInfo defaultAlphaInfoForColorSpace(const KTColorSpace &colorSpace);
    /**
     * Other than monochrome: 32-bit little-endian pixels with premultiplied alpha first, or no alpha for a
     * space of 1 or 4 components. Monochrome: \a alphaInfo, alpha last becoming premultiplied alpha last.
     */
    static KTBitmapInfo defaultBitmapInfoForColorSpace(const KTColorSpace &colorSpace, KTImageAlphaInfo alphaInfo);

    /** The alpha layout of a decoded image's pixels. */
    static KTImageAlphaInfo alphaInfoOfImage(const QImage &image);
    /** The colour space of a decoded image: monochrome for grey pixels, none for an alpha mask, else its RGB space (sRGB when it names none). */
    static std::optional<KTColorSpace> colorSpaceOfImage(const QImage &image);

    /** The bitmap itself; drawing with a QPainter on it changes the context's contents. */
    QImage &graphicsContext() { return m_bitmap; }
    /** Replaces the bitmap. */
    void setGraphicsContext(const QImage &bitmap) { m_bitmap = bitmap; }

    /** Runs \a handler with a painter on the bitmap, scaled to points, antialiased and with smooth image scaling; ends the painter after. */
    void drawInContextWithHandler(const std::function<void(QPainter &)> &handler);

    /** A copy of the current contents. */
    QImage copyContentsAsImage() const;
    /** The contents as the interface's image, sized size(). */
    KTNativeImage contentsAsImage() const;
    /** The contents as a bitmap. */
    QImage bitmapImageRep() const { return copyContentsAsImage(); }
    /** The contents encoded as one image of type \a typeIdentifier; nothing when that type cannot be written or writing fails. */
    std::optional<QByteArray> contentsAsImageDataOfType(const QString &typeIdentifier) const;

    /** The size asked for, in points. */
    QSizeF unscaledSize() const { return m_unscaledSize; }
    /** The size in pixels: unscaledSize() times the scale (not rounded). */
    QSizeF size() const { return m_unscaledSize * m_contextScale; }
    double contextScale() const { return m_contextScale; }
    /** The bitmap's pixel layout. */
    KTBitmapInfo bitmapInfo() const { return m_bitmapInfo; }
    KTColorSpace colorSpace() const { return m_colorSpace; }

private:
    KTDrawingContext() = default;

    QImage m_bitmap;
    QSizeF m_unscaledSize;
    double m_contextScale = 1.0;
    KTBitmapInfo m_bitmapInfo;
    KTColorSpace m_colorSpace;
};
