#include "WorkItem.h"

#include <Platform/Core/Dispatch/Dispatch_p.h>

#include <mutex>

namespace platform
{

struct WorkItem::State
{
    std::mutex mutex;
    std::function<void()> block;
    bool cancelled = false;
};

WorkItem::WorkItem()
    : m_state(std::make_shared<State>())
{
    m_state->cancelled = true;
}

WorkItem::WorkItem(std::function<void()> block)
    : m_state(std::make_shared<State>())
{
    m_state->block = std::move(block);
    m_state->cancelled = !m_state->block;
}

void WorkItem::perform() const
{
    std::function<void()> block;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        block = m_state->block; // a copy, so cancel() from inside the block cannot destroy what is running
    }
    detail::runGuarded(block);
}

void WorkItem::cancel() const
{
    std::function<void()> released;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->cancelled = true;
        released = std::move(m_state->block);
        m_state->block = nullptr;
    }
    // `released` dies here, outside the lock: its captures may own objects whose destructors schedule work.
}

bool WorkItem::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

} // namespace platform
