#include "PreviewImage.h"

#include "PreviewViewController.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace
{
// The grid draws its lines without antialiasing, one fine dot wide, aligned to at least two dots per point: below
// that density a line narrower than a pixel lands on a pixel's centre or not, and may vanish. Smaller images are
// drawn at this density and then scaled down, which keeps every line as a grey of its width.
constexpr double SmallestDrawingScale = 2;
} // namespace

QImage renderPreviewImage(QWidget *root, int pixelHeight)
{
    if (!root || pixelHeight < 1)
        return QImage();
    const QSizeF page = PreviewViewController::PageSize;
    const QSize size(int(std::lround(pixelHeight * page.width() / page.height())), pixelHeight);
    const double scale = std::max(pixelHeight / page.height(), SmallestDrawingScale);
    QImage image((page * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    // Only what the views paint: no window background behind the page's corners.
    root->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
