/*
 * Computes new rectangles and points from given ones without changing the inputs. The centring
 * functions share one per-axis formula, so both axes round alike.
 */
#include <KTFoundation/Geometry/KTGeometry.h>

#include <cmath>

namespace
{
double centredOrigin(double origin, double containerExtent, double extent)
{
    // With origin 10, container extent 101 and extent 50, half of 51 is 25.5, floored to 25,
    // giving 35. An extent larger than the container works too: 10 and 15 give -2.5, floored to
    // -3.
    return origin + std::floor((containerExtent - extent) / 2.0);
}
} // namespace

QRectF KTRectByCenteringRectInRect(const QRectF &rect, const QRectF &container)
{
    return KTRectByCenteringRectInRectByAxis(rect, container, Qt::Horizontal | Qt::Vertical);
}

QRectF KTRectByCenteringRectInRectByAxis(const QRectF &rect, const QRectF &container, Qt::Orientations axes)
{
    QRectF result = rect;
    // moveLeft shifts the rectangle and keeps its width, where setLeft would change it.
    if (axes.testFlag(Qt::Horizontal))
        result.moveLeft(centredOrigin(container.x(), container.width(), rect.width()));
    if (axes.testFlag(Qt::Vertical))
        result.moveTop(centredOrigin(container.y(), container.height(), rect.height()));
    return result;
}

QRectF KTRectByApplyingEdgeInsets(const QRectF &rect, const KTEdgeInsets &insets)
{
    // Insets are not clamped, so insets larger than the rectangle give a negative size.
    return QRectF(rect.x() + insets.left, rect.y() + insets.bottom, rect.width() - (insets.left + insets.right), rect.height() - (insets.top + insets.bottom));
}

QPointF ktOffset(const QPointF &point, double byX, double byY)
{
    return QPointF(point.x() + byX, point.y() + byY);
}

QRectF ktResized(const QRectF &rect, double widthDelta, double heightDelta)
{
    // A width of -30 with a delta of 5 becomes 35, while the stored origin stays as it is.
    return QRectF(rect.topLeft(), QSizeF(std::abs(rect.width()) + widthDelta, std::abs(rect.height()) + heightDelta));
}
