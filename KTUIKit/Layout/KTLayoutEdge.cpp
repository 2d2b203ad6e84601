/*
 * Translates an edge and a padding into an equality constraint between a view and its superview.
 * The item order changes with the edge so that a positive padding is an inset on all four sides.
 */
#include "KTLayoutEdge.h"

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

platform::LayoutConstraintPtr ktEdgeConstraint(QWidget *view, QWidget *superview, KTLayoutEdge edge, double padding)
{
    switch (edge) {
    case KTLayoutEdge::left:
        return LayoutConstraint::create(view, LayoutAttribute::Left, LayoutRelation::Equal, superview, LayoutAttribute::Left, 1.0, padding);
    case KTLayoutEdge::top:
        return LayoutConstraint::create(view, LayoutAttribute::Top, LayoutRelation::Equal, superview, LayoutAttribute::Top, 1.0, padding);
    case KTLayoutEdge::right:
        // Reads superview.right = view.right + padding: with the superview's right at 200 and a
        // padding of 10, the view's right lies at 190.
        return LayoutConstraint::create(superview, LayoutAttribute::Right, LayoutRelation::Equal, view, LayoutAttribute::Right, 1.0, padding);
    case KTLayoutEdge::bottom:
        return LayoutConstraint::create(superview, LayoutAttribute::Bottom, LayoutRelation::Equal, view, LayoutAttribute::Bottom, 1.0, padding);
    }
    return nullptr;
}
