#pragma once

#include <PlatformUI/platformui_export.h>

#include <functional>

class QKeyEvent;

namespace platform
{

/**
 * Sees every key press of the application before the widget it is meant for. The handler answers whether
 * the press goes on to that widget (false swallows it). Each press is seen once, however far it then
 * propagates to parent widgets. Main thread only.
 */
using KeyDownMonitor = std::function<bool(QKeyEvent &event)>;

/** A token for an installed monitor; 0 is none. */
using EventMonitorToken = quint64;

/** Installs \a monitor (it runs after the monitors installed earlier); answers its token. */
PLATFORMUI_EXPORT EventMonitorToken addLocalKeyDownMonitor(KeyDownMonitor monitor);
/** Removes the monitor of \a token; nothing for 0 or a token already removed. Safe inside a monitor. */
PLATFORMUI_EXPORT void removeEventMonitor(EventMonitorToken token);

} // namespace platform
