#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Animation/ViewAnimation.h>

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QSizeF>
#include <QtGui/QFont>

class QWidget;

namespace platform
{
class Cell;
class Control;
} // namespace platform

// Frame-based resizing of views and windows that grow and shrink with their content, and measuring helpers.
// Frames are in Qt's coordinates (origin top left, y growing downwards); each function keeps the on-screen
// meaning its description gives (the top edge stays, lower siblings move). Main thread only.

/** The default duration of the view animations here, in seconds. */
inline constexpr double kViewResizeDuration = 0.25;

/** How a line of text that does not fit is broken or cut (the platform's raw values). */
enum class KTLineBreakMode : int { wordWrapping = 0, charWrapping = 1, clipping = 2 };

/** Runs the animation descriptions together for kViewResizeDuration (see ktAnimateViewResizings(_, duration)). */
KTUIKIT_EXPORT void ktAnimateViewResizings(const QList<platform::ViewAnimationDescription> &descriptions);
/**
 * Runs the descriptions together, blocking until they end, with the ease-in curve, for \a duration seconds, or
 * thirty times as long while the current event has Shift held.
 */
KTUIKIT_EXPORT void ktAnimateViewResizings(const QList<platform::ViewAnimationDescription> &descriptions, double duration);
/** The description that animates \a view from its current frame to \a frame. */
KTUIKIT_EXPORT platform::ViewAnimationDescription ktDictionaryForAnimatingSetFrame(QWidget *view, const QRect &frame);
/** Sets the frame at once, or animates to it for the default duration. */
KTUIKIT_EXPORT void ktSetFrame(QWidget *view, const QRect &frame, bool animating);
KTUIKIT_EXPORT QRect ktFrameForMovingBy(const QWidget *view, int dx, int dy);
KTUIKIT_EXPORT platform::ViewAnimationDescription ktDictionaryForAnimatingMoveBy(QWidget *view, int dx, int dy);
KTUIKIT_EXPORT void ktMoveHorizontallyBy(QWidget *view, int delta, bool animating = false);
/** Moves by \a delta along y (positive: down on screen). */
KTUIKIT_EXPORT void ktMoveVerticallyBy(QWidget *view, int delta, bool animating = false);
/** Sets x at once; the animating flag is not consulted. */
KTUIKIT_EXPORT void ktMoveHorizontallyTo(QWidget *view, int x, bool animating = false);
/** Sets y at once; the animating flag is not consulted. */
KTUIKIT_EXPORT void ktMoveVerticallyTo(QWidget *view, int y, bool animating = false);
/**
 * The descriptions moving the lower siblings of \a view by \a delta along y: every other subview of its
 * superview whose bottom edge is at or below the middle of \a view, in the superview's order.
 */
KTUIKIT_EXPORT QList<platform::ViewAnimationDescription> ktDictionariesForAnimatingMovePeersVerticallyBy(QWidget *view, int delta);
/** Moves the lower siblings by \a delta, in one animation when animating, else each at once. */
KTUIKIT_EXPORT void ktMovePeersVerticallyBy(QWidget *view, int delta, bool animating = false);
/** Height += delta with the top edge in place (positive: the bottom edge moves down). */
KTUIKIT_EXPORT void ktResizeVerticallyBy(QWidget *view, int delta);

/** The window frame's size plus the deltas, or what the window's resize delegate answers for that size. */
KTUIKIT_EXPORT QSize ktSizeForRequestedResize(QWidget *window, int heightDelta, int widthDelta);
/**
 * Resizes the window frame to ktSizeForRequestedResize(). Anchored at the top, the top edge stays and a width
 * change is spread evenly (the left side takes the floor of half); otherwise the bottom-left corner stays.
 * Window frames change at once (the animating flag has no effect on them here).
 */
KTUIKIT_EXPORT void ktAdjustWindowHeight(QWidget *window, int heightDelta, int widthDelta, bool animating, bool anchoredAtTop);
KTUIKIT_EXPORT void ktAdjustWindowHeight(QWidget *window, int heightDelta, bool animating, bool anchoredAtTop);
/** Resizes so that the window's content becomes \a height by \a width. */
KTUIKIT_EXPORT void ktSetContentHeight(QWidget *window, int height, int width, bool animating, bool anchoredAtTop);
KTUIKIT_EXPORT void ktSetContentHeight(QWidget *window, int height, bool animating, bool anchoredAtTop);
/** Not animated, anchored at the top. */
KTUIKIT_EXPORT void ktResizeWindowVerticallyBy(QWidget *window, int delta);
/** Anchored at the top. */
KTUIKIT_EXPORT void ktResizeWindowVerticallyBy(QWidget *window, int heightDelta, int widthDelta, bool animating);
/** Whether the size the window would get differs from its current frame size. */
KTUIKIT_EXPORT bool ktCanResizeVerticallyBy(QWidget *window, int heightDelta, int widthDelta);
/**
 * Resizes the window so that the branch of its content holding \a subview takes the whole height change: what
 * lies above that branch stays with the top of the window and what lies below with the bottom. The
 * autoresizing masks of the content's direct subviews are put back afterwards.
 */
KTUIKIT_EXPORT void ktAdjustWindowHeightRespectingSubview(QWidget *window, QWidget *subview, int delta, bool animating, bool anchoredAtTop);

/** The cell's size for bounds of origin (0, 0) and the given width and height (either may be infinite). */
KTUIKIT_EXPORT QSizeF ktIdealSize(const platform::Cell &cell, double width, double height);
KTUIKIT_EXPORT QSizeF ktIdealSizeConstrainingWidth(const platform::Cell &cell, double width);
KTUIKIT_EXPORT QSizeF ktIdealSizeConstrainingHeight(const platform::Cell &cell, double height);
/** The control's cell at the width of the control (null cell: an empty size). */
KTUIKIT_EXPORT QSizeF ktIdealSizeConstrainingWidth(const platform::Control &control);

/**
 * The size of \a string laid out in \a font at most \a width wide, with a line padding of 2 points on either
 * side and 1 point of extra spacing after each line. Wrapping modes wrap; clipping keeps each paragraph on
 * one line, cut at the width.
 */
KTUIKIT_EXPORT QSizeF ktSizeWithFont(const QString &string, const QFont &font, double width, KTLineBreakMode mode = KTLineBreakMode::clipping);
