#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

/**
 * Plain values carried between programs over D-Bus, both ways.
 *
 * To D-Bus: a string is "s", a 32-bit integer "i", a double "d", a Boolean "b", a 64-bit integer "x" (unsigned
 * "t"), a list "av", a dictionary "a{sv}" (string keys kept whole; other keys skipped), data "ay", a file URL "s"
 * of its fully encoded form, anything else "s" of its description.
 *
 * From D-Bus: "b", "d"; "i", "u", "n", "q" as a signed 32-bit integer; "x", "t" as 64-bit; "s"; arrays without
 * the items that convert to nothing; "a{sv}" as a dictionary (entries converting to nothing skipped, an empty
 * one is nothing); "ay" as data. Any other signature ("o", "g", "h", structures, other dictionaries) is
 * nothing.
 */

/** \a value as QtDBus marshals it with the signatures above. */
KTFOUNDATION_EXPORT QVariant ktDBusValueFromValue(const QVariant &value);
/**
 * The value a D-Bus argument (as QtDBus delivers it: basic values, QDBusVariant, QDBusArgument) carries, or
 * nothing. \a unsupportedSignature, when given, receives the first signature inside that converted to nothing
 * (none when everything converted). A received argument can be read once only.
 */
KTFOUNDATION_EXPORT std::optional<QVariant> ktValueFromDBusValue(const QVariant &argument, std::optional<QString> *unsupportedSignature = nullptr);
/** The D-Bus signature of an argument as QtDBus delivers it ("s", "a{sv}", "(ii)"…). */
KTFOUNDATION_EXPORT QString ktDBusSignatureOf(const QVariant &argument);

/** A file's URL to send: "s" holding the fully encoded URL. */
KTFOUNDATION_EXPORT QVariant ktDBusValueWithFileURL(const QUrl &url);
KTFOUNDATION_EXPORT QVariant ktDBusValueWithFilePath(const QString &path);
/** "ay" of a minimal bookmark of the file at \a path; nothing when there is no such file. */
KTFOUNDATION_EXPORT std::optional<QVariant> ktDBusValueWithBookmarkDataForFile(const QString &path);
