#include <Platform/Core/Defaults/UserDefaultsStore_p.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/SerialQueue.h>
#include <Platform/Core/Files/AtomicFile.h>
#include <Platform/Core/Logging.h>
#include <Platform/Core/PropertyList/PropertyList.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

// Preference files are small; anything far larger is not one and is not read into memory.
constexpr qint64 MaximumFileSize = 64 * 1024 * 1024;
// Pauses before trying a failed write again: doubling from one second up to a minute.
constexpr double FirstRetryDelay = 1.0;
constexpr double LongestRetryDelay = 60.0;

enum class ReadResult {
    Read,
    Missing,
    Damaged,
};

ReadResult readDomain(const QString &path, QVariantMap &domain)
{
    domain.clear();
    if (path.isEmpty())
        return ReadResult::Missing;
    QFile file(path);
    if (!file.exists())
        return ReadResult::Missing;
    if (file.size() > MaximumFileSize || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPlatformCore) << "Cannot read the preferences file" << path;
        return ReadResult::Damaged;
    }
    // The size was checked above; QFile::read(n) would reserve n bytes up front.
    const QByteArray bytes = file.readAll();
    if (bytes.size() > MaximumFileSize)
        return ReadResult::Damaged;
    if (bytes.isEmpty())
        return ReadResult::Missing;
    QString error;
    const auto value = PropertyList::fromData(bytes, nullptr, &error);
    if (!value || value->metaType().id() != QMetaType::QVariantMap) {
        qCWarning(lcPlatformCore) << "The preferences file" << path << "is damaged:" << (error.isEmpty() ? u"not a dictionary"_s : error);
        return ReadResult::Damaged;
    }
    domain = value->toMap();
    return ReadResult::Read;
}

bool writeDomain(const QString &path, const QVariantMap &domain)
{
    QString error;
    const auto data = PropertyList::toData(domain, PropertyList::Format::XML, &error);
    if (!data) {
        qCWarning(lcPlatformCore) << "Cannot encode preferences for" << path << error;
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCWarning(lcPlatformCore) << "Cannot create the folder for" << path;
        return false;
    }
    if (const auto failure = writeFileAtomically(QFile::encodeName(path).toStdString(), *data)) {
        qCWarning(lcPlatformCore) << "Cannot save preferences:" << failure->localizedDescription() << failure->localizedFailureReason();
        return false;
    }
    return true;
}

UserDefaultsChanges differences(const QVariantMap &before, const QVariantMap &after)
{
    UserDefaultsChanges changes;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto now = after.constFind(it.key());
        if (now == after.cend())
            changes.append({it.key(), it.value(), QVariant()});
        else if (*now != it.value())
            changes.append({it.key(), it.value(), *now});
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            changes.append({it.key(), QVariant(), it.value()});
    }
    return changes;
}

// The registry of live stores and the queue that writes them. Never destroyed: UserDefaults objects with
// static lifetime are destroyed after any other static, and still need it.
struct Registry
{
    std::mutex mutex;
    std::map<QString, std::weak_ptr<UserDefaultsStore>> stores;
    bool hookedToQuit = false;
    SerialQueue writer {u"UserDefaults writer"_s};
};

void flushAtExit()
{
    UserDefaultsStore::flushAll();
}

Registry &registry()
{
    static Registry *const instance = [] {
        auto *made = new Registry;
        // A process that ends without leaving its event loop (exit() in a handler, the end of main()) still
        // saves what is pending.
        std::atexit(flushAtExit);
        return made;
    }();
    return *instance;
}

void hookToQuitLocked(Registry &r)
{
    if (r.hookedToQuit)
        return;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    r.hookedToQuit = true;
    QObject::connect(
        application, &QCoreApplication::aboutToQuit, application, [] { UserDefaultsStore::flushAll(); }, Qt::DirectConnection);
}

} // namespace

std::shared_ptr<UserDefaultsStore> UserDefaultsStore::forDomain(const QString &name)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    hookToQuitLocked(r);
    auto &slot = r.stores[name];
    if (auto store = slot.lock())
        return store;
    std::shared_ptr<UserDefaultsStore> store(new UserDefaultsStore(name));
    slot = store;
    return store;
}

void UserDefaultsStore::flushAll()
{
    std::vector<std::shared_ptr<UserDefaultsStore>> live;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto &[name, weak] : r.stores) {
            if (auto store = weak.lock())
                live.push_back(std::move(store));
        }
    }
    for (const auto &store : live) {
        bool dirty = false;
        {
            std::lock_guard lock(store->m_mutex);
            dirty = store->m_dirty;
        }
        if (dirty)
            store->synchronize();
    }
}

void UserDefaultsStore::waitForBackgroundWrites()
{
    registry().writer.sync([] {});
}

UserDefaultsStore::UserDefaultsStore(QString name)
    : m_name(std::move(name))
    , m_path(UserDefaults::pathForDomain(m_name))
{
    if (m_path.isEmpty())
        qCWarning(lcPlatformCore) << "Preferences for" << m_name << "are kept in memory only: not a usable file name";
    m_stamp = stampOf(m_path);
    m_damagedFile = readDomain(m_path, m_values) == ReadResult::Damaged;
}

UserDefaultsStore::~UserDefaultsStore()
{
    // The last owner let go with changes unsaved (a pending write holds its store, so this happens only when
    // that write can no longer run, as when the clock it waited on is gone).
    if (m_dirty) {
        UserDefaultsChanges ignored;
        sync(Mode::Write, Retry::Never, ignored);
    }
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (const auto it = r.stores.find(m_name); it != r.stores.end() && it->second.expired())
        r.stores.erase(it);
}

UserDefaultsStore::FileStamp UserDefaultsStore::stampOf(const QString &path)
{
    FileStamp stamp;
    struct stat status
    {
    };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modifiedNanoseconds = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.changedNanoseconds = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return stamp;
}

QVariant UserDefaultsStore::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(key);
}

bool UserDefaultsStore::contains(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

QVariantMap UserDefaultsStore::values() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

UserDefaultsChanges UserDefaultsStore::setValue(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_mutex);
    const auto existing = m_values.constFind(key);
    const bool had = existing != m_values.cend();
    if (value.isValid() ? (had && *existing == value) : !had)
        return {};
    const QVariant before = had ? *existing : QVariant();
    if (value.isValid())
        m_values.insert(key, value);
    else
        m_values.remove(key);
    m_changedKeys.insert(key);
    m_dirty = true;
    ++m_generation;
    scheduleWriteLocked(UserDefaults::WriteDelay);
    return {{key, before, value}};
}

UserDefaultsChanges UserDefaultsStore::replaceAll(const QVariantMap &values, bool *written)
{
    UserDefaultsChanges changes;
    {
        std::lock_guard lock(m_mutex);
        changes = differences(m_values, values);
        m_values = values;
        m_changedKeys.clear();
        m_replacedAll = true;
        m_dirty = true;
        ++m_generation;
    }
    // Replacing a whole domain is rare (an import, a reset) and callers expect the file to hold it at once.
    const bool saved = synchronize();
    if (written)
        *written = saved;
    return changes;
}

UserDefaultsChanges UserDefaultsStore::removeAll()
{
    std::lock_guard writeLock(m_writeMutex);
    UserDefaultsChanges changes;
    {
        std::lock_guard lock(m_mutex);
        changes = differences(m_values, {});
        m_values.clear();
        m_changedKeys.clear();
        m_replacedAll = false;
        m_dirty = false;
        ++m_generation;
    }
    bool removed = true;
    if (!m_path.isEmpty() && QFile::exists(m_path) && !QFile::remove(m_path)) {
        qCWarning(lcPlatformCore) << "Cannot remove the preferences file" << m_path;
        removed = false;
    }
    m_stamp = stampOf(m_path);
    if (removed) {
        m_damagedFile = false;
    } else {
        // The file is still there: writing the now empty domain over it is the next best thing.
        std::lock_guard lock(m_mutex);
        m_replacedAll = true;
        m_dirty = true;
        scheduleWriteLocked(UserDefaults::WriteDelay);
    }
    return changes;
}

bool UserDefaultsStore::synchronize()
{
    return syncAndNotify(Mode::Write);
}

void UserDefaultsStore::reloadIfChangedOutside()
{
    syncAndNotify(Mode::ReloadOnly);
}

bool UserDefaultsStore::syncAndNotify(Mode mode)
{
    UserDefaultsChanges outsideChanges;
    const bool saved = sync(mode, Retry::Later, outsideChanges);
    notify(outsideChanges);
    return saved;
}

bool UserDefaultsStore::sync(Mode mode, Retry retry, UserDefaultsChanges &outsideChanges)
{
    std::lock_guard writeLock(m_writeMutex);
    if (m_path.isEmpty()) {
        std::lock_guard lock(m_mutex);
        m_dirty = false;
        m_changedKeys.clear();
        m_replacedAll = false;
        return true;
    }

    // Read in what someone else wrote since this process last read or wrote the file.
    const FileStamp stamp = stampOf(m_path);
    if (stamp != m_stamp) {
        QVariantMap onDisk;
        const ReadResult read = readDomain(m_path, onDisk);
        m_stamp = stamp;
        m_damagedFile = read == ReadResult::Damaged;
        if (!m_damagedFile) {
            std::lock_guard lock(m_mutex);
            // Changes made here and not yet written win over the file's, key by key.
            QVariantMap merged = m_replacedAll ? m_values : onDisk;
            if (!m_replacedAll) {
                for (const QString &key : std::as_const(m_changedKeys)) {
                    if (const auto mine = m_values.constFind(key); mine != m_values.cend())
                        merged.insert(key, *mine);
                    else
                        merged.remove(key);
                }
            }
            outsideChanges = differences(m_values, merged);
            m_values = std::move(merged);
        }
    }

    QVariantMap snapshot;
    quint64 generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (mode == Mode::ReloadOnly || !m_dirty)
            return !m_dirty;
        snapshot = m_values;
        generation = m_generation;
    }

    // The file work happens with no lock that readers or setters take.
    bool written = true;
    // A file that could not be read is kept aside rather than overwritten, so nothing in it is lost.
    if (m_damagedFile && QFile::exists(m_path)) {
        const QString aside = m_path + u".damaged"_s;
        QFile::remove(aside);
        if (QFile::rename(m_path, aside)) {
            m_damagedFile = false;
        } else {
            qCWarning(lcPlatformCore) << "Not replacing the unreadable preferences file" << m_path;
            written = false;
        }
    }
    if (written)
        written = writeDomain(m_path, snapshot);
    if (written) {
        m_stamp = stampOf(m_path);
        m_failedWrites = 0;
        std::lock_guard lock(m_mutex);
        if (m_generation == generation) {
            m_dirty = false;
            m_changedKeys.clear();
            m_replacedAll = false;
        }
        return !m_dirty;
    }
    ++m_failedWrites;
    if (retry == Retry::Later) {
        const double delay = std::min(LongestRetryDelay, FirstRetryDelay * std::pow(2.0, std::min(m_failedWrites - 1, 16)));
        qCWarning(lcPlatformCore) << "The preferences of" << m_name << "are not saved yet; trying again in" << delay << "seconds";
        std::lock_guard lock(m_mutex);
        scheduleWriteLocked(delay);
    } else {
        qCWarning(lcPlatformCore) << "The preferences of" << m_name << "could not be saved";
    }
    return false;
}

void UserDefaultsStore::scheduleWriteLocked(double delay)
{
    const std::shared_ptr<Clock> clock = Clock::current();
    // A write waiting on a clock that is gone (or no longer the process's clock) would never run.
    if (m_writeScheduled && m_scheduledOn.lock() == clock)
        return;
    m_writeScheduled = true;
    m_scheduledOn = clock;
    // The pending write holds its store, so dropping the last UserDefaults of a domain loses nothing.
    registry().writer.asyncAfter(delay, [self = shared_from_this()] { self->backgroundWrite(); });
}

void UserDefaultsStore::backgroundWrite()
{
    {
        std::lock_guard lock(m_mutex);
        m_writeScheduled = false;
    }
    syncAndNotify(Mode::Write);
}

void UserDefaultsStore::addListener(const std::weak_ptr<UserDefaultsListener> &listener)
{
    std::lock_guard lock(m_listenersMutex);
    std::erase_if(m_listeners, [](const auto &weak) { return weak.expired(); });
    m_listeners.push_back(listener);
}

void UserDefaultsStore::notify(const UserDefaultsChanges &changes) const
{
    if (changes.isEmpty())
        return;
    std::vector<std::shared_ptr<UserDefaultsListener>> live;
    {
        std::lock_guard lock(m_listenersMutex);
        for (const auto &weak : m_listeners) {
            if (auto listener = weak.lock())
                live.push_back(std::move(listener));
        }
    }
    for (const auto &listener : live)
        listener->persistentValuesChanged(changes);
}

} // namespace platform
