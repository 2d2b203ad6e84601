#include <Platform/Core/Defaults/UserDefaults.h>

#include <Platform/Core/Files/AtomicFile.h>
#include <Platform/Core/Logging.h>
#include <Platform/Core/PropertyList/PropertyList.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <map>

using namespace Qt::StringLiterals;

namespace platform
{

/** The observers of one UserDefaults, shared with the Observation tokens so those may outlive it. */
class UserDefaultsObservers
{
public:
    using Callback = std::function<void(const QVariant &)>;

    quint64 add(const QString &key, Callback callback)
    {
        std::lock_guard lock(m_mutex);
        const quint64 id = ++m_nextId;
        m_entries.emplace(id, Entry {key, std::make_shared<Callback>(std::move(callback))});
        return id;
    }
    void remove(quint64 id)
    {
        std::lock_guard lock(m_mutex);
        m_entries.erase(id);
    }
    std::vector<std::shared_ptr<Callback>> forKey(const QString &key) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<Callback>> result;
        for (const auto &[id, entry] : m_entries) {
            if (entry.key == key)
                result.push_back(entry.callback);
        }
        return result;
    }

private:
    struct Entry
    {
        QString key;
        std::shared_ptr<Callback> callback;
    };
    mutable std::mutex m_mutex;
    std::map<quint64, Entry> m_entries;
    quint64 m_nextId = 0;
};

namespace
{

// Preference files are small; anything far larger is not one and is not read into memory.
constexpr qint64 MaximumFileSize = 64 * 1024 * 1024;

struct StandardState
{
    std::mutex mutex;
    QString identifier = UserDefaults::DefaultBundleIdentifier;
    std::unique_ptr<UserDefaults> instance;
};

StandardState &standardState()
{
    static StandardState state;
    return state;
}

bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(u"^[A-Za-z0-9_-][A-Za-z0-9._-]*$"_s);
    return name.size() <= 200 && plain.match(name).hasMatch();
}

QString configFolder()
{
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules and ignored.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + u"/.config"_s;
}

// Brings a value to the types a domain holds after a round trip through its file, so what a reader sees
// does not depend on whether the value came from memory or from disk.
std::optional<QVariant> normalized(const QVariant &value)
{
    const int type = value.metaType().id();
    if (type == qMetaTypeId<Date>())
        return value;
    switch (type) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return QVariant(qint64(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(qint64(value.toULongLong()));
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QDateTime:
        return QVariant::fromValue(Date::fromQDateTime(value.toDateTime()));
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        const QVariantList source = value.toList();
        for (const QVariant &item : source) {
            auto converted = normalized(item);
            if (!converted)
                return std::nullopt;
            list.append(*converted);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            auto converted = normalized(it.value());
            if (!converted)
                return std::nullopt;
            map.insert(it.key(), *converted);
        }
        return QVariant(map);
    }
    default:
        break;
    }
    // Whatever else a property list can hold (strings, data, booleans, doubles, references) is kept as is.
    QString error;
    if (!PropertyList::toData(QVariantList {value}, PropertyList::Format::Binary, &error)) {
        qCWarning(lcPlatformCore) << "Refusing a value that preferences cannot store:" << error;
        return std::nullopt;
    }
    return value;
}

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
    const QByteArray bytes = file.read(MaximumFileSize + 1);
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
    if (path.isEmpty())
        return true;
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

std::optional<qint64> integerFromString(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qint64 whole = trimmed.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = trimmed.toDouble(&ok);
    if (ok && std::isfinite(real) && real >= -9223372036854775808.0 && real < 9223372036854775808.0)
        return qint64(std::trunc(real));
    return std::nullopt;
}

} // namespace

bool UserDefaults::setStandardBundleIdentifier(const QString &bundleIdentifier)
{
    StandardState &state = standardState();
    std::lock_guard lock(state.mutex);
    if (state.instance)
        return false;
    state.identifier = bundleIdentifier;
    return true;
}

UserDefaults &UserDefaults::standard()
{
    StandardState &state = standardState();
    std::lock_guard lock(state.mutex);
    if (!state.instance)
        state.instance = std::make_unique<UserDefaults>(state.identifier);
    return *state.instance;
}

QString UserDefaults::pathForDomain(const QString &name)
{
    if (!isPlainName(name))
        return {};
    return configFolder() + u'/' + name + u".plist"_s;
}

UserDefaults::UserDefaults(QString bundleIdentifier)
    : m_bundleIdentifier(std::move(bundleIdentifier))
    , m_observers(std::make_shared<UserDefaultsObservers>())
{
    if (!isPlainName(m_bundleIdentifier))
        qCWarning(lcPlatformCore) << "Preferences for" << m_bundleIdentifier << "are kept in memory only: not a usable file name";
    m_damagedFile = readDomain(pathForDomain(m_bundleIdentifier), m_persistent) == ReadResult::Damaged;
}

UserDefaults::~UserDefaults()
{
    std::lock_guard lock(m_mutex);
    if (m_dirty)
        writeLocked();
}

bool UserDefaults::writeLocked()
{
    const QString path = pathForDomain(m_bundleIdentifier);
    // A file that could not be read is kept aside rather than overwritten, so nothing in it is lost.
    if (m_damagedFile && !path.isEmpty() && QFile::exists(path)) {
        const QString aside = path + u".damaged"_s;
        QFile::remove(aside);
        if (!QFile::rename(path, aside)) {
            qCWarning(lcPlatformCore) << "Not replacing the unreadable preferences file" << path;
            m_dirty = true;
            return false;
        }
        m_damagedFile = false;
    }
    m_dirty = !writeDomain(path, m_persistent);
    return !m_dirty;
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    return m_dirty ? writeLocked() : true;
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (auto value = normalized(it.value()))
            m_registration.insert(it.key(), *value);
    }
}

QVariant UserDefaults::effectiveValueLocked(const QString &key) const
{
    const auto persistent = m_persistent.constFind(key);
    if (persistent != m_persistent.cend())
        return *persistent;
    return m_registration.value(key);
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return effectiveValueLocked(key);
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.compare(u"yes"_s, Qt::CaseInsensitive) == 0 || text.compare(u"true"_s, Qt::CaseInsensitive) == 0)
            return true;
        return integerFromString(text).value_or(0) != 0;
    }
    default:
        return false;
    }
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (!std::isfinite(number) || number < -9223372036854775808.0 || number >= 9223372036854775808.0)
            return 0;
        return qint64(number);
    }
    case QMetaType::QString:
        return integerFromString(value.toString()).value_or(0);
    default:
        return 0;
    }
}

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong:
        return double(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? number : 0.0;
    }
    default:
        return 0.0;
    }
}

std::optional<QString> UserDefaults::stringForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

std::optional<Date> UserDefaults::dateForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() != qMetaTypeId<Date>())
        return std::nullopt;
    return value.value<Date>();
}

std::optional<QVariantList> UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() != QMetaType::QVariantList)
        return std::nullopt;
    return value.toList();
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        removeObject(key);
        return true;
    }
    const auto stored = normalized(value);
    if (!stored)
        return false;
    QList<QPair<QString, QVariant>> changes;
    {
        std::lock_guard lock(m_mutex);
        const QVariant before = effectiveValueLocked(key);
        const auto existing = m_persistent.constFind(key);
        if (existing != m_persistent.cend() && *existing == *stored)
            return true;
        m_persistent.insert(key, *stored);
        writeLocked();
        if (before != *stored)
            changes.append({key, *stored});
    }
    notify(changes);
    return true;
}

void UserDefaults::removeObject(const QString &key)
{
    QList<QPair<QString, QVariant>> changes;
    {
        std::lock_guard lock(m_mutex);
        if (!m_persistent.contains(key))
            return;
        const QVariant before = effectiveValueLocked(key);
        m_persistent.remove(key);
        writeLocked();
        const QVariant after = effectiveValueLocked(key);
        if (before != after)
            changes.append({key, after});
    }
    notify(changes);
}

bool UserDefaults::existsInPersistentDomain(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_persistent.contains(key);
}

QVariantMap UserDefaults::persistentDomain(const QString &name) const
{
    if (name == m_bundleIdentifier) {
        std::lock_guard lock(m_mutex);
        return m_persistent;
    }
    QVariantMap domain;
    readDomain(pathForDomain(name), domain);
    return domain;
}

QList<QPair<QString, QVariant>> UserDefaults::replaceDomainLocked(QVariantMap domain)
{
    QStringList keys = m_persistent.keys();
    keys.append(domain.keys());
    QMap<QString, QVariant> before;
    for (const QString &key : std::as_const(keys))
        before.insert(key, effectiveValueLocked(key));
    m_persistent = std::move(domain);
    QList<QPair<QString, QVariant>> changes;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QVariant after = effectiveValueLocked(it.key());
        if (after != it.value())
            changes.append({it.key(), after});
    }
    return changes;
}

void UserDefaults::setPersistentDomain(const QVariantMap &domain, const QString &name)
{
    const auto stored = normalized(QVariant(domain));
    if (!stored) {
        qCWarning(lcPlatformCore) << "Not replacing the preferences of" << name << ": the domain holds a value preferences cannot store";
        return;
    }
    if (name != m_bundleIdentifier) {
        writeDomain(pathForDomain(name), stored->toMap());
        return;
    }
    QList<QPair<QString, QVariant>> changes;
    {
        std::lock_guard lock(m_mutex);
        changes = replaceDomainLocked(stored->toMap());
        writeLocked();
    }
    notify(changes);
}

void UserDefaults::removePersistentDomain(const QString &name)
{
    const QString path = pathForDomain(name);
    if (name != m_bundleIdentifier) {
        if (!path.isEmpty())
            QFile::remove(path);
        return;
    }
    QList<QPair<QString, QVariant>> changes;
    {
        std::lock_guard lock(m_mutex);
        changes = replaceDomainLocked({});
        m_dirty = false;
        if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path)) {
            qCWarning(lcPlatformCore) << "Cannot remove the preferences file" << path;
            m_dirty = true;
        }
    }
    notify(changes);
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    QVariantMap result = m_registration;
    result.insert(m_persistent);
    return result;
}

UserDefaults::Observation UserDefaults::observe(const QString &key, std::function<void(const QVariant &)> observer)
{
    return Observation(m_observers, m_observers->add(key, std::move(observer)));
}

void UserDefaults::notify(const QList<QPair<QString, QVariant>> &changes)
{
    for (const auto &[key, value] : changes) {
        const auto callbacks = m_observers->forKey(key);
        for (const auto &callback : callbacks)
            (*callback)(value);
    }
}

UserDefaults::Observation::Observation(std::weak_ptr<UserDefaultsObservers> observers, quint64 id)
    : m_observers(std::move(observers))
    , m_id(id)
{
}

UserDefaults::Observation::Observation(Observation &&other) noexcept
    : m_observers(std::move(other.m_observers))
    , m_id(std::exchange(other.m_id, 0))
{
}

UserDefaults::Observation &UserDefaults::Observation::operator=(Observation &&other) noexcept
{
    if (this != &other) {
        reset();
        m_observers = std::move(other.m_observers);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

UserDefaults::Observation::~Observation()
{
    reset();
}

void UserDefaults::Observation::reset()
{
    if (const auto observers = m_observers.lock(); observers && m_id != 0)
        observers->remove(m_id);
    m_observers.reset();
    m_id = 0;
}

} // namespace platform
