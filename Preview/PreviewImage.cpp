#include "PreviewImage.h"

#include "PreviewViewController.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

QImage renderPreviewImage(QWidget *root, int pixelHeight)
{
    if (!root || pixelHeight < 1)
        return QImage();
    const QSizeF page = PreviewViewController::PageSize;
    const QSize size(int(std::lround(pixelHeight * page.width() / page.height())), pixelHeight);
    // Drawn at the image's own pixels: the grid puts its lines on whole pixels itself.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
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
    return image;
}
