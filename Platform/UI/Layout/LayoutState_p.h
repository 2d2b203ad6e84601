#pragma once

// Per-widget layout state and the bookkeeping shared by the constraint model, the engines and the layout
// bridge. Internal to PlatformUI.

#include <Platform/UI/Layout/LayoutConstraint.h>
#include <Platform/UI/Layout/LayoutTypes.h>

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>

class QObject;

namespace platform
{

class ConstraintLayout;

namespace detail
{

/** What layout knows about one widget beyond Qt's own state. Made on first need, gone with the widget. */
struct ViewLayoutState
{
    QList<LayoutConstraintPtr> constraints;
    /** The superview when last seen, to find the views a reparented widget left. */
    QPointer<QWidget> knownSuperview;
    bool translatesAutoresizingMask = true;
    AutoresizingMask autoresizingMask;
    LayoutPriority hugging[2] = {LayoutPriorities::DefaultLow, LayoutPriorities::DefaultLow};
    LayoutPriority resistance[2] = {LayoutPriorities::DefaultHigh, LayoutPriorities::DefaultHigh};
    bool needsUpdateConstraints = true;
    bool needsLayout = false;
    /** Set once a subview got an autoresizing mask: this view's resizes then move its subviews. */
    bool hasAutoresizingSubviews = false;
    /** The size its subviews were last autoresized for (Qt reports no old size for a resize while hidden). */
    QSize autoresizedForSize;

    // Autoresizing works from the frame the view had when someone other than layout last placed it.
    bool hasBaseline = false;
    QRectF baselineFrame;
    QSizeF baselineSuperviewSize;
    QRect lastAutoresizedFrame;
};

/** The state of `widget`, or nullptr when it has none yet. */
ViewLayoutState *layoutState(const QObject *widget);
/** The state of `widget`, made when missing. */
ViewLayoutState &ensureLayoutState(QWidget *widget);

/**
 * A counter that moves whenever something changes which constraints or items exist in a window (constraints
 * installed or removed, widgets reparented or destroyed); an engine re-reads its window when it moved.
 */
quint64 layoutGeneration();
void bumpLayoutGeneration();

/** Index 0 for horizontal, 1 for vertical. */
inline int axisIndex(Qt::Orientation orientation)
{
    return orientation == Qt::Horizontal ? 0 : 1;
}

/** The widget's ConstraintLayout, or nullptr when it has none (or another QLayout). */
ConstraintLayout *constraintLayoutOf(const QWidget *widget);

/** Asks the engine of `widget`'s window (if there is one) for a layout pass on the next event-loop turn. */
void scheduleLayout(QWidget *widget);

/**
 * True while layout itself moves widgets (solved frames, autoresizing), so the move is not mistaken for
 * someone placing the widget by hand.
 */
bool isPlacingWidgets();

class PlacingWidgets
{
public:
    PlacingWidgets();
    ~PlacingWidgets();
    PlacingWidgets(const PlacingWidgets &) = delete;
    PlacingWidgets &operator=(const PlacingWidgets &) = delete;
};

/** Sets the frame of `widget` from its superview's resize, by its autoresizing mask. */
void applyAutoresizing(QWidget *widget, const QSize &oldSuperviewSize, const QSize &newSuperviewSize);
/** Marks `superview` as having subviews with an autoresizing mask. */
void noteAutoresizingSubview(QWidget *superview);

/** Lets the constraint model set a constraint's installed view. */
struct LayoutConstraintAccess
{
    static void setInstalledView(LayoutConstraint &constraint, QWidget *view);
};

/** Installs the application-wide watcher of reparenting, polishing and resizing (once). */
void ensureLayoutMonitor();

} // namespace detail
} // namespace platform
