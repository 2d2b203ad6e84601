#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Layout/LayoutConstraint.h>
#include <Platform/UI/Layout/LayoutTypes.h>

#include <QtCore/QList>
#include <QtCore/QMarginsF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

class QWidget;

namespace platform
{

class LayoutHooks;

// Constraint-based layout for any widget. A widget whose subviews are placed by constraints gets a
// platform::ConstraintLayout as its QLayout (installed on demand when constraints first refer to its
// children); a container's children are under either constraints or a Qt layout, never both. Everything here
// is for the main thread.

/** Installs `constraint` in `view`'s constraint list (moving it from any other view) and activates it. */
PLATFORMUI_EXPORT void addConstraint(QWidget *view, const LayoutConstraintPtr &constraint);
/** addConstraint() for each, in order. */
PLATFORMUI_EXPORT void addConstraints(QWidget *view, const QList<LayoutConstraintPtr> &constraints);
/** Uninstalls `constraint` if `view` holds it. */
PLATFORMUI_EXPORT void removeConstraint(QWidget *view, const LayoutConstraintPtr &constraint);
PLATFORMUI_EXPORT void removeConstraints(QWidget *view, const QList<LayoutConstraintPtr> &constraints);
/** The constraints installed on `view` itself (not on its subviews), in the order they were added. */
PLATFORMUI_EXPORT QList<LayoutConstraintPtr> constraints(const QWidget *view);

/**
 * Whether the view's frame and autoresizing mask become constraints when constraints refer to it (default
 * true, as for views made in code): set it to false for a view that constraints alone should place.
 */
PLATFORMUI_EXPORT bool translatesAutoresizingMaskIntoConstraints(const QWidget *view);
PLATFORMUI_EXPORT void setTranslatesAutoresizingMaskIntoConstraints(QWidget *view, bool translates);

/**
 * Which margins and extents follow the superview when it resizes (default none). Outside constraint layout
 * the mask acts directly whenever the superview changes size: the change is shared evenly by the flexible
 * parts of each axis, measured from the frame the view had when it was last placed by someone else.
 */
PLATFORMUI_EXPORT AutoresizingMask autoresizingMask(const QWidget *view);
PLATFORMUI_EXPORT void setAutoresizingMask(QWidget *view, AutoresizingMask mask);
/** The frame a view with `mask` gets when its superview goes from `baselineSuperviewSize` to `superviewSize`. */
PLATFORMUI_EXPORT QRectF autoresizedFrame(const QRectF &baselineFrame, const QSizeF &baselineSuperviewSize, const QSizeF &superviewSize, AutoresizingMask mask);

/** How strongly the view resists growing beyond its intrinsic size on an axis (default 250). */
PLATFORMUI_EXPORT LayoutPriority contentHuggingPriority(const QWidget *view, Qt::Orientation orientation);
PLATFORMUI_EXPORT void setContentHuggingPriority(QWidget *view, LayoutPriority priority, Qt::Orientation orientation);
/** How strongly the view resists shrinking below its intrinsic size on an axis (default 750). */
PLATFORMUI_EXPORT LayoutPriority contentCompressionResistancePriority(const QWidget *view, Qt::Orientation orientation);
PLATFORMUI_EXPORT void setContentCompressionResistancePriority(QWidget *view, LayoutPriority priority, Qt::Orientation orientation);

/** The view's LayoutHooks when its class implements them, else nullptr. */
PLATFORMUI_EXPORT LayoutHooks *layoutHooks(const QWidget *view);
/**
 * The view's intrinsic content size: its LayoutHooks' answer, or for a plain widget its sizeHint() (a negative
 * component, as from a widget without a natural size, means NoIntrinsicMetric).
 */
PLATFORMUI_EXPORT QSizeF intrinsicContentSize(const QWidget *view);
/** Tells layout that the view's intrinsic content size changed; the window re-lays out on its next pass. */
PLATFORMUI_EXPORT void invalidateIntrinsicContentSize(QWidget *view);
PLATFORMUI_EXPORT QMarginsF alignmentRectInsets(const QWidget *view);
/** The view's LayoutHooks' answer, else true (Qt's coordinates are flipped). */
PLATFORMUI_EXPORT bool isFlipped(const QWidget *view);

/** Marks the view as needing layout; its window lays out on the next pass of the event loop. */
PLATFORMUI_EXPORT void setNeedsLayout(QWidget *view, bool needsLayout = true);
PLATFORMUI_EXPORT bool needsLayout(const QWidget *view);
/** Updates constraints and lays out the view's window now if anything needs it. */
PLATFORMUI_EXPORT void layoutSubtreeIfNeeded(QWidget *view);
/** Marks the view's constraints as needing updateConstraints() before the next layout. */
PLATFORMUI_EXPORT void setNeedsUpdateConstraints(QWidget *view, bool needsUpdate = true);
PLATFORMUI_EXPORT bool needsUpdateConstraints(const QWidget *view);
/** Runs the constraint-update step of the view's window now. */
PLATFORMUI_EXPORT void updateConstraintsForSubtreeIfNeeded(QWidget *view);
/** The smallest size of `view` that satisfies its constraints, its content hugging as it likes to. */
PLATFORMUI_EXPORT QSize fittingSize(QWidget *view);
/** Applies the solved frames to the subviews of `view` that constraints place (the default layout step). */
PLATFORMUI_EXPORT void layoutSubviews(QWidget *view);

} // namespace platform
