#pragma once

#include <PlatformSecurity/platformsecurity_export.h>

#include <Platform/Core/Dates/Date.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace platform
{

/**
 * Where small secrets are kept: items with an item name, an account, a store number and a keychain name (empty for
 * the default), each with its secret and the moment it last changed. Every call blocks until the store answers.
 * Implementations are thread-safe. No secret is ever logged.
 */
class PLATFORMSECURITY_EXPORT SecretStore
{
public:
    enum class Status {
        Success,
        NotFound,
        Duplicate,
        Failure,
    };

    /** What identifies an item. */
    struct Identity
    {
        QString itemName;
        QString account;
        int store = 0;
        QString keychain;

        bool operator==(const Identity &) const = default;
    };

    struct Item
    {
        Identity identity;
        QByteArray secret;
        Date modificationDate;
    };

    virtual ~SecretStore();

    /** Every item with `identity`'s item name and, when given, account (a null account matches any). */
    virtual Status search(
        const QString &itemName, const std::optional<QString> &account, std::optional<int> store, const QString &keychain, std::vector<Item> *matches)
        = 0;
    /** Adds an item labelled `label`; Duplicate when one with the same identity exists. */
    virtual Status add(const Identity &identity, const QByteArray &secret, const QString &label) = 0;
    /** Replaces the secret and label of the item with `identity`; NotFound when there is none. */
    virtual Status update(const Identity &identity, const QByteArray &secret, const QString &label) = 0;
    /** Removes the item with `identity`; NotFound when there is none. */
    virtual Status remove(const Identity &identity) = 0;

    /** The desktop keyring (Secret Service), unless a test installed another store. */
    static std::shared_ptr<SecretStore> shared();
    /** Installs `store` for the whole process; nullptr restores the desktop keyring. */
    static void setShared(std::shared_ptr<SecretStore> store);
};

/**
 * A secret store in memory, for tests: dates come from platform::Clock, and any operation can be made to fail.
 */
class PLATFORMSECURITY_EXPORT MemorySecretStore : public SecretStore
{
public:
    enum class Operation { Search, Add, Update, Remove };

    MemorySecretStore();
    ~MemorySecretStore() override;

    Status search(
        const QString &itemName, const std::optional<QString> &account, std::optional<int> store, const QString &keychain, std::vector<Item> *matches) override;
    Status add(const Identity &identity, const QByteArray &secret, const QString &label) override;
    Status update(const Identity &identity, const QByteArray &secret, const QString &label) override;
    Status remove(const Identity &identity) override;

    /** Makes `operation` answer `status` (nothing restores it) without touching the items. */
    void setFailure(Operation operation, std::optional<Status> status);
    /** The label of the item with `identity`, if any. */
    std::optional<QString> label(const Identity &identity) const;
    /** Sets an item's date (to make an older copy). */
    void setModificationDate(const Identity &identity, Date date);
    size_t count() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

/** The desktop keyring through libsecret; see the .cpp for how items are laid out. */
PLATFORMSECURITY_EXPORT std::shared_ptr<SecretStore> makeLibsecretSecretStore();

} // namespace platform
