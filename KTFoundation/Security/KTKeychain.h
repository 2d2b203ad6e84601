#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Dates/Date.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

/** Which keychain an item lives in. Any other value behaves like KTKeychainStoreFileBased without a named keychain. */
enum KTKeychainStore : long {
    /** The classic store; the default of the short forms. */
    KTKeychainStoreFileBased = 0,
    /** The newer store; an older copy of its items may still sit in the classic one and moves over on first use. */
    KTKeychainStoreDataProtection = 1,
};

/**
 * Small secrets in the desktop keyring, addressed by an item name and an account. Class operations only; every call
 * blocks until the keyring answers, so call them off the main thread where a prompt may appear. No operation reports
 * an error: reads answer nothing and writes false.
 *
 * The two stores are items of one collection told apart by their store number; a named file-based keychain is kept
 * with the item as its keychain name. "Readable after first unlock" has no counterpart: the collection's lock decides.
 */
class KTFOUNDATION_EXPORT KTKeychain
{
public:
    KTKeychain() = delete;

    static bool hasSeparateFileBasedCopyForStore(long store);
    static std::optional<QByteArray> secureDataForItemName(
        const QString &itemName, const QString &accountName, long store, const std::optional<QString> &keychain, bool onlyInStore);
    static std::optional<platform::Date> modificationDateOfItemName(
        const QString &itemName, const QString &accountName, long store, const std::optional<QString> &keychain);
    static bool setSecureBytes(
        const QByteArray &bytes, const QString &itemName, const QString &accountName, long store, const std::optional<QString> &keychain);
    static void setSecureData(const QByteArray &data, const QString &itemName, const QString &accountName, long store = KTKeychainStoreFileBased,
        const std::optional<QString> &keychain = std::nullopt);
    static void setSecureString(const std::optional<QString> &text, const QString &itemName, const QString &accountName, long store = KTKeychainStoreFileBased,
        const std::optional<QString> &keychain = std::nullopt);
    /** The item's data, moving an older classic copy into the newer store on the way. */
    static std::optional<QByteArray> secureDataForItemName(
        const QString &itemName, const QString &accountName, long store = KTKeychainStoreFileBased, const std::optional<QString> &keychain = std::nullopt);
    /** That data as UTF-8 text; nothing when it is not valid UTF-8. */
    static std::optional<QString> secureStringForItemName(
        const QString &itemName, const QString &accountName, long store = KTKeychainStoreFileBased, const std::optional<QString> &keychain = std::nullopt);
    static QByteArray migrateFileBasedData(
        const QByteArray &data, long store, const QString &itemName, const QString &accountName, const std::optional<QString> &keychain);
    static void removeSecureItemName(
        const QString &itemName, const QString &accountName, long store = KTKeychainStoreFileBased, const std::optional<QString> &keychain = std::nullopt);
    /**
     * The accounts of every item named `itemName` in `store` (and `keychain`), in the order the keyring gives them;
     * empty when there are none or the keyring cannot be searched.
     */
    static QStringList accountNamesForItemName(
        const QString &itemName, long store = KTKeychainStoreFileBased, const std::optional<QString> &keychain = std::nullopt);
    /** True when the classic copy was deleted or was not there. */
    static bool removeFileBasedCopyOfItemName(const QString &itemName, const QString &accountName, const std::optional<QString> &keychain);
};
