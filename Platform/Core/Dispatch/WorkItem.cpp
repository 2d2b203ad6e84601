#include "WorkItem.h"

#include <Platform/Core/Dispatch/Dispatch_p.h>

#include <mutex>
#include <utility>
#include <vector>

namespace platform
{

struct WorkItem::State
{
    std::mutex mutex;
    std::function<void()> block;
    bool cancelled = false;
    // What the queues that hold the item undo when it is cancelled (their timers, say).
    std::vector<std::pair<quint64, std::function<void()>>> cancelHooks;
    quint64 nextHookIdentifier = 1;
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
    std::vector<std::pair<quint64, std::function<void()>>> hooks;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->cancelled = true;
        released = std::move(m_state->block);
        m_state->block = nullptr;
        hooks = std::move(m_state->cancelHooks);
        m_state->cancelHooks.clear();
    }
    // Outside the lock: a hook may queue work, and `released`'s captures may own objects whose destructors
    // schedule work.
    for (const auto &[identifier, hook] : hooks)
        detail::runGuarded(hook);
}

bool WorkItem::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

namespace detail
{

quint64 WorkItemAccess::addCancelHook(const WorkItem &item, std::function<void()> hook)
{
    std::lock_guard lock(item.m_state->mutex);
    if (item.m_state->cancelled)
        return 0;
    const quint64 identifier = item.m_state->nextHookIdentifier++;
    item.m_state->cancelHooks.emplace_back(identifier, std::move(hook));
    return identifier;
}

void WorkItemAccess::removeCancelHook(const WorkItem &item, quint64 identifier)
{
    std::function<void()> removed;
    std::lock_guard lock(item.m_state->mutex);
    auto &hooks = item.m_state->cancelHooks;
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (it->first == identifier) {
            removed = std::move(it->second);
            hooks.erase(it);
            break;
        }
    }
}

} // namespace detail

} // namespace platform
