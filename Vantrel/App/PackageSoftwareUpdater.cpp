/*
 * Connects the platform's package update service to the application's updater interface. The
 * constructor gives the service the kit's alerts and a delegate that answers through the
 * callbacks; start() and checkForUpdates() pass straight through to it. makeIfPackaged() builds a
 * complete updater first, lets its service look for the owning package, and hands the updater over
 * only when one is found.
 */
#include "PackageSoftwareUpdater.h"

#include <KTUIKit/Application/KTPackageUpdateAlerts.h>
#include <KTUIKit/Application/KTUserInterfaceApplicationDelegate.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Services/PackageUpdateService.h>

#include <QCoreApplication>
#include <QLoggingCategory>

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcPackageUpdates, "vantrel.app.updates")

/** The application's answers to the package updater. */
class PackageSoftwareUpdaterDelegate : public platform::PackageUpdateDelegate
{
public:
    explicit PackageSoftwareUpdaterDelegate(SoftwareUpdater::Callbacks callbacks)
        : m_callbacks(std::move(callbacks))
    {
    }
    // Asked so the updater can log it: packages come from the system's sources, not from a feed.
    std::optional<QString> feedURLString() override { return platform::UserDefaults::standard().stringForKey(SoftwareUpdater::FeedURLDefaultKey); }
    void showVersionHistory(const platform::PackageUpdate &) override
    {
        if (m_callbacks.showVersionHistory)
            m_callbacks.showVersionHistory();
    }
    void willShowModalAlert() override
    {
        if (KTUserInterfaceApplicationDelegate *delegate = KTUserInterfaceApplicationDelegate::sharedController())
            delegate->activateIgnoringOtherApps();
    }

private:
    SoftwareUpdater::Callbacks m_callbacks;
};

// Members are initialised in declaration order, m_delegate before m_service, so the pointer given
// to the service already refers to a live delegate.
PackageSoftwareUpdater::PackageSoftwareUpdater(Callbacks callbacks)
    : m_delegate(std::make_unique<PackageSoftwareUpdaterDelegate>(std::move(callbacks)))
    , m_service(platform::PackageUpdateService::make({QCoreApplication::applicationFilePath(), std::make_unique<KTPackageUpdateAlerts>(), m_delegate.get()}))
{
}

// The service goes first: it holds the delegate.
PackageSoftwareUpdater::~PackageSoftwareUpdater()
{
    m_service.reset();
}

void PackageSoftwareUpdater::makeIfPackaged(Callbacks callbacks, std::function<void(std::unique_ptr<SoftwareUpdater>)> made)
{
    // The shared holder lets the closures be copied, which a captured unique_ptr would forbid, and
    // keeps the updater and its service alive until the answer has been dealt with.
    auto holder = std::make_shared<std::unique_ptr<PackageSoftwareUpdater>>(std::make_unique<PackageSoftwareUpdater>(std::move(callbacks)));
    (*holder)->m_service->findInstalledPackage(
        [holder, made = std::move(made)](const std::optional<platform::PackageUpdate> &package, const std::optional<QString> &error) {
            if (!package)
                qCInfo(lcPackageUpdates, "No package updates: %ls", qUtf16Printable(error.value_or(u"no installed package owns this program"_s)));
            // Handed over (or let go) from the main queue: the service's look-up is still on the stack here.
            platform::MainQueue::async([holder, made, found = package.has_value()] {
                if (found && *holder)
                    made(std::move(*holder));
                // After a hand-over the pointer is already null and this does nothing; without a
                // package it destroys the updater. It also ends the cycle that would remain if the
                // service kept the closure that holds its own owner.
                holder->reset();
            });
        });
}

bool PackageSoftwareUpdater::start()
{
    return m_service->start();
}

void PackageSoftwareUpdater::checkForUpdates()
{
    m_service->checkForUpdates();
}
