/*
 * Runs a block on the main queue at a deadline, once or repeatedly. scheduledTimer() fixes the
 * clock and first deadline, then arm() queues a work item that leads into deadlineReached(), which
 * runs the block and, for a repeating timer, has armed the next item first. Deadlines are
 * monotonic readings of that one clock.
 */
#include "Timer.h"

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/Dispatch_p.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform
{

namespace
{
// A repeating timer with no interval would fire forever within one clock step.
constexpr double MinimumRepeatInterval = 0.0001;
std::atomic<int> s_validTimers {0};
} // namespace

int Timer::validTimerCount()
{
    return s_validTimers.load();
}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block)
{
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(block)));
    timer->m_clock = Clock::current();
    timer->m_fireTime = timer->m_clock->monotonicSeconds() + timer->m_interval;
    timer->arm();
    return timer;
}

Timer::Timer(double interval, bool repeats, Block block)
    : m_interval(interval > 0 ? interval : 0.0)
    , m_repeats(repeats)
    , m_block(std::move(block))
{
    if (m_repeats)
        m_interval = std::max(m_interval, MinimumRepeatInterval);
    ++s_validTimers;
}

Timer::~Timer()
{
    if (m_valid)
        --s_validTimers;
    m_pending.cancel();
}

void Timer::arm()
{
    m_pending.cancel();
    // arm() and invalidate() both take a new number, so an item queued for an earlier deadline
    // finds a mismatch in deadlineReached() and does nothing.
    const quint64 generation = ++m_generation;
    // The pending item holds the timer strongly: a scheduled timer lives until it is invalidated.
    m_pending = WorkItem([self = shared_from_this(), generation] { self->deadlineReached(generation); });
    detail::scheduleAt(detail::mainContext(), m_clock, m_fireTime, m_pending);
}

void Timer::deadlineReached(quint64 generation)
{
    if (!m_valid || generation != m_generation)
        return;
    auto keepAlive = shared_from_this(); // invalidate() inside the block releases the pending item's reference
    if (m_repeats) {
        double next = m_fireTime + m_interval;
        const double now = m_clock->monotonicSeconds();
        if (!m_clock->isManual() && next <= now) {
            // With a fire time of 10, an interval of 2 and now at 15, missed is 2 and next becomes
            // 16, still in step with the original schedule.
            const double missed = std::floor((now - m_fireTime) / m_interval);
            next = m_fireTime + (missed + 1) * m_interval;
        }
        m_fireTime = next;
        // Armed before the block runs, so that invalidate() or setFireDate() called inside the
        // block acts on the new schedule.
        arm();
        const Block block = m_block;
        if (block)
            block(*this);
    } else {
        const Block block = m_block;
        invalidate();
        if (block)
            block(*this);
    }
}

void Timer::fire()
{
    if (!m_valid)
        return;
    auto keepAlive = shared_from_this();
    const Block block = m_block;
    // invalidate() clears m_block, hence the copy above; a one-shot block already sees isValid()
    // as false.
    if (!m_repeats)
        invalidate();
    if (block)
        detail::runGuarded([&] { block(*this); });
}

void Timer::invalidate()
{
    if (m_valid)
        --s_validTimers;
    m_valid = false;
    ++m_generation;
    m_pending.cancel();
    m_pending = WorkItem();
    m_block = nullptr;
}

Date Timer::fireDate() const
{
    return m_clock->now().addingSeconds(m_fireTime - m_clock->monotonicSeconds());
}

void Timer::setFireDate(Date date)
{
    if (!m_valid)
        return;
    // A date 5 seconds ahead of the wall clock, at a monotonic reading of 100, gives 105.
    m_fireTime = m_clock->monotonicSeconds() + date.secondsSince(m_clock->now());
    arm();
}

} // namespace platform
