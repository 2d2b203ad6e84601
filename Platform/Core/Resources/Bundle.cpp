/*
 * Serves files and property-list dictionaries compiled in as Qt resources, with one root folder
 * per library. Bundles come from a process-wide registry that makes them on first request; the
 * constructor merges the information dictionary, which is not changed afterwards and so is read
 * without a lock. Lookups by resource name pass through resourcePath, which checks the name before
 * the file system is asked. Text lookups pass through table, which loads a string table once under
 * m_mutex and keeps it.
 */
#include <Platform/Core/Resources/Bundle.h>

#include <Platform/Core/Logging.h>
#include <Platform/Core/PropertyList/PropertyList.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <memory>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

// Resource files are compiled in and small; the cap only guards against a mistaken huge entry.
constexpr qint64 MaximumResourceSize = 256 * 1024 * 1024;

std::optional<QByteArray> readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaximumResourceSize)
        return std::nullopt;
    return file.readAll();
}

// A file that is absent, too large or cannot be opened gives an empty map without a message; data
// that does not parse, or whose root is not a dictionary, also logs a warning. Callers can merge
// the result without checking it.
QVariantMap readDictionary(const QString &path)
{
    const auto data = readResource(path);
    if (!data)
        return {};
    QString error;
    const auto value = PropertyList::fromData(*data, nullptr, &error);
    if (!value || value->metaType().id() != QMetaType::QVariantMap) {
        qCWarning(lcPlatformCore) << "Ignoring the unreadable resource" << path << error;
        return {};
    }
    return value->toMap();
}

// A resource name stays inside its bundle: no parent steps, no absolute names.
bool isContainedName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/'))
        return false;
    const QStringList parts = name.split(u'/');
    return !parts.contains(u".."_s);
}

struct Registry
{
    std::mutex mutex;
    std::map<QString, std::unique_ptr<Bundle>> bundles;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

const Bundle &Bundle::forLibrary(const QString &library)
{
    Registry &bundles = registry();
    // The lock also covers construction, so two threads asking for the same name get one object.
    // The mutex is not recursive, so the constructor must not call forLibrary.
    std::lock_guard lock(bundles.mutex);
    auto &slot = bundles.bundles[library];
    if (!slot)
        slot.reset(new Bundle(library, library == MainBundleName));
    // The map owns the bundle through a pointer and no entry is removed, so the reference outlives
    // the lock.
    return *slot;
}

const Bundle &Bundle::mainBundle()
{
    return forLibrary(MainBundleName);
}

Bundle::Bundle(QString name, bool isMain)
    : m_name(std::move(name))
    , m_isMain(isMain)
{
    const QString version = QCoreApplication::applicationVersion().isEmpty() ? u"1.0"_s : QCoreApplication::applicationVersion();
    m_info = {
        {IdentifierKey, m_isMain ? u"com.fenwary.vantrel"_s : u"com.fenwary."_s + m_name},
        {NameKey, m_name},
        {ShortVersionStringKey, version},
        {VersionKey, version},
    };
    // Inserting a map overwrites keys that are already present, so this has to come after the
    // defaults.
    m_info.insert(readDictionary(resourceRoot() + u"/Info.plist"_s));
}

QString Bundle::resourceRoot() const
{
    return u":/"_s + m_name;
}

std::optional<QString> Bundle::resourcePath(const QString &name, const QString &extension) const
{
    // Folders may appear in the name but not in the extension: "icons/a" with "png" becomes
    // "icons/a.png" below the root.
    if (!isContainedName(name) || extension.contains(u'/'))
        return std::nullopt;
    QString path = resourceRoot() + u'/' + name;
    if (!extension.isEmpty())
        path += u'.' + extension;
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return std::nullopt;
    return path;
}

std::optional<QByteArray> Bundle::resourceData(const QString &name, const QString &extension) const
{
    const auto path = resourcePath(name, extension);
    if (!path)
        return std::nullopt;
    return readResource(*path);
}

std::optional<QUrl> Bundle::urlForResource(const QString &name, const QString &extension) const
{
    const auto path = resourcePath(name, extension);
    if (!path)
        return std::nullopt;
    // The path starts with ":/", so the prefix completes it to "qrc:/…".
    return QUrl(u"qrc"_s + *path);
}

QVariant Bundle::infoValue(const QString &key) const
{
    return m_info.value(key);
}

QString Bundle::bundleIdentifier() const
{
    return m_info.value(IdentifierKey).toString();
}

QString Bundle::bundlePath() const
{
    // applicationDirPath needs an application object; until there is one, the main bundle answers
    // with its resource root as well.
    if (m_isMain && QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return resourceRoot();
}

const QVariantMap &Bundle::table(const QString &name) const
{
    // Called with m_mutex held.
    auto found = m_tables.find(name);
    if (found != m_tables.end())
        return found->second;
    QVariantMap merged = readDictionary(resourceRoot() + u'/' + name + u".strings.plist"_s);
    // Later (preferred) languages overlay earlier ones, so walk the preference list backwards.
    const QStringList languages = QLocale().uiLanguages();
    for (auto it = languages.crbegin(); it != languages.crend(); ++it) {
        // A language is tried in both spellings: "de-DE" is followed by "de_DE", whose entries win
        // where both folders hold a key.
        QStringList forms {*it};
        const QString underscored = QString(*it).replace(u'-', u'_');
        if (underscored != *it)
            forms.append(underscored);
        for (const QString &language : std::as_const(forms))
            merged.insert(readDictionary(resourceRoot() + u'/' + language + u".lproj/"_s + name + u".strings.plist"_s));
    }
    // The user's languages are consulted just on this first load. Map nodes do not move, so
    // references handed out earlier survive the insertion.
    return m_tables.emplace(name, std::move(merged)).first->second;
}

QString Bundle::localizedString(const QString &key, const QString &value, const QString &tableName) const
{
    if (isContainedName(tableName)) {
        // Held until the text has been copied out, because table reads and fills m_tables.
        std::lock_guard lock(m_mutex);
        const QVariantMap &strings = table(tableName.isEmpty() ? u"Localizable"_s : tableName);
        const auto found = strings.constFind(key);
        if (found != strings.cend() && found->metaType().id() == QMetaType::QString)
            return found->toString();
    }
    return value.isEmpty() ? key : value;
}

} // namespace platform
