/*
 * Turns a desktop-file ID and a path into a detached process: the entry is looked up, its command
 * expanded for that one file, then started.
 */
#include "KTEditorLauncher.h"

#include "KTBrowserIntegration.h"
#include "KTDesktopEntry.h"

#include <QProcess>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace
{

std::optional<KTDesktopEntry> editorEntry(const QString &desktopFileID)
{
    // An explicit ID that isn't found ends the launch; it doesn't fall back to the default editor.
    if (!desktopFileID.isEmpty())
        return KTDesktopEntry::find(desktopFileID);
    const QStringList ids = KTBrowserIntegration::defaultApplicationsForMimeType(u"text/plain"_s);
    for (const QString &id : ids) {
        // Default IDs may name entries that can't be found, so the first that resolves wins.
        if (auto entry = KTDesktopEntry::find(id))
            return entry;
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> ktLaunchEditor(const QString &desktopFileID, const QString &path)
{
    const std::optional<KTDesktopEntry> entry = editorEntry(desktopFileID);
    if (!entry)
        return std::nullopt;
    const std::optional<QStringList> command = entry->commandForOpening({QUrl::fromLocalFile(path)});
    if (!command || command->isEmpty())
        return std::nullopt;
    qint64 pid = 0;
    if (!QProcess::startDetached(command->first(), command->mid(1), QString(), &pid) || pid <= 0)
        return std::nullopt;
    return pid;
}
