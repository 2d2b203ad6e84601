#include "Workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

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

void Workspace::setFileManagerCall(FileManagerCall call)
{
    s_fileManagerCall = std::move(call);
}

void Workspace::setBusNameQuery(BusNameQuery query)
{
    s_busNameQuery = std::move(query);
}

} // namespace platform
