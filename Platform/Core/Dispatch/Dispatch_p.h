#pragma once

// Scheduling shared by the main queue, serial queues and timers. Internal to PlatformCore.

#include <Platform/Core/Dispatch/WorkItem.h>

#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;

namespace platform
{
class Clock;
}

namespace platform::detail
{

/**
 * Hand-offs of work to another thread through Qt, marked for ThreadSanitizer. Qt queues work under its own
 * locks, which the sanitizer cannot see (Qt is not built with it): without these marks it takes everything a
 * task touches for a race with the thread that queued it. The marks model exactly the ordering Qt's queues
 * give: all that a thread did before queueing work for another thread is seen by the work queued to that
 * thread that runs afterwards. They do nothing in other builds.
 *
 * The token is the receiving thread's QThread (or another object every party knows without reading what was
 * handed over); the receiving side acquires it before it reads the work it was handed.
 */
void handOffRelease(const void *token) noexcept;
void handOffAcquire(const void *token) noexcept;

/**
 * A member of a callable queued for another thread, declared last: it releases its token each time the
 * callable is built, copied or moved, so also after Qt moved the whole callable into its own storage. The
 * callable calls ran() when done, and the mark's destructor acquires that: Qt may destroy the callable on
 * the queueing thread (a blocking call) once the receiving thread is finished with it. The mark releases
 * itself when it is made as well, after the callable's other members: a callable that never ran (Qt deletes
 * the pending events of a thread or an application that ends) is destroyed on a thread that saw none of
 * their making otherwise.
 */
class HandOffMark
{
public:
    explicit HandOffMark(const void *token) noexcept
        : m_token(token)
    {
        handOffRelease(m_token);
        handOffRelease(this);
    }
    HandOffMark(const HandOffMark &other) noexcept
        : m_token(other.m_token)
    {
        handOffRelease(m_token);
        handOffRelease(this);
    }
    HandOffMark &operator=(const HandOffMark &other) noexcept
    {
        m_token = other.m_token;
        handOffRelease(m_token);
        handOffRelease(this);
        return *this;
    }
    ~HandOffMark() { handOffAcquire(this); }

    void ran() const noexcept { handOffRelease(this); }

private:
    const void *m_token;
};

/** Acquires the hand-off token of the calling thread (see HandOffMark); first thing in queued work. */
void acceptHandOffOnThisThread() noexcept;
/** The token with which to mark work queued for `context`'s thread. */
const void *handOffTokenFor(const QObject *context) noexcept;

/** What the queues need of a WorkItem beyond its public face. */
struct WorkItemAccess
{
    /**
     * Has `hook` run (on the cancelling thread, outside the item's lock) when `item` is cancelled. Answers an
     * identifier for removeCancelHook(), or 0, keeping nothing, when the item is cancelled already.
     */
    static quint64 addCancelHook(const WorkItem &item, std::function<void()> hook);
    /** Forgets a hook, releasing what it captured; one that ran or is unknown is ignored. */
    static void removeCancelHook(const WorkItem &item, quint64 identifier);
};

/** Runs `block`, catching and logging anything it throws: no exception leaves a queued task. */
void runGuarded(const std::function<void()> &block) noexcept;

/** Queues `block` on the event loop of `context`'s thread. */
void postTo(QObject *context, std::function<void()> block);

/**
 * Runs `item` on `context`'s thread once `clock`'s monotonic reading reaches `deadline`. Deadlines are kept on
 * the monotonic reading, never on the wall clock, so stepping the system time back or forth neither stalls
 * nor hurries scheduled work. Under a manual clock the item runs when the clock is advanced past the deadline
 * (inline when the clock is advanced on that thread); under the system clock a Qt timer on that thread fires it, and
 * cancelling the item stops and frees that timer (on its thread, at once when cancelled there).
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
