#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <variant>

/**
 * Simple file operations: each reports success as a Boolean or returns an optional value and never hands
 * an error to the caller. Paths are absolute text paths; URL forms take file URLs and use their local path
 * (a URL that is not a file URL names no item). Nothing here keeps state; every function may run on any
 * thread.
 *
 * "Finder order" is the order a file browser shows names in: numbers compared by value, letter case
 * ignored (ICU collation of the current locale).
 */

/** @name Attribute keys of ktSimpleAttributesDictionaryAtPath and ktSimpleChangeAttributes
 * @{ */
KTFOUNDATION_EXPORT extern const QString KTFileSizeAttribute; ///< "NSFileSize", qint64 bytes
KTFOUNDATION_EXPORT extern const QString KTFileModificationDateAttribute; ///< "NSFileModificationDate", platform::Date
KTFOUNDATION_EXPORT extern const QString KTFileCreationDateAttribute; ///< "NSFileCreationDate", platform::Date
KTFOUNDATION_EXPORT extern const QString KTFilePosixPermissionsAttribute; ///< "NSFilePosixPermissions", qint64 mode bits
KTFOUNDATION_EXPORT extern const QString KTFileTypeAttribute; ///< "NSFileType", one of the type values below
KTFOUNDATION_EXPORT extern const QString KTFileSystemNumberAttribute; ///< "NSFileSystemNumber", the device
KTFOUNDATION_EXPORT extern const QString KTFileSystemFileNumberAttribute; ///< "NSFileSystemFileNumber", the inode
KTFOUNDATION_EXPORT extern const QString KTFileReferenceCountAttribute; ///< "NSFileReferenceCount", hard links
KTFOUNDATION_EXPORT extern const QString KTFileOwnerAccountIDAttribute; ///< "NSFileOwnerAccountID"
KTFOUNDATION_EXPORT extern const QString KTFileGroupOwnerAccountIDAttribute; ///< "NSFileGroupOwnerAccountID"
KTFOUNDATION_EXPORT extern const QString KTFileTypeRegular; ///< "NSFileTypeRegular"
KTFOUNDATION_EXPORT extern const QString KTFileTypeDirectory; ///< "NSFileTypeDirectory"
KTFOUNDATION_EXPORT extern const QString KTFileTypeSymbolicLink; ///< "NSFileTypeSymbolicLink"
KTFOUNDATION_EXPORT extern const QString KTFileTypeUnknown; ///< "NSFileTypeUnknown" (devices, sockets, pipes)
/** @} */

/** @name Folders and attributes
 * @{ */
/**
 * Creates a folder. \a attributes may carry KTFilePosixPermissionsAttribute (applied to the new folder) and
 * the date attributes; other keys are ignored. Succeeds when the folder already exists.
 */
KTFOUNDATION_EXPORT bool ktSimpleCreateDirectoryAtPath(const QString &path, bool withIntermediateDirectories, const std::optional<QVariantMap> &attributes);
KTFOUNDATION_EXPORT bool ktSimpleCreateDirectoryAtPath(const QString &path, bool withIntermediateDirectories);
/** Intermediate folders are created. */
KTFOUNDATION_EXPORT bool ktSimpleCreateDirectoryAtPath(const QString &path);
KTFOUNDATION_EXPORT bool ktSimpleCreateDirectoryAtURL(const QUrl &url);
KTFOUNDATION_EXPORT bool simpleCreateDirectory(const QUrl &url, bool withIntermediateDirectories = true);

/**
 * The item's attributes (keys above; a symbolic link describes itself). The creation date comes from an
 * extended attribute set by ktSimpleChangeAttributes when there is one, else from the file system's birth
 * time where it records one; the key is absent otherwise. Nothing when the item cannot be examined.
 */
KTFOUNDATION_EXPORT std::optional<QVariantMap> ktSimpleAttributesDictionaryAtPath(const QString &path);
/**
 * Sets the modification date, the permissions and the creation date (kept in an extended attribute, since
 * Linux file systems do not let a birth time be set). Returns false when any of them could not be set.
 */
KTFOUNDATION_EXPORT bool ktSimpleChangeAttributes(const QVariantMap &attributes, const QString &path);
/** The destination of the symbolic link at \a path as stored; nothing for anything that is not a link. */
KTFOUNDATION_EXPORT std::optional<QString> ktSimplePathContentOfSymbolicLinkAtPath(const QString &path);
/** @} */

/** @name Copy, move, delete
 * @{ */
/**
 * Copies the item (folders with their contents, symbolic links as links) to \a destination, replacing what
 * is there. The copy is made beside the destination first and then renamed over it, so a failed copy leaves
 * an existing destination as it was. Copying an item onto itself succeeds and changes nothing; copying a
 * folder into itself fails. False for an empty path or a missing source.
 */
KTFOUNDATION_EXPORT bool ktSimpleCopyPath(const QString &source, const QString &destination);
KTFOUNDATION_EXPORT bool simpleCopyFile(const QUrl &source, const QUrl &destination);
/**
 * Moves the item; fails (and logs "ktSimpleMoveFileAtPath failed with error …") when something exists at
 * the destination or the move is impossible. Moves across file systems copy and then delete the source.
 */
KTFOUNDATION_EXPORT bool ktSimpleMoveFileAtPath(const QString &source, const QString &destination);
/** Deletes the item (folders with their contents); true at once for an empty path or a missing item. */
KTFOUNDATION_EXPORT bool ktSimpleDeleteFileAtPath(const QString &path);
KTFOUNDATION_EXPORT bool ktSimpleDeleteFileAtURL(const QUrl &url);
KTFOUNDATION_EXPORT bool simpleDeleteFile(const QUrl &url);

/** True when an item exists at the path (symbolic links followed); false for an empty path. */
KTFOUNDATION_EXPORT bool KTFileExists(const QString &path);
KTFOUNDATION_EXPORT bool KTFileDelete(const QString &path);
KTFOUNDATION_EXPORT bool KTFileCopy(const QString &source, const QString &destination);
/** The item's size in bytes; 0 when it cannot be examined. */
KTFOUNDATION_EXPORT quint64 KTFileSize(const QString &path);
/**
 * The bytes of the regular file at \a path, read at once without waiting, for a name from outside (a drop, a
 * paste): the file is opened without blocking and judged by what was opened, so a FIFO or a device behind the
 * name is refused rather than read without end. Nothing when the file cannot be read, is not a regular file or
 * holds more than \a maximumSize bytes (also when it grows past them while it is read).
 */
KTFOUNDATION_EXPORT std::optional<QByteArray> ktContentsOfRegularFile(const QString &path, qsizetype maximumSize);
/** Why ktReadRegularFile() read nothing. */
enum class KTRegularFileFailure {
    unreadable,
    notRegularFile,
    sizeRefused,
};
/**
 * What ktContentsOfRegularFile() reads it by: at most \a limit + 1 bytes of the regular file at \a path (one more
 * than the limit tells a file that grew past it while it was read). \a acceptsSize, when given, is asked about the
 * size the file had when it was opened before anything is read; it may refuse (false) or throw.
 */
KTFOUNDATION_EXPORT std::variant<QByteArray, KTRegularFileFailure> ktReadRegularFile(
    const QString &path, qsizetype limit, const std::function<bool(qint64 size)> &acceptsSize = {});
/** @} */
