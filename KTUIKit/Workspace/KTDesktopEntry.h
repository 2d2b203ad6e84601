#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

/**
 * An application's freedesktop desktop entry ("[Desktop Entry]" of a ".desktop" file): its desktop-file ID
 * (the application's identifier), name, icon, command line and the MIME types it opens.
 */
struct KTUIKIT_EXPORT KTDesktopEntry
{
    QString desktopFileID;
    QString path;
    QString name;
    QString icon;
    QString exec;
    QStringList mimeTypes;
    /** "Hidden=true": the entry counts as deleted (a user entry hiding a system one of the same name). */
    bool hidden = false;
    /** "X-GNOME-Autostart-enabled": false turns an autostart entry off. */
    bool gnomeAutostartEnabled = true;

    /** Reads the entry at \a path; none when the file cannot be read or has no "[Desktop Entry]" group. */
    static std::optional<KTDesktopEntry> read(const QString &path, const QString &desktopFileID = {});

    /** The folders applications are found in, most important first: $XDG_DATA_HOME/applications, then $XDG_DATA_DIRS. */
    static QStringList applicationFolders();
    /** The entry with \a desktopFileID ("org.example.App.desktop"), from the first folder that has it. */
    static std::optional<KTDesktopEntry> find(const QString &desktopFileID);
    /** Every application entry, each ID once (the first folder's), folders in order and IDs sorted within one. */
    static QList<KTDesktopEntry> all();

    /** The Exec line split into arguments (the desktop-entry quoting rules); none when its quoting is broken. */
    std::optional<QStringList> execArguments() const;
    /**
     * The command that opens \a urls: the Exec arguments with the field codes expanded (%f %F as local paths,
     * %u %U as URLs, %i the icon option, %c the name, %k the entry's path, %% a percent sign; deprecated codes
     * dropped). Never passed through a shell. None when the Exec line is empty or broken.
     */
    std::optional<QStringList> commandForOpening(const QList<QUrl> &urls) const;
    /** The executable the Exec line runs, resolved through PATH and symbolic links; empty when not found. */
    QString executablePath() const;
};
