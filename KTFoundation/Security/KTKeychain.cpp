/*
 * Keeps small secrets in SecretStore, each addressed by an identity that identityFor builds from
 * item name, account, store and keychain. An item of the data protection store may have a
 * file-based copy, and much of the code keeps the two in step. Writing and removing act on the
 * chosen store first and then drop the copy. The reading overload without the flag compares the
 * dates of both, returns the newer data and moves it over if needed; the overload with the flag
 * looks in one store only and is what the other is built on.
 */
#include "KTKeychain.h"

#include <Platform/Core/Text/TextConverter.h>
#include <Platform/Security/SecretStore.h>

#include <cmath>

using platform::SecretStore;

namespace
{

// A named keychain narrows only the classic store.
SecretStore::Identity identityFor(const QString &itemName, const QString &accountName, long store, const std::optional<QString> &keychain)
{
    // An unknown number such as 7 becomes the file-based store, but without the keychain name:
    // only a caller that passes the file-based store itself can narrow by keychain.
    const bool known = store == KTKeychainStoreFileBased || store == KTKeychainStoreDataProtection;
    SecretStore::Identity identity;
    identity.itemName = itemName;
    identity.account = accountName;
    identity.store = known ? int(store) : int(KTKeychainStoreFileBased);
    identity.keychain = store == KTKeychainStoreFileBased ? keychain.value_or(QString()) : QString();
    return identity;
}

// A failed search and an empty result both give none; of several matches the first is taken.
std::optional<SecretStore::Item> findItem(const SecretStore::Identity &identity)
{
    std::vector<SecretStore::Item> matches;
    if (SecretStore::shared()->search(identity.itemName, identity.account, identity.store, identity.keychain, &matches) != SecretStore::Status::Success
        || matches.empty())
        return std::nullopt;
    return matches.front();
}

double flooredSeconds(platform::Date date)
{
    // 12.9 becomes 12. Floor rounds down before the reference date too, so -0.5 becomes -1 and
    // whole seconds keep their order.
    return std::floor(date.secondsSinceReferenceDate);
}

} // namespace

QStringList KTKeychain::accountNamesForItemName(const QString &itemName, long store, const std::optional<QString> &keychain)
{
    // Built only for its store and keychain; the search gets no account, so that items of all
    // accounts match.
    const auto identity = identityFor(itemName, QString(), store, keychain);
    std::vector<SecretStore::Item> matches;
    if (SecretStore::shared()->search(identity.itemName, std::nullopt, identity.store, identity.keychain, &matches) != SecretStore::Status::Success)
        return {};
    QStringList accounts;
    for (const SecretStore::Item &item : matches)
        accounts << item.identity.account;
    return accounts;
}

bool KTKeychain::hasSeparateFileBasedCopyForStore(long store)
{
    return store == KTKeychainStoreDataProtection;
}

// The unnamed flag is not read: passing it selects this overload, which never migrates anything.
std::optional<QByteArray> KTKeychain::secureDataForItemName(
    const QString &itemName, const QString &accountName, long store, const std::optional<QString> &keychain, bool)
{
    const auto item = findItem(identityFor(itemName, accountName, store, keychain));
    return item ? std::optional(item->secret) : std::nullopt;
}

std::optional<platform::Date> KTKeychain::modificationDateOfItemName(
    const QString &itemName, const QString &accountName, long store, const std::optional<QString> &keychain)
{
    const auto item = findItem(identityFor(itemName, accountName, store, keychain));
    return item ? std::optional(item->modificationDate) : std::nullopt;
}

bool KTKeychain::setSecureBytes(
    const QByteArray &bytes, const QString &itemName, const QString &accountName, long store, const std::optional<QString> &keychain)
{
    const auto identity = identityFor(itemName, accountName, store, keychain);
    const auto secrets = SecretStore::shared();
    // Asks for the status alone, to choose between adding and updating.
    const SecretStore::Status found = secrets->search(identity.itemName, identity.account, identity.store, identity.keychain, nullptr);
    if (found == SecretStore::Status::NotFound) {
        if (secrets->add(identity, bytes, itemName) != SecretStore::Status::Success)
            return false;
    } else if (found != SecretStore::Status::Success) {
        return false;
    } else if (secrets->update(identity, bytes, itemName) != SecretStore::Status::Success) {
        return false;
    }
    // Reached only after a successful write, so a failed one leaves the file-based copy in place.
    if (hasSeparateFileBasedCopyForStore(store))
        removeFileBasedCopyOfItemName(itemName, accountName, keychain);
    return true;
}

void KTKeychain::setSecureData(const QByteArray &data, const QString &itemName, const QString &accountName, long store, const std::optional<QString> &keychain)
{
    setSecureBytes(data, itemName, accountName, store, keychain);
}

void KTKeychain::setSecureString(
    const std::optional<QString> &text, const QString &itemName, const QString &accountName, long store, const std::optional<QString> &keychain)
{
    // No text leaves a stored item as it is; an empty text is written as zero bytes.
    if (text)
        setSecureBytes(text->toUtf8(), itemName, accountName, store, keychain);
}

std::optional<QByteArray> KTKeychain::secureDataForItemName(
    const QString &itemName, const QString &accountName, long store, const std::optional<QString> &keychain)
{
    const auto inStore = secureDataForItemName(itemName, accountName, store, keychain, true);
    if (!hasSeparateFileBasedCopyForStore(store))
        return inStore;
    // The keychain name matters for this copy only, as identityFor drops it for the data
    // protection store. No date means no copy was found, and the store's answer stands.
    const auto fileBasedDate = modificationDateOfItemName(itemName, accountName, KTKeychainStoreFileBased, keychain);
    if (!fileBasedDate)
        return inStore;
    if (!inStore) {
        const auto fileBased = secureDataForItemName(itemName, accountName, KTKeychainStoreFileBased, keychain, true);
        // The copy can vanish between the two searches.
        if (!fileBased)
            return std::nullopt;
        return migrateFileBasedData(*fileBased, store, itemName, accountName, keychain);
    }
    // With the copy at 100.2 and the store at 100.9 both count as 100, so the copy wins; at 99.9
    // against 100.1 it is older and gets deleted.
    const auto storeDate = modificationDateOfItemName(itemName, accountName, store, keychain);
    // Whole seconds: the keyring dates items to the second, so a copy made in the same second counts as newer.
    if (!storeDate || !(flooredSeconds(*fileBasedDate) < flooredSeconds(*storeDate))) {
        const auto fileBased = secureDataForItemName(itemName, accountName, KTKeychainStoreFileBased, keychain, true);
        if (!fileBased)
            return inStore;
        // If this write fails the copy stays, so the next read tries again; the caller gets the
        // copy's data either way.
        setSecureBytes(*fileBased, itemName, accountName, store, keychain);
        return fileBased;
    }
    removeFileBasedCopyOfItemName(itemName, accountName, keychain);
    return inStore;
}

std::optional<QString> KTKeychain::secureStringForItemName(
    const QString &itemName, const QString &accountName, long store, const std::optional<QString> &keychain)
{
    const auto data = secureDataForItemName(itemName, accountName, store, keychain);
    // Checked first, because fromUtf8 would replace invalid bytes instead of failing.
    if (!data || !platform::TextConverter::isValidUTF8(*data))
        return std::nullopt;
    return QString::fromUtf8(*data);
}

QByteArray KTKeychain::migrateFileBasedData(
    const QByteArray &data, long store, const QString &itemName, const QString &accountName, const std::optional<QString> &keychain)
{
    const auto secrets = SecretStore::shared();
    // Add, not update, so an item that appeared in the store since the caller looked is not
    // overwritten.
    const SecretStore::Status added = secrets->add(identityFor(itemName, accountName, store, keychain), data, itemName);
    if (added == SecretStore::Status::Success) {
        removeFileBasedCopyOfItemName(itemName, accountName, keychain);
        return data;
    }
    if (added == SecretStore::Status::Duplicate) {
        // The item already in the store wins over the copy; the copy's data is the answer only if
        // that item cannot be read.
        const auto existing = secureDataForItemName(itemName, accountName, store, keychain, true);
        removeFileBasedCopyOfItemName(itemName, accountName, keychain);
        return existing.value_or(data);
    }
    // Neither added nor already there: the copy is kept for a later attempt, and its data is still
    // returned.
    return data;
}

void KTKeychain::removeSecureItemName(const QString &itemName, const QString &accountName, long store, const std::optional<QString> &keychain)
{
    SecretStore::shared()->remove(identityFor(itemName, accountName, store, keychain));
    // A copy left behind would be migrated by the next read and bring the removed item back.
    if (hasSeparateFileBasedCopyForStore(store))
        removeFileBasedCopyOfItemName(itemName, accountName, keychain);
}

bool KTKeychain::removeFileBasedCopyOfItemName(const QString &itemName, const QString &accountName, const std::optional<QString> &keychain)
{
    const SecretStore::Status status = SecretStore::shared()->remove(identityFor(itemName, accountName, KTKeychainStoreFileBased, keychain));
    // A copy that was not there counts as removed, since the outcome is the same.
    return status == SecretStore::Status::Success || status == SecretStore::Status::NotFound;
}
