/*
 * Holds the two update settings in the standard user defaults and decides which service gets
 * built. A factory set through setFactory is used by later make calls; services made earlier are
 * unaffected.
 */
#include "PackageUpdateService.h"

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Services/PackageKitUpdateService.h>

namespace platform
{

namespace
{

// Kept inside a function so that it is constructed on first use, whatever the order in which
// static objects of other files initialise.
PackageUpdateService::Factory &installedPackageUpdateFactory()
{
    static PackageUpdateService::Factory factory;
    return factory;
}

} // namespace

PackageUpdateUserDriver::~PackageUpdateUserDriver() = default;
PackageUpdateDelegate::~PackageUpdateDelegate() = default;
PackageUpdateService::~PackageUpdateService() = default;

bool PackageUpdateService::automaticallyChecksForUpdates() const
{
    const QVariant stored = UserDefaults::standard().objectForKey(AutomaticChecksKey);
    // Presence is tested first, because an unset key must read as on, while a stored false must
    // stay false.
    return stored.isValid() ? UserDefaults::standard().boolForKey(AutomaticChecksKey) : true;
}

void PackageUpdateService::setAutomaticallyChecksForUpdates(bool on)
{
    UserDefaults::standard().setValue(AutomaticChecksKey, on);
}

bool PackageUpdateService::sendsSystemProfile() const
{
    return UserDefaults::standard().boolForKey(SendsSystemProfileKey);
}

void PackageUpdateService::setSendsSystemProfile(bool on)
{
    UserDefaults::standard().setValue(SendsSystemProfileKey, on);
}

void PackageUpdateService::setFactory(Factory factory)
{
    installedPackageUpdateFactory() = std::move(factory);
}

std::unique_ptr<PackageUpdateService> PackageUpdateService::make(Configuration configuration)
{
    // An empty function tests as false, which is how setFactory({}) brings PackageKit back.
    if (installedPackageUpdateFactory())
        return installedPackageUpdateFactory()(std::move(configuration));
    return std::make_unique<PackageKitUpdateService>(QDBusConnection::systemBus(), std::move(configuration));
}

} // namespace platform
