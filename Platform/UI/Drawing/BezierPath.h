#pragma once

#include <PlatformUI/platformui_export.h>

#include <QPainterPath>
#include <QPointF>
#include <QTransform>

namespace platform
{

/** Arc direction in the path's own coordinates, where angles grow from the positive x axis towards positive y. */
enum class ArcDirection { CounterClockwise, Clockwise };

/**
 * Path operations with the geometry the drawing code is written for: an angle θ on a circle of centre
 * c and radius r is the point c + r·(cos θ, sin θ). In a y-down widget that point lies below the
 * centre for θ = 90°, exactly as the same numbers would in any other coordinate system.
 */
class PLATFORMUI_EXPORT BezierPath
{
public:
    /**
     * Appends an arc from startDegrees to endDegrees. A line joins the current point to the arc's start
     * when the path already has one; otherwise the arc starts a new subpath.
     */
    static void appendArc(QPainterPath &path, QPointF center, qreal radius, qreal startDegrees, qreal endDegrees, ArcDirection direction);
    /** A rectangle with both corner radii equal. */
    static QPainterPath roundedRect(const QRectF &rect, qreal cornerRadius);
    /** Transforms the path in place. */
    static void apply(QPainterPath &path, const QTransform &transform);
};

} // namespace platform
