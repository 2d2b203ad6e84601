#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

/**
 * Archiving helpers that never throw: a failure is logged and yields nothing. Archives are the kit's keyed
 * archives (KTCoder); class names are KTCoder's plain-value names or a KTSecureCoding class's name.
 *
 * The old non-keyed archive format of the platform design cannot be read here: the legacy readers always
 * yield nothing.
 */

/** The keyed archive of \a root; nothing (and "Failed to archive data: …" in the log) on failure. */
KTFOUNDATION_EXPORT std::optional<QByteArray> ktArchivedDataWithRootObject(const QVariant &root);
/** Always nothing: the old non-keyed format cannot be read. */
KTFOUNDATION_EXPORT std::optional<QByteArray> ktKeyArchivedDataFromLegacyArchiveData(const QByteArray &legacyData);
/** Always nothing: the old non-keyed format cannot be read. */
KTFOUNDATION_EXPORT std::optional<QVariant> ktUnarchivedObjectFromLegacyArchiveData(const QByteArray &legacyData);
/** The root of \a data when it is of \a className; else nothing ("Failed to unarchive object: …"). */
KTFOUNDATION_EXPORT std::optional<QVariant> ktUnarchivedObjectOfClass(const QString &className, const QByteArray &data);
/**
 * The root dictionary of \a data, its values of \a classes (strings and dictionaries always allowed); nothing
 * when it cannot be read ("Failed to unarchive dictionary from data with error: …") or the root is no dictionary.
 */
KTFOUNDATION_EXPORT std::optional<QVariantMap> ktUnarchivedDictionaryOfClasses(const QStringList &classes, const QByteArray &data);
/** The root array of \a data with elements of \a classes; nothing on failure ("Failed to unarchive array with error: …"). */
KTFOUNDATION_EXPORT std::optional<QVariantList> ktUnarchivedArrayOfClasses(const QStringList &classes, const QByteArray &data);
KTFOUNDATION_EXPORT std::optional<QVariantList> ktUnarchivedArrayOfClass(const QString &className, const QByteArray &data);
