/*
 * Manages one pane's size along its split view, both at rest and while it collapses or expands.
 * The setters only store limits and ask for a constraint update; updateConstraints then installs,
 * changes or removes the matching constraints. A collapse or expansion sets m_isAnimating, which
 * suspends that upkeep while a temporary constraint drives the extent, and the completion handler
 * clears the flag and requests the update again. Hiding and showing go through setVisible, so the
 * delegate hears of both from one place.
 */
#include "KTSplitSubview.h"

#include "KTSplitView.h"

#include <Platform/UI/Animation/AnimationContext.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <QtCore/QPointer>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include <algorithm>

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutConstraintPtr;
using platform::LayoutRelation;

namespace
{

// Text views inside \a view, depth first; a text view's own children are not searched.
void collectTextViews(QWidget *view, QList<QPointer<QAbstractScrollArea>> &found)
{
    // Guarded pointers are collected because the list outlives this call: it is kept until an
    // animation ends, and a text view may be deleted by then.
    for (QObject *child : view->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        if (qobject_cast<QTextEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget))
            found.append(static_cast<QAbstractScrollArea *>(widget));
        else
            collectTextViews(widget, found);
    }
}

} // namespace

KTSplitSubview::KTSplitSubview(QWidget *parent)
    : platform::View(parent)
{
}

KTSplitSubview::~KTSplitSubview() = default;

KTSplitView *KTSplitSubview::splitView() const
{
    // Null when the direct parent is not a KTSplitView, so a pane placed inside another widget
    // counts as having no split view.
    return qobject_cast<KTSplitView *>(parentWidget());
}

void KTSplitSubview::setMinimumExtent(double extent)
{
    m_minimumExtent = extent;
    setNeedsUpdateConstraints(true);
}

void KTSplitSubview::setMaximumExtent(double extent)
{
    m_maximumExtent = extent;
    setNeedsUpdateConstraints(true);
}

void KTSplitSubview::setMinimumExtent(double minimum, double maximum)
{
    setMinimumExtent(minimum);
    setMaximumExtent(maximum);
}

LayoutAttribute KTSplitSubview::extentAttribute() const
{
    const KTSplitView *split = splitView();
    // Without a split view the width is used, the same as for panes side by side.
    return !split || split->isVertical() ? LayoutAttribute::Width : LayoutAttribute::Height;
}

double KTSplitSubview::currentExtent() const
{
    return extentAttribute() == LayoutAttribute::Width ? width() : height();
}

bool KTSplitSubview::isCollapsed() const
{
    const KTSplitView *split = splitView();
    return split && split->isSubviewCollapsed(this);
}

// Measures from the end of the divider's range on the pane's own side: with a range of 0 to 800,
// an extent of 200 gives 200 for the first pane and 600 for the last. The caller must have made
// sure there is a split view.
double KTSplitSubview::dividerPositionForExtent(double extent) const
{
    const KTSplitView *split = splitView();
    const QList<QWidget *> panes = split->panes();
    if (panes.value(0) == this)
        return split->minPossiblePositionOfDividerAtIndex(0) + extent;
    if (panes.value(panes.size() - 1) == this)
        return split->maxPossiblePositionOfDividerAtIndex(0) - extent;
    return 0;
}

void KTSplitSubview::setCurrentExtent(double extent)
{
    KTSplitView *split = splitView();
    Q_ASSERT(split);
    // Pending layout is settled first, because the last pane's position is computed from the split
    // view's present size. With a width of 800, a divider of 1 and an extent of 200 the divider
    // goes to 599.
    split->layoutSubtreeIfNeeded();
    const QList<QWidget *> panes = split->panes();
    double position = 0;
    if (panes.value(0) == this)
        position = extent;
    else if (panes.value(panes.size() - 1) == this)
        position = (split->isVertical() ? split->width() : split->height()) - (extent + split->dividerThickness());
    split->setPosition(position, 0);
}

void KTSplitSubview::updateLimitConstraint(LayoutConstraintPtr &constraint, double limit, bool inForce, LayoutRelation relation)
{
    const LayoutAttribute attribute = extentAttribute();
    const bool limitSet = relation == LayoutRelation::GreaterThanOrEqual ? limit != 0 : limit != NoMaximum;
    if (constraint) {
        // An installed constraint is reused only while it still measures the right dimension.
        // After a change of orientation it is removed and built anew below; when the limit is
        // cleared or the pane collapsed it is removed and not replaced.
        if (constraint->firstAttribute() == attribute && limitSet && !isCollapsed()) {
            constraint->setConstant(limit);
            return;
        }
        platform::removeConstraint(this, constraint);
        constraint.reset();
    }
    if (inForce && !isCollapsed()) {
        constraint = LayoutConstraint::create(this, attribute, relation, limit);
        platform::addConstraint(this, constraint);
    }
}

void KTSplitSubview::updateConstraints()
{
    // Skipped during an animation, since it would put back the minimum that expandOrCollapse has
    // set to 0 and so stop the pane from shrinking past it.
    if (!m_isAnimating) {
        updateLimitConstraint(m_minimumConstraint, m_minimumExtent, m_minimumExtent > 0, LayoutRelation::GreaterThanOrEqual);
        updateLimitConstraint(m_maximumConstraint, m_maximumExtent, m_maximumExtent < NoMaximum, LayoutRelation::LessThanOrEqual);
    }
    platform::View::updateConstraints();
}

void KTSplitSubview::setVisible(bool visible)
{
    // Only a hide or show made on purpose counts; a new pane appearing with its split view is neither.
    const bool wasHidden = isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
    platform::View::setVisible(visible);
    const bool isHiddenNow = isHidden();
    if (wasHidden == isHiddenNow)
        return;
    // The limits give way while collapsed and come back with the pane.
    setNeedsUpdateConstraints(true);
    KTSplitView *split = splitView();
    KTSplitViewDelegate *delegate = split ? split->splitViewDelegate() : nullptr;
    if (!delegate)
        return;
    if (isHiddenNow)
        delegate->ktSplitViewDidCollapseSubview(split, this);
    else
        delegate->ktSplitViewDidExpandSubview(split, this);
}

void KTSplitSubview::viewDidEndLiveResize()
{
    // A collapsed pane keeps its earlier remembered extent, so a drag cannot overwrite the size it
    // should expand to.
    if (m_canCollapse && !isCollapsed())
        m_uncollapsedExtent = currentExtent();
    KTSplitView *split = splitView();
    if (KTSplitViewDelegate *delegate = split ? split->splitViewDelegate() : nullptr)
        delegate->ktSplitViewDidChangeUncollapsedExtentForSubview(split, this);
}

bool KTSplitSubview::expandOrCollapse(bool expand, bool animate)
{
    KTSplitView *split = splitView();
    Q_ASSERT(split);
    // Refuses a request that changes nothing (expanding a pane that is not collapsed, or
    // collapsing one that is), a second request during an animation, and a split view without
    // exactly two panes, as only divider 0 is moved.
    if (expand != isCollapsed() || m_isAnimating || split->numberOfSubviews() != 2)
        return false;
    double target = 0;
    if (expand) {
        // The remembered extent wins if it exceeds the minimum: 250 with a minimum of 100 gives
        // 250, while 80 gives 100. With no minimum and nothing remembered the target is 200, or
        // the maximum if that is smaller.
        if (m_uncollapsedExtent > m_minimumExtent)
            target = m_uncollapsedExtent;
        else if (m_minimumExtent != 0)
            target = m_minimumExtent;
        else
            target = std::min(m_maximumExtent, 200.0);
        setVisible(true);
        split->setPosition(dividerPositionForExtent(target), 0);
    } else {
        // Recorded before anything moves, as it is both the animation's starting value and the
        // size for the next expansion; the target stays 0.
        m_uncollapsedExtent = currentExtent();
    }
    if (!animate) {
        split->setPosition(dividerPositionForExtent(target), 0);
        if (!expand)
            setVisible(false);
        return true;
    }

    QList<QPointer<QAbstractScrollArea>> textViews;
    collectTextViews(this, textViews);
    // Scroll positions are judged before the extent starts changing. A view at 10 stays in the
    // list and is returned to 0 afterwards; one at 40 is dropped and left alone.
    textViews.removeIf([](const QPointer<QAbstractScrollArea> &view) { return view->verticalScrollBar()->value() > TopScrollTolerance; });

    m_isAnimating = true;
    if (m_minimumConstraint)
        m_minimumConstraint->setConstant(0);
    split->adjustSubviews();
    if (m_animationConstraint)
        platform::removeConstraint(this, m_animationConstraint);
    // Starts from 0 when expanding and from the remembered extent when collapsing; the animation
    // then moves its constant to the target.
    m_animationConstraint = LayoutConstraint::create(this, extentAttribute(), LayoutRelation::Equal, expand ? 0.0 : m_uncollapsedExtent);
    m_animationConstraint->setPriority(999);
    platform::addConstraint(this, m_animationConstraint);

    const LayoutConstraintPtr animation = m_animationConstraint;
    const double duration = split->animationDuration();
    QPointer<KTSplitSubview> guarded(this);
    platform::AnimationContext::runAnimationGroup(
        [&](platform::AnimationContext &context) {
            context.setDuration(duration);
            context.setConstant(animation, target);
        },
        [guarded, expand, target, textViews] {
            // The pane may be destroyed before the animation ends, so nothing of it is touched
            // until this check has passed.
            if (!guarded)
                return;
            KTSplitSubview *pane = guarded;
            pane->m_isAnimating = false;
            if (KTSplitView *split = pane->splitView())
                split->setPosition(pane->dividerPositionForExtent(target), 0);
            // Hidden only once the divider has arrived, so the pane stays visible while it shrinks
            // and the delegate hears of the collapse at the end.
            if (!expand)
                pane->setVisible(false);
            if (pane->m_animationConstraint) {
                platform::removeConstraint(pane, pane->m_animationConstraint);
                pane->m_animationConstraint.reset();
            }
            // With the flag cleared, this update restores the real minimum after an expansion, or
            // removes the limits after a collapse.
            pane->setNeedsUpdateConstraints(true);
            for (const QPointer<QAbstractScrollArea> &view : textViews) {
                if (view)
                    view->verticalScrollBar()->setValue(0);
            }
        });
    return true;
}
