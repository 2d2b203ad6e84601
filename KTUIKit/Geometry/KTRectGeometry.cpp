/*
 * Builds edge insets and works out rectangle edges and corners for both writing directions and
 * both vertical orientations. Insets are filled in the order top, left, bottom, right. point()
 * takes its x from leadingX() or trailingX() and chooses y itself.
 */
#include "KTRectGeometry.h"

std::optional<KTRectCorner> ktRectCornerFromRawValue(int rawValue)
{
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return KTRectCorner(rawValue);
}

KTEdgeInsets ktEdgeInsetsZero()
{
    return {};
}

KTEdgeInsets ktEdgeInsetsAll(double value)
{
    return {value, value, value, value};
}

KTEdgeInsets ktEdgeInsetsTop(double value)
{
    return {value, 0, 0, 0};
}

KTEdgeInsets ktEdgeInsetsLeft(double value)
{
    return {0, value, 0, 0};
}

KTEdgeInsets ktEdgeInsetsBottom(double value)
{
    return {0, 0, value, 0};
}

KTEdgeInsets ktEdgeInsetsRight(double value)
{
    return {0, 0, 0, value};
}

QRectF inset(const QRectF &rect, const KTEdgeInsets &insets, EdgeInsetsOriginOrientation orientation)
{
    // Top 5 and bottom 15 on a rectangle at y 0 with height 50 give y 5 for verticalTop and y 15
    // for verticalBottom, with height 30 in both. Nothing is clamped, so insets larger than the
    // rectangle give a negative size.
    const double originShift = orientation == EdgeInsetsOriginOrientation::verticalTop ? insets.top : insets.bottom;
    return QRectF(rect.x() + insets.left, rect.y() + originShift, rect.width() - insets.left - insets.right, rect.height() - insets.top - insets.bottom);
}

double leadingX(const QRectF &rect, Qt::LayoutDirection direction)
{
    // A direction other than right-to-left, automatic included, counts as left-to-right.
    return direction == Qt::RightToLeft ? rect.x() + rect.width() : rect.x();
}

double trailingX(const QRectF &rect, Qt::LayoutDirection direction)
{
    return direction == Qt::RightToLeft ? rect.x() : rect.x() + rect.width();
}

QPointF point(const QRectF &rect, KTRectCorner corner, Qt::LayoutDirection direction, EdgeInsetsOriginOrientation orientation)
{
    const bool leading = corner == KTRectCorner::topLeading || corner == KTRectCorner::bottomLeading;
    const bool topCorner = corner == KTRectCorner::topLeading || corner == KTRectCorner::topTrailing;
    const double minY = rect.y();
    const double maxY = rect.y() + rect.height();
    const bool originAtTop = orientation == EdgeInsetsOriginOrientation::verticalTop;
    // For y 20 and height 50, a top corner lies at 20 with verticalTop and at 70 with
    // verticalBottom.
    const double y = topCorner ? (originAtTop ? minY : maxY) : (originAtTop ? maxY : minY);
    return {leading ? leadingX(rect, direction) : trailingX(rect, direction), y};
}
