/*
 * Keeps the sync server's address and user name in the user defaults and the password in the
 * keyring. Nothing is cached: each call reads the defaults again, so a change takes effect at the
 * next call. The password functions find their keyring item through the configured address and
 * user, so setServer() has to come before storePassword(), and removeStoredPassword() before
 * clearUserName(), after which it would do nothing.
 */
#include "VTCloudSyncSettings.h"

#include <KTFoundation/Security/KTKeychain.h>

#include <Platform/Core/Cloud/CloudServer.h>
#include <Platform/Core/Defaults/UserDefaults.h>

using namespace Qt::StringLiterals;

bool VTCloudSyncSettings::isAcceptableServerAddress(const QUrl &address)
{
    return platform::isAcceptableCloudServerAddress(address);
}

QUrl VTCloudSyncSettings::serverAddress()
{
    // Strict parsing leaves malformed text as an invalid URL instead of repairing it into some
    // other address.
    const QUrl address(platform::UserDefaults::standard().stringForKey(serverAddressDefaultKey).value_or(QString()), QUrl::StrictMode);
    // Checked on reading too, since the default may hold text that setServer() did not write.
    if (!isAcceptableServerAddress(address))
        return {};
    return platform::normalizedCloudServerAddress(address);
}

QString VTCloudSyncSettings::userName()
{
    return platform::UserDefaults::standard().stringForKey(userNameDefaultKey).value_or(QString());
}

bool VTCloudSyncSettings::isConfigured()
{
    return !serverAddress().isEmpty() && !userName().isEmpty();
}

bool VTCloudSyncSettings::setServer(const QUrl &address, const QString &userName)
{
    // An empty user name is refused as well, and the earlier settings then stay.
    if (!isAcceptableServerAddress(address) || userName.isEmpty())
        return false;
    auto &defaults = platform::UserDefaults::standard();
    defaults.setValue(serverAddressDefaultKey, platform::normalizedCloudServerAddress(address).toString(QUrl::FullyEncoded));
    defaults.setValue(userNameDefaultKey, userName);
    return true;
}

void VTCloudSyncSettings::clearUserName()
{
    platform::UserDefaults::standard().removeObject(userNameDefaultKey);
}

QString VTCloudSyncSettings::keychainItemName(const QUrl &address)
{
    // Scheme, host and port remain: two ports of one host have separate items, two path prefixes
    // share one.
    const QUrl origin = address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    return u"Vantrel Sync "_s + origin.toString(QUrl::FullyEncoded);
}

std::optional<QString> VTCloudSyncSettings::storedPassword()
{
    if (!isConfigured())
        return std::nullopt;
    return KTKeychain::secureStringForItemName(keychainItemName(serverAddress()), userName());
}

bool VTCloudSyncSettings::storePassword(const QString &password)
{
    if (!isConfigured())
        return false;
    return KTKeychain::setSecureBytes(password.toUtf8(), keychainItemName(serverAddress()), userName(), KTKeychainStoreFileBased, std::nullopt);
}

void VTCloudSyncSettings::removeStoredPassword()
{
    if (isConfigured())
        KTKeychain::removeSecureItemName(keychainItemName(serverAddress()), userName());
}

QString VTCloudSyncSettings::syncTarget()
{
    if (!isConfigured())
        return {};
    return serverAddress().toString(QUrl::FullyEncoded) + u'/' + platform::cloudDatabaseNameForUser(userName());
}

std::function<std::optional<QString>()> VTCloudSyncSettings::passwordReader()
{
    return [item = keychainItemName(serverAddress()), account = userName()]() -> std::optional<QString> {
        // A reader made while no user name was stored keeps answering nothing, even after a later
        // setServer().
        if (account.isEmpty())
            return std::nullopt;
        return KTKeychain::secureStringForItemName(item, account);
    };
}
