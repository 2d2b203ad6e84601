/*
 * Produces icon and single-colour images as QImage, giving no icon without an application object
 * or a window icon.
 */
#include "Images.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>

namespace platform
{

std::optional<QImage> Images::applicationIcon(QSize size)
{
    if (!qGuiApp)
        return std::nullopt;
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        return std::nullopt;
    return icon.pixmap(size).toImage();
}

QImage Images::tinted(const QImage &image, const QColor &color)
{
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // Logical units: 64 pixels at ratio 2 span 32 units, matching the painter's scaled
    // coordinates.
    const QRectF bounds(QPointF(0, 0), image.deviceIndependentSize());
    painter.drawImage(bounds, image);
    // SourceIn multiplies the colour by the alpha already drawn, so soft edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(bounds, color);
    painter.end();
    return result;
}

} // namespace platform
