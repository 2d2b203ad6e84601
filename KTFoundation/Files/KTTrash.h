#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>
#include <QUrl>

#include <optional>

/**
 * Moving items to the user's trash: the freedesktop trash, so file managers can restore them. Every
 * function may run on any thread.
 */

/** The error code of a failed move to the trash in KTCocoaErrorDomain (the file-write-unknown code). */
inline constexpr long KTTrashWriteUnknownErrorCode = 512;
/** The error code when nothing exists at the URL (the no-such-file code). */
inline constexpr long KTTrashNoSuchFileErrorCode = 4;

/**
 * Moves the item to the trash and returns its URL inside the trash.
 * \throws platform::ErrorException (domain KTCocoaErrorDomain) when the item is missing or cannot be moved;
 * the item is then where it was.
 */
KTFOUNDATION_EXPORT std::optional<QUrl> moveToUserTrash(const QUrl &url);
/** The same with any error turned into nothing. */
KTFOUNDATION_EXPORT std::optional<QUrl> ktMoveToUserTrash(const QUrl &url);
KTFOUNDATION_EXPORT std::optional<QUrl> KTMoveToUserTrash(const QUrl &url);
/** Moves the item at \a path to the trash; true when it was moved. */
KTFOUNDATION_EXPORT bool KTFileMoveToUserTrash(const QString &path);
