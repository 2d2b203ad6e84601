#pragma once

#include <PlatformUI/platformui_export.h>

#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace platform
{

/**
 * The desktop around the application: the file manager and the other running applications.
 *
 * Items are revealed through the freedesktop file-manager interface on the session bus
 * ("org.freedesktop.FileManager1", ShowItems and ShowFolders); when no file manager answers, the containing
 * folder (or the folder itself) is opened with the desktop's default handler. Main thread only.
 */
class PLATFORMUI_EXPORT Workspace
{
public:
    /** A call of the file-manager interface: the method ("ShowItems" or "ShowFolders") and the file URIs. True when it was delivered. */
    using FileManagerCall = std::function<bool(const QString &method, const QStringList &uris)>;
    /** Whether a name is owned on the session bus. */
    using BusNameQuery = std::function<bool(const QString &name)>;

    Workspace() = delete;

    /** Shows the folder's contents in a file-manager window. */
    static void showFolder(const QUrl &folder);
    /** Shows the item selected in its folder. */
    static void showItem(const QUrl &item);
    /** Whether an application owns \a name on the session bus; applications that own no name are not seen. */
    static bool isBusNameOwned(const QString &name);

    /**
     * The icon of a file as file managers show it: a desktop entry's own icon (a path, or a name in the icon
     * theme), else its MIME type's icon (its icon name, then its generic icon name, from the icon theme), else
     * Qt's icon for the kind of file.
     */
    static QIcon iconForFile(const QString &path);
    /** The icon of files of  mimeType: its icon name, then its generic icon name, from the icon theme; else Qt's file icon. */
    static QIcon iconForMimeType(const QString &mimeType);
    /** The name a file manager shows: a desktop entry's Name in the user's language (else its plain Name), else the file name. */
    static QString displayNameOfFile(const QString &path);

    /** Replaces the file-manager call (an empty function restores the session-bus call); for tests. */
    static void setFileManagerCall(FileManagerCall call);
    /** Replaces the bus-name query (an empty function restores the session-bus query); for tests. */
    static void setBusNameQuery(BusNameQuery query);
};

} // namespace platform
