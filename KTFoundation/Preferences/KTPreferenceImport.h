#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace platform
{
class UserDefaults;
}

/**
 * Taking over another application's preferences, comparing preference files by age, and archived values
 * kept in user defaults. Nothing here throws.
 *
 * Another application's preferences are looked for in two places, in this order:
 * - its sandbox container: "<home>/.var/app/<container identifier>/config/<bundle identifier>.plist", where
 *   <home> is the user's home folder from the user database (a sandboxed edition keeps its settings there);
 * - its ordinary preference file "$XDG_CONFIG_HOME/<bundle identifier>.plist" (platform::UserDefaults).
 * A domain without keys counts as absent. Identifiers that are not plain names (letters, digits, ".", "-",
 * "_", not starting with ".") name no file.
 */

/** The first domain with keys of the two places above; nothing when neither has one. */
KTFOUNDATION_EXPORT std::optional<QVariantMap> ktPersistentDomainForBundleID(const QString &bundleID, const QString &containerID);
KTFOUNDATION_EXPORT std::optional<QVariantMap> ktPersistentDomainForBundleID(const QString &bundleID);
/** The same with \a homeFolder in place of the user database's home folder. */
KTFOUNDATION_EXPORT std::optional<QVariantMap> ktPersistentDomainForBundleID(const QString &bundleID, const QString &containerID, const QString &homeFolder);

/**
 * Installs that domain as the whole persistent domain of \a defaults (by default the application's own),
 * logging "Imported preferences from <bundle identifier>"; false, changing nothing, when there is none.
 */
KTFOUNDATION_EXPORT bool ktImportPreferencesFromBundleID(const QString &bundleID, const QString &containerID, platform::UserDefaults &defaults);
KTFOUNDATION_EXPORT bool ktImportPreferencesFromBundleID(const QString &bundleID, const QString &containerID);
KTFOUNDATION_EXPORT bool ktImportPreferencesFromBundleID(const QString &bundleID);

/** Imports \a bundleID when its preference file exists and \a otherBundleID's is missing or older. */
KTFOUNDATION_EXPORT bool ktImportPreferencesFromBundleIDIfNewerThanBundleID(const QString &bundleID, const QString &otherBundleID);
/** Imports \a bundleID only when both preference files exist and the first is strictly newer. */
KTFOUNDATION_EXPORT bool importPreferences(platform::UserDefaults &defaults, const QString &bundleID, const QString &otherBundleID);
/** Always false; reads and changes nothing (there are no pre-sandbox preferences to look for). */
KTFOUNDATION_EXPORT bool importNewestPreSandboxPreferences(platform::UserDefaults &defaults, const QStringList &bundleIDs, const QString &otherBundleID);
/** The identifiers ordered by the age of their preference files, newest first; missing files last, order kept on ties. */
KTFOUNDATION_EXPORT QStringList bundleIDsSortedByLatestModifiedDate(const QStringList &bundleIDs);

/** Whether \a defaults' persistent domain holds \a key (registered defaults do not count). */
KTFOUNDATION_EXPORT bool ktPersistentValueExistsForKey(const platform::UserDefaults &defaults, const QString &key);
/** The integer for \a key when the persistent domain holds it, else \a defaultValue. */
KTFOUNDATION_EXPORT qint64 integerForKey(const platform::UserDefaults &defaults, const QString &key, qint64 defaultValue);

/** The archive stored under \a key unarchived as \a className; nothing when there is no data there. */
KTFOUNDATION_EXPORT std::optional<QVariant> unarchivedObjectForKey(const platform::UserDefaults &defaults, const QString &key, const QString &className);
KTFOUNDATION_EXPORT std::optional<QVariantMap> unarchivedDictionaryForKey(
    const platform::UserDefaults &defaults, const QString &key, const QStringList &classes);

/**
 * The data under \a key; when there is none but \a legacyKey has a value, that value converted to a keyed
 * archive and stored under \a key (the legacy value stays). Old non-keyed archives cannot be converted, so a
 * legacy value leaves \a key empty and gives nothing.
 */
KTFOUNDATION_EXPORT std::optional<QByteArray> ktDataForKey(platform::UserDefaults &defaults, const QString &key, const QString &legacyKey);
KTFOUNDATION_EXPORT std::optional<QVariant> ktUnarchivedObjectForKey(
    platform::UserDefaults &defaults, const QString &key, const QString &className, const QString &legacyKey);
KTFOUNDATION_EXPORT std::optional<QVariantMap> ktUnarchivedDictionaryForKey(
    platform::UserDefaults &defaults, const QString &key, const QStringList &classes, const QString &legacyKey);
KTFOUNDATION_EXPORT std::optional<QVariantList> ktUnarchivedArrayForKey(
    platform::UserDefaults &defaults, const QString &key, const QString &className, const QString &legacyKey);
