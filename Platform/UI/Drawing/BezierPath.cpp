/*
 * Adds arcs given by centre, angles and direction to Qt painter paths, along with small helpers
 * for rounded rectangles and in-place transforms.
 */
#include "BezierPath.h"

#include <cmath>

namespace platform
{

void BezierPath::appendArc(QPainterPath &path, QPointF center, qreal radius, qreal startDegrees, qreal endDegrees, ArcDirection direction)
{
    // The sweep is brought to the sign of the direction: from 350 to 10 degrees it starts as -340,
    // which becomes 20 counterclockwise and stays -340 clockwise. A sweep of exactly 360 remains a
    // full circle.
    qreal sweep = endDegrees - startDegrees;
    if (direction == ArcDirection::CounterClockwise) {
        while (sweep < 0)
            sweep += 360;
        while (sweep > 360)
            sweep -= 360;
    } else {
        while (sweep > 0)
            sweep -= 360;
        while (sweep < -360)
            sweep += 360;
    }
    const qreal startRadians = startDegrees * M_PI / 180.0;
    const QPointF start(center.x() + radius * std::cos(startRadians), center.y() + radius * std::sin(startRadians));
    // A path with elements is joined to the arc by a straight line.
    if (path.elementCount() == 0)
        path.moveTo(start);
    else
        path.lineTo(start);
    // QPainterPath measures angles towards negative y, so negating both keeps c + r·(cos θ, sin θ).
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    path.arcTo(box, -startDegrees, -sweep);
}

QPainterPath BezierPath::roundedRect(const QRectF &rect, qreal cornerRadius)
{
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    return path;
}

void BezierPath::apply(QPainterPath &path, const QTransform &transform)
{
    path = transform.map(path);
}

} // namespace platform
