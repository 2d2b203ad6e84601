#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Dates/Date.h>

#include <QString>
#include <QUrl>

#include <optional>

/**
 * Modification dates of items (symbolic links followed). Reading a date that cannot be read logs
 * "Failed to get modification date at URL: <url> - <reason>"; setting one that cannot be set logs
 * "Failed to set modification date at URL: <url>". Every function may run on any thread.
 */

/** The item's content modification date; nothing (and a log line) when it cannot be read. */
KTFOUNDATION_EXPORT std::optional<platform::Date> lastModifiedDate(const QUrl &url);
KTFOUNDATION_EXPORT std::optional<platform::Date> ktLastModificationDateAtURL(const QUrl &url);
KTFOUNDATION_EXPORT std::optional<platform::Date> ktLastModificationDateAtPath(const QString &path);
/**
 * The newest modification date of the item and, for a folder (packages included), of everything inside it
 * at any depth; nothing when nothing exists at the path.
 */
KTFOUNDATION_EXPORT std::optional<platform::Date> ktRecursiveLastModificationDateAtPath(const QString &path);
/** Sets the content modification date; true exactly when it was set. */
KTFOUNDATION_EXPORT bool ktSetLastModificationDateAtURL(const QUrl &url, platform::Date date);
KTFOUNDATION_EXPORT bool ktSetLastModificationDateAtPath(const QString &path, platform::Date date);
