/*
 * Puts a GIF into a new folder below the user's temporary folder, with every failure going through
 * one lambda that logs the reason and returns nothing. A written file outlives the call, and
 * removal by age is what clears it away.
 */
#include "ReplayTemporaryFiles.h"

#include <VantrelUI/Logging.h>

#include <Platform/Core/Files/UserTemporaryFolder.h>

#include <QFile>
#include <QUuid>

#include <cerrno>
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
    return platform::userTemporaryFolder();
}

std::optional<QUrl> writeTemporaryAnimationFile(const QByteArray &data, const QString &fileName)
{
    const auto failed = [](const QString &reason) {
        qCWarning(lcVantrelUI).noquote() << u"Failed to write temp GIF: "_s + reason;
        return std::nullopt;
    };
    // The name has to be a single path component: a slash or ".." could lead out of the new
    // folder.
    if (fileName.isEmpty() || fileName.contains(u'/') || fileName == u"."_s || fileName == u".."_s)
        return failed(u"invalid file name"_s);
    const std::optional<fs::path> folder = replayTemporaryFolder();
    if (!folder)
        return failed(u"no private temporary folder"_s);
    const fs::path directory = *folder / QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    // mkdir() fails if the folder already exists, and mode 0700 lets no other user in.
    if (::mkdir(directory.c_str(), 0700) != 0)
        return failed(systemError(errno));
    const QString path = QString::fromStdString(directory.string()) + u'/' + fileName;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(data) != data.size() || !file.flush()) {
        // Read before close(), which clears the error. The flush() above makes a failure to write
        // buffered data show up here.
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
    platform::removeStaleUserTemporaryItems(maximumAgeSeconds);
}
