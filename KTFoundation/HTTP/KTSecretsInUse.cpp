/*
 * Keeps a process-wide list of owner, slot and secret behind one mutex. add appends, set first
 * drops what the owner had in that slot, and all() copies the secrets out for redaction.
 */
#include "KTSecretsInUse.h"

#include <algorithm>
#include <mutex>
#include <tuple>
#include <vector>

namespace
{
struct Entry
{
    const void *owner;
    int slot;
    QString secret;
};
std::mutex s_mutex;
std::vector<Entry> s_entries;
// Slot of the entries add makes: set with a slot of 0 or more leaves them in place until
// removeOwner.
constexpr int AnySlot = -1;
} // namespace

void KTSecretsInUse::add(const void *owner, const QString &secret)
{
    if (secret.isEmpty())
        return;
    const std::scoped_lock lock(s_mutex);
    s_entries.push_back(Entry {owner, AnySlot, secret});
}

void KTSecretsInUse::set(const void *owner, int slot, const QString &secret)
{
    const std::scoped_lock lock(s_mutex);
    std::erase_if(s_entries, [&](const Entry &entry) { return entry.owner == owner && entry.slot == slot; });
    if (!secret.isEmpty())
        s_entries.push_back(Entry {owner, slot, secret});
}

void KTSecretsInUse::removeOwner(const void *owner)
{
    const std::scoped_lock lock(s_mutex);
    std::erase_if(s_entries, [&](const Entry &entry) { return entry.owner == owner; });
}

QStringList KTSecretsInUse::all()
{
    QStringList result;
    {
        const std::scoped_lock lock(s_mutex);
        for (const Entry &entry : s_entries)
            result.append(entry.secret);
    }
    result.removeDuplicates();
    // Works on the local copy, so the lock is held only while the entries are copied.
    std::sort(result.begin(), result.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return result;
}
