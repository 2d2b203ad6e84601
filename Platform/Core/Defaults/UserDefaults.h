#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Dates/Date.h>

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform
{

class UserDefaultsObservers;

/**
 * Preferences of one application, named by its bundle identifier.
 *
 * Two layers answer a lookup: the persistent domain, stored as an XML property list at
 * "$XDG_CONFIG_HOME/<bundle identifier>.plist" (falling back to ~/.config), and the registration domain,
 * held in memory only and filled by registerDefaults(). The persistent domain wins.
 *
 * Each instance reads the file when created and writes it back (atomically) on every change, so a new
 * instance for the same identifier sees what an earlier one stored. Two live instances for the same
 * identifier do not see each other's later changes; use standard() for the application's own preferences.
 *
 * All methods may be called from any thread. Observers run on the thread that made the change, after the
 * change is complete and with no lock held.
 *
 * \note Values must be property-list values (see platform::PropertyList). The XML format keeps dates to
 * the whole second.
 */
class PLATFORMCORE_EXPORT UserDefaults
{
public:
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
    /** Writes any change a failed write left unsaved. */
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    QString bundleIdentifier() const { return m_bundleIdentifier; }
    /** Where the persistent domain named \a name is stored; empty for a name that cannot be a file name. */
    static QString pathForDomain(const QString &name);

    /** Adds \a defaults to the registration domain (in memory; later registrations of a key win). */
    void registerDefaults(const QVariantMap &defaults);

    /** The effective value: from the persistent domain, else the registration domain, else invalid. */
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

    /** The persistent domain named \a name (this instance's own, or read from its file); empty if none. */
    QVariantMap persistentDomain(const QString &name) const;
    /** Replaces the whole persistent domain named \a name, writing its file. */
    void setPersistentDomain(const QVariantMap &domain, const QString &name);
    /** Deletes the persistent domain named \a name and its file. */
    void removePersistentDomain(const QString &name);

    /** Every effective value: registration overlaid by the persistent domain. */
    QVariantMap dictionaryRepresentation() const;

    /** Writes the persistent domain if a change is still unsaved; returns whether everything is saved. */
    bool synchronize();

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
    QVariant effectiveValueLocked(const QString &key) const;
    bool writeLocked();
    void notify(const QList<QPair<QString, QVariant>> &changes);
    QList<QPair<QString, QVariant>> replaceDomainLocked(QVariantMap domain);

    const QString m_bundleIdentifier;
    mutable std::mutex m_mutex;
    QVariantMap m_registration;
    QVariantMap m_persistent;
    bool m_dirty = false;
    bool m_damagedFile = false;
    std::shared_ptr<UserDefaultsObservers> m_observers;
};

} // namespace platform
