/*
 * Turns a size, colour space and scale into a QImage to paint on, then gives out snapshots of it
 * as images or encoded bytes. The shorter factories fill in defaults and end in the four-argument
 * one, which picks the pixel format, checks the limits and sets the members. Drawing changes
 * m_bitmap in place, while the image and data exports both go through copyContentsAsImage(), so
 * its grey conversion applies to them alike.
 */
#include "KTDrawingContext.h"

#include <Platform/Image/ImageDestination.h>

#include <cmath>

namespace
{

/** The most bytes one context's bitmap may take. */
constexpr qint64 maximumBitmapBytes = qint64(1) << 30;

bool hasAlpha(KTImageAlphaInfo alphaInfo)
{
    switch (alphaInfo) {
    case KTImageAlphaInfo::None:
    case KTImageAlphaInfo::NoneSkipLast:
    case KTImageAlphaInfo::NoneSkipFirst:
        return false;
    default:
        return true;
    }
}

QImage::Format bitmapFormat(const KTColorSpace &colorSpace, const KTBitmapInfo &info)
{
    switch (colorSpace.model) {
    case KTColorSpace::Model::CMYK:
        return QImage::Format_RGB32;
    case KTColorSpace::Model::Monochrome:
        // Tested before hasAlpha(), which is also true for Only and would choose ARGB instead of
        // the one-byte mask.
        if (info.alphaInfo == KTImageAlphaInfo::Only)
            return QImage::Format_Alpha8;
        return hasAlpha(info.alphaInfo) ? QImage::Format_ARGB32_Premultiplied : QImage::Format_Grayscale8;
    case KTColorSpace::Model::RGB:
        break;
    }
    return hasAlpha(info.alphaInfo) ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

} // namespace

std::shared_ptr<KTDrawingContext> KTDrawingContext::drawingContextWithSize(
    QSizeF size, std::optional<KTColorSpace> colorSpace, KTImageAlphaInfo alphaInfo, double scale)
{
    if (!colorSpace || !colorSpace->supportsOutput())
        colorSpace = copyDefaultColorSpace();
    // The requested alpha counts for monochrome only: RGB asked for with None still gets a
    // premultiplied ARGB bitmap.
    const KTBitmapInfo info = defaultBitmapInfoForColorSpace(*colorSpace, alphaInfo);
    const double width = std::round(size.width() * scale);
    const double height = std::round(size.height() * scale);
    // The negated test also rejects NaN, which fails both comparisons. The limit is checked in
    // doubles, before the casts to int, at four bytes a pixel for every format: 16384 × 16384 is
    // exactly 2^30 bytes and passes, one more row does not.
    if (!(width >= 1 && height >= 1) || width * height * 4 > double(maximumBitmapBytes))
        return nullptr;
    QImage bitmap(int(width), int(height), bitmapFormat(*colorSpace, info));
    if (bitmap.isNull())
        return nullptr;
    // A new QImage has uninitialised pixels. Formats without alpha start black, the others clear.
    bitmap.fill(bitmap.format() == QImage::Format_Grayscale8 || bitmap.format() == QImage::Format_RGB32 ? Qt::black : Qt::transparent);
    // Tags the bitmap without converting any pixels.
    if (colorSpace->model == KTColorSpace::Model::RGB)
        bitmap.setColorSpace(colorSpace->rgb);

    std::shared_ptr<KTDrawingContext> context(new KTDrawingContext);
    context->m_bitmap = std::move(bitmap);
    // Kept unrounded, so size() can differ from the bitmap: 33.3 points at scale 1.5 report 49.95
    // pixels, while the bitmap has 50.
    context->m_unscaledSize = size;
    context->m_contextScale = scale;
    context->m_bitmapInfo = info;
    context->m_colorSpace = *colorSpace;
    return context;
}

std::shared_ptr<KTDrawingContext> KTDrawingContext::drawingContextWithSize(QSizeF size, std::optional<KTColorSpace> colorSpace, KTImageAlphaInfo alphaInfo)
{
    return drawingContextWithSize(size, std::move(colorSpace), alphaInfo, defaultContextScale());
}

std::shared_ptr<KTDrawingContext> KTDrawingContext::drawingContextWithSize(QSizeF size, const KTColorSpace &colorSpace)
{
    return drawingContextWithSize(size, colorSpace, defaultAlphaInfoForColorSpace(colorSpace));
}

std::shared_ptr<KTDrawingContext> KTDrawingContext::drawingContextWithSize(QSizeF size)
{
    return drawingContextWithSize(size, copyDefaultColorSpace());
}

KTColorSpace KTDrawingContext::copyDefaultColorSpace()
{
    return KTColorSpace::sRGB();
}

double KTDrawingContext::defaultContextScale()
{
    return 1.0;
}

KTImageAlphaInfo KTDrawingContext::defaultAlphaInfoForColorSpace(const KTColorSpace &colorSpace)
{
    const int components = colorSpace.componentCount();
    // Of the three models only RGB, with three components, passes; CMYK has four and gets no
    // alpha.
    if (colorSpace.model != KTColorSpace::Model::Monochrome && components != 1 && components != 4)
        return KTImageAlphaInfo::PremultipliedFirst;
    return KTImageAlphaInfo::None;
}

KTBitmapInfo KTDrawingContext::defaultBitmapInfoForColorSpace(const KTColorSpace &colorSpace, KTImageAlphaInfo alphaInfo)
{
    if (colorSpace.model != KTColorSpace::Model::Monochrome) {
        const int components = colorSpace.componentCount();
        if (components == 1 || components == 4)
            return {KTImageAlphaInfo::None, false};
        return {KTImageAlphaInfo::PremultipliedFirst, true};
    }
    // Only passes through unchanged, which lets bitmapFormat() choose Alpha8.
    return {alphaInfo == KTImageAlphaInfo::Last ? KTImageAlphaInfo::PremultipliedLast : alphaInfo, false};
}

KTImageAlphaInfo KTDrawingContext::alphaInfoOfImage(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Alpha8:
        return KTImageAlphaInfo::Only;
    case QImage::Format_ARGB32:
        return KTImageAlphaInfo::First;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA64:
        return KTImageAlphaInfo::Last;
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBA64_Premultiplied:
        return KTImageAlphaInfo::PremultipliedLast;
    case QImage::Format_RGB32:
        return KTImageAlphaInfo::NoneSkipFirst;
    case QImage::Format_RGBX8888:
        return KTImageAlphaInfo::NoneSkipLast;
    default:
        // ARGB32_Premultiplied, the format of the RGB contexts here, arrives here and gives
        // PremultipliedFirst; Grayscale8 gives None.
        return image.hasAlphaChannel() ? KTImageAlphaInfo::PremultipliedFirst : KTImageAlphaInfo::None;
    }
}

std::optional<KTColorSpace> KTDrawingContext::colorSpaceOfImage(const QImage &image)
{
    if (image.isNull() || image.format() == QImage::Format_Alpha8)
        return std::nullopt;
    // isGrayscale() is also true for a 32-bit image whose pixels all happen to be grey; the format
    // test keeps such an image RGB.
    if (image.isGrayscale() && (image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16))
        return KTColorSpace::deviceGray();
    KTColorSpace space;
    if (image.colorSpace().isValid())
        space.rgb = image.colorSpace();
    return space;
}

void KTDrawingContext::drawInContextWithHandler(const std::function<void(QPainter &)> &handler)
{
    // The painter is destroyed on return, so the handler must not keep the reference. At scale 2,
    // x = 10 lands on pixel 20.
    QPainter painter(&m_bitmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.scale(m_contextScale, m_contextScale);
    handler(painter);
}

QImage KTDrawingContext::copyContentsAsImage() const
{
    // A deep copy, so the grey pass below leaves the context's own pixels as drawn.
    QImage contents = m_bitmap.copy();
    // The format is checked as well because setGraphicsContext() can swap the bitmap without
    // changing m_colorSpace, and the loop reads 32-bit pixels.
    if (m_colorSpace.model == KTColorSpace::Model::Monochrome && contents.format() == QImage::Format_ARGB32_Premultiplied) {
        // Grey with alpha has no Qt format of its own: the bitmap is ARGB, its snapshot grey in every pixel.
        for (int y = 0; y < contents.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(contents.scanLine(y));
            for (int x = 0; x < contents.width(); ++x) {
                // Works on premultiplied values directly: the weighted mean of components no
                // larger than alpha is no larger either, so the pixel stays valid.
                // Half-transparent red (128, 0, 0, alpha 128) becomes grey 128 × 11 / 32 = 44 with
                // alpha 128.
                const int grey = qGray(row[x]);
                row[x] = qRgba(grey, grey, grey, qAlpha(row[x]));
            }
        }
    }
    return contents;
}

KTNativeImage KTDrawingContext::contentsAsImage() const
{
    return {copyContentsAsImage(), size()};
}

std::optional<QByteArray> KTDrawingContext::contentsAsImageDataOfType(const QString &typeIdentifier) const
{
    const QImage contents = copyContentsAsImage();
    // Happens when setGraphicsContext() was given a null image.
    if (contents.isNull())
        return std::nullopt;
    auto destination = platform::ImageDestination::create(typeIdentifier, 1);
    if (!destination)
        return std::nullopt;
    destination->addImage(contents, QVariantMap());
    // A destination that fails to write gives nothing, never a partial file.
    if (!destination->finalize())
        return std::nullopt;
    return destination->data();
}
