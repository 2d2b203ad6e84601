/*
 * Answers the full and the usable rectangle of a window's screen. An installed provider takes
 * precedence over Qt's screens, and its answer is final even when it is nothing.
 */
#include "ScreenGeometry.h"

#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform
{

namespace
{

ScreenGeometryProvider &provider()
{
    // Built on first use, so it is ready even for a call made during static initialization.
    static ScreenGeometryProvider current;
    return current;
}

std::optional<ScreenGeometry> qtScreenGeometry(const QWidget *window)
{
    // Without a window the primary screen answers.
    const QScreen *screen = window ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return ScreenGeometry {screen->geometry(), screen->availableGeometry()};
}

} // namespace

std::optional<ScreenGeometry> screenGeometry(const QWidget *window)
{
    if (const ScreenGeometryProvider &custom = provider())
        return custom(window);
    return qtScreenGeometry(window);
}

ScreenGeometryProvider setScreenGeometryProvider(ScreenGeometryProvider replacement)
{
    checkMainThread("setScreenGeometryProvider");
    return std::exchange(provider(), std::move(replacement));
}

} // namespace platform
