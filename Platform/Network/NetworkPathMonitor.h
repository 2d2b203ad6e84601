#pragma once

#include <PlatformNetwork/platformnetwork_export.h>

#include <functional>
#include <memory>

namespace platform
{

/**
 * Watches whether the network is usable. Made and used on the main thread; updates arrive there.
 */
class PLATFORMNETWORK_EXPORT NetworkPathMonitor
{
public:
    enum class Status { Satisfied, Unsatisfied };

    virtual ~NetworkPathMonitor();

    virtual Status currentStatus() const = 0;
    /** Called on the main thread after every change of the status. */
    virtual void setUpdateHandler(std::function<void(Status)> handler) = 0;
    /** Stops the updates for good. */
    virtual void cancel() = 0;

    /**
     * The desktop's monitor: Qt's network information with its reachability backend, where "online" and "unknown"
     * count as usable and "disconnected", "local" and "site" do not. Where no backend loads, always usable.
     */
    static std::unique_ptr<NetworkPathMonitor> makeSystemMonitor();
};

} // namespace platform
