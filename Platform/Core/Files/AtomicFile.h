#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QByteArray>

#include <filesystem>
#include <optional>
#include <vector>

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
 * Many new files written as one piece of work, for one who files hundreds at once: each file goes to a temporary
 * beside its name at add(), and commit() makes them all durable together with one flush of each file system
 * (rather than one a file) before any gets its name, then names them, then flushes each folder once. A crash or a
 * kill before commit() has named a file leaves at most a hidden temporary beside it ("." + its name + a suffix),
 * never a file cut short under its name. Nothing at a name is ever replaced and no link there is followed: a name
 * taken meanwhile fails with EEXIST. The files get the usual permissions for the umask. Temporaries not yet named
 * are removed with the batch.
 */
class PLATFORMCORE_EXPORT NewFileBatch
{
public:
    NewFileBatch();
    ~NewFileBatch();
    NewFileBatch(const NewFileBatch &) = delete;
    NewFileBatch &operator=(const NewFileBatch &) = delete;

    /**
     * Writes \a contents to a temporary to be named \a path at commit(). Returns the error that left nothing
     * (domain POSIXErrorDomain, the path under Error::FilePathKey); the folder must exist.
     */
    [[nodiscard]] std::optional<Error> add(const std::filesystem::path &path, const QByteArray &contents);

    struct Committed
    {
        /** In the order added: nothing for a file that has its name on disk, else why it has none. */
        std::vector<std::optional<Error>> files;
        /** Folders whose new names may not have reached the disk. */
        std::vector<Error> folderFailures;
    };
    /**
     * Makes the bytes of every file added so far durable, without naming any: one who must hold a claim while
     * the files get their names can flush first and keep the claim short. commit() does it when not done.
     */
    void flush();
    /** Flushes and names every file added since the last commit (see the class). */
    Committed commit();

private:
    struct File;
    std::vector<File> m_files;
    std::optional<unsigned> m_mode;
};

} // namespace platform
