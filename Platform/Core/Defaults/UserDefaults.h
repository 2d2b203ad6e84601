#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Dates/Date.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace platform
{

class UserDefaultsObservers;
class UserDefaultsInstance;
class UserDefaultsStore;

/**
 * Preferences of one application, named by its bundle identifier.
 *
 * Three layers answer a lookup, first to last: the argument domain, the "-name value" pairs of the process's
 * command line, shared by every instance, held in memory and never written; the persistent domain, stored as
 * an XML property list at "$XDG_CONFIG_HOME/<bundle identifier>.plist" (falling back to ~/.config); and the
 * registration domain, held in memory only by each instance and filled by registerDefaults().
 *
 * Every instance of one identifier in the process shares one live copy of the persistent domain, so a value
 * set through one is seen at once through all the others, and none overwrites another's changes. Setting a
 * value only changes memory and returns at once; a background queue writes the file WriteDelay seconds after
 * the first unsaved change, one atomic write of the latest state however many changes came in meanwhile.
 * synchronize() writes at once, and so does quitting (the application's aboutToQuit, or the end of the
 * process). A crash or a power cut therefore loses at most the changes of the last WriteDelay seconds.
 * Replacing or removing a whole domain writes at once.
 *
 * Before each write, and on synchronize() and when an instance is created, the file is compared with what
 * this process last read or wrote: changes someone else made (another process, an editor) are read in, and
 * keys changed here since the last write are laid over them. A write that fails is logged and tried again,
 * with growing pauses up to a minute; nothing is dropped.
 *
 * All methods may be called from any thread. Observers run after the change is complete and with no lock
 * held: on the thread that made the change, or, for a change read in from the file, on the thread that
 * noticed it (the writing queue's, or the caller of synchronize()).
 *
 * \note Values must be property-list values (see platform::PropertyList).
 */
class PLATFORMCORE_EXPORT UserDefaults
{
public:
    /** Seconds from a change to the write of the file that holds it (at most what a crash can lose). */
    static constexpr double WriteDelay = 0.25;

    /** The identifier standard() uses unless setStandardBundleIdentifier() chose another. */
    static inline const QString DefaultBundleIdentifier = QStringLiteral("com.fenwary.vantrel");

    /**
     * Chooses the identifier of the application's own preferences. Only effective before the first call
     * of standard(); returns false (and changes nothing) afterwards.
     */
    static bool setStandardBundleIdentifier(const QString &bundleIdentifier);
    /** The application's own preferences, created on first use and kept for the life of the process. */
    static UserDefaults &standard();

    /**
     * Preferences for \a bundleIdentifier. An identifier that is not a plain name (letters, digits, '.',
     * '-', '_', not starting with '.') has no file: its values live in memory only.
     */
    explicit UserDefaults(QString bundleIdentifier);
    /** Unsaved changes are still written: the shared domain outlives its instances until they are saved. */
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    QString bundleIdentifier() const { return m_bundleIdentifier; }
    /** Where the persistent domain named \a name is stored; empty for a name that cannot be a file name. */
    static QString pathForDomain(const QString &name);

    /**
     * Replaces the argument domain with the pairs of \a arguments (the program's name not included): each
     * argument that begins with '-' names a key (the text after the dash), and the argument after it is its
     * value, as a string, even when that value begins with '-'. Other arguments, and a name with no argument
     * after it, are skipped; a name given twice keeps its last value. Until this is called, the domain holds the
     * pairs of the process's own command line.
     */
    static void setArguments(const QStringList &arguments);
    /** The argument domain: keys to string values. */
    static QVariantMap argumentDomain();

    /** Adds \a defaults to the registration domain (in memory; later registrations of a key win). */
    void registerDefaults(const QVariantMap &defaults);

    /** The value \a key has in the registration domain alone (invalid when none is registered). */
    QVariant registeredValueForKey(const QString &key) const;

    /** The effective value: from the argument domain, else the persistent domain, else the registration domain, else invalid. */
    QVariant objectForKey(const QString &key) const;
    /** Booleans as such; numbers are true when non-zero; strings when "YES"/"true" (any case) or a non-zero integer. */
    bool boolForKey(const QString &key) const;
    /** Numbers truncated, booleans as 0/1, strings parsed; 0 otherwise. */
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    /** Strings as such, numbers written out; empty for anything else. */
    std::optional<QString> stringForKey(const QString &key) const;
    std::optional<QByteArray> dataForKey(const QString &key) const;
    std::optional<Date> dateForKey(const QString &key) const;
    std::optional<QVariantList> arrayForKey(const QString &key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString &key) const;

    /**
     * Stores \a value in the persistent domain (an invalid QVariant removes the key). Returns false, and
     * changes nothing, when the value is not a property-list value.
     */
    bool setValue(const QString &key, const QVariant &value);
    void removeObject(const QString &key);
    /** Whether the persistent domain holds \a key; registered values do not count. */
    bool existsInPersistentDomain(const QString &key) const;

    /** The persistent domain named \a name (this instance's own or any other); empty if none. */
    QVariantMap persistentDomain(const QString &name) const;
    /** Replaces the whole persistent domain named \a name and writes its file at once. */
    void setPersistentDomain(const QVariantMap &domain, const QString &name);
    /** Deletes the persistent domain named \a name and its file. */
    void removePersistentDomain(const QString &name);

    /** Every effective value: registration overlaid by the persistent domain, then by the argument domain. */
    QVariantMap dictionaryRepresentation() const;

    /**
     * Writes the persistent domain now if a change is still unsaved, and reads in changes others made to its
     * file; returns whether everything is saved.
     */
    bool synchronize();

    /**
     * Waits until the writes that the background queue has started, or whose delay has passed, are finished.
     * Writes still waiting for their delay are not hurried (tests advance a ManualClock first).
     */
    static void waitForBackgroundWrites();

    /**
     * A registration of an observer; the observer is removed when this object is destroyed. It may outlive
     * the UserDefaults it came from.
     */
    class PLATFORMCORE_EXPORT Observation
    {
    public:
        Observation() = default;
        Observation(Observation &&other) noexcept;
        Observation &operator=(Observation &&other) noexcept;
        Observation(const Observation &) = delete;
        Observation &operator=(const Observation &) = delete;
        ~Observation();

        /** Removes the observer now. */
        void reset();

    private:
        friend class UserDefaults;
        Observation(std::weak_ptr<UserDefaultsObservers> observers, quint64 id);
        std::weak_ptr<UserDefaultsObservers> m_observers;
        quint64 m_id = 0;
    };

    /**
     * Calls \a observer with the key's new effective value whenever the key is set, removed, or its domain
     * replaced or removed (only when the effective value changes).
     */
    [[nodiscard]] Observation observe(const QString &key, std::function<void(const QVariant &)> observer);

private:
    const QString m_bundleIdentifier;
    std::shared_ptr<UserDefaultsStore> m_store;
    std::shared_ptr<UserDefaultsInstance> m_instance;
};

} // namespace platform
