#include "ReplayTemporaryFiles.h"

#include <VantrelUI/Logging.h>

#include <Platform/Core/Files/PrivateRuntimeFolder.h>

#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace
{

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

std::optional<fs::path> replayTemporaryFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (base.isEmpty())
        return std::nullopt;
    // The temporary location is shared: what stands under our name must be our own folder, not a link.
    return platform::privateSubfolder(fs::path(base.toStdString()), "vantrel-" + std::to_string(::getuid()));
}

std::optional<QUrl> writeTemporaryAnimationFile(const QByteArray &data, const QString &fileName)
{
    const auto failed = [](const QString &reason) {
        qCWarning(lcVantrelUI).noquote() << u"Failed to write temp GIF: "_s + reason;
        return std::nullopt;
    };
    if (fileName.isEmpty() || fileName.contains(u'/') || fileName == u"."_s || fileName == u".."_s)
        return failed(u"invalid file name"_s);
    const std::optional<fs::path> folder = replayTemporaryFolder();
    if (!folder)
        return failed(u"no private temporary folder"_s);
    const fs::path directory = *folder / QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    if (::mkdir(directory.c_str(), 0700) != 0)
        return failed(systemError(errno));
    const QString path = QString::fromStdString(directory.string()) + u'/' + fileName;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(data) != data.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        QFile::remove(path);
        return failed(reason);
    }
    file.close();
    return QUrl::fromLocalFile(path);
}

void removeStaleTemporaryAnimationFolders(double maximumAgeSeconds)
{
    const std::optional<fs::path> folder = replayTemporaryFolder();
    if (!folder)
        return;
    const auto now = fs::file_time_type::clock::now();
    const auto maximumAge = std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(maximumAgeSeconds));
    std::error_code error;
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        // Only real folders: a link is never followed out of ours (remove_all removes links, not their targets).
        if (!it->is_directory(entryError) || it->is_symlink(entryError))
            continue;
        const auto changed = fs::last_write_time(it->path(), entryError);
        if (entryError || now - changed <= maximumAge)
            continue;
        fs::remove_all(it->path(), entryError);
        if (entryError)
            qCWarning(lcVantrelUI).noquote() << u"Cannot remove %1: %2"_s.arg(
                QString::fromStdString(it->path().string()), QString::fromStdString(entryError.message()));
    }
}
