#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Layout/LayoutConstraint.h>

#include <QtCore/QList>

#include <optional>

class QObject;
class QWidget;

// Pinning a view to its superview and single activated constraints. The superview helpers raise the kit's
// programmer error ("Attempted to constrain a view to its superview when it doesn't have one") when the view
// has no superview, and then make no constraint. Main thread only.

/**
 * For each edge in the order left, top, right, bottom whose padding is ≥ 0, that edge of `view` equal to its
 * superview's edge inset by the padding. All of them are added to the superview in one call and returned in
 * that order.
 */
KTUIKIT_EXPORT QList<platform::LayoutConstraintPtr> constrainToSuperview(
    QWidget *view, double leftPadding, double topPadding, double rightPadding, double bottomPadding);
/** The same under its message name, which also checks that it runs on the main thread. */
KTUIKIT_EXPORT QList<platform::LayoutConstraintPtr> ktConstrainToSuperview(QWidget *view, double left, double top, double right, double bottom);
/**
 * As above, leaving out the edges whose padding is absent (a negative padding is kept). The relation does not
 * enter the constraints, which are equalities.
 */
KTUIKIT_EXPORT QList<platform::LayoutConstraintPtr> constrainToSuperview(QWidget *view, std::optional<double> leftPadding, std::optional<double> topPadding,
    std::optional<double> rightPadding, std::optional<double> bottomPadding, platform::LayoutRelation relation);
/** The view's four edges on its superview's. */
KTUIKIT_EXPORT QList<platform::LayoutConstraintPtr> constrainToFillSuperview(QWidget *view);
KTUIKIT_EXPORT QList<platform::LayoutConstraintPtr> ktConstrainToFillSuperview(QWidget *view);

/** view.attribute (relation) toItem.toAttribute + value at `priority`, activated. `toItem` may be null. */
KTUIKIT_EXPORT platform::LayoutConstraintPtr constrain(QWidget *view, platform::LayoutAttribute attribute, double value, platform::LayoutRelation relation,
    QObject *toItem, platform::LayoutAttribute toAttribute, platform::LayoutPriority priority);
/** view.width (height) = `to`, required, activated. */
KTUIKIT_EXPORT platform::LayoutConstraintPtr constrainWidth(QWidget *view, double to);
KTUIKIT_EXPORT platform::LayoutConstraintPtr constrainHeight(QWidget *view, double to);
