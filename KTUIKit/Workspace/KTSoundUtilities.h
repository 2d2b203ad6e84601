#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * The alert sounds installed on the system: the files of the sound-theme types (WAV and Ogg) directly inside
 * the freedesktop "sounds" folders ($XDG_DATA_HOME/sounds, then each of $XDG_DATA_DIRS). Nothing here plays
 * a sound: a sound carries its name and path for a player to use. Any thread.
 */
struct KTUIKIT_EXPORT KTSound
{
    QString name;
    QString path;

    /** The sound of that name (the last one listed wins); none when the name resolves to no readable file. */
    static std::optional<KTSound> named(const QString &name);

    QString boundName() const { return name; }
    void setBoundName(const QString &newName) { name = newName; }

    bool operator==(const KTSound &) const = default;
};

/** The sound folders in the order they are searched. */
KTUIKIT_EXPORT QStringList ktSoundFolders();
/** Full paths of the sound files, each folder's files in sorted order. */
KTUIKIT_EXPORT QStringList ktAvailableSoundPaths();
/** Each path's file name without its extension, in the same order. */
KTUIKIT_EXPORT QStringList ktAvailableSoundNames();
/** Name to path, built from the two lists. */
KTUIKIT_EXPORT QHash<QString, QString> ktAvailableSoundsIndex();
/** The sounds of the names that resolve. */
KTUIKIT_EXPORT QList<KTSound> ktAvailableSounds();
