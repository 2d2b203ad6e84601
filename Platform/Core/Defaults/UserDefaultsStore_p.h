#pragma once

// The one live copy of a preference domain in the process, shared by every UserDefaults of that domain.
// Internal to PlatformCore.

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/types.h>

namespace platform
{

class Clock;

/** One key whose persistent value changed: the values before and after (invalid for none). */
struct UserDefaultsChange
{
    QString key;
    QVariant before;
    QVariant after;
};
using UserDefaultsChanges = QList<UserDefaultsChange>;

/** What one UserDefaults instance needs to hear about changes of the domain's persistent values. */
class UserDefaultsListener
{
public:
    virtual ~UserDefaultsListener() = default;
    /** Called with no lock held, on the thread that made or noticed the changes. */
    virtual void persistentValuesChanged(const UserDefaultsChanges &changes) = 0;
};

/**
 * The persistent domain of one name: its values in memory and its file.
 *
 * Changes are written by a background queue after a short delay (UserDefaults::WriteDelay), the latest state
 * of the domain in one atomic write, however many changes came in meanwhile; synchronize() writes at once on
 * the calling thread. Before each write (and on synchronize()) the file is compared with what this process
 * last read or wrote: a change made by someone else is read in, with the keys changed here since the last
 * write laid over it. A failed write is logged and tried again later, with growing pauses.
 */
class UserDefaultsStore : public std::enable_shared_from_this<UserDefaultsStore>
{
public:
    /** The live store of \a name, read from its file when no UserDefaults of that name exists yet. */
    static std::shared_ptr<UserDefaultsStore> forDomain(const QString &name);
    /** Writes every live store that has unsaved changes (at quit and at exit). */
    static void flushAll();
    /** Waits until the writes the background queue has started or has due have finished. */
    static void waitForBackgroundWrites();

    ~UserDefaultsStore();
    UserDefaultsStore(const UserDefaultsStore &) = delete;
    UserDefaultsStore &operator=(const UserDefaultsStore &) = delete;

    QString name() const { return m_name; }

    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;
    QVariantMap values() const;

    /** Sets \a key (an invalid value removes it) and schedules a write. */
    UserDefaultsChanges setValue(const QString &key, const QVariant &value);
    /** Replaces every value and writes the file at once. */
    UserDefaultsChanges replaceAll(const QVariantMap &values, bool *written);
    /** Forgets every value and deletes the file. */
    UserDefaultsChanges removeAll();

    /** Writes unsaved changes now and reads in changes made by others; true when everything is saved. */
    bool synchronize();
    /** Reads in changes others made to the file since this process last read or wrote it. */
    void reloadIfChangedOutside();

    void addListener(const std::weak_ptr<UserDefaultsListener> &listener);
    /** Tells every live listener; call with no lock held. */
    void notify(const UserDefaultsChanges &changes) const;

private:
    struct FileStamp
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 modifiedNanoseconds = 0;
        qint64 changedNanoseconds = 0;
        bool operator==(const FileStamp &) const = default;
    };

    explicit UserDefaultsStore(QString name);
    static FileStamp stampOf(const QString &path);

    enum class Mode {
        ReloadOnly,
        Write,
    };
    enum class Retry {
        Later,
        Never,
    };
    /** Reads in outside changes and, in Write mode, writes unsaved ones; returns whether all is saved. */
    bool sync(Mode mode, Retry retry, UserDefaultsChanges &outsideChanges);
    bool syncAndNotify(Mode mode);
    void scheduleWriteLocked(double delay);
    void backgroundWrite();

    const QString m_name;
    const QString m_path; // empty: kept in memory only

    // Held for a whole read-merge-write pass so passes never interleave; never taken while m_mutex is held.
    // It alone guards what only passes touch: the file's stamp, whether it is damaged, the failure count.
    std::mutex m_writeMutex;
    FileStamp m_stamp; // of the file as last read or written here
    bool m_damagedFile = false;
    int m_failedWrites = 0;

    // Guards the values and what the next pass must know about them; held only briefly, never for file work.
    mutable std::mutex m_mutex;
    QVariantMap m_values;
    QSet<QString> m_changedKeys; // set or removed here since the last write
    bool m_replacedAll = false; // the whole domain was replaced here since the last write
    bool m_dirty = false;
    quint64 m_generation = 0; // counts changes, so a write knows whether it saved the latest state
    bool m_writeScheduled = false;
    std::weak_ptr<Clock> m_scheduledOn; // the clock the pending write waits on

    mutable std::mutex m_listenersMutex;
    mutable std::vector<std::weak_ptr<UserDefaultsListener>> m_listeners;
};

} // namespace platform
