#pragma once

// Scheduling shared by the main queue, serial queues and timers. Internal to PlatformCore.

#include <Platform/Core/Dispatch/WorkItem.h>

#include <functional>
#include <memory>

class QObject;

namespace platform
{
class Clock;
}

namespace platform::detail
{

/** Runs `block`, catching and logging anything it throws: no exception leaves a queued task. */
void runGuarded(const std::function<void()> &block) noexcept;

/** Queues `block` on the event loop of `context`'s thread. */
void postTo(QObject *context, std::function<void()> block);

/**
 * Runs `item` on `context`'s thread once `clock`'s monotonic reading reaches `deadline`. Deadlines are kept on
 * the monotonic reading, never on the wall clock, so stepping the system time back or forth neither stalls
 * nor hurries scheduled work. Under a manual clock the item runs when the clock is advanced past the deadline
 * (inline when the clock is advanced on that thread); under the system clock a Qt timer on that thread fires it.
 */
void scheduleAt(QObject *context, const std::shared_ptr<Clock> &clock, double deadline, const WorkItem &item);

/** Runs `item` on `context`'s thread once `delay` seconds (negative or NaN: none) have passed on the current clock. */
void scheduleAfter(QObject *context, double delay, const WorkItem &item);

/**
 * Runs `block` on `context`'s thread and waits for it; whatever it throws is thrown again here. The caller
 * must not be on that thread (it would wait for itself).
 */
void runBlocking(QObject *context, const std::function<void()> &block);

/** The object whose thread is the main queue (the application object). */
QObject *mainContext();

} // namespace platform::detail
