/*
 * Carries a launch's request over a local socket to the launch that already listens. forward()
 * writes the encoded message and waits for a one-byte verdict; at the other end listen() accepts
 * the connection and receive() gathers its bytes until the length prefix is satisfied, answers,
 * then calls the handler. Connections made and accepted alike pass peerIsThisUser() before a
 * request is written or read. forward() and the probe block their caller, while receive() runs
 * from the event loop.
 */
#include "SingleInstance.h"

#include <Platform/Core/Files/PrivateRuntimeFolder.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSingleInstance, "vantrel.app.instance")

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketPath()
{
    const std::optional<std::filesystem::path> folder = platform::privateRuntimeFolder();
    if (!folder)
        return {};
    return QDir(QFile::decodeName(QByteArray::fromStdString(folder->string()))).filePath(u"vantrel-%1"_s.arg(::getuid()));
}

bool SingleInstance::peerIsThisUser(qintptr descriptor)
{
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    // The kernel supplies these credentials, not the peer's message. A failed call or an
    // unexpected length counts as a stranger.
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials))
        return false;
    return credentials.uid == ::getuid();
}

std::optional<bool> SingleInstance::listenerIsThisUsers(const QString &path, int timeoutMilliseconds)
{
    QLocalSocket probe;
    // Connecting is the whole probe: nothing is written, so the listener just sees a connection
    // that closes without a message.
    probe.connectToServer(path);
    if (!probe.waitForConnected(timeoutMilliseconds))
        return std::nullopt;
    return peerIsThisUser(probe.socketDescriptor());
}

bool SingleInstance::isAnotherLaunchRunning(int timeoutMilliseconds)
{
    const QString path = socketPath();
    return !path.isEmpty() && listenerIsThisUsers(path, timeoutMilliseconds).value_or(false);
}

bool SingleInstance::forward(const LaunchRequest &request, int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    // The timeout applies to each wait separately, so a slow listener can hold the caller for
    // several times that long.
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    // The files a launch opens are the user's business: nothing goes to a listener of another user.
    if (!peerIsThisUser(socket.socketDescriptor())) {
        qCWarning(lcSingleInstance).noquote() << u"The program listening on "_s + socketPath() + u" belongs to another user; not handing it anything"_s;
        return false;
    }
    socket.write(request.encode());
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return false;
    // The running launch answers one byte once it has the whole request.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMilliseconds))
            return false;
    // "0" means the listener could not decode the message, so the caller learns that nobody took
    // the request.
    return socket.read(1) == "1";
}

bool SingleInstance::listen()
{
    // Without this, a second call would probe this object's own socket, find a listener of this
    // user and answer false.
    if (m_server && m_server->isListening())
        return true;
    const QString path = socketPath();
    if (path.isEmpty()) {
        qCWarning(lcSingleInstance) << "No private folder for the launch socket; launches will not be handed to this one";
        return false;
    }
    // A launch of this user answers: it runs, and keeps the socket. Nobody: whatever is there was left by a
    // crashed launch. Anybody else has no business there and is replaced. (Listening with access options
    // replaces an existing socket file, so the check comes first.)
    if (const std::optional<bool> thisUsers = listenerIsThisUsers(path, 500)) {
        if (*thisUsers)
            return false;
        qCWarning(lcSingleInstance).noquote() << u"Replacing a listener of another user on "_s + path;
    }
    QLocalServer::removeServer(path);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(8);
    if (!server->listen(path)) {
        qCWarning(lcSingleInstance).noquote() << u"Cannot listen on "_s + path + u": "_s + server->errorString();
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        // Takes everything that is pending, since several connections may have queued up by the
        // time this runs.
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            // Deleting the socket also cancels its timer below, because the socket is the timer's
            // context object.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsThisUser(socket->socketDescriptor())) {
                socket->abort();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { receive(socket); });
            // A peer that never finishes its message is dropped.
            QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        }
    });
    // Set only once listening has succeeded, so a failed attempt leaves isListening() false and
    // listen() can be tried again.
    m_server = server;
    return true;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::setRequestHandler(std::function<void(const LaunchRequest &)> handler)
{
    m_handler = std::move(handler);
}

void SingleInstance::receive(QLocalSocket *socket)
{
    // A message may arrive in several pieces; what came earlier waits in a property of its own
    // socket, so connections never mix and the bytes go when the socket does.
    QByteArray buffer = socket->property("vantrelBuffer").toByteArray();
    buffer.append(socket->readAll());
    if (buffer.size() > LaunchRequest::maximumMessageSize + 4) {
        socket->abort();
        return;
    }
    if (buffer.size() >= 4) {
        // The length prefix is big-endian: bytes 0, 0, 1, 44 give 300, so the message is complete
        // at 304 bytes. Without the quint8 casts a byte above 127 could be sign-extended and spoil
        // the sum.
        const quint32 size = (quint32(quint8(buffer[0])) << 24) | (quint32(quint8(buffer[1])) << 16) | (quint32(quint8(buffer[2])) << 8) | quint8(buffer[3]);
        // Compared unsigned, so a prefix with its top bit set is too large rather than negative,
        // and is refused before its body arrives.
        if (size > quint32(LaunchRequest::maximumMessageSize)) {
            socket->abort();
            return;
        }
        if (buffer.size() >= qsizetype(size) + 4) {
            const auto entries = LaunchRequest::decode(buffer.left(qsizetype(size) + 4));
            socket->write(entries ? "1" : "0");
            socket->flush();
            socket->disconnectFromServer();
            socket->setProperty("vantrelBuffer", QVariant());
            // The handler comes after the answer, so the other launch need not wait while the
            // request is carried out.
            if (entries && m_handler)
                m_handler(LaunchRequest::fromUntrusted(*entries));
            return;
        }
    }
    socket->setProperty("vantrelBuffer", buffer);
}
