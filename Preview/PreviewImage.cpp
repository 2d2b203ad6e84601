#include "PreviewImage.h"

#include "PreviewViewController.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace
{
// The grid draws its lines without antialiasing, one fine dot wide, aligned to at least two dots per point: below
// that density a line narrower than a pixel lands on a pixel's centre or not, and may vanish. Smaller images are
// drawn at a whole multiple of their size with at least this density, then each block of pixels is averaged,
// which keeps every line as a grey of its width.
constexpr double SmallestDrawingScale = 2;

// The average of each `factor` × `factor` block (premultiplied colours average correctly). Done here, on this
// thread: Qt's smooth scaling hands large images to a thread pool, which a tight address-space limit can starve.
QImage averagedBlocks(const QImage &image, int factor, QSize size)
{
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return result;
    const int count = factor * factor;
    for (int y = 0; y < size.height(); ++y) {
        auto *target = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            int red = 0, green = 0, blue = 0, alpha = 0;
            for (int dy = 0; dy < factor; ++dy) {
                const auto *source = reinterpret_cast<const QRgb *>(image.constScanLine(y * factor + dy)) + x * factor;
                for (int dx = 0; dx < factor; ++dx) {
                    red += qRed(source[dx]);
                    green += qGreen(source[dx]);
                    blue += qBlue(source[dx]);
                    alpha += qAlpha(source[dx]);
                }
            }
            target[x] = qRgba(red / count, green / count, blue / count, alpha / count);
        }
    }
    return result;
}
} // namespace

QImage renderPreviewImage(QWidget *root, int pixelHeight)
{
    if (!root || pixelHeight < 1)
        return QImage();
    const QSizeF page = PreviewViewController::PageSize;
    const QSize size(int(std::lround(pixelHeight * page.width() / page.height())), pixelHeight);
    const int factor = int(std::ceil(SmallestDrawingScale * page.height() / pixelHeight));
    const int oversampling = factor > 1 ? factor : 1;
    QImage image(size * oversampling, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(image.width() / page.width(), image.height() / page.height());
    // Only what the views paint: no window background behind the page's corners.
    root->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return oversampling == 1 ? image : averagedBlocks(image, oversampling, size);
}
