/*
 * Builds the folder paths the application stores files under by joining a base folder, the
 * application's name and an optional subfolder, creating the missing folders as it goes. The base
 * is chosen afresh on every call, between the standard data folder and the group container.
 * ktApplicationSupportFolderPath() keeps its first success in s_keptFolderPath, while the
 * subfolder helpers go through the default folder and pay no heed to the kept path. The sandbox
 * answer steers the choice of base, and when it is true a mere path query can move a folder on
 * disk.
 */
#include "KTApplicationFolders.h"

#include "KTApplicationGroupFolders.h"

#include <KTFoundation/Files/KTFileOperations.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Application/Application.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

// A plain optional without a lock: whoever reads or sets it must stay on the main thread.
std::optional<QString> s_keptFolderPath;
// -1 means no answer is set, 0 not sandboxed, 1 sandboxed. It is atomic because the answer may be
// set and read on different threads.
std::atomic<int> s_sandboxAnswer {-1};

// cleanPath() drops doubled separators, so parent "/" and name "a" give "/a" rather than "//a".
QString joined(const QString &parent, const QString &name)
{
    return QDir::cleanPath(parent + u'/' + name);
}

std::optional<QString> groupBase()
{
    const std::optional<QString> container = ktGroupContainerFolderPath();
    if (!container)
        return std::nullopt;
    return joined(*container, u"Library/Application Support"_s);
}

// A folder at parent/name, created with its parents when nothing is there. None when a file is in the way
// or the creation failed: a path handed out must name a folder that exists.
std::optional<QString> folderOnDemand(const QString &parent, const QString &name)
{
    const QString path = joined(parent, name);
    const QFileInfo info(path);
    if (!info.exists()) {
        // The check after creation needs a new QFileInfo, since "info" may still hold its cached
        // answer that nothing is there.
        if (!ktSimpleCreateDirectoryAtPath(path) || !QFileInfo(path).isDir())
            return std::nullopt;
        return path;
    }
    if (info.isDir())
        return path;
    return std::nullopt;
}

} // namespace

QString ktApplicationName()
{
    const QVariant name = platform::Bundle::mainBundle().infoValue(platform::Bundle::NameKey);
    // A name stored as another type, or as an empty text, falls through to Qt's application name
    // and then to the executable's file name.
    if (name.typeId() == QMetaType::QString && !name.toString().isEmpty())
        return name.toString();
    if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
        return QCoreApplication::applicationName();
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QString ktApplicationSupportFolderName()
{
    return ktApplicationName();
}

QStringList ktApplicationSupportFolderNamesToMigrateFromStandardContainer()
{
    return {ktApplicationSupportFolderName()};
}

QString ktStandardApplicationSupportBaseFolderPath()
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable and a relative value such as "data" both fail this test and lead to
    // "~/.local/share".
    if (dataHome.startsWith(u'/'))
        return QDir::cleanPath(dataHome);
    return joined(QDir::homePath(), u".local/share"_s);
}

QString ktDefaultApplicationSupportBaseFolderPath()
{
    const QString standard = ktStandardApplicationSupportBaseFolderPath();
    const std::optional<QString> base = groupBase();
    if (!base)
        return standard;
    const QString appFolder = joined(*base, ktApplicationSupportFolderName());
    const QFileInfo appFolderInfo(appFolder);
    // A folder already in the container wins whether or not the application is sandboxed.
    if (appFolderInfo.isDir())
        return *base;
    if (!ktIsSandboxed())
        return standard;
    // A sandboxed application moves its folder into the group container the first time it looks.
    if (!appFolderInfo.exists() && !appFolderInfo.isSymLink()) {
        // Reached only when nothing occupies the container path. A dangling link, for which
        // exists() is false, counts as occupied and prevents the move.
        for (const QString &name : ktApplicationSupportFolderNamesToMigrateFromStandardContainer()) {
            const QString source = joined(standard, name);
            if (!QFileInfo(source).isDir())
                continue;
            // The move needs its destination's parent to exist.
            ktSimpleCreateDirectoryAtPath(*base);
            ktSimpleMoveFileAtPath(source, joined(*base, name));
        }
    }
    // The application's folder may still be missing under this base; folderOnDemand() creates it
    // for callers that want the folder itself.
    return *base;
}

std::optional<QString> ktDefaultApplicationSupportFolderPathWithFolderName(const QString &name)
{
    return folderOnDemand(ktDefaultApplicationSupportBaseFolderPath(), name);
}

void setKTApplicationSupportFolderPath(const QString &path)
{
    if (path.isEmpty())
        s_keptFolderPath.reset();
    else
        s_keptFolderPath = path;
}

std::optional<QString> ktApplicationSupportFolderPath()
{
    // A kept path is answered without looking at the disk again.
    if (s_keptFolderPath)
        return s_keptFolderPath;
    const std::optional<QString> path = ktDefaultApplicationSupportFolderPathWithFolderName(ktApplicationSupportFolderName());
    // A failure is not kept, so the next call tries again.
    if (path)
        s_keptFolderPath = path;
    return path;
}

std::optional<QString> ktGroupContainerAppSupportFolderPath()
{
    const std::optional<QString> base = groupBase();
    if (!base)
        return std::nullopt;
    return joined(*base, ktApplicationSupportFolderName());
}

std::optional<QString> ktApplicationSupportSubfolderPath(const QString &subfolder, const QString &folderName)
{
    // The outer folder comes first: when it cannot be had, nothing is attempted for the subfolder.
    const std::optional<QString> folder = ktDefaultApplicationSupportFolderPathWithFolderName(folderName);
    if (!folder)
        return std::nullopt;
    return folderOnDemand(*folder, subfolder);
}

std::optional<QString> ktApplicationSupportSubfolderPath(const QString &subfolder)
{
    return ktApplicationSupportSubfolderPath(subfolder, ktApplicationSupportFolderName());
}

std::optional<QString> ktApplicationPluginsFolderPath()
{
    return ktApplicationSupportSubfolderPath(u"Plug-Ins"_s);
}

QObject *ktDelegate()
{
    return platform::Application::delegate();
}

bool ktHasSecurityEntitlement(const QString &entitlement)
{
    Q_UNUSED(entitlement);
    return false;
}

bool ktIsSandboxed()
{
    const int answer = s_sandboxAnswer.load();
    if (answer >= 0)
        return answer == 1;
    // The static is initialised once, and a set answer never reaches it, so clearing that answer
    // brings the computed one back.
    static const bool computed = ktHasSecurityEntitlement(u"application-sandbox"_s);
    return computed;
}

void ktSetSandboxedAnswer(std::optional<bool> answer)
{
    s_sandboxAnswer.store(answer ? int(*answer) : -1);
}
