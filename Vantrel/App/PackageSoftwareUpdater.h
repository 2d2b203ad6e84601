#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <Vantrel/App/SoftwareUpdater.h>

#include <memory>

namespace platform
{
class PackageUpdateService;
}

class PackageSoftwareUpdaterDelegate;

/**
 * The updater of an installed Vantrel: asks the system’s package service whether a newer package of the
 * program is known, and shows what it finds in the kit's alerts. It never installs anything. It is made only
 * when an installed package owns the running program: a build run from its source folder keeps the null updater.
 */
class VANTRELAPP_EXPORT PackageSoftwareUpdater final : public SoftwareUpdater
{
public:
    explicit PackageSoftwareUpdater(Callbacks callbacks);
    ~PackageSoftwareUpdater() override;

    /**
     * Asks whether an installed package owns the running program; when one does, \a made receives a new
     * updater, on the main thread. Otherwise (no package, or no package service) nothing happens beyond a log line.
     */
    static void makeIfPackaged(Callbacks callbacks, std::function<void(std::unique_ptr<SoftwareUpdater>)> made);

    bool start() override;
    void checkForUpdates() override;
    platform::PackageUpdateService *service() const { return m_service.get(); }

private:
    std::unique_ptr<PackageSoftwareUpdaterDelegate> m_delegate;
    std::unique_ptr<platform::PackageUpdateService> m_service;
};
