#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Layout/LayoutConstraint.h>

#include <QtCore/QList>
#include <QtCore/QString>

class QWidget;

// One-call constraint helpers on views. Each says where its constraints end up: added to the view itself,
// to its superview, to a container view, or returned without being installed. Every constraint made here has
// multiplier 1 and, unless stated, constant 0 and priority 1000 (required). Main thread only.

/**
 * view.attribute (relation) toView.attribute, added to view's superview (returned uninstalled when the view has
 * no superview).
 */
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstrainAttribute(
    QWidget *view, platform::LayoutAttribute attribute, platform::LayoutRelation relation, QWidget *toView);

/** view.width (Horizontal) or view.height (Vertical) (relation) constant, added to the view. */
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstrainExtentTo(
    QWidget *view, double constant, platform::LayoutRelation relation, platform::LayoutPriority priority, Qt::Orientation orientation);
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstrainExtentTo(
    QWidget *view, double constant, platform::LayoutRelation relation, Qt::Orientation orientation);

KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstrainHeightToGreaterThan(QWidget *view, double constant);
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstrainHeightToLessThan(QWidget *view, double constant);
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstrainHeightTo(
    QWidget *view, double constant, platform::LayoutPriority priority = platform::LayoutPriorities::Required);
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstrainWidthToGreaterThan(QWidget *view, double constant);
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstrainWidthToLessThan(QWidget *view, double constant);
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstrainWidthTo(
    QWidget *view, double constant, platform::LayoutPriority priority = platform::LayoutPriorities::Required);

/**
 * view.attribute = superview.attribute + constant, not installed. Raises the kit's programmer error when the
 * view has no superview.
 */
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstraintForConstantRelationToSuperview(QWidget *view, platform::LayoutAttribute attribute, double constant);
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstraintForLeftOffsetFromSuperview(QWidget *view, double constant);
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstraintForTopOffsetFromSuperview(QWidget *view, double constant);
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstraintForRightOffsetFromSuperview(QWidget *view, double constant);
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstraintForBottomOffsetFromSuperview(QWidget *view, double constant);

/**
 * For each padding that is ≥ 0, in the order left, right, top, bottom, the constraint holding that edge of the
 * view that far inside its superview's edge. Nothing is installed.
 */
KTUIKIT_EXPORT QList<platform::LayoutConstraintPtr> ktConstraintsForPinningToSuperview(QWidget *view, double left, double top, double right, double bottom);

/**
 * Places `views` edge to edge across `container`, without gaps, from its leading to its trailing edge
 * (Horizontal) or from top to bottom (Vertical); the constraints are added to the container and returned in
 * order. No views make no constraints.
 */
KTUIKIT_EXPORT QList<platform::LayoutConstraintPtr> ktConstrainSubviewsToFill(QWidget *container, const QList<QWidget *> &views, Qt::Orientation orientation);
KTUIKIT_EXPORT QList<platform::LayoutConstraintPtr> ktConstrainSubviewsToFillVertically(QWidget *container, const QList<QWidget *> &views);
KTUIKIT_EXPORT QList<platform::LayoutConstraintPtr> ktConstrainSubviewsToFillHorizontally(QWidget *container, const QList<QWidget *> &views);

/**
 * A chain of equalities previous.attribute = view.attribute over `views` in order, skipping null entries;
 * added to `container` when there is at least one. Fewer than two views give an empty list.
 */
KTUIKIT_EXPORT QList<platform::LayoutConstraintPtr> ktConstrainDescendentViews(
    QWidget *container, const QList<QWidget *> &views, platform::LayoutAttribute attribute);
KTUIKIT_EXPORT QList<platform::LayoutConstraintPtr> ktConstrainDescendentViewsToAlignLeadingEdges(QWidget *container, const QList<QWidget *> &views);
KTUIKIT_EXPORT QList<platform::LayoutConstraintPtr> ktConstrainDescendentViewsToAlignTrailingEdges(QWidget *container, const QList<QWidget *> &views);
KTUIKIT_EXPORT QList<platform::LayoutConstraintPtr> ktConstrainDescendentViewsToEqualWidths(QWidget *container, const QList<QWidget *> &views);

/** The two views edge to edge across `container` (side by side for Horizontal, stacked for Vertical). */
KTUIKIT_EXPORT void ktConstrainView(QWidget *container, QWidget *firstView, QWidget *secondView, Qt::Orientation orientation);
KTUIKIT_EXPORT void ktConstrainTopView(QWidget *container, QWidget *topView, QWidget *bottomView);
KTUIKIT_EXPORT void ktConstrainLeftView(QWidget *container, QWidget *leftView, QWidget *rightView);

/** The first of the view's own constraints (not its subviews') whose identifier is `identifier`, or nullptr. */
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstraintWithIdentifier(const QWidget *view, const QString &identifier);

/**
 * A new, uninstalled copy of `constraint` with `item` as its first (second) item, keeping attributes,
 * relation, multiplier, constant, priority, identifier and the archiving flag. The original is unchanged.
 */
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstraintWithSubstitutedFirstItem(const platform::LayoutConstraintPtr &constraint, QObject *item);
KTUIKIT_EXPORT platform::LayoutConstraintPtr ktConstraintWithSubstitutedSecondItem(const platform::LayoutConstraintPtr &constraint, QObject *item);
