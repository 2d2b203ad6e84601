/*
 * Builds layout constraints and puts them into effect. The superview helpers reduce to one routine
 * that takes an optional padding per edge: it finds the superview, asks ktEdgeConstraint() for
 * each wanted edge and hands the batch to the superview. The width and height helpers go through
 * constrain(), which activates its single constraint itself. The kt-prefixed functions check the
 * thread and then forward to their plain counterparts.
 */
#include "KTLayoutConstraintUtilities.h"

#include "KTLayoutEdge.h"

#include <KTFoundation/Errors/KTException.h>

#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QtWidgets/QWidget>

#include <array>

using namespace Qt::StringLiterals;
using platform::LayoutConstraint;
using platform::LayoutConstraintPtr;

namespace
{

QWidget *requireSuperview(QWidget *view)
{
    QWidget *superview = view ? view->parentWidget() : nullptr;
    // A null view ends the test at the first operand, so isWindow() is not called on it. A widget
    // such as a dialog can have a parent and still be a window of its own; it counts as having no
    // superview.
    if (!superview || view->isWindow())
        ktRaiseProgrammerErrorExceptionWithDescription(u"Attempted to constrain a view to its superview when it doesn't have one"_s);
    return superview;
}

QList<LayoutConstraintPtr> pinEdges(QWidget *view, const std::array<std::optional<double>, 4> &paddings)
{
    QWidget *superview = requireSuperview(view);
    static constexpr std::array<KTLayoutEdge, 4> edges {KTLayoutEdge::left, KTLayoutEdge::top, KTLayoutEdge::right, KTLayoutEdge::bottom};
    QList<LayoutConstraintPtr> constraints;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // An absent padding skips the edge, so the result can be shorter than four: paddings {10,
        // none, 10, none} give left at index 0 and right at index 1.
        if (paddings[i])
            constraints.append(ktEdgeConstraint(view, superview, edges[i], *paddings[i]));
    }
    platform::addConstraints(superview, constraints);
    return constraints;
}

// Turns the plain overload's "negative means no constraint" into an absent value: 0 stays and pins
// the edge flush, -1 drops it. NaN fails the comparison and is dropped too.
std::optional<double> ifNotNegative(double padding)
{
    return padding >= 0 ? std::optional<double>(padding) : std::nullopt;
}

} // namespace

QList<LayoutConstraintPtr> constrainToSuperview(QWidget *view, double leftPadding, double topPadding, double rightPadding, double bottomPadding)
{
    return pinEdges(view, {ifNotNegative(leftPadding), ifNotNegative(topPadding), ifNotNegative(rightPadding), ifNotNegative(bottomPadding)});
}

QList<LayoutConstraintPtr> ktConstrainToSuperview(QWidget *view, double left, double top, double right, double bottom)
{
    platform::checkMainThread("ktConstrainToSuperviewWithLeft:top:right:bottom:");
    return constrainToSuperview(view, left, top, right, bottom);
}

QList<LayoutConstraintPtr> constrainToSuperview(QWidget *view, std::optional<double> leftPadding, std::optional<double> topPadding,
    std::optional<double> rightPadding, std::optional<double> bottomPadding, platform::LayoutRelation)
{
    // Paddings pass through unfiltered, so -5 here places the edge 5 points outside the superview.
    return pinEdges(view, {leftPadding, topPadding, rightPadding, bottomPadding});
}

QList<LayoutConstraintPtr> constrainToFillSuperview(QWidget *view)
{
    return constrainToSuperview(view, 0.0, 0.0, 0.0, 0.0);
}

QList<LayoutConstraintPtr> ktConstrainToFillSuperview(QWidget *view)
{
    platform::checkMainThread("ktConstrainToFillSuperview");
    return constrainToFillSuperview(view);
}

LayoutConstraintPtr constrain(QWidget *view, platform::LayoutAttribute attribute, double value, platform::LayoutRelation relation, QObject *toItem,
    platform::LayoutAttribute toAttribute, platform::LayoutPriority priority)
{
    const LayoutConstraintPtr constraint = LayoutConstraint::create(view, attribute, relation, toItem, toAttribute, 1.0, value);
    // The priority is set before activation, so the constraint takes effect with its final
    // priority.
    constraint->setPriority(priority);
    constraint->setActive(true);
    return constraint;
}

LayoutConstraintPtr constrainWidth(QWidget *view, double to)
{
    // A fixed size refers to no second item, hence the null item and NotAnAttribute; the value
    // alone is the width.
    return constrain(view, platform::LayoutAttribute::Width, to, platform::LayoutRelation::Equal, nullptr, platform::LayoutAttribute::NotAnAttribute,
        platform::LayoutPriorities::Required);
}

LayoutConstraintPtr constrainHeight(QWidget *view, double to)
{
    return constrain(view, platform::LayoutAttribute::Height, to, platform::LayoutRelation::Equal, nullptr, platform::LayoutAttribute::NotAnAttribute,
        platform::LayoutPriorities::Required);
}
