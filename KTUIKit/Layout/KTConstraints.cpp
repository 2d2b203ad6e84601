/*
 * Builds layout constraints for common cases and, depending on the helper, installs them or just
 * returns them. Most public functions are thin wrappers that fix a relation, priority, orientation
 * or attribute and pass on to a few builders: extent() for sizes, edgeToEdge() for runs of views,
 * ktConstrainDescendentViews() for alignment chains and substituted() for copies. Size constraints
 * go on the view itself, runs and chains on the container, and ktConstrainAttribute() uses the
 * view's superview. Offset, pinning and substitution helpers install nothing, so their callers
 * must add the result.
 */
#include "KTConstraints.h"

#include "KTLayoutEdge.h"

#include <KTFoundation/Errors/KTException.h>
#include <KTUIKit/Logging.h>

#include <Platform/UI/Layout/ViewLayout.h>

#include <QtWidgets/QWidget>

using namespace Qt::StringLiterals;
using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutConstraintPtr;
using platform::LayoutPriority;
using platform::LayoutRelation;

namespace
{

// A window counts as having no superview even when it has a parent widget, because a parent
// doesn't lay out its windows. A null view gives null too.
QWidget *superviewOf(QWidget *view)
{
    return view && !view->isWindow() ? view->parentWidget() : nullptr;
}

// All width and height helpers end here. The constraint has no second item, so it can live on the
// view itself and needs no superview.
LayoutConstraintPtr extent(QWidget *view, double constant, LayoutRelation relation, LayoutPriority priority, Qt::Orientation orientation)
{
    const LayoutConstraintPtr constraint
        = LayoutConstraint::create(view, orientation == Qt::Horizontal ? LayoutAttribute::Width : LayoutAttribute::Height, relation, constant);
    // Set before installing, so the constraint joins the layout with its final priority.
    constraint->setPriority(priority);
    platform::addConstraint(view, constraint);
    return constraint;
}

/** The constraints of "|[first][second]…|": views edge to edge from the container's start to its end. */
QList<LayoutConstraintPtr> edgeToEdge(QWidget *container, const QList<QWidget *> &views, Qt::Orientation orientation)
{
    // Horizontal runs use Leading and Trailing rather than Left and Right, so the "left" view of
    // ktConstrainLeftView() is really the leading one.
    const LayoutAttribute start = orientation == Qt::Horizontal ? LayoutAttribute::Leading : LayoutAttribute::Top;
    const LayoutAttribute end = orientation == Qt::Horizontal ? LayoutAttribute::Trailing : LayoutAttribute::Bottom;
    QList<LayoutConstraintPtr> constraints;
    // Null stands for "no view placed yet", which ties the next view to the container's own start;
    // the entries must therefore not be null. Views A and B give A.start = container.start,
    // B.start = A.end and container.end = B.end: one constraint more than there are views.
    QWidget *previous = nullptr;
    for (QWidget *view : views) {
        constraints.append(LayoutConstraint::create(view, start, LayoutRelation::Equal, previous ? previous : container, previous ? end : start));
        previous = view;
    }
    // Closes the run at the far end; with an empty list there is no last view to tie.
    if (previous)
        constraints.append(LayoutConstraint::create(container, end, LayoutRelation::Equal, previous, end));
    return constraints;
}

} // namespace

LayoutConstraintPtr ktConstrainAttribute(QWidget *view, LayoutAttribute attribute, LayoutRelation relation, QWidget *toView)
{
    const LayoutConstraintPtr constraint = LayoutConstraint::create(view, attribute, relation, toView, attribute);
    // The place of installation depends on view alone; where toView sits in the hierarchy isn't
    // looked at.
    if (QWidget *superview = superviewOf(view))
        platform::addConstraint(superview, constraint);
    return constraint;
}

LayoutConstraintPtr ktConstrainExtentTo(QWidget *view, double constant, LayoutRelation relation, LayoutPriority priority, Qt::Orientation orientation)
{
    return extent(view, constant, relation, priority, orientation);
}

LayoutConstraintPtr ktConstrainExtentTo(QWidget *view, double constant, LayoutRelation relation, Qt::Orientation orientation)
{
    return extent(view, constant, relation, platform::LayoutPriorities::Required, orientation);
}

// The bound is inclusive in spite of the name: with 40, a height of exactly 40 is allowed.
LayoutConstraintPtr ktConstrainHeightToGreaterThan(QWidget *view, double constant)
{
    return extent(view, constant, LayoutRelation::GreaterThanOrEqual, platform::LayoutPriorities::Required, Qt::Vertical);
}

// Inclusive as well: with 40, the view may be exactly 40 high.
LayoutConstraintPtr ktConstrainHeightToLessThan(QWidget *view, double constant)
{
    return extent(view, constant, LayoutRelation::LessThanOrEqual, platform::LayoutPriorities::Required, Qt::Vertical);
}

LayoutConstraintPtr ktConstrainHeightTo(QWidget *view, double constant, LayoutPriority priority)
{
    return extent(view, constant, LayoutRelation::Equal, priority, Qt::Vertical);
}

LayoutConstraintPtr ktConstrainWidthToGreaterThan(QWidget *view, double constant)
{
    return extent(view, constant, LayoutRelation::GreaterThanOrEqual, platform::LayoutPriorities::Required, Qt::Horizontal);
}

LayoutConstraintPtr ktConstrainWidthToLessThan(QWidget *view, double constant)
{
    return extent(view, constant, LayoutRelation::LessThanOrEqual, platform::LayoutPriorities::Required, Qt::Horizontal);
}

LayoutConstraintPtr ktConstrainWidthTo(QWidget *view, double constant, LayoutPriority priority)
{
    return extent(view, constant, LayoutRelation::Equal, priority, Qt::Horizontal);
}

LayoutConstraintPtr ktConstraintForConstantRelationToSuperview(QWidget *view, LayoutAttribute attribute, double constant)
{
    QWidget *superview = superviewOf(view);
    // A window is refused here even if it has a parent widget, since superviewOf() gives null for
    // it.
    if (!superview)
        ktRaiseProgrammerErrorExceptionWithDescription(u"Attempted to constrain a view to its superview when it doesn't have one"_s);
    return LayoutConstraint::create(view, attribute, LayoutRelation::Equal, superview, attribute, 1.0, constant);
}

LayoutConstraintPtr ktConstraintForLeftOffsetFromSuperview(QWidget *view, double constant)
{
    return ktConstraintForConstantRelationToSuperview(view, LayoutAttribute::Left, constant);
}

LayoutConstraintPtr ktConstraintForTopOffsetFromSuperview(QWidget *view, double constant)
{
    return ktConstraintForConstantRelationToSuperview(view, LayoutAttribute::Top, constant);
}

// The constant is added to the superview's right edge, not measured inwards: -8 leaves the view 8
// short of that edge. ktConstraintsForPinningToSuperview() takes the same inset as a positive 8.
LayoutConstraintPtr ktConstraintForRightOffsetFromSuperview(QWidget *view, double constant)
{
    return ktConstraintForConstantRelationToSuperview(view, LayoutAttribute::Right, constant);
}

// Signed like the right offset: the constant is added to the superview's bottom, not taken as an
// inset.
LayoutConstraintPtr ktConstraintForBottomOffsetFromSuperview(QWidget *view, double constant)
{
    return ktConstraintForConstantRelationToSuperview(view, LayoutAttribute::Bottom, constant);
}

QList<LayoutConstraintPtr> ktConstraintsForPinningToSuperview(QWidget *view, double left, double top, double right, double bottom)
{
    QList<LayoutConstraintPtr> constraints;
    // The result follows this order, not that of the parameters, and skipped edges leave no gap.
    // Left 8, top -1, right 8, bottom 0 gives three constraints: left, right, bottom. An index
    // into the list therefore doesn't identify an edge.
    const std::pair<KTLayoutEdge, double> edges[]
        = {{KTLayoutEdge::left, left}, {KTLayoutEdge::right, right}, {KTLayoutEdge::top, top}, {KTLayoutEdge::bottom, bottom}};
    for (const auto &[edge, padding] : edges) {
        // A negative padding leaves the edge free, while 0 pins it flush.
        if (padding < 0)
            continue;
        // Looked up only for an edge that is wanted, so a view without a superview raises nothing
        // when all four paddings are negative.
        QWidget *superview = superviewOf(view);
        if (!superview)
            ktRaiseProgrammerErrorExceptionWithDescription(u"Attempted to constrain a view to its superview when it doesn't have one"_s);
        constraints.append(ktEdgeConstraint(view, superview, edge, padding));
    }
    return constraints;
}

QList<LayoutConstraintPtr> ktConstrainSubviewsToFill(QWidget *container, const QList<QWidget *> &views, Qt::Orientation orientation)
{
    // Returns before the container is touched; the warning makes an empty list visible in the log.
    if (views.isEmpty()) {
        qCWarning(lcKTUIKit) << "ktConstrainSubviewsToFill: no views to place; no constraint is made";
        return {};
    }
    const QList<LayoutConstraintPtr> constraints = edgeToEdge(container, views, orientation);
    platform::addConstraints(container, constraints);
    return constraints;
}

QList<LayoutConstraintPtr> ktConstrainSubviewsToFillVertically(QWidget *container, const QList<QWidget *> &views)
{
    return ktConstrainSubviewsToFill(container, views, Qt::Vertical);
}

QList<LayoutConstraintPtr> ktConstrainSubviewsToFillHorizontally(QWidget *container, const QList<QWidget *> &views)
{
    return ktConstrainSubviewsToFill(container, views, Qt::Horizontal);
}

QList<LayoutConstraintPtr> ktConstrainDescendentViews(QWidget *container, const QList<QWidget *> &views, LayoutAttribute attribute)
{
    QList<LayoutConstraintPtr> constraints;
    QWidget *previous = nullptr;
    for (QWidget *view : views) {
        // Skipped without updating previous, so the chain closes over the gap: A, null, B still
        // ties A to B.
        if (!view)
            continue;
        // Links neighbours only, so three views make two constraints. The container takes no part
        // in the equalities; it just holds them.
        if (previous)
            constraints.append(LayoutConstraint::create(previous, attribute, LayoutRelation::Equal, view, attribute));
        previous = view;
    }
    if (!constraints.isEmpty())
        platform::addConstraints(container, constraints);
    return constraints;
}

QList<LayoutConstraintPtr> ktConstrainDescendentViewsToAlignLeadingEdges(QWidget *container, const QList<QWidget *> &views)
{
    return ktConstrainDescendentViews(container, views, LayoutAttribute::Leading);
}

QList<LayoutConstraintPtr> ktConstrainDescendentViewsToAlignTrailingEdges(QWidget *container, const QList<QWidget *> &views)
{
    return ktConstrainDescendentViews(container, views, LayoutAttribute::Trailing);
}

QList<LayoutConstraintPtr> ktConstrainDescendentViewsToEqualWidths(QWidget *container, const QList<QWidget *> &views)
{
    return ktConstrainDescendentViews(container, views, LayoutAttribute::Width);
}

void ktConstrainView(QWidget *container, QWidget *firstView, QWidget *secondView, Qt::Orientation orientation)
{
    // The constraints aren't handed back. A caller that must change or remove them later can pass
    // the same two views to ktConstrainSubviewsToFill(), which builds the same three and returns
    // them.
    platform::addConstraints(container, edgeToEdge(container, {firstView, secondView}, orientation));
}

void ktConstrainTopView(QWidget *container, QWidget *topView, QWidget *bottomView)
{
    ktConstrainView(container, topView, bottomView, Qt::Vertical);
}

void ktConstrainLeftView(QWidget *container, QWidget *leftView, QWidget *rightView)
{
    ktConstrainView(container, leftView, rightView, Qt::Horizontal);
}

LayoutConstraintPtr ktConstraintWithIdentifier(const QWidget *view, const QString &identifier)
{
    // Identifiers aren't checked for being unique; when two constraints share one, the later can't
    // be reached through this function.
    for (const LayoutConstraintPtr &constraint : platform::constraints(view)) {
        if (constraint->identifier() == identifier)
            return constraint;
    }
    return nullptr;
}

namespace
{

// create() takes only the items and the terms of the equation, so the remaining properties are
// copied one by one below. A property that should survive substitution has to be added here.
LayoutConstraintPtr substituted(const LayoutConstraintPtr &constraint, QObject *first, QObject *second)
{
    if (!constraint)
        return nullptr;
    const LayoutConstraintPtr copy = LayoutConstraint::create(
        first, constraint->firstAttribute(), constraint->relation(), second, constraint->secondAttribute(), constraint->multiplier(), constraint->constant());
    copy->setPriority(constraint->priority());
    copy->setIdentifier(constraint->identifier());
    copy->setShouldBeArchived(constraint->shouldBeArchived());
    return copy;
}

} // namespace

LayoutConstraintPtr ktConstraintWithSubstitutedFirstItem(const LayoutConstraintPtr &constraint, QObject *item)
{
    // The null test is needed here although substituted() has its own: secondItem() is called on
    // the constraint before substituted() is entered.
    return constraint ? substituted(constraint, item, constraint->secondItem()) : nullptr;
}

LayoutConstraintPtr ktConstraintWithSubstitutedSecondItem(const LayoutConstraintPtr &constraint, QObject *item)
{
    // Tested first for the same reason, as firstItem() is read while the arguments are prepared.
    return constraint ? substituted(constraint, constraint->firstItem(), item) : nullptr;
}
