#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Layout/LayoutConstraint.h>

class QWidget;

/** One edge of a view pinned to its superview, in the order the helpers visit them. */
enum class KTLayoutEdge { left, top, right, bottom };

/**
 * The constraint holding `edge` of `view` `padding` points inside the same edge of `superview`, written the
 * way the platform's edge formats ("H:|-p-[view]", "V:[view]-p-|") write it: the view is the first item for
 * the left and top edges, the superview for the right and bottom ones, and the constant is the padding.
 * Left and right are absolute (not leading and trailing). Not installed.
 */
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktEdgeConstraint(QWidget *view, QWidget *superview, KTLayoutEdge edge, double padding);
