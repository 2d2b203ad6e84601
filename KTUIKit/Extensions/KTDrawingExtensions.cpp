#include "KTDrawingExtensions.h"

#include <Platform/UI/Drawing/GraphicsState.h>
#include <Platform/UI/Drawing/Images.h>

namespace
{
constexpr double Pi = 3.141592653589793;
}

double ktFromDegreesToRadians(double degrees)
{
    return degrees / 180.0 * Pi;
}

double ktFromRadiansToDegrees(double radians)
{
    return radians * 180.0 / Pi;
}

QPainterPath ktBezierPathWithArc(QPointF center, double radius, double startRadians, double endRadians)
{
    QPainterPath path;
    platform::BezierPath::appendArc(path, center, radius, startRadians * 180.0 / Pi, endRadians * 180.0 / Pi, platform::ArcDirection::CounterClockwise);
    return path;
}

QPainterPath ktBezierPathWithRoundedRect(const QRectF &rect, double cornerRadius)
{
    return platform::BezierPath::roundedRect(rect, cornerRadius);
}

void ktAppendArc(QPainterPath &path, QPointF center, double radius, double startDegrees, double endDegrees, platform::ArcDirection direction)
{
    platform::BezierPath::appendArc(path, center, radius, startDegrees, endDegrees, direction);
}

void ktAddLine(QPainterPath &path, QPointF to)
{
    path.lineTo(to);
}

void ktApply(QPainterPath &path, const QTransform &transform)
{
    platform::BezierPath::apply(path, transform);
}

void ktApply(QPainterPath &path, const KTAffineTransform &t)
{
    platform::BezierPath::apply(path, QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty));
}

std::optional<QImage> ktApplicationIcon()
{
    return platform::Images::applicationIcon();
}

QImage ktTintedImageWithColor(const QImage &image, const QColor &color)
{
    return platform::Images::tinted(image, color);
}

void ktPerformWithStatePreservation(QPainter &painter, const std::function<void()> &drawing)
{
    platform::performWithStatePreservation(painter, drawing);
}
