#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

/**
 * Where Vantrel syncs: the sync server's address and user name in the user defaults, the password in the desktop
 * keyring. Sync stays off until both the address and the user name are set.
 *
 * The keyring calls block (a locked collection may ask the desktop to unlock it): call them off the main thread.
 */
class VANTRELFOUNDATION_EXPORT VTCloudSyncSettings
{
public:
    /** The user default holding the server's base address (a path prefix is allowed). */
    static inline const QString serverAddressDefaultKey = QStringLiteral("CloudSyncServerAddress");
    /** The user default holding the user name on the server. */
    static inline const QString userNameDefaultKey = QStringLiteral("CloudSyncUserName");

    VTCloudSyncSettings() = delete;

    /** https, or http to this computer (127.0.0.1, ::1, localhost); no user information, query or fragment. */
    static bool isAcceptableServerAddress(const QUrl &address);
    /** The stored address, normalised; empty when none is stored or it is not acceptable. */
    static QUrl serverAddress();
    static QString userName();
    /** Whether an acceptable address and a user name are stored. */
    static bool isConfigured();
    /** Stores the address and user name; false (storing nothing) when the address is not acceptable. */
    static bool setServer(const QUrl &address, const QString &userName);
    /** Removes the stored user name (the address stays, to connect again). */
    static void clearUserName();

    /** The keyring item's name for `address`: "Vantrel Sync " and the address's origin. */
    static QString keychainItemName(const QUrl &address);
    /** The stored password of the configured server and user. Blocks on the keyring. */
    static std::optional<QString> storedPassword();
    /** Stores the password of the configured server and user; false when the keyring refuses. Blocks on the keyring. */
    static bool storePassword(const QString &password);
    /** Deletes the stored password of the configured server and user. Blocks on the keyring. */
    static void removeStoredPassword();

    /** Where records go: the normalised address, "/" and the user's database name; empty while not configured. */
    static QString syncTarget();
    /**
     * Reads the password of the server and user configured now, from the keyring, whenever called (even after the
     * settings change). Blocks on the keyring.
     */
    static std::function<std::optional<QString>()> passwordReader();
};
