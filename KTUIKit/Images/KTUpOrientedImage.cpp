#include "KTUpOrientedImage.h"

#include "KTDrawingContext.h"

namespace
{

/** Copies pixels of type Pixel so that output (X, Y) shows stored pixel source(X, Y). */
template<typename Pixel, typename Source>
void remap(const QImage &stored, QImage &upright, Source source)
{
    for (int y = 0; y < upright.height(); ++y) {
        auto *out = reinterpret_cast<Pixel *>(upright.scanLine(y));
        for (int x = 0; x < upright.width(); ++x) {
            const QPoint from = source(x, y);
            out[x] = reinterpret_cast<const Pixel *>(stored.constScanLine(from.y()))[from.x()];
        }
    }
}

template<typename Pixel>
QImage uprightPixels(const QImage &stored, int orientation)
{
    const int w = stored.width();
    const int h = stored.height();
    const bool exchanged = orientation >= 5 && orientation <= 8;
    QImage upright(exchanged ? h : w, exchanged ? w : h, stored.format());
    upright.setColorSpace(stored.colorSpace());
    switch (orientation) {
    case 2:
        remap<Pixel>(stored, upright, [&](int x, int y) { return QPoint(w - 1 - x, y); });
        break;
    case 3:
        remap<Pixel>(stored, upright, [&](int x, int y) { return QPoint(w - 1 - x, h - 1 - y); });
        break;
    case 4:
        remap<Pixel>(stored, upright, [&](int x, int y) { return QPoint(x, h - 1 - y); });
        break;
    case 5:
        remap<Pixel>(stored, upright, [&](int x, int y) { return QPoint(y, x); });
        break;
    case 6:
        remap<Pixel>(stored, upright, [&](int x, int y) { return QPoint(y, h - 1 - x); });
        break;
    case 7:
        remap<Pixel>(stored, upright, [&](int x, int y) { return QPoint(w - 1 - y, h - 1 - x); });
        break;
    case 8:
        remap<Pixel>(stored, upright, [&](int x, int y) { return QPoint(w - 1 - y, x); });
        break;
    default:
        return stored.copy();
    }
    return upright;
}

} // namespace

std::optional<QImage> KTNewUpOrientedImageFromImageWithOrientation(const QImage &image, int orientation)
{
    if (image.isNull())
        return std::nullopt;
    const std::optional<KTColorSpace> colorSpace = KTDrawingContext::colorSpaceOfImage(image);
    const KTImageAlphaInfo alphaInfo = KTDrawingContext::alphaInfoOfImage(image);

    // The turn itself moves whole pixels, so no pixel is resampled; the context then gives the copy the
    // layout and colour space an image of this kind is drawn in.
    QImage stored = image;
    if (stored.depth() != 8 && stored.depth() != 32)
        stored = stored.convertToFormat(stored.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    else if (stored.format() == QImage::Format_Indexed8)
        stored = stored.convertToFormat(stored.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const QImage upright = stored.depth() == 8 ? uprightPixels<quint8>(stored, orientation) : uprightPixels<quint32>(stored, orientation);

    const auto context = KTDrawingContext::drawingContextWithSize(QSizeF(upright.size()), colorSpace, alphaInfo);
    if (!context)
        return std::nullopt;
    context->drawInContextWithHandler([&](QPainter &painter) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPointF(0, 0), upright);
    });
    return context->copyContentsAsImage();
}
