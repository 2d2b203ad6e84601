#pragma once

#include <PlatformUI/platformui_export.h>

#include <QRect>

#include <functional>
#include <optional>

class QWidget;

namespace platform
{

/** A screen's full rectangle and the part of it windows may use (without panels and docks), top-left origin. */
struct PLATFORMUI_EXPORT ScreenGeometry
{
    QRect frame;
    QRect availableGeometry;
    bool operator==(const ScreenGeometry &) const = default;
};

/** Answers the geometry of the screen a window is on, or nothing when it is on none. */
using ScreenGeometryProvider = std::function<std::optional<ScreenGeometry>(const QWidget *window)>;

/** The geometry of the screen \a window is on (through the installed provider); nothing when it is on none. */
PLATFORMUI_EXPORT std::optional<ScreenGeometry> screenGeometry(const QWidget *window);
/**
 * Replaces the provider (an empty function restores Qt's screens) and answers the previous one, so tests can
 * place windows on a screen of known size. Main thread only.
 */
PLATFORMUI_EXPORT ScreenGeometryProvider setScreenGeometryProvider(ScreenGeometryProvider provider);

} // namespace platform
