// The desktop keyring through libsecret's synchronous calls. Items are of one schema of ours with the attributes
// "item" (the item name, also the label), "account", "store" and "keychain" (the name the caller gave for a
// separate keychain, empty for the default), all in the default collection. A locked collection is unlocked by the
// desktop's prompt; a refusal reads as absent. Without a Secret Service (no session bus) reads find nothing and
// writes fail, with one log line per process. No secret reaches a log line.

#include "SecretStore.h"

#include <Platform/Security/Logging.h>

#include <QScopeGuard>

#include <atomic>
#include <mutex>

#include <libsecret/secret.h>

namespace platform
{

namespace
{

const SecretSchema *schema()
{
    static const SecretSchema s_schema = {"com.fenwary.vantrel.Secret", SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"item", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"store", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
            {"keychain", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s_schema;
}

// The attribute table libsecret wants; the texts live as long as the table.
class Attributes
{
public:
    Attributes(const QString &itemName, const std::optional<QString> &account, std::optional<int> store, const QString &keychain)
    {
        m_table = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
        g_hash_table_insert(m_table, const_cast<char *>("item"), g_strdup(itemName.toUtf8().constData()));
        if (account)
            g_hash_table_insert(m_table, const_cast<char *>("account"), g_strdup(account->toUtf8().constData()));
        if (store)
            g_hash_table_insert(m_table, const_cast<char *>("store"), g_strdup(QByteArray::number(*store).constData()));
        g_hash_table_insert(m_table, const_cast<char *>("keychain"), g_strdup(keychain.toUtf8().constData()));
    }
    explicit Attributes(const SecretStore::Identity &identity)
        : Attributes(identity.itemName, identity.account, identity.store, identity.keychain)
    {
    }
    ~Attributes() { g_hash_table_unref(m_table); }
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;
    GHashTable *table() const { return m_table; }

private:
    GHashTable *m_table = nullptr;
};

QString attribute(GHashTable *attributes, const char *name)
{
    const auto *value = static_cast<const char *>(g_hash_table_lookup(attributes, name));
    return value ? QString::fromUtf8(value) : QString();
}

class LibsecretSecretStore final : public SecretStore
{
public:
    Status search(
        const QString &itemName, const std::optional<QString> &account, std::optional<int> store, const QString &keychain, std::vector<Item> *matches) override
    {
        const std::scoped_lock lock(m_mutex);
        const Attributes attributes(itemName, account, store, keychain);
        GError *error = nullptr;
        GList *found = secret_password_searchv_sync(schema(), attributes.table(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
        if (error) {
            report(error);
            return Status::Failure;
        }
        const auto release = qScopeGuard([found] { g_list_free_full(found, g_object_unref); });
        std::vector<Item> items;
        for (GList *entry = found; entry; entry = entry->next) {
            auto *retrievable = SECRET_RETRIEVABLE(entry->data);
            GError *readError = nullptr;
            SecretValue *value = secret_retrievable_retrieve_secret_sync(retrievable, nullptr, &readError);
            if (readError) {
                // A collection the user would not unlock: the item reads as absent.
                g_error_free(readError);
                continue;
            }
            if (!value)
                continue;
            gsize length = 0;
            const gchar *bytes = secret_value_get(value, &length);
            GHashTable *itemAttributes = secret_retrievable_get_attributes(retrievable);
            Item item;
            item.identity.itemName = attribute(itemAttributes, "item");
            item.identity.account = attribute(itemAttributes, "account");
            item.identity.store = attribute(itemAttributes, "store").toInt();
            item.identity.keychain = attribute(itemAttributes, "keychain");
            item.secret = QByteArray(bytes, qsizetype(length));
            item.modificationDate = Date::fromSecondsSince1970(double(secret_retrievable_get_modified(retrievable)));
            items.push_back(std::move(item));
            g_hash_table_unref(itemAttributes);
            secret_value_unref(value);
        }
        if (matches)
            *matches = items;
        return items.empty() ? Status::NotFound : Status::Success;
    }

    Status add(const Identity &identity, const QByteArray &secret, const QString &label) override
    {
        std::vector<Item> existing;
        const Status found = search(identity.itemName, identity.account, identity.store, identity.keychain, &existing);
        if (found == Status::Failure)
            return Status::Failure;
        if (found == Status::Success)
            return Status::Duplicate;
        return store(identity, secret, label);
    }

    Status update(const Identity &identity, const QByteArray &secret, const QString &label) override
    {
        const Status found = search(identity.itemName, identity.account, identity.store, identity.keychain, nullptr);
        if (found != Status::Success)
            return found;
        // Storing with the same attributes replaces the item's secret and label in place.
        return store(identity, secret, label);
    }

    Status remove(const Identity &identity) override
    {
        const std::scoped_lock lock(m_mutex);
        const Attributes attributes(identity);
        GError *error = nullptr;
        const gboolean removed = secret_password_clearv_sync(schema(), attributes.table(), nullptr, &error);
        if (error) {
            report(error);
            return Status::Failure;
        }
        return removed ? Status::Success : Status::NotFound;
    }

private:
    Status store(const Identity &identity, const QByteArray &secret, const QString &label)
    {
        const std::scoped_lock lock(m_mutex);
        const Attributes attributes(identity);
        SecretValue *value = secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
        GError *error = nullptr;
        const gboolean stored
            = secret_password_storev_binary_sync(schema(), attributes.table(), SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(), value, nullptr, &error);
        secret_value_unref(value);
        if (error) {
            report(error);
            return Status::Failure;
        }
        return stored ? Status::Success : Status::Failure;
    }

    // The failure is said once per process; its message names the service, never an item's secret.
    void report(GError *error)
    {
        static std::atomic<bool> s_reported {false};
        if (!s_reported.exchange(true))
            qCWarning(lcPlatformSecurity) << "The desktop keyring is not available:" << error->message;
        g_error_free(error);
    }

    std::mutex m_mutex;
};

} // namespace

std::shared_ptr<SecretStore> makeLibsecretSecretStore()
{
    return std::make_shared<LibsecretSecretStore>();
}

} // namespace platform
