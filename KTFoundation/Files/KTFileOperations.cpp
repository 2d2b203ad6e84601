/*
 * Carries out file operations with POSIX calls and std::filesystem, turning failures into false,
 * an empty optional or a failure value. Copying and moving across file systems share copyItem,
 * which recreates an item recursively: a copy is built beside the destination and renamed into
 * place, while a move writes straight to a destination name that must be free. Creation dates are
 * written to an extended attribute by the attribute setter, and the attribute reader looks there
 * before it uses the birth time. URL forms and the KTFile copy and delete functions forward to the
 * path functions.
 */
#include <KTFoundation/Files/KTFileOperations.h>

#include <KTFoundation/Files/KTFilePath_p.h>
#include <KTFoundation/Logging.h>
#include <KTFoundation/Strings/KTStringUtilities.h>

#include <Platform/Core/Dates/Date.h>

#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

const QString KTFileSizeAttribute = u"NSFileSize"_s;
const QString KTFileModificationDateAttribute = u"NSFileModificationDate"_s;
const QString KTFileCreationDateAttribute = u"NSFileCreationDate"_s;
const QString KTFilePosixPermissionsAttribute = u"NSFilePosixPermissions"_s;
const QString KTFileTypeAttribute = u"NSFileType"_s;
const QString KTFileSystemNumberAttribute = u"NSFileSystemNumber"_s;
const QString KTFileSystemFileNumberAttribute = u"NSFileSystemFileNumber"_s;
const QString KTFileReferenceCountAttribute = u"NSFileReferenceCount"_s;
const QString KTFileOwnerAccountIDAttribute = u"NSFileOwnerAccountID"_s;
const QString KTFileGroupOwnerAccountIDAttribute = u"NSFileGroupOwnerAccountID"_s;
const QString KTFileTypeRegular = u"NSFileTypeRegular"_s;
const QString KTFileTypeDirectory = u"NSFileTypeDirectory"_s;
const QString KTFileTypeSymbolicLink = u"NSFileTypeSymbolicLink"_s;
const QString KTFileTypeUnknown = u"NSFileTypeUnknown"_s;

namespace
{

// Linux file systems let nobody set a birth time, so a creation date that was set is kept here and read first.
constexpr const char *CreationDateXattr = "user.com.fenwary.creationdate";

// Uses the same file-name encoding as toFsPath, so system calls and std::filesystem calls name the
// same item.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Only a value stored as exactly platform::Date counts; text or a number under the key gives
// nothing, since no conversion is tried.
std::optional<platform::Date> dateAttribute(const QVariantMap &attributes, const QString &key)
{
    const QVariant value = attributes.value(key);
    if (value.metaType() == QMetaType::fromType<platform::Date>())
        return value.value<platform::Date>();
    return std::nullopt;
}

std::optional<platform::Date> storedCreationDate(const QByteArray &path)
{
    char buffer[64];
    // At most 63 bytes are accepted, and a longer value makes the call fail. The text written by
    // ktSimpleChangeAttributes needs no more than 24 characters.
    const ssize_t length = ::lgetxattr(path.constData(), CreationDateXattr, buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::nullopt;
    bool ok = false;
    const double seconds = QByteArray(buffer, length).toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    return platform::Date::fromSecondsSinceReferenceDate(seconds);
}

// UTIME_OMIT leaves the access time alone, and AT_SYMLINK_NOFOLLOW dates a link itself instead of
// its target.
bool setTimes(const QByteArray &path, const struct timespec &modification)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, modification};
    return ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

struct timespec timespecOf(platform::Date date)
{
    const double seconds = date.secondsSince1970();
    double whole = std::floor(seconds);
    long nanoseconds = long(std::llround((seconds - whole) * 1e9));
    // Rounding can lift the fraction to a full second, which utimensat rejects. 5.9999999999 s
    // first gives 5 s and 1000000000 ns, then 6 s and 0 ns after the carry.
    if (nanoseconds >= 1000000000L) {
        whole += 1;
        nanoseconds -= 1000000000L;
    }
    return {time_t(whole), nanoseconds};
}

// For "/a/b.txt" and "copy" this gives "/a/.b.txt.copy-" plus a random number in base 36. Staying
// in the destination's folder keeps the later rename on one file system; uniqueness rests on the
// 64 random bits, as no lookup is made.
QString uniqueSiblingName(const fs::path &destination, const char *purpose)
{
    const QString name = ktfiles::fromFsPath(destination.filename());
    return ktfiles::fromFsPath(destination.parent_path()) % u"/."_s % name % u'.' % QLatin1StringView(purpose) % u'-'
        % QString::number(QRandomGenerator::global()->generate64(), 36);
}

// Copies one item with its contents, keeping permissions and modification dates; the destination must not exist.
bool copyItem(const QByteArray &source, const QByteArray &destination)
{
    struct stat st;
    // lstat does not follow links, so a link is recreated as a link and the walk does not descend
    // through it.
    if (::lstat(source.constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        // The buffer is one byte larger than the reported length, so a full buffer reveals a
        // possibly cut target: a length of 10 gives 11 bytes, and reading 11 fails below. Some
        // file systems report 0 for a link, hence the fallback size.
        QByteArray target(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
        const ssize_t length = ::readlink(source.constData(), target.data(), target.size());
        if (length < 0 || length >= target.size())
            return false;
        // readlink writes no terminator; truncating the array supplies the one symlink needs.
        target.truncate(length);
        return ::symlink(target.constData(), destination.constData()) == 0;
    }
    if (S_ISDIR(st.st_mode)) {
        // The owner gets full access while the folder is being filled: a source mode of 0555 is
        // created as 0755, and the chmod after the loop restores 0555.
        if (::mkdir(destination.constData(), (st.st_mode & 07777) | S_IRWXU) != 0)
            return false;
        const std::optional<QStringList> names = ktfiles::namesInFolder(QFile::decodeName(source));
        if (!names)
            return false;
        for (const QString &name : *names) {
            const QByteArray child = encoded(name);
            // The first failure stops the walk and leaves a partial tree, which the caller must
            // remove.
            if (!copyItem(source + '/' + child, destination + '/' + child))
                return false;
        }
        ::chmod(destination.constData(), st.st_mode & 07777);
        // The date is set last because adding children changes the folder's modification time.
        return setTimes(destination, st.st_mtim);
    }
    // Pipes, sockets and devices are refused, so a folder containing one cannot be copied at all.
    if (!S_ISREG(st.st_mode))
        return false;
    std::error_code ec;
    // With no copy options set, an existing destination is an error and is not overwritten.
    if (!fs::copy_file(fs::path(source.toStdString()), fs::path(destination.toStdString()), fs::copy_options::none, ec))
        return false;
    ::chmod(destination.constData(), st.st_mode & 07777);
    return setTimes(destination, st.st_mtim);
}

// Compares resolved paths component by component, so "/a/bc" is not inside "/a/b" although the
// text begins the same. A folder counts as inside itself. The candidate need not exist yet, since
// weakly_canonical resolves just the part that does; a path that cannot be resolved gives false.
bool isInside(const fs::path &candidate, const fs::path &folder)
{
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(candidate, ec);
    if (ec)
        return false;
    const fs::path b = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty())
            continue; // trailing separator
        if (ai == a.end() || *ai != *bi)
            return false;
    }
    return true;
}

} // namespace

bool ktSimpleCreateDirectoryAtPath(const QString &path, bool withIntermediateDirectories, const std::optional<QVariantMap> &attributes)
{
    if (path.isEmpty())
        return false;
    std::error_code ec;
    const fs::path target = ktfiles::toFsPath(path);
    // Both creation calls report an existing folder without an error, so that case succeeds. The
    // is_directory checks reject a path that is taken by something else.
    if (withIntermediateDirectories) {
        fs::create_directories(target, ec);
        if (ec || !fs::is_directory(target, ec))
            return false;
    } else if (!fs::create_directory(target, ec) && (ec || !fs::is_directory(target, ec))) {
        return false;
    }
    // The attributes also go to a folder that already existed, but not to intermediate folders. If
    // they cannot be applied the result is false, though the folder stays.
    if (attributes && !attributes->isEmpty())
        return ktSimpleChangeAttributes(*attributes, path);
    return true;
}

bool ktSimpleCreateDirectoryAtPath(const QString &path, bool withIntermediateDirectories)
{
    return ktSimpleCreateDirectoryAtPath(path, withIntermediateDirectories, std::nullopt);
}

bool ktSimpleCreateDirectoryAtPath(const QString &path)
{
    return ktSimpleCreateDirectoryAtPath(path, true, std::nullopt);
}

bool ktSimpleCreateDirectoryAtURL(const QUrl &url)
{
    return url.isLocalFile() && ktSimpleCreateDirectoryAtPath(url.toLocalFile(), true);
}

bool simpleCreateDirectory(const QUrl &url, bool withIntermediateDirectories)
{
    return url.isLocalFile() && ktSimpleCreateDirectoryAtPath(url.toLocalFile(), withIntermediateDirectories);
}

std::optional<QVariantMap> ktSimpleAttributesDictionaryAtPath(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray name = encoded(path);
    struct statx sx;
    // statx is used because plain stat has no birth time. stx_mask tells afterwards whether the
    // file system supplied one.
    if (::statx(AT_FDCWD, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return std::nullopt;
    QVariantMap attributes;
    attributes.insert(KTFileSizeAttribute, qint64(sx.stx_size));
    attributes.insert(
        KTFileModificationDateAttribute, QVariant::fromValue(platform::Date::fromSecondsSince1970(double(sx.stx_mtime.tv_sec) + sx.stx_mtime.tv_nsec / 1e9)));
    // The stored date wins over the birth time, so a date set through ktSimpleChangeAttributes is
    // the one read back.
    if (const auto stored = storedCreationDate(name))
        attributes.insert(KTFileCreationDateAttribute, QVariant::fromValue(*stored));
    else if (sx.stx_mask & STATX_BTIME)
        attributes.insert(
            KTFileCreationDateAttribute, QVariant::fromValue(platform::Date::fromSecondsSince1970(double(sx.stx_btime.tv_sec) + sx.stx_btime.tv_nsec / 1e9)));
    // The mask removes the file type bits: 0100644 becomes 0644, stored as the number 420.
    attributes.insert(KTFilePosixPermissionsAttribute, qint64(sx.stx_mode & 07777));
    QString type = KTFileTypeUnknown;
    if (S_ISREG(sx.stx_mode))
        type = KTFileTypeRegular;
    else if (S_ISDIR(sx.stx_mode))
        type = KTFileTypeDirectory;
    else if (S_ISLNK(sx.stx_mode))
        type = KTFileTypeSymbolicLink;
    attributes.insert(KTFileTypeAttribute, type);
    attributes.insert(KTFileSystemNumberAttribute, qint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)));
    attributes.insert(KTFileSystemFileNumberAttribute, qint64(sx.stx_ino));
    attributes.insert(KTFileReferenceCountAttribute, qint64(sx.stx_nlink));
    attributes.insert(KTFileOwnerAccountIDAttribute, qint64(sx.stx_uid));
    attributes.insert(KTFileGroupOwnerAccountIDAttribute, qint64(sx.stx_gid));
    return attributes;
}

// The attributes are handled independently: a failure makes the result false, but the remaining
// ones are still tried and nothing already set is undone.
bool ktSimpleChangeAttributes(const QVariantMap &attributes, const QString &path)
{
    if (path.isEmpty() || !ktfiles::itemExists(path))
        return false;
    const QByteArray name = encoded(path);
    bool ok = true;
    if (attributes.contains(KTFilePosixPermissionsAttribute)) {
        bool isNumber = false;
        const qint64 mode = attributes.value(KTFilePosixPermissionsAttribute).toLongLong(&isNumber);
        // The range is checked before narrowing to mode_t, so 420 (0644) passes and 4096 is
        // refused. chmod follows a link, unlike the two date calls below. Keeping "ok" last in
        // these expressions lets the call run whatever happened before.
        ok = isNumber && mode >= 0 && mode <= 07777 && ::chmod(name.constData(), mode_t(mode)) == 0 && ok;
    }
    if (attributes.contains(KTFileModificationDateAttribute)) {
        const auto date = dateAttribute(attributes, KTFileModificationDateAttribute);
        ok = date && setTimes(name, timespecOf(*date)) && ok;
    }
    if (attributes.contains(KTFileCreationDateAttribute)) {
        const auto date = dateAttribute(attributes, KTFileCreationDateAttribute);
        // 17 significant digits are enough for the text to give back exactly the same double.
        const QByteArray text = date ? QByteArray::number(date->secondsSinceReferenceDate, 'g', 17) : QByteArray();
        // Linux allows user attributes only on regular files and folders, so setting a creation
        // date on a symbolic link fails.
        ok = date && ::lsetxattr(name.constData(), CreationDateXattr, text.constData(), text.size(), 0) == 0 && ok;
    }
    return ok;
}

std::optional<QString> ktSimplePathContentOfSymbolicLinkAtPath(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    std::error_code ec;
    const fs::path target = fs::read_symlink(ktfiles::toFsPath(path), ec);
    if (ec)
        return std::nullopt;
    // A relative target is returned unresolved; it counts from the folder holding the link, not
    // from the working directory.
    return ktfiles::fromFsPath(target);
}

bool ktSimpleCopyPath(const QString &source, const QString &destination)
{
    // KTFileExists follows links, so a dangling link is refused as the source, although copyItem
    // can recreate one found inside a folder.
    if (KTStringIsEmpty(source) || KTStringIsEmpty(destination) || !KTFileExists(source))
        return false;
    const fs::path from = ktfiles::toFsPath(source);
    const fs::path to = ktfiles::toFsPath(destination);
    std::error_code ec;
    // itemExists does not follow links, so a dangling link at the destination counts as an item to
    // replace.
    const bool destinationExists = ktfiles::itemExists(destination);
    // Copying an item onto itself (or onto another name of the same file) would destroy it: nothing to do.
    if (destinationExists && fs::equivalent(from, to, ec))
        return true;
    // The temporary copy would otherwise lie within the folder being walked, and the walk could
    // run into its own output.
    if (fs::is_directory(from, ec) && isInside(to, from))
        return false;

    // Build the copy beside the destination and swap it in, so that a failure leaves the destination alone.
    const QByteArray temporary = encoded(uniqueSiblingName(to, "copy"));
    if (!copyItem(QByteArray::fromStdString(from.native()), temporary)) {
        fs::remove_all(fs::path(temporary.toStdString()), ec);
        return false;
    }
    const QByteArray target = QByteArray::fromStdString(to.native());
    struct stat old;
    // lstat makes a link to a folder count as a link, which the single rename below can replace
    // without touching the folder it points to.
    const bool replacingFolder = destinationExists && ::lstat(target.constData(), &old) == 0 && S_ISDIR(old.st_mode);
    if (!replacingFolder) {
        // rename() replaces a file or link in one step; it refuses to put a folder over a file (ENOTDIR/EISDIR).
        if (::rename(temporary.constData(), target.constData()) == 0)
            return true;
        // With an existing destination a failed rename goes on to the steps below, as when a
        // folder replaces a file. With none there is nothing to move aside, so the copy is
        // dropped.
        if (!destinationExists) {
            fs::remove_all(fs::path(temporary.toStdString()), ec);
            return false;
        }
    }
    // A folder cannot be renamed over another item: move the old one aside, put the copy in, then drop the old.
    const QByteArray aside = encoded(uniqueSiblingName(to, "old"));
    // From this rename until the next one succeeds, nothing exists under the destination name.
    if (::rename(target.constData(), aside.constData()) != 0) {
        fs::remove_all(fs::path(temporary.toStdString()), ec);
        return false;
    }
    // If the copy cannot take the name, the old item is renamed back before the copy is deleted.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        ::rename(aside.constData(), target.constData());
        fs::remove_all(fs::path(temporary.toStdString()), ec);
        return false;
    }
    // An error while deleting the old item does not change the result, since the copy is already
    // in place.
    fs::remove_all(fs::path(aside.toStdString()), ec);
    return true;
}

bool simpleCopyFile(const QUrl &source, const QUrl &destination)
{
    // A URL that is not a file URL has an empty local path, which makes the copy return false.
    return ktSimpleCopyPath(source.toLocalFile(), destination.toLocalFile());
}

bool ktSimpleMoveFileAtPath(const QString &source, const QString &destination)
{
    auto fail = [&](int error) {
        qCWarning(lcKTFoundation, "ktSimpleMoveFileAtPath failed with error %s", qUtf8Printable(QString::fromLocal8Bit(std::strerror(error))));
        return false;
    };
    if (source.isEmpty() || destination.isEmpty())
        return fail(EINVAL);
    if (!ktfiles::itemExists(source))
        return fail(ENOENT);
    // rename would silently replace an existing file, so an occupied destination is refused
    // beforehand.
    if (ktfiles::itemExists(destination))
        return fail(EEXIST);
    const QByteArray from = encoded(source);
    const QByteArray to = encoded(destination);
    if (::rename(from.constData(), to.constData()) == 0)
        return true;
    // errno is saved at once, before another call can change it.
    const int error = errno;
    if (error != EXDEV)
        return fail(error);
    // Another file system: copy, then remove the original only once the copy is complete.
    if (!copyItem(from, to)) {
        // The destination did not exist when checked above, so whatever is there now is treated as
        // the partial copy and removed.
        std::error_code ec;
        fs::remove_all(fs::path(to.toStdString()), ec);
        // copyItem reports no cause, so a general input/output error is logged.
        return fail(EIO);
    }
    // If the source cannot be deleted completely, the finished copy stays at the destination and
    // the move still reports failure.
    return ktSimpleDeleteFileAtPath(source) || fail(EIO);
}

bool ktSimpleDeleteFileAtPath(const QString &path)
{
    if (KTStringIsEmpty(path) || !ktfiles::itemExists(path))
        return true;
    std::error_code ec;
    // remove_all does not follow links: a link is removed and its target stays.
    fs::remove_all(ktfiles::toFsPath(path), ec);
    return !ec;
}

bool ktSimpleDeleteFileAtURL(const QUrl &url)
{
    // A URL that is not a file URL has an empty local path, so this returns true and deletes
    // nothing.
    return ktSimpleDeleteFileAtPath(url.toLocalFile());
}

bool simpleDeleteFile(const QUrl &url)
{
    return ktSimpleDeleteFileAtPath(url.toLocalFile());
}

// Because stat follows links, a dangling link gives false here while ktfiles::itemExists gives
// true.
bool KTFileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    return ::stat(encoded(path).constData(), &st) == 0;
}

bool KTFileDelete(const QString &path)
{
    return ktSimpleDeleteFileAtPath(path);
}

bool KTFileCopy(const QString &source, const QString &destination)
{
    return ktSimpleCopyPath(source, destination);
}

// The attributes describe a link itself, so for a symbolic link this is the size of the link, not
// of the file it points to.
quint64 KTFileSize(const QString &path)
{
    const auto attributes = ktSimpleAttributesDictionaryAtPath(path);
    return attributes ? quint64(attributes->value(KTFileSizeAttribute).toLongLong()) : 0;
}

std::variant<QByteArray, KTRegularFileFailure> ktReadRegularFile(const QString &path, qsizetype limit, const std::function<bool(qint64 size)> &acceptsSize)
{
    if (path.isEmpty() || limit < 0)
        return KTRegularFileFailure::unreadable;
    // Opened without waiting, so that a FIFO does not block for a writer.
    const int descriptor = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return KTRegularFileFailure::unreadable;
    // Closes the descriptor on every way out, including an exception thrown by acceptsSize.
    const auto closer = qScopeGuard([descriptor] { ::close(descriptor); });
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0)
        return KTRegularFileFailure::unreadable;
    if (!S_ISREG(status.st_mode))
        return KTRegularFileFailure::notRegularFile;
    if (acceptsSize && !acceptsSize(qint64(status.st_size)))
        return KTRegularFileFailure::sizeRefused;
    // The buffer starts at the reported size but never above limit + 1. With limit 100, a 10-byte
    // file starts with 10 bytes and a 200-byte file with 101.
    QByteArray data(qsizetype(std::min<qint64>(status.st_size, qint64(limit) + 1)), Qt::Uninitialized);
    qsizetype length = 0;
    while (true) {
        if (length == data.size()) {
            // More than limit bytes are already held, which is enough for the caller to see that
            // the file is too large.
            if (data.size() > limit)
                break;
            // A full buffer does not prove the end of the file, so it grows and reading continues
            // until read returns 0. With limit 100 and 10 bytes held, the new size is 101. This
            // also reads files that report size 0 yet have content, as under /proc.
            data.resize(std::min(limit + 1, std::max<qsizetype>(data.size() * 2, 4096)));
        }
        const ssize_t count = ::read(descriptor, data.data() + length, size_t(data.size() - length));
        // A signal interrupted the call before any data arrived, so the same read is repeated.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return KTRegularFileFailure::unreadable;
        if (count == 0)
            break;
        length += qsizetype(count);
    }
    // Cuts off the uninitialised tail that read did not fill.
    data.truncate(length);
    return data;
}

std::optional<QByteArray> ktContentsOfRegularFile(const QString &path, qsizetype maximumSize)
{
    auto read = ktReadRegularFile(path, maximumSize, [maximumSize](qint64 size) { return size <= maximumSize; });
    QByteArray *data = std::get_if<QByteArray>(&read);
    // The size test passed to ktReadRegularFile covers the size at opening; this one catches a
    // file that grew during reading, which comes back with maximumSize + 1 bytes.
    if (!data || data->size() > maximumSize)
        return std::nullopt;
    // data points into the local variant, so without the move the bytes would be returned as a
    // copy of the array object.
    return std::move(*data);
}
