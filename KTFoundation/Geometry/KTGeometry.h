#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QPointF>
#include <QRectF>

/** Insets of a rectangle's four edges. */
struct KTEdgeInsets
{
    double top = 0.0;
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;

    bool operator==(const KTEdgeInsets &) const = default;
};

/**
 * `rect`'s size placed in the middle of `container`: on each axis the origin is the container's origin plus
 * half the difference of the extents, rounded toward minus infinity.
 */
KTFOUNDATION_EXPORT QRectF KTRectByCenteringRectInRect(const QRectF &rect, const QRectF &container);

/** `rect` with its origin centred in `container` along the axes given only; other axes keep `rect`'s origin. */
KTFOUNDATION_EXPORT QRectF KTRectByCenteringRectInRectByAxis(const QRectF &rect, const QRectF &container, Qt::Orientations axes);

/**
 * `rect` shrunk by `insets` in a coordinate system whose y axis grows upward: the bottom inset moves the
 * origin, the top inset only reduces the height.
 */
KTFOUNDATION_EXPORT QRectF KTRectByApplyingEdgeInsets(const QRectF &rect, const KTEdgeInsets &insets);

/** `point` moved by the two deltas. */
KTFOUNDATION_EXPORT QPointF ktOffset(const QPointF &point, double byX, double byY);

/** `rect` at the same origin, its absolute width and height grown by the deltas. */
KTFOUNDATION_EXPORT QRectF ktResized(const QRectF &rect, double widthDelta, double heightDelta);
