/*
 * Holds images by name in one hash, with a single mutex taken by each public method, so threads
 * can share it.
 */
#include "NamedImageCache.h"

#include <QHash>

#include <mutex>

namespace platform
{

namespace
{

std::mutex s_mutex;

QHash<QString, NamedImageCache::Entry> &entries()
{
    static QHash<QString, NamedImageCache::Entry> s_entries;
    return s_entries;
}

} // namespace

std::optional<NamedImageCache::Entry> NamedImageCache::image(const QString &name)
{
    const std::lock_guard lock(s_mutex);
    const auto it = entries().constFind(name);
    if (it == entries().cend())
        return std::nullopt;
    // The entry is copied out while the lock is held, so later changes do not reach the caller's
    // copy.
    return *it;
}

void NamedImageCache::setImage(const QString &name, const Entry &entry)
{
    const std::lock_guard lock(s_mutex);
    if (entry.image.isNull())
        entries().remove(name);
    else
        entries().insert(name, entry);
}

void NamedImageCache::remove(const QString &name)
{
    const std::lock_guard lock(s_mutex);
    entries().remove(name);
}

} // namespace platform
