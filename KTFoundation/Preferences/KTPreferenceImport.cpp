/*
 * Finds another application's preference domain, installs it as the whole domain of a defaults
 * object, and reads archived values back out of defaults. A lookup runs readDomain() on the
 * container file and then on the ordinary one; the import overloads fill in missing arguments and
 * end in the one taking a UserDefaults. The age checks compare modification dates first and import
 * only when the source wins. The archive readers fetch bytes from the defaults, some with a legacy
 * key as fallback, and pass them to the KTKeyedArchiving helpers. Failures come back as nothing or
 * false.
 */
#include <KTFoundation/Preferences/KTPreferenceImport.h>

#include <KTFoundation/Files/KTFileDates.h>
#include <KTFoundation/Files/KTFileOperations.h>
#include <KTFoundation/Files/KTPathUtilities.h>
#include <KTFoundation/Logging.h>
#include <KTFoundation/Preferences/KTKeyedArchiving.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/PropertyList/PropertyList.h>

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

bool isPlainName(const QString &name)
{
    // With no slash and no leading dot allowed, an identifier cannot add path levels or be "..":
    // "org.a" matches, ".a" and "a/b" do not. The first class needs one character, so an empty
    // name fails too.
    static const QRegularExpression plain(u"^[A-Za-z0-9_-][A-Za-z0-9._-]*$"_s);
    return plain.match(name).hasMatch();
}

std::optional<QVariantMap> readDomain(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto value = platform::PropertyList::fromData(file.readAll());
    // Unparsable data, a root that is no dictionary and an empty dictionary all count as absent,
    // which lets the caller go on to its next place.
    if (!value || value->typeId() != QMetaType::QVariantMap || value->toMap().isEmpty())
        return std::nullopt;
    return value->toMap();
}

QString containerPreferencePath(const QString &bundleID, const QString &containerID, const QString &home)
{
    // The empty path returned here makes readDomain() give nothing, so a missing home folder or an
    // odd identifier merely skips the container. With home "/home/u", bundle "org.a" and container
    // "org.b" the path is "/home/u/.var/app/org.b/config/org.a.plist".
    if (home.isEmpty() || !isPlainName(bundleID) || !isPlainName(containerID))
        return QString();
    return ktStringByAppendingPathComponents(home, {u".var"_s, u"app"_s, containerID, u"config"_s, bundleID + u".plist"_s});
}

// The modification date of an existing preference file; nothing for a missing one.
std::optional<platform::Date> fileDate(const QString &path)
{
    return KTFileExists(path) ? ktLastModificationDateAtPath(path) : std::nullopt;
}

} // namespace

std::optional<QVariantMap> ktPersistentDomainForBundleID(const QString &bundleID, const QString &containerID, const QString &homeFolder)
{
    // The container's domain wins outright: the two files are neither merged nor compared by date.
    if (auto domain = readDomain(containerPreferencePath(bundleID, containerID, homeFolder)))
        return domain;
    return readDomain(platform::UserDefaults::pathForDomain(bundleID));
}

std::optional<QVariantMap> ktPersistentDomainForBundleID(const QString &bundleID, const QString &containerID)
{
    // Without a home folder the empty string rules out the container, and only the ordinary file
    // is tried.
    return ktPersistentDomainForBundleID(bundleID, containerID, ktPathToNativeHomeDirectory().value_or(QString()));
}

std::optional<QVariantMap> ktPersistentDomainForBundleID(const QString &bundleID)
{
    return ktPersistentDomainForBundleID(bundleID, bundleID);
}

bool ktImportPreferencesFromBundleID(const QString &bundleID, const QString &containerID, platform::UserDefaults &defaults)
{
    // The domain is read in full before anything is written, so a failed lookup leaves the
    // defaults as they were.
    const auto domain = ktPersistentDomainForBundleID(bundleID, containerID);
    if (!domain)
        return false;
    // The instance is updated in place, so every later read of these defaults sees the imported domain.
    defaults.setPersistentDomain(*domain, defaults.bundleIdentifier());
    qCInfo(lcKTFoundation, "Imported preferences from %s", qUtf8Printable(bundleID));
    return true;
}

bool ktImportPreferencesFromBundleID(const QString &bundleID, const QString &containerID)
{
    return ktImportPreferencesFromBundleID(bundleID, containerID, platform::UserDefaults::standard());
}

bool ktImportPreferencesFromBundleID(const QString &bundleID)
{
    return ktImportPreferencesFromBundleID(bundleID, bundleID);
}

bool ktImportPreferencesFromBundleIDIfNewerThanBundleID(const QString &bundleID, const QString &otherBundleID)
{
    const QString path = platform::UserDefaults::pathForDomain(bundleID);
    // Only the ordinary preference file is checked and dated here; a domain kept solely in a
    // container gives false.
    if (path.isEmpty() || !KTFileExists(path))
        return false;
    const auto date = ktLastModificationDateAtPath(path);
    const auto otherDate = fileDate(platform::UserDefaults::pathForDomain(otherBundleID));
    // A missing other file is enough to import. Otherwise the source must be strictly newer, so
    // equal dates, or a source date that cannot be read, give false.
    if (!otherDate || (date && *otherDate < *date))
        return ktImportPreferencesFromBundleID(bundleID);
    return false;
}

bool importPreferences(platform::UserDefaults &defaults, const QString &bundleID, const QString &otherBundleID)
{
    const QString path = platform::UserDefaults::pathForDomain(bundleID);
    if (path.isEmpty())
        return false;
    const QString otherPath = platform::UserDefaults::pathForDomain(otherBundleID);
    if (!otherPath.isEmpty()) {
        const auto date = fileDate(path);
        const auto otherDate = fileDate(otherPath);
        // Negating "other is older" also turns away ties: with both files dated the same, the
        // inner test is false and nothing is imported. Unlike in the function above, a missing
        // other file stops the import.
        if (!date || !otherDate || !(*otherDate < *date))
            return false;
    }
    return ktImportPreferencesFromBundleID(bundleID, bundleID, defaults);
}

bool importNewestPreSandboxPreferences(platform::UserDefaults &, const QStringList &, const QString &)
{
    return false;
}

QStringList bundleIDsSortedByLatestModifiedDate(const QStringList &bundleIDs)
{
    std::vector<std::pair<platform::Date, QString>> dated;
    // The distant past stands in for a missing file's date, which puts it behind the dated files
    // without a special case in the comparison.
    for (const QString &identifier : bundleIDs)
        dated.emplace_back(fileDate(platform::UserDefaults::pathForDomain(identifier)).value_or(platform::Date::distantPast()), identifier);
    // The swapped operands sort in descending order, and the stable sort keeps the input order on
    // ties. Files dated 10, missing, 20 come out as 20, 10, missing.
    std::stable_sort(dated.begin(), dated.end(), [](const auto &a, const auto &b) { return b.first < a.first; });
    QStringList sorted;
    for (const auto &entry : dated)
        sorted.append(entry.second);
    return sorted;
}

bool ktPersistentValueExistsForKey(const platform::UserDefaults &defaults, const QString &key)
{
    return !defaults.bundleIdentifier().isEmpty() && defaults.existsInPersistentDomain(key);
}

qint64 integerForKey(const platform::UserDefaults &defaults, const QString &key, qint64 defaultValue)
{
    // Testing for presence, not for zero, tells a stored 0 from no value: the stored 0 does not
    // give way to defaultValue.
    return defaults.existsInPersistentDomain(key) ? defaults.integerForKey(key) : defaultValue;
}

std::optional<QVariant> unarchivedObjectForKey(const platform::UserDefaults &defaults, const QString &key, const QString &className)
{
    const QVariant value = defaults.objectForKey(key);
    // An invalid value and a value of another type both stop here, before any unarchiving. No
    // legacy key is consulted, unlike in ktDataForKey().
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return ktUnarchivedObjectOfClass(className, value.toByteArray());
}

std::optional<QVariantMap> unarchivedDictionaryForKey(const platform::UserDefaults &defaults, const QString &key, const QStringList &classes)
{
    const QVariant value = defaults.objectForKey(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return ktUnarchivedDictionaryOfClasses(classes, value.toByteArray());
}

std::optional<QByteArray> ktDataForKey(platform::UserDefaults &defaults, const QString &key, const QString &legacyKey)
{
    const QVariant value = defaults.objectForKey(key);
    // Any valid value under key settles the matter: a string there gives nothing, and legacyKey is
    // not looked at.
    if (value.isValid())
        return value.typeId() == QMetaType::QByteArray ? std::optional(value.toByteArray()) : std::nullopt;
    const QVariant legacy = defaults.objectForKey(legacyKey);
    if (legacy.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    auto converted = ktKeyArchivedDataFromLegacyArchiveData(legacy.toByteArray());
    // Only a successful conversion is stored, so a failed one leaves key unset and the next call
    // tries the legacy value again.
    if (converted)
        defaults.setValue(key, *converted);
    return converted;
}

std::optional<QVariant> ktUnarchivedObjectForKey(platform::UserDefaults &defaults, const QString &key, const QString &className, const QString &legacyKey)
{
    // This may write to the defaults, which is why they are taken non-const here and in the two
    // functions below.
    const auto data = ktDataForKey(defaults, key, legacyKey);
    return data ? ktUnarchivedObjectOfClass(className, *data) : std::nullopt;
}

std::optional<QVariantMap> ktUnarchivedDictionaryForKey(
    platform::UserDefaults &defaults, const QString &key, const QStringList &classes, const QString &legacyKey)
{
    const auto data = ktDataForKey(defaults, key, legacyKey);
    return data ? ktUnarchivedDictionaryOfClasses(classes, *data) : std::nullopt;
}

std::optional<QVariantList> ktUnarchivedArrayForKey(platform::UserDefaults &defaults, const QString &key, const QString &className, const QString &legacyKey)
{
    const auto data = ktDataForKey(defaults, key, legacyKey);
    return data ? ktUnarchivedArrayOfClass(className, *data) : std::nullopt;
}
