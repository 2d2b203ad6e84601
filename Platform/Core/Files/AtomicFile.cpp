#include <Platform/Core/Files/AtomicFile.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

Error posixError(int code, const std::filesystem::path &path, const QString &what)
{
    const QString file = QFile::decodeName(QByteArray::fromStdString(path.string()));
    return Error::withDescription(
        POSIXErrorDomain, code, u"The file “%1” could not be saved."_s.arg(file), what % u": "_s % QString::fromLocal8Bit(std::strerror(code)))
        .withUserInfoValue(Error::FilePathKey, file);
}

// The umask can only be read by setting it, which would race with other threads creating files; the
// kernel also reports it here.
mode_t currentUmask()
{
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;
}

bool writeAll(int fd, const QByteArray &contents)
{
    const char *data = contents.constData();
    qsizetype remaining = contents.size();
    while (remaining > 0) {
        const ssize_t written = ::write(fd, data, size_t(remaining));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        remaining -= written;
    }
    return true;
}

// Where a write to `path` lands: `path` itself, or the end of the chain of symbolic links starting there.
// A chain ending nowhere (a dangling link) names the file to create, as writing through the link would.
std::optional<std::filesystem::path> resolveLinks(const std::filesystem::path &path, int &failure)
{
    // As many links as the kernel follows before it gives up with ELOOP.
    constexpr int MaximumLinks = 40;
    std::filesystem::path current = path;
    for (int followed = 0; followed <= MaximumLinks; ++followed) {
        struct stat status
        {
        };
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno == ENOENT)
                return current;
            failure = errno;
            return std::nullopt;
        }
        if (!S_ISLNK(status.st_mode))
            return current;
        std::string target(std::size_t(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
            if (length < 0) {
                failure = errno;
                return std::nullopt;
            }
            if (std::size_t(length) < target.size()) {
                target.resize(std::size_t(length));
                break;
            }
            target.resize(target.size() * 2); // the link changed since lstat
        }
        const std::filesystem::path next(target);
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    failure = ELOOP;
    return std::nullopt;
}

enum class Replacing {
    allowed,
    never,
};

// Writes `contents` to a new temporary beside `destination` in `folder`, named `temporary` on return, flushed to
// disk when `flush`; on failure nothing is left. Errors name `path`, the name the caller was given.
std::optional<Error> writeTemporary(const std::filesystem::path &path, const std::filesystem::path &destination, const std::filesystem::path &folder,
    const QByteArray &contents, mode_t mode, bool flush, std::string &temporary)
{
    // Built by appending rather than with operator+, which GCC 12 at -O3 mistakes for an overflowing copy.
    std::string temporaryName(1, '.');
    temporaryName.append(destination.filename().string());
    temporaryName.append(".XXXXXX");
    temporary = (folder / temporaryName).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return posixError(errno, path, u"Could not create a temporary file"_s);

    const auto fail = [&](int code, const QString &what) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return posixError(code, path, what);
    };
    if (!writeAll(fd, contents))
        return fail(errno, u"Could not write"_s);
    if (::fchmod(fd, mode) != 0)
        return fail(errno, u"Could not set the permissions"_s);
    if (flush && ::fsync(fd) != 0)
        return fail(errno, u"Could not flush to disk"_s);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return posixError(code, path, u"Could not close"_s);
    }
    return std::nullopt;
}

// Gives the temporary its name; on failure the temporary is gone and `destination` untouched.
std::optional<Error> renameTemporary(
    const std::filesystem::path &path, const std::string &temporary, const std::filesystem::path &destination, Replacing replacing)
{
    const int renamed = replacing == Replacing::allowed ? ::rename(temporary.c_str(), destination.c_str())
                                                        : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
    if (renamed != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return posixError(code, path, replacing == Replacing::allowed ? u"Could not replace the file"_s : u"Could not give the file its name"_s);
    }
    return std::nullopt;
}

// Flushes `folder`'s entries (the names renamed into it) to disk.
std::optional<Error> syncFolder(const std::filesystem::path &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return posixError(errno, folder, u"Could not open the folder"_s);
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return posixError(code, folder, u"Could not flush the folder to disk"_s);
    }
    ::close(fd);
    return std::nullopt;
}

} // namespace

std::optional<Error> writeFileAtomically(const std::filesystem::path &path, const QByteArray &contents, std::optional<std::filesystem::perms> permissions)
{
    if (path.empty() || !path.has_filename())
        return posixError(EINVAL, path, u"No file name"_s);
    int linkFailure = 0;
    const std::optional<std::filesystem::path> resolved = resolveLinks(path, linkFailure);
    if (!resolved)
        return posixError(linkFailure, path, u"Could not follow the symbolic link"_s);
    const std::filesystem::path &destination = *resolved;
    if (!destination.has_filename())
        return posixError(EISDIR, path, u"The destination is a folder"_s);

    mode_t mode = 0666 & ~currentUmask();
    struct stat existing
    {
    };
    if (::stat(destination.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return posixError(EISDIR, path, u"The destination is a folder"_s);
        mode = existing.st_mode & 07777;
    }
    if (permissions)
        mode = mode_t(static_cast<unsigned>(*permissions) & 07777);

    // The temporary goes beside the real file, so the rename stays within one file system and replaces the
    // file rather than the link that led to it.
    const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
    std::string temporary;
    if (auto error = writeTemporary(path, destination, folder, contents, mode, true, temporary))
        return error;
    if (auto error = renameTemporary(path, temporary, destination, Replacing::allowed))
        return error;
    // The rename itself is only durable once the folder is flushed too; failing here does not undo it.
    (void)syncFolder(folder);
    return std::nullopt;
}

struct NewFileBatch::File
{
    std::filesystem::path path;
    std::string temporary;
    bool flushed = false;
    /** Why the file cannot be named: its flush failed. */
    std::optional<Error> failure;

    std::filesystem::path folder() const { return path.has_parent_path() ? path.parent_path() : std::filesystem::path("."); }
};

NewFileBatch::NewFileBatch() = default;

NewFileBatch::~NewFileBatch()
{
    for (const File &file : m_files)
        ::unlink(file.temporary.c_str());
}

std::optional<Error> NewFileBatch::add(const std::filesystem::path &path, const QByteArray &contents)
{
    if (path.empty() || !path.has_filename())
        return posixError(EINVAL, path, u"No file name"_s);
    if (!m_mode)
        m_mode = 0666 & ~currentUmask();
    File file {path, {}, false, std::nullopt};
    if (auto error = writeTemporary(path, path, file.folder(), contents, mode_t(*m_mode), false, file.temporary))
        return error;
    m_files.push_back(std::move(file));
    return std::nullopt;
}

namespace
{

// File systems whose syncfs() writes back every file's data and waits for it. Elsewhere (FUSE, network file
// systems) it may flush nothing, and each file is flushed on its own.
bool flushesWholeFileSystem(const struct statfs &system)
{
    constexpr unsigned long ext = 0xEF53;
    constexpr unsigned long xfs = 0x58465342;
    constexpr unsigned long btrfs = 0x9123683E;
    constexpr unsigned long tmpfs = 0x01021994;
    constexpr unsigned long f2fs = 0xF2F52010;
    const auto type = static_cast<unsigned long>(system.f_type);
    return type == ext || type == xfs || type == btrfs || type == tmpfs || type == f2fs;
}

std::optional<Error> flushFile(const std::string &path, const std::filesystem::path &name)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return posixError(errno, name, u"Could not flush to disk"_s);
    const int flushed = ::fsync(fd);
    const int code = errno;
    ::close(fd);
    return flushed == 0 ? std::nullopt : std::optional<Error>(posixError(code, name, u"Could not flush to disk"_s));
}

} // namespace

void NewFileBatch::flush()
{
    // One flush of each file system the files lie on, through any folder of it, rather than one a file.
    struct Device
    {
        dev_t device = 0;
        bool wholeSystem = false;
        std::optional<Error> failure;
    };
    std::vector<Device> devices;
    const auto deviceOf = [&devices](const std::filesystem::path &folder) -> std::size_t {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat status
        {
        };
        struct statfs system
        {
        };
        if (fd < 0 || ::fstat(fd, &status) != 0 || ::fstatfs(fd, &system) != 0) {
            const int code = errno;
            if (fd >= 0)
                ::close(fd);
            devices.push_back(Device {0, false, posixError(code, folder, u"Could not open the folder"_s)});
            return devices.size() - 1;
        }
        for (std::size_t i = 0; i < devices.size(); ++i) {
            if (!devices[i].failure && devices[i].device == status.st_dev) {
                ::close(fd);
                return i;
            }
        }
        Device device {status.st_dev, flushesWholeFileSystem(system), std::nullopt};
        if (device.wholeSystem && ::syncfs(fd) != 0)
            device.failure = posixError(errno, folder, u"Could not flush to disk"_s);
        ::close(fd);
        devices.push_back(std::move(device));
        return devices.size() - 1;
    };

    std::vector<std::pair<std::filesystem::path, std::size_t>> folders;
    for (File &file : m_files) {
        if (file.flushed || file.failure)
            continue;
        const std::filesystem::path folder = file.folder();
        auto known = std::find_if(folders.begin(), folders.end(), [&](const auto &entry) { return entry.first == folder; });
        if (known == folders.end())
            known = folders.insert(folders.end(), {folder, deviceOf(folder)});
        const Device &device = devices[known->second];
        if (device.failure)
            file.failure = posixError(device.failure->code(), file.path, u"Could not flush to disk"_s);
        else if (!device.wholeSystem)
            file.failure = flushFile(file.temporary, file.path);
        file.flushed = true;
    }
}

NewFileBatch::Committed NewFileBatch::commit()
{
    // Every name leads to a file whose bytes are on disk already, so none ever leads to a file cut short.
    flush();
    std::vector<File> files;
    files.swap(m_files);
    Committed committed;
    committed.files.reserve(files.size());
    std::vector<std::filesystem::path> named;
    for (const File &file : files) {
        if (file.failure) {
            ::unlink(file.temporary.c_str());
            committed.files.push_back(file.failure);
            continue;
        }
        committed.files.push_back(renameTemporary(file.path, file.temporary, file.path, Replacing::never));
        if (!committed.files.back() && std::find(named.begin(), named.end(), file.folder()) == named.end())
            named.push_back(file.folder());
    }
    // The new names are durable once their folders are flushed.
    for (const std::filesystem::path &folder : named) {
        if (auto error = syncFolder(folder))
            committed.folderFailures.push_back(*error);
    }
    return committed;
}

} // namespace platform
