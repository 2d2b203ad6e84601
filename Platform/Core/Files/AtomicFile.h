#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QByteArray>

#include <filesystem>
#include <optional>

namespace platform
{

/** The domain of errors that carry an errno value as their code. */
inline const QString POSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");

/**
 * Replaces the file at \a path with \a contents so that readers see either the old or the new file, never a
 * mix: the bytes go to a temporary file beside it, are flushed to disk, and the temporary is renamed over
 * the destination.
 *
 * Every write of a whole file that must not be left half-done goes through here, so these rules hold for all:
 * - A symbolic link at \a path (or a chain of them) is followed: the file it leads to is replaced, beside
 *   itself, and the link stays a link. A link leading nowhere gets its target created. Links to dotfiles
 *   kept elsewhere, and documents opened through a link, therefore keep working.
 * - A file with several hard links is replaced by a new file under the name written; its other names keep
 *   the old contents. Writing in place instead would give up atomicity: a crash or a full disk mid-write
 *   would damage every name at once.
 * - The new file gets \a permissions when given; otherwise an existing file's permissions are kept and a new
 *   file gets the usual permissions for the process's umask. The destination folder must exist.
 *
 * Returns nothing on success, else the error (domain POSIXErrorDomain, code the errno value, the path under
 * Error::FilePathKey). On failure the destination is untouched and the temporary is removed.
 */
[[nodiscard]] PLATFORMCORE_EXPORT std::optional<Error> writeFileAtomically(
    const std::filesystem::path &path, const QByteArray &contents, std::optional<std::filesystem::perms> permissions = std::nullopt);

/**
 * Writes \a contents as a new file at \a path through a flushed temporary as writeFileAtomically() does, for one
 * who writes many files into a folder: nothing at the name is ever replaced (a name taken meanwhile fails with
 * EEXIST; a link there is not followed), the file gets the usual permissions for the umask, and the folder is
 * not flushed: syncFolder() does that once after all of them.
 */
[[nodiscard]] PLATFORMCORE_EXPORT std::optional<Error> writeNewFileAtomically(const std::filesystem::path &path, const QByteArray &contents);

/** Flushes \a folder's entries (the names renamed into it) to disk. */
[[nodiscard]] PLATFORMCORE_EXPORT std::optional<Error> syncFolder(const std::filesystem::path &folder);

} // namespace platform
