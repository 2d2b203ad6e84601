/*
 * Lists folders, reads whole files and finds unused file names; listing and reading report failure
 * as an empty optional. Two replaceable hooks, shared by all threads under one mutex, simulate
 * failures. Listing consults its hook itself, while the write hook is only answered through
 * injectedWriteFailure, since nothing here writes.
 */
#include "LibraryFiles.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

// Held while a hook runs, so a hook must not call listFolder, injectedWriteFailure or a setter:
// the mutex is not recursive.
std::mutex s_hookMutex;
std::function<std::optional<platform::Error>(const QString &)> s_writeFailure;
std::function<bool(const QString &)> s_listFailure;

} // namespace

std::optional<QStringList> LibraryFiles::listFolder(const QString &folderPath)
{
    {
        std::lock_guard lock(s_hookMutex);
        if (s_listFailure && s_listFailure(folderPath))
            return std::nullopt;
    }
    DIR *directory = ::opendir(QFile::encodeName(folderPath).constData());
    if (!directory)
        return std::nullopt;
    QStringList names;
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // starts at zero.
    errno = 0;
    while (const dirent *entry = ::readdir(directory)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != u"."_s && name != u".."_s)
            names.append(name);
    }
    // Taken before closedir, which may change errno.
    const bool failed = errno != 0;
    ::closedir(directory);
    if (failed)
        return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<QByteArray> LibraryFiles::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll reports no failure itself, so a read that broke off midway is caught here instead of
    // passing as a shorter file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QString LibraryFiles::freeFileName(const QString &folderPath, const QString &name, const std::function<bool(const QString &)> &alsoTaken)
{
    // One lstat a name: a link leading nowhere counts as taken (a write would follow it out of the folder).
    const auto taken = [&](const QString &candidate) {
        struct stat status
        {
        };
        return (alsoTaken && alsoTaken(candidate)) || ::lstat(QFile::encodeName(folderPath + u'/' + candidate).constData(), &status) == 0;
    };
    if (!taken(name))
        return name;
    const QFileInfo info(name);
    // Only the last suffix is split off: a taken "a.b.puz" is tried as "a.b 2.puz", then "a.b
    // 3.puz".
    const QString base = info.completeBaseName();
    const QString extension = info.suffix();
    for (int number = 2;; ++number) {
        const QString candidate = base + u' ' + QString::number(number) + (extension.isEmpty() ? QString() : u'.' + extension);
        if (!taken(candidate))
            return candidate;
    }
}

void LibraryFiles::setWriteFailureForTesting(std::function<std::optional<platform::Error>(const QString &path)> hook)
{
    std::lock_guard lock(s_hookMutex);
    s_writeFailure = std::move(hook);
}

std::optional<platform::Error> LibraryFiles::injectedWriteFailure(const QString &path)
{
    std::lock_guard lock(s_hookMutex);
    return s_writeFailure ? s_writeFailure(path) : std::nullopt;
}

void LibraryFiles::setListFailureForTesting(std::function<bool(const QString &folderPath)> hook)
{
    std::lock_guard lock(s_hookMutex);
    s_listFailure = std::move(hook);
}
