#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>
#include <QUrl>

#include <optional>

/**
 * Small questions about kinds of files, answered from the kit's type table (KTFileType). Nothing here
 * throws or logs; every function may run on any thread.
 */

/** The MIME type of data files with \a extension (no dot); "application/octet-stream" when none is known. */
KTFOUNDATION_EXPORT QString ktMimeTypeForFileExtension(const QString &extension);
/** ktMimeTypeForFileExtension of the name's extension (after the last dot of the last component). */
KTFOUNDATION_EXPORT QString ktMimeTypeForFilename(const QString &filename);
/** The preferred extension of data files of \a mimeType; empty when none is known. */
KTFOUNDATION_EXPORT QString ktFileExtensionForMimeType(const QString &mimeType);
/** The type identifier of data files with \a extension; "public.item" when none is known. */
KTFOUNDATION_EXPORT QString ktUTITypeForFileExtension(const QString &extension);
/** True when the text begins with "image/" (exactly). */
KTFOUNDATION_EXPORT bool ktIsImageMimeType(const QString &mimeType);
/** True for exactly "image/png", "image/jpeg", "image/gif", "image/jp2" and "image/svg+xml". */
KTFOUNDATION_EXPORT bool ktIsWebFriendlyImageMimeType(const QString &mimeType);
/** True for the wildcard MIME type (star, slash, star). */
KTFOUNDATION_EXPORT bool ktIsWildcardMimeType(const QString &mimeType);

/**
 * The type identifier of the item at a file URL: "public.folder" for a folder, the package type of a
 * package ("com.apple.application-bundle" for an "app"), "public.symlink" for a symbolic link, and for a
 * file the type of its extension ("public.data" when unknown). Nothing when the item cannot be examined.
 */
KTFOUNDATION_EXPORT std::optional<QString> typeIdentifier(const QUrl &url);
/** True when both type identifiers are equal, or both URLs have none. */
KTFOUNDATION_EXPORT bool hasMatchingTypeIdentifier(const QUrl &url, const QUrl &other);

/** The identity of a file-system object: its device and inode number. */
struct KTFOUNDATION_EXPORT KTFileResourceIdentifier
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const KTFileResourceIdentifier &) const = default;
};

/** The identity of the object at a file URL (symbolic links followed); nothing when it cannot be examined. */
KTFOUNDATION_EXPORT std::optional<KTFileResourceIdentifier> fileResourceIdentifier(const QUrl &url);
/** True when both URLs name the same file-system object; false when either cannot be examined. */
KTFOUNDATION_EXPORT bool hasMatchingFileResourceIdentifier(const QUrl &url, const QUrl &other);
