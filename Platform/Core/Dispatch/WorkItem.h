#pragma once

#include <PlatformCore/platformcore_export.h>

#include <functional>
#include <memory>

namespace platform
{

namespace detail
{
struct WorkItemAccess;
}

/**
 * A block of work that can be cancelled before it runs. Copies share one state, so the handle returned by
 * a scheduling call cancels the copy the queue holds. A cancelled item never runs, and cancelling releases
 * the block (and whatever it captured) at once.
 */
class PLATFORMCORE_EXPORT WorkItem
{
public:
    /** An item with nothing to run (it counts as cancelled). */
    WorkItem();
    explicit WorkItem(std::function<void()> block);

    /** Runs the block on the calling thread unless cancelled. Exceptions are caught and logged. */
    void perform() const;
    /** Prevents every later run and releases the block. Thread-safe; cancelling twice is harmless. */
    void cancel() const;
    bool isCancelled() const;

    /**
     * How many event-loop timers of the process wait to run scheduled items now, on every thread (for tests that
     * check that cancelled work leaves no timer behind).
     */
    static int scheduledTimerCount();

private:
    friend struct detail::WorkItemAccess;
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
