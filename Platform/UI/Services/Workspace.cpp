#include "Workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>

#include <utility>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

Workspace::FileManagerCall s_fileManagerCall;
Workspace::BusNameQuery s_busNameQuery;

bool callFileManagerOnBus(const QString &method, const QStringList &uris)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage message
        = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s, u"org.freedesktop.FileManager1"_s, method);
    message << uris << QString();
    // A short wait: the call returns at once when a file manager is there, and the fallback follows when none is.
    const QDBusMessage reply = bus.call(message, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// The keys of a desktop entry's "[Desktop Entry]" group, as written (escapes are rare in the two keys read here).
QHash<QString, QString> desktopEntryKeys(const QString &path)
{
    QHash<QString, QString> keys;
    if (!path.endsWith(u".desktop"_s))
        return keys;
    QFile file(path);
    // Entries are small; a bound keeps a huge file from being read whole.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return keys;
    bool inEntry = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]"_s;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inEntry && equals > 0) {
            const QString key = line.left(equals).trimmed();
            if (!keys.contains(key))
                keys.insert(key, line.mid(equals + 1).trimmed());
        }
    }
    return keys;
}

// Without a desktop (a bare X server) nobody names an icon theme and Qt looks only in the base "hicolor" theme,
// which holds applications' icons but no file or MIME-type icons: then the desktops' common theme is used.
void ensureIconTheme()
{
    static bool checked = false;
    if (std::exchange(checked, true))
        return;
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != u"hicolor"_s)
        return;
    for (const QString &path : QIcon::themeSearchPaths()) {
        if (QFileInfo::exists(path + u"/Adwaita/index.theme"_s)) {
            QIcon::setThemeName(u"Adwaita"_s);
            return;
        }
    }
}

QIcon themeIcon(const QString &name)
{
    if (name.isEmpty())
        return {};
    ensureIconTheme();
    if (name.startsWith(u'/'))
        return QFileInfo(name).isFile() ? QIcon(name) : QIcon();
    return QIcon::fromTheme(name);
}

QIcon mimeTypeIcon(const QMimeType &type)
{
    if (!type.isValid())
        return {};
    QIcon icon = themeIcon(type.iconName());
    if (icon.isNull())
        icon = themeIcon(type.genericIconName());
    return icon;
}

bool fileManager(const QString &method, const QUrl &url)
{
    const QStringList uris {QString::fromUtf8(url.toEncoded())};
    if (s_fileManagerCall)
        return s_fileManagerCall(method, uris);
    return callFileManagerOnBus(method, uris);
}

} // namespace

void Workspace::showFolder(const QUrl &folder)
{
    if (!fileManager(u"ShowFolders"_s, folder))
        QDesktopServices::openUrl(folder);
}

void Workspace::showItem(const QUrl &item)
{
    if (fileManager(u"ShowItems"_s, item))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(item.toLocalFile()).absolutePath()));
}

bool Workspace::isBusNameOwned(const QString &name)
{
    if (s_busNameQuery)
        return s_busNameQuery(name);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(name).value();
}

QIcon Workspace::iconForFile(const QString &path)
{
    QIcon icon = themeIcon(desktopEntryKeys(path).value(u"Icon"_s));
    if (icon.isNull())
        icon = mimeTypeIcon(QMimeDatabase().mimeTypeForFile(path));
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileInfo(path));
    return icon;
}

QIcon Workspace::iconForMimeType(const QString &mimeType)
{
    QIcon icon = mimeTypeIcon(QMimeDatabase().mimeTypeForName(mimeType));
    if (icon.isNull())
        icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
    return icon;
}

QString Workspace::displayNameOfFile(const QString &path)
{
    const QHash<QString, QString> keys = desktopEntryKeys(path);
    // The most specific translation first: "de_DE", then "de".
    const QString locale = QLocale().name();
    for (const QString &key : {u"Name[%1]"_s.arg(locale), u"Name[%1]"_s.arg(locale.section(u'_', 0, 0)), u"Name"_s}) {
        if (const QString name = keys.value(key); !name.isEmpty())
            return name;
    }
    return QFileInfo(path).fileName();
}

void Workspace::setFileManagerCall(FileManagerCall call)
{
    s_fileManagerCall = std::move(call);
}

void Workspace::setBusNameQuery(BusNameQuery query)
{
    s_busNameQuery = std::move(query);
}

} // namespace platform
