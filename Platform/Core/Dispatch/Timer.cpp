#include "Timer.h"

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/Dispatch_p.h>

#include <algorithm>
#include <cmath>

namespace platform
{

namespace
{
// A repeating timer with no interval would fire forever within one clock step.
constexpr double MinimumRepeatInterval = 0.0001;
} // namespace

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block)
{
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(block)));
    timer->m_fireDate = Clock::current().now().addingSeconds(timer->m_interval);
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
}

Timer::~Timer()
{
    m_pending.cancel();
}

void Timer::arm()
{
    m_pending.cancel();
    const quint64 generation = ++m_generation;
    // The pending item holds the timer strongly: a scheduled timer lives until it is invalidated.
    m_pending = WorkItem([self = shared_from_this(), generation] { self->deadlineReached(generation); });
    detail::scheduleAt(detail::mainContext(), m_fireDate, m_pending);
}

void Timer::deadlineReached(quint64 generation)
{
    if (!m_valid || generation != m_generation)
        return;
    auto keepAlive = shared_from_this(); // invalidate() inside the block releases the pending item's reference
    if (m_repeats) {
        Date next = m_fireDate.addingSeconds(m_interval);
        const Date now = Clock::current().now();
        if (!Clock::current().isManual() && next <= now) {
            const double missed = std::floor(now.secondsSince(m_fireDate) / m_interval);
            next = m_fireDate.addingSeconds((missed + 1) * m_interval);
        }
        m_fireDate = next;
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
    if (!m_repeats)
        invalidate();
    if (block)
        detail::runGuarded([&] { block(*this); });
}

void Timer::invalidate()
{
    m_valid = false;
    ++m_generation;
    m_pending.cancel();
    m_pending = WorkItem();
    m_block = nullptr;
}

void Timer::setFireDate(Date date)
{
    if (!m_valid)
        return;
    m_fireDate = date;
    arm();
}

} // namespace platform
