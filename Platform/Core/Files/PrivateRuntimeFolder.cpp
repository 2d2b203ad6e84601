/*
 * Picks a folder that only the current user can enter. The folder named by XDG_RUNTIME_DIR is only
 * inspected and then taken as it stands or passed over, while the fallback below the cache folder
 * goes through privateSubfolder(), which creates it and tightens its mode. Nothing is remembered
 * between calls.
 */
#include "PrivateRuntimeFolder.h"

#include <Platform/Core/Logging.h>

#include <QByteArray>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

using Path = std::filesystem::path;

// Uses lstat, so a symbolic link is seen as a link and fails the folder test. The mask rejects any
// group or other permission: 0700 passes, 0750 leaves 050 and fails.
bool isPrivateFolderOfThisUser(const Path &folder)
{
    struct stat info = {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::optional<Path> cacheFolder()
{
    // Only absolute paths count, so a relative or unset XDG_CACHE_HOME falls through to HOME.
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (cache.startsWith('/'))
        return Path(cache.toStdString());
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return Path(home.toStdString()) / ".cache";
    return std::nullopt;
}

} // namespace

std::optional<Path> privateRuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivateFolderOfThisUser(Path(runtime.toStdString())))
        return Path(runtime.toStdString());

    const std::optional<Path> cache = cacheFolder();
    if (!cache) {
        qCWarning(lcPlatformCore) << "no private runtime folder: neither XDG_RUNTIME_DIR nor a cache folder is usable";
        return std::nullopt;
    }
    const Path parent = *cache / "Vantrel";
    std::error_code error;
    // The error is not examined here: if the parent is missing, mkdir in privateSubfolder() fails
    // and logs the reason.
    std::filesystem::create_directories(parent, error);
    return privateSubfolder(parent, "Runtime");
}

std::optional<Path> privateSubfolder(const Path &parent, const std::string &name)
{
    const Path folder = parent / name;
    // EEXIST is no failure, as the folder normally remains from an earlier call; what stands there
    // is checked below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcPlatformCore) << "no private folder: cannot create" << folder.c_str() << std::strerror(errno);
        return std::nullopt;
    }
    // Opened without following a link, so what is checked and made private is the folder itself: a link or
    // another user's folder here would lead to places this user does not control.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info = {};
    const bool ours = descriptor >= 0 && ::fstat(descriptor, &info) == 0 && info.st_uid == ::getuid();
    // Changes the mode only when others have access: 0755 leaves 055 and becomes 0700.
    const bool madePrivate = ours && ((info.st_mode & 077) == 0 || ::fchmod(descriptor, 0700) == 0);
    if (descriptor >= 0)
        ::close(descriptor);
    if (!madePrivate) {
        qCWarning(lcPlatformCore) << "no private folder:" << folder.c_str() << "is not a private folder of this user";
        return std::nullopt;
    }
    return folder;
}

} // namespace platform
