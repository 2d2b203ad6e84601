#pragma once

class QEvent;
class QObject;

namespace platform::detail
{

/** Records an input event as the current event (called by the application event filter for each delivery). */
void recordCurrentEvent(QObject *receiver, QEvent *event);

} // namespace platform::detail
