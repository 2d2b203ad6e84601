/*
 * Runs an action at once when the path monitor reports Satisfied, and otherwise queues it in
 * m_pendingActions until the update handler, set in the constructor, sees that status and runs the
 * queue in order.
 */
#include "KTReachabilityMonitor.h"

#include <Platform/Core/Dispatch/MainQueue.h>

KTReachabilityMonitor::KTReachabilityMonitor(std::unique_ptr<platform::NetworkPathMonitor> monitor)
    : m_monitor(monitor ? std::move(monitor) : platform::NetworkPathMonitor::makeSystemMonitor())
{
    m_monitor->setUpdateHandler([this](platform::NetworkPathMonitor::Status status) {
        if (status != platform::NetworkPathMonitor::Status::Satisfied)
            return;
        // Actions added by an action run at their own turn, not in this pass.
        auto pending = std::exchange(m_pendingActions, {});
        for (const auto &action : pending)
            action();
    });
}

KTReachabilityMonitor::~KTReachabilityMonitor()
{
    // The handler captures this, so it is cleared before the members are destroyed; a later update
    // would otherwise reach a queue that is gone.
    m_monitor->setUpdateHandler(nullptr);
    m_monitor->cancel();
}

KTReachabilityMonitor &KTReachabilityMonitor::shared()
{
    Q_ASSERT(platform::MainQueue::isMainThread());
    static auto *monitor = new KTReachabilityMonitor;
    return *monitor;
}

void KTReachabilityMonitor::performWhenReachable(std::function<void()> action)
{
    if (!action)
        return;
    if (m_monitor->currentStatus() == platform::NetworkPathMonitor::Status::Satisfied) {
        action();
        return;
    }
    m_pendingActions.push_back(std::move(action));
}
