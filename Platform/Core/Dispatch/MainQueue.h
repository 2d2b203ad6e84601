#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Dispatch/WorkItem.h>

#include <functional>

namespace platform
{

/**
 * The queue of the main thread: the Qt event loop of the thread that owns the application object.
 * Every function is thread-safe. Tasks run one at a time in the order queued; an exception thrown by a task
 * is caught and logged. Delays follow platform::Clock, so under a ManualClock delayed work runs when the
 * clock is advanced past its deadline.
 */
class PLATFORMCORE_EXPORT MainQueue
{
public:
    MainQueue() = delete;

    /** Queues `block` to run on the main thread on a later event-loop turn (never inline). */
    static void async(std::function<void()> block);
    /** Queues `block` to run once `seconds` have passed; the returned item cancels it. */
    static WorkItem asyncAfter(double seconds, std::function<void()> block);
    /** Queues an existing item after `seconds` (cancelling the item still prevents the run). */
    static void asyncAfter(double seconds, const WorkItem &item);

    /**
     * Runs `block` on the main thread and waits for it. On the main thread it runs inline. An exception
     * thrown by `block` is rethrown in the caller.
     * \note The main thread must be running its event loop (or drain()) while another thread waits here.
     */
    static void sync(const std::function<void()> &block);

    /**
     * True on the thread of the application object; after that object is gone (and while it is taken down, when
     * the work still queued for it is destroyed), on the thread it lived on. False before there is one.
     */
    static bool isMainThread();

    /**
     * Runs on the main thread everything queued to it so far, and what that work queues in turn, until the
     * queue is empty (for tests). Work that waits for a deadline is not run early.
     */
    static void drain();
    /** Same as drain(). */
    static void processPending() { drain(); }
};

} // namespace platform
