#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTFoundation/Geometry/KTGeometry.h>

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/qnamespace.h>

#include <optional>

/** A corner of a rectangle named by writing direction. */
enum class KTRectCorner : int { topLeading = 0, bottomLeading = 1, topTrailing = 2, bottomTrailing = 3 };
/** The corner of a raw value, or nothing for a value outside 0 … 3. */
KTUIKIT_EXPORT std::optional<KTRectCorner> ktRectCornerFromRawValue(int rawValue);

/** Where a rectangle's origin sits: at its bottom edge (unflipped coordinates) or its top edge (flipped). */
enum class EdgeInsetsOriginOrientation { verticalBottom, verticalTop };

/** Insets of 0 on all four edges. */
KTUIKIT_EXPORT KTEdgeInsets ktEdgeInsetsZero();
/** Insets of `value` on all four edges. */
KTUIKIT_EXPORT KTEdgeInsets ktEdgeInsetsAll(double value);
/** Insets with only one edge set. */
KTUIKIT_EXPORT KTEdgeInsets ktEdgeInsetsTop(double value);
KTUIKIT_EXPORT KTEdgeInsets ktEdgeInsetsLeft(double value);
KTUIKIT_EXPORT KTEdgeInsets ktEdgeInsetsBottom(double value);
KTUIKIT_EXPORT KTEdgeInsets ktEdgeInsetsRight(double value);

/**
 * `rect` shrunk by `insets`: x + left, y + top (verticalTop) or + bottom (verticalBottom), width − left − right,
 * height − top − bottom.
 */
KTUIKIT_EXPORT QRectF inset(
    const QRectF &rect, const KTEdgeInsets &insets, EdgeInsetsOriginOrientation orientation = EdgeInsetsOriginOrientation::verticalBottom);
/** The minimum x for a left-to-right direction, the maximum x for right-to-left. */
KTUIKIT_EXPORT double leadingX(const QRectF &rect, Qt::LayoutDirection direction);
/** The maximum x for a left-to-right direction, the minimum x for right-to-left. */
KTUIKIT_EXPORT double trailingX(const QRectF &rect, Qt::LayoutDirection direction);
/** The point of `corner`: its leading or trailing x, and its top (minimum y for verticalTop) or bottom y. */
KTUIKIT_EXPORT QPointF point(const QRectF &rect, KTRectCorner corner, Qt::LayoutDirection direction, EdgeInsetsOriginOrientation orientation);
