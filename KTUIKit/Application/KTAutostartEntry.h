#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

/**
 * Whether a program starts when the user logs in, kept as a freedesktop autostart entry: a desktop entry named
 * \a fileName in $XDG_CONFIG_HOME/autostart (the user's), which overrides one of the same name in the first of
 * $XDG_CONFIG_DIRS/<folder>/autostart that has it (the system's). Problems are logged once and never reach the
 * caller: the next read shows what is on disk. Main thread only.
 */
class KTUIKIT_EXPORT KTAutostartEntry
{
public:
    /**
     * The entry \a fileName ("vantrel.desktop") starting \a programPath, named \a name with \a icon when written.
     */
    KTAutostartEntry(const QString &fileName, const QString &programPath, const QString &name, const QString &icon);

    /** The running application's: its desktop file name, its executable, its display name and icon name. */
    static KTAutostartEntry forRunningApplication();

    static QString userAutostartFolder();
    static QStringList systemAutostartFolders();
    /** \a programPath quoted for an Exec line, so that any path (spaces, quotes, "$", "%") runs that program. */
    static QString execArgument(const QString &programPath);

    /** On when the user's entry, else the first system one, reads as an entry not hidden nor turned off. */
    bool launchesAtLogin() const;
    /**
     * Brings the entries in line with \a launch, unless \a current (what the caller read) already is: on writes
     * the user's entry; off removes it, or hides a system entry of the same name behind a hidden user entry.
     */
    void setLaunchesAtLogin(bool launch, bool current) const;

    /** The older form: whether any of the user's autostart entries runs a program of this program's file name. */
    bool legacyLaunchesAtLogin() const;
    /** Removes every user entry running a program of this file name (each tried once), then writes one if asked. */
    void setLegacyLaunchesAtLogin(bool launch) const;

private:
    QString userEntryPath() const;
    bool writeUserEntry(bool hidden) const;
    QStringList legacyEntries() const;

    QString m_fileName;
    QString m_programPath;
    QString m_name;
    QString m_icon;
};
