#pragma once

class QKeyEvent;
class QObject;

namespace platform::detail
{

/**
 * Runs the installed key-down monitors for a press the application event filter sees on its way to
 * \a watched; answers true when a monitor swallowed it.
 */
bool runKeyDownMonitors(QObject *watched, QKeyEvent &event);

} // namespace platform::detail
