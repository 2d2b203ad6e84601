#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace crashreportertest
{

/** Runs the event loop until \a done holds; false after \a milliseconds (a peer that never answers). */
template<typename Predicate>
bool processEventsUntil(Predicate done, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace crashreportertest
