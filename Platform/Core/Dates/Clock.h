#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Dates/Date.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform
{

/**
 * Where the process reads the time. Code that waits, retries, debounces or times out asks the current
 * clock, so tests replace it with a ManualClock and move time forward without sleeping.
 */
class PLATFORMCORE_EXPORT Clock
{
public:
    virtual ~Clock();

    /** The current moment. */
    virtual Date now() const = 0;
    /** Seconds on a clock that never goes backwards, for measuring intervals. */
    virtual double monotonicSeconds() const = 0;
    /** True for a clock that moves only when told to (timers then fire when it advances, not by the wall clock). */
    virtual bool isManual() const { return false; }

    /**
     * The process-wide clock: the system clock unless a test installed another. Thread-safe. The caller
     * shares ownership, so a clock replaced meanwhile by setCurrent() stays valid for as long as it is held.
     */
    static std::shared_ptr<Clock> current();
    /** Installs a clock for the whole process; nullptr restores the system clock. */
    static void setCurrent(std::shared_ptr<Clock> clock);
    /** The machine's clock; it lives as long as the process. */
    static const std::shared_ptr<Clock> &system();
};

/** The wall clock and the steady clock of the machine. */
class PLATFORMCORE_EXPORT SystemClock final : public Clock
{
public:
    Date now() const override;
    double monotonicSeconds() const override;
};

/**
 * A clock that moves only through advance() or setNow(). Listeners run after every move, on the thread
 * that moved the clock, so schedulers can fire the work that became due.
 */
class PLATFORMCORE_EXPORT ManualClock final : public Clock
{
public:
    using Listener = std::function<void()>;

    explicit ManualClock(Date start = Date::fromSecondsSinceReferenceDate(0));

    Date now() const override;
    double monotonicSeconds() const override;
    bool isManual() const override { return true; }

    /** Moves the clock forward by `seconds` (negative values are ignored) and notifies the listeners. */
    void advance(double seconds);
    /** Sets the wall-clock moment; the monotonic reading moves by the same amount when it goes forward. */
    void setNow(Date date);

    /** Adds a listener; the returned number removes it. */
    int addListener(Listener listener);
    void removeListener(int token);

private:
    void notify();

    mutable std::mutex m_mutex;
    Date m_now;
    double m_monotonic = 0.0;
    int m_nextToken = 1;
    std::vector<std::pair<int, Listener>> m_listeners;
};

/** Installs a clock for the lifetime of this object and restores the previous one afterwards (for tests). */
class PLATFORMCORE_EXPORT ScopedClock
{
public:
    explicit ScopedClock(std::shared_ptr<Clock> clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

private:
    std::shared_ptr<Clock> m_previous;
};

} // namespace platform
