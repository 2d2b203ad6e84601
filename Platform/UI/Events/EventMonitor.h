#pragma once

#include <PlatformUI/platformui_export.h>

#include <functional>

class QKeyEvent;

namespace platform
{

/**
 * Sees every key press of the application before the widget it is meant for, and before any shortcut it would
 * trigger. The handler answers whether the press goes on (false swallows it: it reaches no widget and triggers
 * no shortcut). Each press is seen once, however far it then propagates to parent widgets. Main thread only.
 */
using KeyDownMonitor = std::function<bool(QKeyEvent &event)>;
/**
 * The same for presses and releases alike (the event's type tells which); a release is seen once too. A
 * press always arrives as a KeyPress event, also when the application first meets it as a shortcut override.
 */
using KeyEventMonitor = std::function<bool(QKeyEvent &event)>;

/** A token for an installed monitor; 0 is none. */
using EventMonitorToken = quint64;

/** Installs \a monitor (it runs after the monitors installed earlier); answers its token. */
PLATFORMUI_EXPORT EventMonitorToken addLocalKeyDownMonitor(KeyDownMonitor monitor);
/** Installs \a monitor of presses and releases, in the same order as the key-down monitors; answers its token. */
PLATFORMUI_EXPORT EventMonitorToken addLocalKeyEventMonitor(KeyEventMonitor monitor);
/** Removes the monitor of \a token; nothing for 0 or a token already removed. Safe inside a monitor. */
PLATFORMUI_EXPORT void removeEventMonitor(EventMonitorToken token);

} // namespace platform
