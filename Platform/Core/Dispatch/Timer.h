#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Dispatch/WorkItem.h>

#include <functional>
#include <memory>

namespace platform
{

class Clock;

/**
 * A one-shot or repeating timer on the main queue. Create and use it on the main thread only.
 *
 * A scheduled timer keeps itself alive until it is invalidated (a one-shot timer invalidates itself after
 * firing), so a caller may drop the returned pointer. Time follows the platform::Clock current when the timer
 * was scheduled, on its monotonic reading: a step of the wall clock (the user or the network setting the
 * time) neither stalls nor hurries a timer. Under a ManualClock the timer fires when the clock is advanced
 * past its fire date, once per interval passed for a repeating timer; under the system clock a repeating timer
 * that fell behind skips the firings it missed.
 */
class PLATFORMCORE_EXPORT Timer : public std::enable_shared_from_this<Timer>
{
public:
    using Block = std::function<void(Timer &)>;

    /** Schedules a timer that first fires after `interval` seconds. */
    [[nodiscard("the timer keeps running; keep it to invalidate it")]] static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Block block);

    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    /** Runs the block now. A one-shot timer is then invalidated; a repeating one keeps its schedule. */
    void fire();
    /** Stops the timer for good and releases its block. Safe inside the block. */
    void invalidate();
    bool isValid() const { return m_valid; }
    /** How many timers of the process are valid now (for tests that check that owners end their timers). */
    static int validTimerCount();

    /** When the timer fires next, as a moment on the wall clock as it reads now. */
    Date fireDate() const;
    /** Moves the next firing (of a valid timer) to `date`, measured from the wall clock as it reads now. */
    void setFireDate(Date date);
    double timeInterval() const { return m_interval; }
    bool repeats() const { return m_repeats; }
    /** Accepted for compatibility; timers here fire as close to their date as the event loop allows. */
    double tolerance() const { return m_tolerance; }
    void setTolerance(double tolerance) { m_tolerance = tolerance; }

private:
    Timer(double interval, bool repeats, Block block);
    void arm();
    void deadlineReached(quint64 generation);

    double m_interval = 0;
    bool m_repeats = false;
    bool m_valid = true;
    double m_tolerance = 0;
    std::shared_ptr<Clock> m_clock;
    double m_fireTime = 0; // on m_clock's monotonic reading
    quint64 m_generation = 0;
    Block m_block;
    WorkItem m_pending;
};

} // namespace platform
