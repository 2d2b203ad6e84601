/*
 * Finds sound files in the freedesktop sound folders, in stages: folders give paths, and paths
 * give both the names and the name-to-path index. A sound is then made by looking its name up in
 * that index. Nothing is cached, so each call reads the folders again and sees files added or
 * removed since.
 */
#include "KTSoundUtilities.h"

#include <KTFoundation/Files/KTFolderListing.h>

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace
{

bool isSoundFile(const QString &name)
{
    static const QStringList extensions {u"wav"_s, u"wave"_s, u"ogg"_s, u"oga"_s};
    // The suffix is compared in lower case, so "Bell.WAV" counts too.
    return extensions.contains(QFileInfo(name).suffix().toLower());
}

} // namespace

std::optional<KTSound> KTSound::named(const QString &name)
{
    const QString path = ktAvailableSoundsIndex().value(name);
    const QFileInfo info(path);
    // An unknown name gives an empty path; the file checks also reject a directory named like a
    // sound, or an unreadable file.
    if (path.isEmpty() || !info.isFile() || !info.isReadable())
        return std::nullopt;
    return KTSound {name, path};
}

QStringList ktSoundFolders()
{
    QStringList bases;
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset, empty or relative XDG_DATA_HOME falls back to the home folder's default.
    bases << (dataHome.startsWith(u'/') ? dataHome : QDir::homePath() + u"/.local/share"_s);
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = u"/usr/local/share:/usr/share"_s;
    const QStringList dirs = dataDirs.split(u':', Qt::SkipEmptyParts);
    for (const QString &dir : dirs) {
        // Relative entries are skipped, so the result doesn't depend on the working directory.
        if (dir.startsWith(u'/'))
            bases << dir;
    }
    QStringList folders;
    for (const QString &base : std::as_const(bases))
        folders << QDir::cleanPath(base + u"/sounds"_s);
    // The first occurrence stays, so the folder order is kept and a repeated folder isn't listed
    // twice.
    folders.removeDuplicates();
    return folders;
}

QStringList ktAvailableSoundPaths()
{
    QStringList paths;
    const QStringList folders = ktSoundFolders();
    for (const QString &folder : folders) {
        const std::optional<QStringList> names = ktSimpleArrayOfFilenamesInFolder(folder);
        // A folder that can't be listed is passed over without failing the whole search.
        if (!names)
            continue;
        for (const QString &name : *names) {
            if (isSoundFile(name))
                paths << folder + u'/' + name;
        }
    }
    return paths;
}

QStringList ktAvailableSoundNames()
{
    QStringList names;
    const QStringList paths = ktAvailableSoundPaths();
    for (const QString &path : paths)
        names << QFileInfo(path).completeBaseName();
    return names;
}

QHash<QString, QString> ktAvailableSoundsIndex()
{
    QHash<QString, QString> index;
    const QStringList paths = ktAvailableSoundPaths();
    for (const QString &path : paths)
        index.insert(QFileInfo(path).completeBaseName(), path);
    return index;
}

QList<KTSound> ktAvailableSounds()
{
    QList<KTSound> sounds;
    const QStringList names = ktAvailableSoundNames();
    for (const QString &name : names) {
        if (std::optional<KTSound> sound = KTSound::named(name))
            sounds << *sound;
    }
    return sounds;
}
