#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Views/BackingAlignment.h>

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

// Backing-pixel alignment, edges and corners in a view's own orientation, and subview conveniences. The
// kt-prefixed names are the message forms: the same meaning, and they check that they run on the main thread.

/** Backing pixels per point: 2.0 on a double-density screen, 1.0 otherwise. */
KTUIKIT_EXPORT double contentScaleFactor(const QWidget *view);
/** The width of one backing pixel in points (0.5 on a double-density screen). */
KTUIKIT_EXPORT double pixelSizeInPoints(const QWidget *view);
KTUIKIT_EXPORT double ktPixelSizeInPoints(const QWidget *view);

/** `rect` grown outward to whole backing pixels. */
KTUIKIT_EXPORT QRectF backingAlignedRect(const QWidget *view, const QRectF &rect);
KTUIKIT_EXPORT QRectF ktBackingAlignedRect(const QWidget *view, const QRectF &rect);
/** The size of the rectangle at (0, 0) of `size` aligned with `options` (the grid view passes inward, 15). */
KTUIKIT_EXPORT QSizeF backingAlignedSize(const QWidget *view, const QSizeF &size, platform::AlignmentOptions options);
KTUIKIT_EXPORT QSizeF ktBackingAlignedSize(const QWidget *view, const QSizeF &size, platform::AlignmentOptions options);
/** The same, aligned outward. */
KTUIKIT_EXPORT QSizeF backingAlignedSize(const QWidget *view, const QSizeF &size);
KTUIKIT_EXPORT QSizeF ktBackingAlignedSize(const QWidget *view, const QSizeF &size);
/** `point` moved to the nearest backing pixel corner. */
KTUIKIT_EXPORT QPointF backingAlignedPoint(const QWidget *view, const QPointF &point);
/** `length` rounded to whole backing pixels, halves away from zero (at scale 2, 1.3 gives 1.5 and 1.2 gives 1.0). */
KTUIKIT_EXPORT double backingAlignedDimension(const QWidget *view, double length);
/** `rect` shrunk about its centre to the given fractions of its size, by insets rounded to backing pixels. */
KTUIKIT_EXPORT QRectF backingInsetRect(const QWidget *view, const QRectF &rect, double horizontalScale, double verticalScale);

// Edges, middles and corners of `rect` (the view's bounds when absent) in the view's orientation: the top is
// the minimum y in a flipped view (Qt's default) and the maximum y in an unflipped one.
KTUIKIT_EXPORT double top(const QWidget *view, const std::optional<QRectF> &rect = std::nullopt);
KTUIKIT_EXPORT double bottom(const QWidget *view, const std::optional<QRectF> &rect = std::nullopt);
KTUIKIT_EXPORT double left(const QWidget *view, const std::optional<QRectF> &rect = std::nullopt);
KTUIKIT_EXPORT double right(const QWidget *view, const std::optional<QRectF> &rect = std::nullopt);
KTUIKIT_EXPORT double horizontalMiddle(const QWidget *view, const std::optional<QRectF> &rect = std::nullopt);
KTUIKIT_EXPORT double verticalMiddle(const QWidget *view, const std::optional<QRectF> &rect = std::nullopt);
KTUIKIT_EXPORT QPointF topLeft(const QWidget *view, const std::optional<QRectF> &rect = std::nullopt);
KTUIKIT_EXPORT QPointF topRight(const QWidget *view, const std::optional<QRectF> &rect = std::nullopt);
KTUIKIT_EXPORT QPointF bottomLeft(const QWidget *view, const std::optional<QRectF> &rect = std::nullopt);
KTUIKIT_EXPORT QPointF bottomRight(const QWidget *view, const std::optional<QRectF> &rect = std::nullopt);
KTUIKIT_EXPORT QPointF topMiddle(const QWidget *view, const std::optional<QRectF> &rect = std::nullopt);
KTUIKIT_EXPORT QPointF bottomMiddle(const QWidget *view, const std::optional<QRectF> &rect = std::nullopt);
KTUIKIT_EXPORT QPointF leftMiddle(const QWidget *view, const std::optional<QRectF> &rect = std::nullopt);
KTUIKIT_EXPORT QPointF rightMiddle(const QWidget *view, const std::optional<QRectF> &rect = std::nullopt);

/**
 * The first subview that passes `predicate`: every direct subview is tried in order, then the search goes into
 * each direct subview's tree in turn (so one level is tried before the ones below it, but a subview's tree is
 * searched completely before its next sibling's).
 */
KTUIKIT_EXPORT QWidget *firstBreadthFirstSubview(QWidget *view, const std::function<bool(QWidget *)> &predicate);

/** Deletes a removed subview later unless it has found a new superview by the time it is let go. */
struct KTUIKIT_EXPORT KTRemovedSubviewDeleter
{
    void operator()(QWidget *view) const;
};
using KTRemovedSubviews = std::vector<std::unique_ptr<QWidget, KTRemovedSubviewDeleter>>;

/**
 * Removes every subview from `view`, in the order of the subview list at the start, and hands them over: a
 * subview the caller does not keep (or add to another view, also after letting go of the list) is deleted on
 * a later event-loop turn.
 */
[[nodiscard]] KTUIKIT_EXPORT KTRemovedSubviews removeAllSubviews(QWidget *view);
[[nodiscard]] KTUIKIT_EXPORT KTRemovedSubviews ktRemoveAllSubviews(QWidget *view);

/** Lays out the view's window now if it needs it. */
KTUIKIT_EXPORT void layoutIfNeeded(QWidget *view);
/** Marks the view as needing layout. */
KTUIKIT_EXPORT void setNeedsLayout(QWidget *view);
