/*
 * Keeps one process-wide clock behind a mutex and supplies the real and the hand-driven clocks
 * that can fill that place. A null override stands for the system clock, so current() falls back
 * to system() when nothing is installed. ManualClock changes its two readings together under its
 * own mutex, then runs its listeners after releasing it. ScopedClock saves the raw override, not
 * the result of current(), so a null comes back as null.
 */
#include "Clock.h"

#include <atomic>
#include <chrono>

namespace platform
{

namespace
{
std::mutex s_currentMutex;
std::shared_ptr<Clock> s_current; // null means the system clock

std::shared_ptr<Clock> currentOverride()
{
    std::lock_guard lock(s_currentMutex);
    return s_current;
}
} // namespace

Clock::~Clock() = default;

const std::shared_ptr<Clock> &Clock::system()
{
    // Never destroyed: work scheduled during static destruction may still ask for the time.
    static const auto *clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
    return *clock;
}

std::shared_ptr<Clock> Clock::current()
{
    if (auto clock = currentOverride())
        return clock;
    return system();
}

void Clock::setCurrent(std::shared_ptr<Clock> clock)
{
    std::lock_guard lock(s_currentMutex);
    s_current = std::move(clock);
}

Date SystemClock::now() const
{
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromSecondsSince1970(std::chrono::duration<double>(since1970).count());
}

double SystemClock::monotonicSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(Date start)
    : m_now(start)
{
}

Date ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

double ManualClock::monotonicSeconds() const
{
    std::lock_guard lock(m_mutex);
    return m_monotonic;
}

void ManualClock::advance(double seconds)
{
    // Written as a negated test so that NaN is turned away along with zero and negative values;
    // listeners are not run in that case.
    if (!(seconds > 0))
        return;
    {
        std::lock_guard lock(m_mutex);
        m_now = m_now.addingSeconds(seconds);
        m_monotonic += seconds;
    }
    notify();
}

void ManualClock::setNow(Date date)
{
    {
        std::lock_guard lock(m_mutex);
        // Going from 100 s to 160 s adds 60 to the monotonic reading; going back to 130 s leaves
        // it alone, so it cannot decrease.
        const double delta = date.secondsSince(m_now);
        if (delta > 0)
            m_monotonic += delta;
        m_now = date;
    }
    notify();
}

int ManualClock::addListener(Listener listener)
{
    std::lock_guard lock(m_mutex);
    const int token = m_nextToken++;
    m_listeners.emplace_back(token, std::move(listener));
    return token;
}

void ManualClock::removeListener(int token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_listeners, [token](const auto &entry) { return entry.first == token; });
}

// Listeners run on a copy of the list with the mutex free, so they can read the clock or add and
// remove listeners without deadlock. A listener removed meanwhile by another thread may still be
// called once from the copy.
void ManualClock::notify()
{
    std::vector<std::pair<int, Listener>> listeners;
    {
        std::lock_guard lock(m_mutex);
        listeners = m_listeners;
    }
    for (const auto &[token, listener] : listeners)
        listener();
}

ScopedClock::ScopedClock(std::shared_ptr<Clock> clock)
    : m_previous(currentOverride())
{
    Clock::setCurrent(std::move(clock));
}

ScopedClock::~ScopedClock()
{
    Clock::setCurrent(std::move(m_previous));
}

} // namespace platform
