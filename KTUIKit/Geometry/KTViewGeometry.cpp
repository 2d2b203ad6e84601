/*
 * Aligns geometry to a view's backing pixels, names the edges and middles of its rectangle, and
 * searches or removes its subviews. Rectangles, sizes and points are aligned by the platform,
 * while single lengths are rounded here using the view's scale. Functions with the kt prefix check
 * for the main thread and then call the plain one. The edge functions build on boundsOr(), and the
 * corner and middle points on the edge functions. Removed subviews go to the caller in a list
 * whose deleter later disposes of those still without a parent.
 */
#include "KTViewGeometry.h"

#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <cmath>

namespace
{

QRectF boundsOr(const QWidget *view, const std::optional<QRectF> &rect)
{
    // The view is read here only when no rectangle is given; its own rectangle starts at (0, 0).
    return rect ? *rect : QRectF(view->rect());
}

double minY(const QRectF &rect)
{
    return rect.y();
}

double maxY(const QRectF &rect)
{
    return rect.y() + rect.height();
}

} // namespace

double contentScaleFactor(const QWidget *view)
{
    return platform::backingScaleFactor(view);
}

double pixelSizeInPoints(const QWidget *view)
{
    return 1.0 / contentScaleFactor(view);
}

double ktPixelSizeInPoints(const QWidget *view)
{
    platform::checkMainThread("ktPixelSizeInPoints");
    return pixelSizeInPoints(view);
}

QRectF backingAlignedRect(const QWidget *view, const QRectF &rect)
{
    return platform::backingAlignedRect(view, rect, platform::AlignAllEdgesOutward);
}

QRectF ktBackingAlignedRect(const QWidget *view, const QRectF &rect)
{
    platform::checkMainThread("ktBackingAlignedRect:");
    return backingAlignedRect(view, rect);
}

QSizeF backingAlignedSize(const QWidget *view, const QSizeF &size, platform::AlignmentOptions options)
{
    return platform::backingAlignedRect(view, QRectF(QPointF(0, 0), size), options).size();
}

QSizeF ktBackingAlignedSize(const QWidget *view, const QSizeF &size, platform::AlignmentOptions options)
{
    platform::checkMainThread("ktBackingAlignedSize:options:");
    return backingAlignedSize(view, size, options);
}

QSizeF backingAlignedSize(const QWidget *view, const QSizeF &size)
{
    return backingAlignedSize(view, size, platform::AlignAllEdgesOutward);
}

QSizeF ktBackingAlignedSize(const QWidget *view, const QSizeF &size)
{
    platform::checkMainThread("ktBackingAlignedSize:");
    return backingAlignedSize(view, size);
}

QPointF backingAlignedPoint(const QWidget *view, const QPointF &point)
{
    // The point is aligned as an empty rectangle, with its edges going to the nearest pixel rather
    // than outward.
    return platform::backingAlignedRect(view, QRectF(point, QSizeF(0, 0)), platform::AlignAllEdgesNearest).topLeft();
}

double backingAlignedDimension(const QWidget *view, double length)
{
    const double scale = contentScaleFactor(view);
    // Rounds to the nearest pixel, not up: 10.3 points at a scale of 2 are 20.6 pixels, which
    // become 21, or 10.5 points.
    return std::round(length * scale) / scale;
}

QRectF backingInsetRect(const QWidget *view, const QRectF &rect, double horizontalScale, double verticalScale)
{
    // The same aligned inset is taken from both sides, so the centre stays. A width of 101 scaled
    // by 0.9 at a backing scale of 2 gives 5.05, aligned to 5, leaving 91. A factor above 1 makes
    // the inset negative and enlarges the rectangle.
    const double dx = backingAlignedDimension(view, (1.0 - horizontalScale) * rect.width() * 0.5);
    const double dy = backingAlignedDimension(view, (1.0 - verticalScale) * rect.height() * 0.5);
    return QRectF(rect.x() + dx, rect.y() + dy, rect.width() - 2 * dx, rect.height() - 2 * dy);
}

double top(const QWidget *view, const std::optional<QRectF> &rect)
{
    const QRectF r = boundsOr(view, rect);
    // For y 0 and height 40 the top is 0 in a flipped view, where y grows downwards, and 40 in an
    // unflipped one.
    return platform::isFlipped(view) ? minY(r) : maxY(r);
}

double bottom(const QWidget *view, const std::optional<QRectF> &rect)
{
    const QRectF r = boundsOr(view, rect);
    return platform::isFlipped(view) ? maxY(r) : minY(r);
}

double left(const QWidget *view, const std::optional<QRectF> &rect)
{
    return boundsOr(view, rect).x();
}

double right(const QWidget *view, const std::optional<QRectF> &rect)
{
    const QRectF r = boundsOr(view, rect);
    return r.x() + r.width();
}

double horizontalMiddle(const QWidget *view, const std::optional<QRectF> &rect)
{
    const QRectF r = boundsOr(view, rect);
    return r.x() + r.width() * 0.5;
}

double verticalMiddle(const QWidget *view, const std::optional<QRectF> &rect)
{
    const QRectF r = boundsOr(view, rect);
    // The middle is the same whichever way y grows, so flipping does not matter here.
    return r.y() + r.height() * 0.5;
}

QPointF topLeft(const QWidget *view, const std::optional<QRectF> &rect)
{
    return {left(view, rect), top(view, rect)};
}

QPointF topRight(const QWidget *view, const std::optional<QRectF> &rect)
{
    return {right(view, rect), top(view, rect)};
}

QPointF bottomLeft(const QWidget *view, const std::optional<QRectF> &rect)
{
    return {left(view, rect), bottom(view, rect)};
}

QPointF bottomRight(const QWidget *view, const std::optional<QRectF> &rect)
{
    return {right(view, rect), bottom(view, rect)};
}

QPointF topMiddle(const QWidget *view, const std::optional<QRectF> &rect)
{
    return {horizontalMiddle(view, rect), top(view, rect)};
}

QPointF bottomMiddle(const QWidget *view, const std::optional<QRectF> &rect)
{
    return {horizontalMiddle(view, rect), bottom(view, rect)};
}

QPointF leftMiddle(const QWidget *view, const std::optional<QRectF> &rect)
{
    return {left(view, rect), verticalMiddle(view, rect)};
}

QPointF rightMiddle(const QWidget *view, const std::optional<QRectF> &rect)
{
    return {right(view, rect), verticalMiddle(view, rect)};
}

namespace
{

// A view's children can also include layouts and windows such as dialogs, which do not count as
// subviews. The result is a separate list, so a caller can reparent the views while going through
// it.
QList<QWidget *> subviewsOf(const QWidget *view)
{
    QList<QWidget *> subviews;
    for (QObject *child : view->children()) {
        if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
            subviews.append(static_cast<QWidget *>(child));
    }
    return subviews;
}

} // namespace

// Tests all direct subviews first, then searches each one's subtree completely before the next
// one's. If A holds A1, A1 holds X and B holds B1, the order is A, B, A1, X, B1. The view itself
// is not tested; a null view or an empty predicate gives null.
QWidget *firstBreadthFirstSubview(QWidget *view, const std::function<bool(QWidget *)> &predicate)
{
    if (!view || !predicate)
        return nullptr;
    const QList<QWidget *> subviews = subviewsOf(view);
    for (QWidget *subview : subviews) {
        platform::checkMainThread("firstBreadthFirstSubview(where:)");
        if (predicate(subview))
            return subview;
    }
    for (QWidget *subview : subviews) {
        if (QWidget *found = firstBreadthFirstSubview(subview, predicate))
            return found;
    }
    return nullptr;
}

namespace
{

// Deletes the view when it goes (on the event-loop turn after the view was let go) if the view has no parent
// by then: a caller may put a view back after letting go of the list that handed it over.
class ParentlessViewReaper : public QObject
{
public:
    explicit ParentlessViewReaper(QWidget *view)
        : m_view(view)
    {
    }
    ~ParentlessViewReaper() override
    {
        if (m_view && !m_view->parent())
            delete m_view.data();
    }

private:
    // Turns null if the view is destroyed first, which prevents a second deletion.
    QPointer<QWidget> m_view;
};

} // namespace

void KTRemovedSubviewDeleter::operator()(QWidget *view) const
{
    // A view with a parent belongs to that parent and is left alone. The reaper has no owner; its
    // deferred deletion both frees it and runs the check in its destructor.
    if (view && !view->parent())
        (new ParentlessViewReaper(view))->deleteLater();
}

KTRemovedSubviews removeAllSubviews(QWidget *view)
{
    KTRemovedSubviews removed;
    if (!view)
        return removed;
    for (QWidget *subview : subviewsOf(view)) {
        // Detaching also hides the subview, and it is needed for disposal, since the deleter
        // ignores views that have a parent.
        subview->setParent(nullptr);
        removed.emplace_back(subview);
    }
    return removed;
}

KTRemovedSubviews ktRemoveAllSubviews(QWidget *view)
{
    platform::checkMainThread("ktRemoveAllSubviews");
    return removeAllSubviews(view);
}

void layoutIfNeeded(QWidget *view)
{
    platform::layoutSubtreeIfNeeded(view);
}

void setNeedsLayout(QWidget *view)
{
    platform::setNeedsLayout(view, true);
}
