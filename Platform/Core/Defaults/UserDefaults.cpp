/*
 * Answers preference lookups from three layers and turns changes to the stored layer into calls of
 * observers. A value on its way in is first normalized to the few types a property list gives
 * back, then handed to the store shared by its domain, and the outcome goes to notify(), which
 * leads to each listening instance and its callbacks. On the way out, objectForKey() picks the
 * layer and the typed getters convert what it returns, so the order of precedence is decided there
 * for all of them. Registered values and observers belong to one instance, while the argument
 * domain and the standard instance are process-wide, each behind its own mutex.
 */
#include <Platform/Core/Defaults/UserDefaults.h>

#include <Platform/Core/Defaults/UserDefaultsStore_p.h>
#include <Platform/Core/Logging.h>
#include <Platform/Core/PropertyList/PropertyList.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <map>
#include <mutex>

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
        // Counting starts at 1, which leaves 0 free to mean "no observer" in an Observation.
        const quint64 id = ++m_nextId;
        m_entries.emplace(id, Entry {key, std::make_shared<Callback>(std::move(callback))});
        return id;
    }
    void remove(quint64 id)
    {
        std::lock_guard lock(m_mutex);
        m_entries.erase(id);
    }
    // Hands out shared pointers rather than calling anything, so the lock is gone before a
    // callback runs. A callback may therefore add or remove observers, even itself: the function
    // stays alive until the caller drops the list.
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
    // Ordered by id, so the callbacks of one key run in the order they were added.
    std::map<quint64, Entry> m_entries;
    quint64 m_nextId = 0;
};

/** One instance's own part: its registration domain and its observers, told of persistent changes by the store. */
class UserDefaultsInstance final : public UserDefaultsListener
{
public:
    // Guards registration only; observers has a lock of its own and its pointer never changes.
    mutable std::mutex mutex;
    QVariantMap registration;
    const std::shared_ptr<UserDefaultsObservers> observers = std::make_shared<UserDefaultsObservers>();

    QVariant registered(const QString &key) const
    {
        std::lock_guard lock(mutex);
        return registration.value(key);
    }

    // Where a key is missing from the stored layer, the registered value stands in for it. With 5
    // registered, storing 5 for the first time compares 5 with 5 and calls nobody; removing a
    // stored 7 reports 5. The mutex is taken only inside registered(), so a callback may call
    // registerDefaults() without blocking on it.
    void persistentValuesChanged(const UserDefaultsChanges &changes) override
    {
        for (const UserDefaultsChange &change : changes) {
            const QVariant before = change.before.isValid() ? change.before : registered(change.key);
            const QVariant after = change.after.isValid() ? change.after : registered(change.key);
            if (before == after)
                continue;
            const auto callbacks = observers->forKey(change.key);
            for (const auto &callback : callbacks)
                (*callback)(after);
        }
    }
};

namespace
{

struct StandardState
{
    // Guards both fields below, so the identifier cannot change while the instance is being
    // created from it.
    std::mutex mutex;
    QString identifier = UserDefaults::DefaultBundleIdentifier;
    std::unique_ptr<UserDefaults> instance;
};

StandardState &standardState()
{
    static StandardState state;
    return state;
}

// Decides whether a domain name may become a file name. A slash or a leading dot fails the match,
// so ".." cannot lead out of the configuration folder; the empty name fails too, as the first
// character is required.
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
    // Every integer type becomes qint64 and float becomes double, which is why the getters further
    // down need to test only LongLong and Double for numbers.
    switch (value.metaType().id()) {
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
        // The stored integer is signed, so 9223372036854775807 is the largest value accepted; one
        // more would turn negative in the cast and is refused instead.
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
        // A string list is widened to a list of variants here, so arrayForKey() has a single list
        // type to recognize.
        const QVariantList source = value.toList();
        for (const QVariant &item : source) {
            auto converted = normalized(item);
            // One item that cannot be stored refuses the whole list, at any depth; the map branch
            // does the same.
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
    // A trial run: the bytes are thrown away and only success or failure counts.
    if (!PropertyList::toData(QVariantList {value}, PropertyList::Format::Binary, &error)) {
        qCWarning(lcPlatformCore) << "Refusing a value that preferences cannot store:" << error;
        return std::nullopt;
    }
    return value;
}

QVariantMap pairsOfArguments(const QStringList &arguments)
{
    QVariantMap domain;
    // Stops one short of the end, because a name in last place has no value to take.
    for (qsizetype index = 0; index + 1 < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        // A lone "-" would give an empty key, so it is passed over. Only one dash is cut off:
        // "--size 3" sets the key "-size".
        if (argument.size() < 2 || !argument.startsWith(u'-'))
            continue;
        domain.insert(argument.mid(1), arguments.at(index + 1));
        // Steps over the value, so that it is not read as a name in turn. From "-a -b c", a gets
        // "-b", and c is then skipped as a stray argument.
        ++index;
    }
    return domain;
}

// The command line as the kernel holds it: the same before and after QCoreApplication takes out its own options.
QStringList processArguments()
{
    QFile file(u"/proc/self/cmdline"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // Each argument ends in a zero byte, so splitting would otherwise yield an extra empty
    // argument at the end. Just one byte is cut, which keeps a last argument that really is empty.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList arguments;
    const QList<QByteArray> parts = bytes.split('\0');
    // Begins at 1 to leave out the program's own name. When the file could be opened but was
    // empty, split() gives one empty part and the result is an empty list.
    for (qsizetype index = 1; index < parts.size(); ++index)
        arguments.append(QFile::decodeName(parts.at(index)));
    return arguments;
}

struct ArgumentState
{
    std::mutex mutex;
    // Unset until the first lookup or setArguments(), which differs from a domain that was set and
    // has no pairs.
    std::optional<QVariantMap> domain;
};

ArgumentState &argumentState()
{
    static ArgumentState state;
    return state;
}

QVariant argumentValue(const QString &key)
{
    const QVariantMap domain = UserDefaults::argumentDomain();
    return domain.value(key);
}

// Tries a whole number first, since going through double would lose digits: "9007199254740993"
// would come back ending in 2. Only then is the text read as a real number and cut toward zero, so
// "3.9" gives 3, "-3.9" gives -3 and "1e3" gives 1000.
std::optional<qint64> integerFromString(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qint64 whole = trimmed.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = trimmed.toDouble(&ok);
    // The upper bound is exclusive because the largest qint64, 2^63 - 1, has no exact double and
    // would round up to 2^63. Converting a double outside the range is undefined behaviour, so the
    // test must come before the cast.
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
    // Creation happens under the lock, so two threads making the first call get the same instance.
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

void UserDefaults::setArguments(const QStringList &arguments)
{
    ArgumentState &state = argumentState();
    std::lock_guard lock(state.mutex);
    state.domain = pairsOfArguments(arguments);
}

QVariantMap UserDefaults::argumentDomain()
{
    ArgumentState &state = argumentState();
    std::lock_guard lock(state.mutex);
    // The command line is read at most once, and not at all if setArguments() came first. The
    // caller gets a copy, so a later setArguments() does not alter a map already handed out.
    if (!state.domain)
        state.domain = pairsOfArguments(processArguments());
    return *state.domain;
}

// The store is looked up through the member, as the parameter has already been moved from. This
// relies on m_bundleIdentifier being declared before m_store.
UserDefaults::UserDefaults(QString bundleIdentifier)
    : m_bundleIdentifier(std::move(bundleIdentifier))
    , m_store(UserDefaultsStore::forDomain(m_bundleIdentifier))
    , m_instance(std::make_shared<UserDefaultsInstance>())
{
    m_store->addListener(m_instance);
    // A new instance sees the file as it is now, whoever wrote it last.
    m_store->reloadIfChangedOutside();
}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::synchronize()
{
    return m_store->synchronize();
}

void UserDefaults::waitForBackgroundWrites()
{
    UserDefaultsStore::waitForBackgroundWrites();
}

// Values are judged one by one: one that cannot be stored is left out and the rest are still
// registered. Observers are not called, even if the effective value changes.
void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard lock(m_instance->mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (auto value = normalized(it.value()))
            m_instance->registration.insert(it.key(), *value);
    }
}

QVariant UserDefaults::registeredValueForKey(const QString &key) const
{
    return m_instance->registered(key);
}

// Values from the command line are strings, so the getters meet a string whenever an argument
// names the key. With "-count 5", integerForKey() parses "5" and hides a stored 7.
QVariant UserDefaults::objectForKey(const QString &key) const
{
    if (QVariant argument = argumentValue(key); argument.isValid())
        return argument;
    const QVariant persistent = m_store->value(key);
    return persistent.isValid() ? persistent : m_instance->registered(key);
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
        // Text goes through the integer rule, so "2" is true while "no" and "0.5" are false,
        // although a stored double of 0.5 is true.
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
        // NaN, infinities and numbers beyond 64 bits give 0 rather than the nearest limit; the
        // bounds are those of integerFromString().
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
        // Parsed directly as a real number, not through integerFromString(), so "2.5" keeps its
        // fraction. Words such as "yes" give 0.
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
        // 17 significant digits are enough to read back the same double, at the price of longer
        // text: 0.1 becomes "0.10000000000000001".
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return std::nullopt;
    }
}

// Converts nothing: another type gives nullopt. An argument of the same name is a string and so
// hides stored data; this holds for the date, array and dictionary getters as well.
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
    // Date is not a built-in Qt type and gets its id at run time, so it cannot be a case label. A
    // QDateTime passed to setValue() also ends up here, as normalized() turned it into a Date.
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
    // Checked before the store is touched, so a refused value leaves the old one in place.
    const auto stored = normalized(value);
    if (!stored)
        return false;
    m_store->notify(m_store->setValue(key, *stored));
    return true;
}

void UserDefaults::removeObject(const QString &key)
{
    // An invalid variant is the store's sign for "no value", so removal takes the same path as
    // setting, notification included.
    m_store->notify(m_store->setValue(key, QVariant()));
}

bool UserDefaults::existsInPersistentDomain(const QString &key) const
{
    return m_store->contains(key);
}

QVariantMap UserDefaults::persistentDomain(const QString &name) const
{
    // The instance's own domain is answered from the shared copy in memory, without a look at the
    // file; for other names the file is checked first.
    if (name == m_bundleIdentifier)
        return m_store->values();
    const auto store = UserDefaultsStore::forDomain(name);
    store->reloadIfChangedOutside();
    return store->values();
}

void UserDefaults::setPersistentDomain(const QVariantMap &domain, const QString &name)
{
    // Normalized as one map, so a single unfit value rejects the whole replacement, unlike
    // registerDefaults(), which skips just that value.
    const auto stored = normalized(QVariant(domain));
    if (!stored) {
        qCWarning(lcPlatformCore) << "Not replacing the preferences of" << name << ": the domain holds a value preferences cannot store";
        return;
    }
    const auto store = name == m_bundleIdentifier ? m_store : UserDefaultsStore::forDomain(name);
    store->notify(store->replaceAll(stored->toMap(), nullptr));
}

void UserDefaults::removePersistentDomain(const QString &name)
{
    const auto store = name == m_bundleIdentifier ? m_store : UserDefaultsStore::forDomain(name);
    store->notify(store->removeAll());
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QVariantMap result;
    {
        std::lock_guard lock(m_instance->mutex);
        result = m_instance->registration;
    }
    // Inserting a map overwrites keys already present, so the layers must go in from weakest to
    // strongest. A key registered as 1, stored as 2 and given as "-key 3" ends up as the string
    // "3".
    result.insert(m_store->values());
    result.insert(argumentDomain());
    return result;
}

// The current value is not reported, only later changes. The caller must keep the result, because
// dropping it removes the observer at once.
UserDefaults::Observation UserDefaults::observe(const QString &key, std::function<void(const QVariant &)> observer)
{
    return Observation(m_instance->observers, m_instance->observers->add(key, std::move(observer)));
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
    // Without this test, assigning an object to itself would remove its own observer in reset().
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
    // The lock() fails once the observer list is gone, and then there is nothing to remove.
    // Clearing both fields afterwards makes a second reset(), or the destructor after it, a no-op.
    if (const auto observers = m_observers.lock(); observers && m_id != 0)
        observers->remove(m_id);
    m_observers.reset();
    m_id = 0;
}

} // namespace platform
