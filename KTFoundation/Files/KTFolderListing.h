#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

/**
 * Folder listings and kinds of items. Sorted listings are in Finder order (numbers by value, letter case
 * ignored). An item is hidden when its name begins with "."; Linux has no other hidden flag.
 *
 * A package is a folder that users see as one file: a folder whose extension is a bundle extension
 * ("app", "appex", "bundle", "framework", "plugin"). Packages are directories for every test here except
 * the conceptual-directory ones. Every function may run on any thread.
 */

/** @name Listing folders
 * @{ */
/** The names in the folder in the file system's order; nothing when it cannot be read. */
KTFOUNDATION_EXPORT std::optional<QStringList> ktFilenamesInFolder(const QString &folder);
/** The same names in Finder order. */
KTFOUNDATION_EXPORT std::optional<QStringList> ktSortedFilenamesInFolder(const QString &folder);
KTFOUNDATION_EXPORT std::optional<QStringList> ktSimpleArrayOfFilenamesInFolder(const QString &folder);
/** Full paths of the folder's items (names in Finder order when \a sorted); empty when unreadable. */
KTFOUNDATION_EXPORT QStringList ktPathsInFolder(const QString &folder, bool sorted);
KTFOUNDATION_EXPORT QStringList ktPathsInFolder(const QString &folder);
KTFOUNDATION_EXPORT QStringList ktSortedPathsInFolder(const QString &folder);
KTFOUNDATION_EXPORT QStringList ktSimpleArrayOfPathsInFolder(const QString &folder);
/**
 * Without exclusion the sorted names (nothing when unreadable); with it, the sorted names of items that
 * exist and are not directories (packages are directories here), empty when unreadable.
 */
KTFOUNDATION_EXPORT std::optional<QStringList> ktSimpleArrayOfFilenamesInFolder(const QString &folder, bool excludingDirectories);
/** Sorted full paths of visible items; without folders, conceptual directories are left out (packages stay). */
KTFOUNDATION_EXPORT QStringList ktSimpleArrayOfVisiblePathsInFolder(const QString &folder, bool includingFolders = true);
KTFOUNDATION_EXPORT QStringList KTVisibleFilePathArrayForFolder(const QString &folder, bool includeFolders);
/**
 * Copies every visible item of \a source into the existing folder \a destination under the same name.
 * A failed copy makes the result false but the others are still copied. False unless \a source is a
 * readable folder; an empty one gives true.
 */
KTFOUNDATION_EXPORT bool ktCopyVisibleFilesFromDirectory(const QString &source, const QString &destination);
/** @} */

/** @name Kinds of items
 * @{ */
/** False when the name begins with "." or the path is empty; true otherwise, also for a missing item. */
KTFOUNDATION_EXPORT bool ktFileIsVisibleAtPath(const QString &path);
KTFOUNDATION_EXPORT bool ktFileIsVisibleAtURL(const QUrl &url);
KTFOUNDATION_EXPORT bool isVisible(const QUrl &url);
/** True when a directory (package or not; symbolic links followed) exists there. */
KTFOUNDATION_EXPORT bool isDirectory(const QUrl &url);
KTFOUNDATION_EXPORT bool ktIsDirectoryAtPath(const QString &path);
/** True for an existing folder with a bundle extension. */
KTFOUNDATION_EXPORT bool isFilePackage(const QUrl &url);
KTFOUNDATION_EXPORT bool ktIsFilePackageAtPath(const QString &path);
/** True for an existing directory that is not a package. */
KTFOUNDATION_EXPORT bool isConceptualDirectory(const QUrl &url);
KTFOUNDATION_EXPORT bool ktIsConceptualDirectoryAtPath(const QString &path);
/**
 * Whether the item's extension is hidden in file browsers. Linux file managers always show extensions and
 * keep no such flag, so this is false; \a clearingCache is accepted for callers that ask for a fresh read.
 */
KTFOUNDATION_EXPORT bool isFileExtensionHidden(const QUrl &url, bool clearingCache = true);
KTFOUNDATION_EXPORT bool ktFileExtensionIsHiddenAtURL(const QUrl &url);
/** True for an application: an "app" package or a desktop entry file (".desktop"). */
KTFOUNDATION_EXPORT bool ktIsApplicationFileTypeAtRepresentedPath(const QString &path);
/** @} */
