/*
 * Keeps the process-wide secret store and implements an in-memory one for tests. The shared
 * pointer is filled on first request, and the same store is handed out until another is installed.
 * The in-memory store holds its items in a vector behind its own mutex; search, add, update and
 * remove each consult the table of forced results first and reach the items only when it has no
 * entry for them.
 */
#include "SecretStore.h"

#include <Platform/Core/Dates/Clock.h>

#include <map>
#include <mutex>

namespace platform
{

namespace
{
std::mutex s_sharedMutex;
std::shared_ptr<SecretStore> s_shared;
} // namespace

SecretStore::~SecretStore() = default;

std::shared_ptr<SecretStore> SecretStore::shared()
{
    const std::scoped_lock lock(s_sharedMutex);
    // Made on demand, so a store installed before the first call keeps the libsecret one from
    // being made here. After setShared(nullptr) the next call makes a new one.
    if (!s_shared)
        s_shared = makeLibsecretSecretStore();
    return s_shared;
}

void SecretStore::setShared(std::shared_ptr<SecretStore> store)
{
    const std::scoped_lock lock(s_sharedMutex);
    // Callers that already hold the earlier store keep it alive and go on using it; only later
    // shared() calls see this one.
    s_shared = std::move(store);
}

struct MemorySecretStore::Private
{
    struct Entry
    {
        Item item;
        QString label;
    };
    mutable std::mutex mutex;
    std::vector<Entry> entries;
    std::map<Operation, Status> failures;

    // The caller must hold the mutex, and the iterator is good only until the entries change. All
    // four identity fields must match.
    std::vector<Entry>::iterator find(const Identity &identity)
    {
        return std::find_if(entries.begin(), entries.end(), [&](const Entry &entry) { return entry.item.identity == identity; });
    }
    std::optional<Status> failure(Operation operation) const
    {
        const auto found = failures.find(operation);
        return found == failures.end() ? std::nullopt : std::optional(found->second);
    }
};

MemorySecretStore::MemorySecretStore()
    : d(std::make_unique<Private>())
{
}

MemorySecretStore::~MemorySecretStore() = default;

SecretStore::Status MemorySecretStore::search(
    const QString &itemName, const std::optional<QString> &account, std::optional<int> store, const QString &keychain, std::vector<Item> *matches)
{
    const std::scoped_lock lock(d->mutex);
    if (const auto failure = d->failure(Operation::Search))
        return *failure;
    std::vector<Item> found;
    for (const auto &entry : d->entries) {
        const Identity &identity = entry.item.identity;
        // Item name and keychain always have to match; account and store narrow the result only
        // when given. With accounts "a" and "b" both in store 1, asking for store 1 without an
        // account finds both, and adding account "b" finds one.
        if (identity.itemName == itemName && (!account || identity.account == *account) && (!store || identity.store == *store)
            && identity.keychain == keychain)
            found.push_back(entry.item);
    }
    // Written on NotFound too, which empties the caller's list; a forced result returns earlier
    // and leaves the list alone.
    if (matches)
        *matches = found;
    return found.empty() ? Status::NotFound : Status::Success;
}

SecretStore::Status MemorySecretStore::add(const Identity &identity, const QByteArray &secret, const QString &label)
{
    const std::scoped_lock lock(d->mutex);
    if (const auto failure = d->failure(Operation::Add))
        return *failure;
    if (d->find(identity) != d->entries.end())
        return Status::Duplicate;
    // The duplicate check and this insertion share one lock, so two threads adding the same
    // identity cannot both succeed.
    d->entries.push_back(Private::Entry {Item {identity, secret, Clock::current()->now()}, label});
    return Status::Success;
}

SecretStore::Status MemorySecretStore::update(const Identity &identity, const QByteArray &secret, const QString &label)
{
    const std::scoped_lock lock(d->mutex);
    if (const auto failure = d->failure(Operation::Update))
        return *failure;
    const auto found = d->find(identity);
    if (found == d->entries.end())
        return Status::NotFound;
    found->item.secret = secret;
    found->item.modificationDate = Clock::current()->now();
    found->label = label;
    return Status::Success;
}

SecretStore::Status MemorySecretStore::remove(const Identity &identity)
{
    const std::scoped_lock lock(d->mutex);
    if (const auto failure = d->failure(Operation::Remove))
        return *failure;
    const auto found = d->find(identity);
    if (found == d->entries.end())
        return Status::NotFound;
    d->entries.erase(found);
    return Status::Success;
}

void MemorySecretStore::setFailure(Operation operation, std::optional<Status> status)
{
    const std::scoped_lock lock(d->mutex);
    // Any status counts, even Success: the operation then reports success while the items stay as
    // they were. Passing nullopt lifts the override.
    if (status)
        d->failures[operation] = *status;
    else
        d->failures.erase(operation);
}

std::optional<QString> MemorySecretStore::label(const Identity &identity) const
{
    const std::scoped_lock lock(d->mutex);
    for (const auto &entry : d->entries) {
        if (entry.item.identity == identity)
            return entry.label;
    }
    return std::nullopt;
}

void MemorySecretStore::setModificationDate(const Identity &identity, Date date)
{
    const std::scoped_lock lock(d->mutex);
    const auto found = d->find(identity);
    if (found != d->entries.end())
        found->item.modificationDate = date;
}

size_t MemorySecretStore::count() const
{
    const std::scoped_lock lock(d->mutex);
    return d->entries.size();
}

} // namespace platform
