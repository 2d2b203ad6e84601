#pragma once

class QKeyEvent;
class QObject;

namespace platform::detail
{

/**
 * Runs the installed key monitors for a key press, release or shortcut override the application event filter
 * sees on its way to \a watched; answers true when a monitor swallowed it (a swallowed override is accepted,
 * so that no shortcut fires and its press follows, to be swallowed in turn).
 */
bool runKeyMonitors(QObject *watched, QKeyEvent &event);

} // namespace platform::detail
