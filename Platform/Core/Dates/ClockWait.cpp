/*
 * Blocks a thread on a condition variable until the clock reaches a deadline or a stop is
 * requested. A manual clock wakes the wait through a listener, while other clocks use a timeout of
 * the time left. Every wake-up leads back to reading the clock.
 */
#include <Platform/Core/Dates/ClockWait.h>

#include <Platform/Core/Dates/Clock.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform
{

namespace
{

struct Wakeup
{
    std::mutex mutex;
    std::condition_variable condition;
    // Remembers a wake that arrives before the thread starts to wait.
    bool woken = false;

    void wake()
    {
        {
            std::lock_guard lock(mutex);
            woken = true;
        }
        condition.notify_all();
    }
};

} // namespace

bool waitUntil(Date deadline, const std::stop_token &stop)
{
    const std::shared_ptr<Clock> clock = Clock::current();
    // Shared with the clock's listener list, which may call a copy of the listener after it was removed.
    const auto wakeup = std::make_shared<Wakeup>();
    // Must be set up before the mutex is locked: if stop was already requested, the callback runs
    // right here and takes that mutex.
    std::stop_callback onStop(stop, [wakeup] { wakeup->wake(); });
    auto *manual = dynamic_cast<ManualClock *>(clock.get());
    const int listener = manual ? manual->addListener([wakeup] { wakeup->wake(); }) : 0;
    {
        std::unique_lock lock(wakeup->mutex);
        while (!stop.stop_requested()) {
            const double left = deadline.secondsSince(clock->now());
            if (left <= 0)
                break;
            if (manual)
                wakeup->condition.wait(lock, [&] { return wakeup->woken; });
            else
                wakeup->condition.wait_for(lock, std::chrono::duration<double>(left), [&] { return wakeup->woken; });
            // Cleared under the mutex before the clock is read again, so a later move sets it anew
            // and is not missed.
            wakeup->woken = false;
        }
    }
    if (manual)
        manual->removeListener(listener);
    return !stop.stop_requested();
}

bool waitFor(double seconds, const std::stop_token &stop)
{
    return waitUntil(Clock::current()->now().addingSeconds(seconds > 0 ? seconds : 0), stop);
}

} // namespace platform
