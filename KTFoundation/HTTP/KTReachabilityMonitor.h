#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Network/NetworkPathMonitor.h>

#include <functional>
#include <memory>
#include <vector>

/**
 * Lets work wait until the network is usable. Main thread only.
 */
class KTFOUNDATION_EXPORT KTReachabilityMonitor
{
public:
    /** Watches `monitor` (the desktop's when null). */
    explicit KTReachabilityMonitor(std::unique_ptr<platform::NetworkPathMonitor> monitor = nullptr);
    ~KTReachabilityMonitor();
    KTReachabilityMonitor(const KTReachabilityMonitor &) = delete;
    KTReachabilityMonitor &operator=(const KTReachabilityMonitor &) = delete;

    /** The process-wide monitor, made on first use. */
    static KTReachabilityMonitor &shared();

    /** Runs `action` now when the network is usable, else keeps it until it becomes usable (in the order added). */
    void performWhenReachable(std::function<void()> action);

private:
    std::unique_ptr<platform::NetworkPathMonitor> m_monitor;
    std::vector<std::function<void()>> m_pendingActions;
};
