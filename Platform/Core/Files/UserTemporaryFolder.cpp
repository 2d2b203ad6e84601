#include <Platform/Core/Files/UserTemporaryFolder.h>

#include <Platform/Core/Files/PrivateRuntimeFolder.h>
#include <Platform/Core/Logging.h>

#include <QStandardPaths>
#include <QString>

#include <chrono>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform
{

std::optional<fs::path> userTemporaryFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (base.isEmpty())
        return std::nullopt;
    // The temporary location is shared: what stands under our name must be our own folder, not a link.
    return privateSubfolder(fs::path(base.toStdString()), "vantrel-" + std::to_string(::getuid()));
}

void removeStaleUserTemporaryItems(double maximumAgeSeconds)
{
    const std::optional<fs::path> folder = userTemporaryFolder();
    if (!folder)
        return;
    const auto now = fs::file_time_type::clock::now();
    const auto maximumAge = std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(maximumAgeSeconds));
    std::error_code error;
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        // Real files and folders only: remove_all removes links inside a folder as links, never their targets.
        const fs::file_status status = it->symlink_status(entryError);
        if (entryError || (status.type() != fs::file_type::directory && status.type() != fs::file_type::regular))
            continue;
        const auto changed = fs::last_write_time(it->path(), entryError);
        if (entryError || now - changed <= maximumAge)
            continue;
        fs::remove_all(it->path(), entryError);
        if (entryError)
            qCWarning(lcPlatformCore).noquote()
                << QStringLiteral("Cannot remove %1: %2").arg(QString::fromStdString(it->path().string()), QString::fromStdString(entryError.message()));
    }
}

} // namespace platform
