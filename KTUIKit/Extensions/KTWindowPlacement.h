#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QPoint>

class QWidget;

/*
 * A window's frame read and set by its corners and edge centres, and moves into a corner or edge centre of
 * its screen, 12 points in from the edges. Coordinates are the screen's with the origin at the top left
 * (decorations included in the frame). Top moves measure from the screen's available area (below panels
 * and docks); bottom moves and every x from its full area. A window on no screen is placed as if both areas
 * were empty rectangles at the origin. The screen comes from platform::screenGeometry().
 *
 * Clients cannot place top-level windows on Wayland; there these moves have no effect on the screen.
 */

KTUIKIT_EXPORT QPoint ktTopLeftPoint(const QWidget *window);
KTUIKIT_EXPORT QPoint ktTopCenterPoint(const QWidget *window);
KTUIKIT_EXPORT QPoint ktTopRightPoint(const QWidget *window);
KTUIKIT_EXPORT QPoint ktBottomLeftPoint(const QWidget *window);
KTUIKIT_EXPORT QPoint ktBottomCenterPoint(const QWidget *window);
KTUIKIT_EXPORT QPoint ktBottomRightPoint(const QWidget *window);

/** Moves the window (its size stays) so that the named point of its frame is \a point. */
KTUIKIT_EXPORT void ktSetFrameTopLeftPoint(QWidget *window, QPoint point);
KTUIKIT_EXPORT void ktSetFrameTopCenterPoint(QWidget *window, QPoint point);
KTUIKIT_EXPORT void ktSetFrameTopRightPoint(QWidget *window, QPoint point);
KTUIKIT_EXPORT void ktSetFrameBottomLeftPoint(QWidget *window, QPoint point);
KTUIKIT_EXPORT void ktSetFrameBottomCenterPoint(QWidget *window, QPoint point);
KTUIKIT_EXPORT void ktSetFrameBottomRightPoint(QWidget *window, QPoint point);

KTUIKIT_EXPORT void ktMoveToTopLeftOfScreen(QWidget *window);
/** Centred on the screen's full width, with no 12-point offset in x. */
KTUIKIT_EXPORT void ktMoveToTopCenterOfScreen(QWidget *window);
KTUIKIT_EXPORT void ktMoveToTopRightOfScreen(QWidget *window);
KTUIKIT_EXPORT void ktMoveToBottomLeftOfScreen(QWidget *window);
KTUIKIT_EXPORT void ktMoveToBottomCenterOfScreen(QWidget *window);
KTUIKIT_EXPORT void ktMoveToBottomRightOfScreen(QWidget *window);

/**
 * Adjusts \a window as the floating overrides do: it stays when the application is inactive or hidden, a
 * panel becomes a floating panel, and its level rises to at least the floating level.
 */
KTUIKIT_EXPORT void ktApplyFloatingOrderFrontOverrides(QWidget *window);
/** Makes \a window invisible (alpha 0) and transparent to the mouse, for running as a host of automated tests. */
KTUIKIT_EXPORT void ktApplyTestHostOrderFrontOverrides(QWidget *window);
/**
 * From now on, applies the floating (or test-host) overrides to every window just before it is ordered front.
 * Only the first installation of either kind in a process takes effect; later ones do nothing. Main thread only.
 */
KTUIKIT_EXPORT void ktInstallFloatingOrderFrontOverrides();
KTUIKIT_EXPORT void ktInstallTestHostOrderFrontOverrides();
