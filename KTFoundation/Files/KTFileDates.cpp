/*
 * Reads and writes modification times through stat and utimensat, converting between timespec
 * values and platform::Date. The path forms wrap their path in a file URL and go through the URL
 * forms, so failures are logged in one place for reading and one for writing. The recursive form
 * builds on the single-item read and walks folders depth first, keeping the newest date.
 */
#include <KTFoundation/Files/KTFileDates.h>

#include <KTFoundation/Files/KTFileOperations.h>
#include <KTFoundation/Files/KTFilePath_p.h>
#include <KTFoundation/Files/KTFolderListing.h>
#include <KTFoundation/Logging.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

std::optional<platform::Date> lastModifiedDate(const QUrl &url)
{
    struct stat st;
    // Without a file URL no system call is made and errno means nothing, so the reason below is
    // chosen separately.
    const int result = url.isLocalFile() ? ::stat(QFile::encodeName(url.toLocalFile()).constData(), &st) : -1;
    if (result != 0) {
        const QString reason = url.isLocalFile() ? QString::fromLocal8Bit(std::strerror(errno)) : u"not a file URL"_s;
        qCWarning(lcKTFoundation, "%s", qUtf8Printable(u"Failed to get modification date at URL: "_s % url.toString() % u" - "_s % reason));
        return std::nullopt;
    }
    return platform::Date::fromSecondsSince1970(double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9);
}

std::optional<platform::Date> ktLastModificationDateAtURL(const QUrl &url)
{
    return lastModifiedDate(url);
}

std::optional<platform::Date> ktLastModificationDateAtPath(const QString &path)
{
    return lastModifiedDate(QUrl::fromLocalFile(path));
}

std::optional<platform::Date> ktRecursiveLastModificationDateAtPath(const QString &path)
{
    // A dangling link ends here quietly, before the read below could log a failure.
    if (!KTFileExists(path))
        return std::nullopt;
    std::optional<platform::Date> best = ktLastModificationDateAtPath(path);
    if (!ktIsDirectoryAtPath(path))
        return best;
    const auto names = ktSortedFilenamesInFolder(path);
    if (!names)
        return best;
    for (const QString &name : *names) {
        const auto child = ktRecursiveLastModificationDateAtPath(path % u'/' % name);
        if (child && (!best || *best < *child))
            best = child;
    }
    return best;
}

bool ktSetLastModificationDateAtURL(const QUrl &url, platform::Date date)
{
    bool ok = false;
    if (url.isLocalFile() && std::isfinite(date.secondsSinceReferenceDate)) {
        const double seconds = date.secondsSince1970();
        // floor keeps the fraction non-negative before 1970: -1.25 s becomes -2 s and 750000000
        // ns.
        const double whole = std::floor(seconds);
        // Rounding could reach 1000000000, which utimensat rejects, so the value is capped.
        const long nanoseconds = std::min(999999999L, long(std::llround((seconds - whole) * 1e9)));
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(whole), nanoseconds}};
        ok = ::utimensat(AT_FDCWD, QFile::encodeName(url.toLocalFile()).constData(), times, 0) == 0;
    }
    if (!ok)
        qCWarning(lcKTFoundation, "Failed to set modification date at URL: %s", qUtf8Printable(url.toString()));
    return ok;
}

bool ktSetLastModificationDateAtPath(const QString &path, platform::Date date)
{
    return ktSetLastModificationDateAtURL(QUrl::fromLocalFile(path), date);
}
