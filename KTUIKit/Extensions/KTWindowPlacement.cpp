/*
 * Reads and moves window frames by corner or edge centre, and changes windows as they are ordered
 * front. The setters turn their point into a top-left position using the frame's current size and
 * end in moveTopLeftTo(); the screen moves compute a point from the screen's rectangles and hand
 * it to a setter. The order-front part is separate: install() places a hook that runs one of the
 * two apply functions before the previous implementation, and a flag shared by both kinds lets
 * only the first installation through.
 */
#include "KTWindowPlacement.h"

#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Windows/OrderFrontHook.h>
#include <Platform/UI/Windows/ScreenGeometry.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace
{

constexpr int Inset = 12;

QRect frameOf(const QWidget *window)
{
    return platform::windowFrame(window);
}

// Half a width, the way a point's x is placed on the frame's middle.
int half(int width)
{
    // Halves round away from zero: a width of 101 gives 51. Reading and setting share this, so
    // setting a centre point that was just read leaves x unchanged.
    return int(std::lround(width / 2.0));
}

platform::ScreenGeometry screenOf(const QWidget *window)
{
    return platform::screenGeometry(window).value_or(platform::ScreenGeometry {});
}

// The frame's top, left, right and bottom edges as coordinates (right and bottom are outer edges).
int rightEdge(const QRect &r)
{
    // QRect::right() would give x + width - 1; this edge lies one past the last pixel, so x 10 and
    // width 100 give 110.
    return r.x() + r.width();
}

int bottomEdge(const QRect &r)
{
    return r.y() + r.height();
}

void moveTopLeftTo(QWidget *window, int x, int y)
{
    platform::setWindowFrameTopLeftPoint(window, QPoint(x, y));
}

bool s_overridesInstalled = false;

void install(void (*apply)(QWidget *))
{
    // The thread check comes first, so a failed one leaves the flag unset and a later call on the
    // main thread can still install.
    if (!platform::checkMainThread("ktInstallOrderFrontOverrides") || s_overridesInstalled)
        return;
    s_overridesInstalled = true;
    platform::replaceOrderFrontImplementation([apply](QWidget *window, const platform::OrderFrontImplementation &previous) {
        if (platform::checkMainThread("order front with overrides"))
            apply(window);
        // Reached even when the thread check fails: that skips only the overrides, and the window
        // is still passed on to be ordered front.
        previous(window);
    });
}

} // namespace

QPoint ktTopLeftPoint(const QWidget *window)
{
    const QRect f = frameOf(window);
    return {f.x(), f.y()};
}

QPoint ktTopCenterPoint(const QWidget *window)
{
    const QRect f = frameOf(window);
    return {f.x() + half(f.width()), f.y()};
}

QPoint ktTopRightPoint(const QWidget *window)
{
    const QRect f = frameOf(window);
    return {rightEdge(f), f.y()};
}

QPoint ktBottomLeftPoint(const QWidget *window)
{
    const QRect f = frameOf(window);
    return {f.x(), bottomEdge(f)};
}

QPoint ktBottomCenterPoint(const QWidget *window)
{
    const QRect f = frameOf(window);
    return {f.x() + half(f.width()), bottomEdge(f)};
}

QPoint ktBottomRightPoint(const QWidget *window)
{
    const QRect f = frameOf(window);
    return {rightEdge(f), bottomEdge(f)};
}

void ktSetFrameTopLeftPoint(QWidget *window, QPoint point)
{
    moveTopLeftTo(window, point.x(), point.y());
}

void ktSetFrameTopCenterPoint(QWidget *window, QPoint point)
{
    moveTopLeftTo(window, point.x() - half(frameOf(window).width()), point.y());
}

void ktSetFrameTopRightPoint(QWidget *window, QPoint point)
{
    moveTopLeftTo(window, point.x() - frameOf(window).width(), point.y());
}

void ktSetFrameBottomLeftPoint(QWidget *window, QPoint point)
{
    moveTopLeftTo(window, point.x(), point.y() - frameOf(window).height());
}

void ktSetFrameBottomCenterPoint(QWidget *window, QPoint point)
{
    const QRect f = frameOf(window);
    moveTopLeftTo(window, point.x() - half(f.width()), point.y() - f.height());
}

void ktSetFrameBottomRightPoint(QWidget *window, QPoint point)
{
    const QRect f = frameOf(window);
    moveTopLeftTo(window, point.x() - f.width(), point.y() - f.height());
}

void ktMoveToTopLeftOfScreen(QWidget *window)
{
    const auto screen = screenOf(window);
    // On a 1920 × 1080 screen at the origin with a 30-point panel along the top, this gives (12,
    // 42).
    ktSetFrameTopLeftPoint(window, {screen.frame.x() + Inset, screen.availableGeometry.y() + Inset});
}

void ktMoveToTopCenterOfScreen(QWidget *window)
{
    const auto screen = screenOf(window);
    // For a screen 1920 wide at x 0 and a frame 101 wide, x is 960 - 51 = 909.
    ktSetFrameTopLeftPoint(window, {screen.frame.x() + half(screen.frame.width()) - half(frameOf(window).width()), screen.availableGeometry.y() + Inset});
}

void ktMoveToTopRightOfScreen(QWidget *window)
{
    const auto screen = screenOf(window);
    ktSetFrameTopLeftPoint(window, {rightEdge(screen.frame) - Inset - frameOf(window).width(), screen.availableGeometry.y() + Inset});
}

void ktMoveToBottomLeftOfScreen(QWidget *window)
{
    const auto screen = screenOf(window);
    // On a screen 1080 high at y 0 the frame's bottom goes to 1068; for a frame 300 high the
    // setter turns that into a top of 768.
    ktSetFrameBottomLeftPoint(window, {screen.frame.x() + Inset, bottomEdge(screen.frame) - Inset});
}

void ktMoveToBottomCenterOfScreen(QWidget *window)
{
    const auto screen = screenOf(window);
    ktSetFrameBottomLeftPoint(window, {screen.frame.x() + half(screen.frame.width()) - half(frameOf(window).width()), bottomEdge(screen.frame) - Inset});
}

void ktMoveToBottomRightOfScreen(QWidget *window)
{
    const auto screen = screenOf(window);
    ktSetFrameBottomLeftPoint(window, {rightEdge(screen.frame) - Inset - frameOf(window).width(), bottomEdge(screen.frame) - Inset});
}

void ktApplyFloatingOrderFrontOverrides(QWidget *window)
{
    if (!window)
        return;
    // Read before the changes below, so the final level is the higher of the original and the
    // floating one, whatever setFloatingPanel() does to it.
    const int level = platform::windowLevel(window);
    platform::setHidesOnDeactivate(window, false);
    if (platform::isPanel(window))
        platform::setFloatingPanel(window, true);
    platform::setCanHide(window, false);
    platform::setWindowLevel(window, std::max(level, platform::WindowLevel::Floating));
}

void ktApplyTestHostOrderFrontOverrides(QWidget *window)
{
    if (!window)
        return;
    platform::setWindowAlpha(window, 0);
    platform::setIgnoresMouseEvents(window, true);
}

void ktInstallFloatingOrderFrontOverrides()
{
    install(&ktApplyFloatingOrderFrontOverrides);
}

void ktInstallTestHostOrderFrontOverrides()
{
    install(&ktApplyTestHostOrderFrontOverrides);
}
