#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

/** Path texts, special folders and file contents. Every function may run on any thread. */

/**
 * \a basePath when nothing exists there; else the first of "stem 2.ext", "stem 3.ext", … (or "stem 2",
 * "stem 3" without an extension) in the same folder at which nothing exists. The counter always applies to
 * the stem of \a basePath: "Puzzle.puz" gives "Puzzle 2.puz", never "Puzzle 2 2.puz".
 */
KTFOUNDATION_EXPORT QString ktPathForNonexistentFileWithBasePath(const QString &basePath);

/** The home folder the user database records for the current user; nothing when there is none. */
KTFOUNDATION_EXPORT std::optional<QString> ktPathToNativeHomeDirectory();
KTFOUNDATION_EXPORT std::optional<QString> pathToNativeHomeDirectory();

/** The user's freedesktop trash folder ("$XDG_DATA_HOME/Trash"); empty when no data folder is known. */
KTFOUNDATION_EXPORT QString KTPathToUserTrashFolder();

/** The file URL of the folder holding the item; nothing for "/", a relative path or a URL that is not a file URL. */
KTFOUNDATION_EXPORT std::optional<QUrl> ktParentFileURL(const QUrl &url);

/**
 * The standardised path of what the alias (on Linux: symbolic link) at \a path points to, links resolved
 * all the way; \a path itself when it is no link or the link does not resolve.
 */
KTFOUNDATION_EXPORT QString ktTargetPathFromAliasFile(const QString &path);

/**
 * \a path with each component appended in turn, one "/" between them (trailing separators of \a path
 * dropped, empty components skipped).
 */
KTFOUNDATION_EXPORT QString ktStringByAppendingPathComponents(const QString &path, const QStringList &components);
KTFOUNDATION_EXPORT QString stringByAppendingPathComponents(const QString &path, const QStringList &components);
/** \a path without its last component, joined with \a name. */
KTFOUNDATION_EXPORT QString ktStringByReplacingLastPathComponent(const QString &path, const QString &name);
/** The file's contents as UTF-8 text; nothing when it cannot be read or is not valid UTF-8. */
KTFOUNDATION_EXPORT std::optional<QString> ktStringWithUTF8ContentsOfFile(const QString &path);
