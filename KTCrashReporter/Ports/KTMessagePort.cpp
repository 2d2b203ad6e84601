#include "KTMessagePort.h"

#include <KTCrashReporter/Logging.h>

#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

QString portName(const char *role, qint64 pid)
{
    return u"%1-%2-%3"_s.arg(u"com.fenwary"_s, QString::fromLatin1(role)).arg(pid);
}

// An abstract address: a leading NUL, then the name's bytes with no terminator (the length says where it ends).
std::optional<std::pair<sockaddr_un, socklen_t>> abstractAddress(const QString &name)
{
    const QByteArray bytes = name.toUtf8();
    sockaddr_un address {};
    if (bytes.isEmpty() || bytes.size() + 1 > qsizetype(sizeof(address.sun_path)))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, bytes.constData(), size_t(bytes.size()));
    return std::pair {address, socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(bytes.size()))};
}

int connectToPort(const QString &name)
{
    const auto address = abstractAddress(name);
    if (!address)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int result;
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address->first), address->second);
    while (result < 0 && errno == EINTR);
    if (result < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

enum class ReadResult { Open, Ended };

// Reads what is there without waiting; Ended at the end of the stream or on an error.
ReadResult readAvailableBytes(int fd, QByteArray &into)
{
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count > 0) {
            into.append(buffer, count);
            continue;
        }
        if (count == 0)
            return ReadResult::Ended;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? ReadResult::Open : ReadResult::Ended;
    }
}

bool writeAll(int fd, const char *data, qsizetype length, int timeoutMilliseconds)
{
    while (length > 0) {
        const ssize_t count = ::send(fd, data, size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            data += count;
            length -= count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waiting {fd, POLLOUT, 0};
            if (::poll(&waiting, 1, timeoutMilliseconds) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

namespace KTMessagePort
{

QString applicationPortName(qint64 pid)
{
    return portName("crash-catcher.application-port", pid);
}

QString watchdogPortName(qint64 pid)
{
    return portName("crash-catcher.watchdog-port", pid);
}

QByteArray encodeFrame(qint32 identifier, const QByteArray &data)
{
    const QByteArray body = data.left(MaximumDataLength);
    QByteArray frame(HeaderLength, Qt::Uninitialized);
    qToLittleEndian<qint32>(identifier, frame.data());
    qToLittleEndian<quint32>(quint32(body.size()), frame.data() + 4);
    return frame + body;
}

bool sendMessage(const QString &name, qint32 identifier, const QByteArray &data, int timeoutMilliseconds)
{
    const int fd = connectToPort(name);
    if (fd < 0)
        return false;
    const QByteArray frame = encodeFrame(identifier, data);
    const bool written = writeAll(fd, frame.constData(), frame.size(), timeoutMilliseconds);
    ::close(fd);
    return written;
}

int listenOnPort(const QString &name)
{
    const auto address = abstractAddress(name);
    if (!address)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address->first), address->second) < 0 || ::listen(fd, 16) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<KTPeerCredentials> peerCredentials(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) < 0 || length != sizeof credentials)
        return std::nullopt;
    return KTPeerCredentials {credentials.pid, credentials.uid};
}

} // namespace KTMessagePort

std::vector<KTMessageFrameReader::Frame> KTMessageFrameReader::append(const QByteArray &bytes)
{
    std::vector<Frame> frames;
    if (m_failed)
        return frames;
    m_buffer.append(bytes);
    while (m_buffer.size() >= KTMessagePort::HeaderLength) {
        const qint32 identifier = qFromLittleEndian<qint32>(m_buffer.constData());
        const quint32 length = qFromLittleEndian<quint32>(m_buffer.constData() + 4);
        if (length > quint32(KTMessagePort::MaximumDataLength)) {
            m_failed = true;
            m_buffer.clear();
            break;
        }
        if (m_buffer.size() < KTMessagePort::HeaderLength + qsizetype(length))
            break;
        frames.push_back({identifier, m_buffer.mid(KTMessagePort::HeaderLength, length)});
        m_buffer.remove(0, KTMessagePort::HeaderLength + length);
    }
    return frames;
}

struct KTLocalMessagePort::Connection
{
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    KTMessageFrameReader reader;
};

std::unique_ptr<KTLocalMessagePort> KTLocalMessagePort::create(const QString &name, qint64 allowedSenderPID, MessageHandler handler)
{
    const int fd = KTMessagePort::listenOnPort(name);
    if (fd < 0) {
        qCWarning(lcKTCrashReporter).noquote() << "Could not create the message port" << name << ":" << QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    return std::unique_ptr<KTLocalMessagePort>(new KTLocalMessagePort(name, fd, allowedSenderPID, std::move(handler)));
}

KTLocalMessagePort::KTLocalMessagePort(QString name, int fd, qint64 allowedSenderPID, MessageHandler handler)
    : m_name(std::move(name))
    , m_fd(fd)
    , m_allowedSenderPID(allowedSenderPID)
    , m_handler(std::move(handler))
    , m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { acceptPending(); });
}

KTLocalMessagePort::~KTLocalMessagePort()
{
    for (const auto &connection : m_connections)
        ::close(connection->fd);
    ::close(m_fd);
}

void KTLocalMessagePort::receivePendingMessages()
{
    acceptPending();
    // Reading may close connections, which leaves them out of the list: walk a copy of the pointers.
    std::vector<Connection *> connections;
    for (const auto &connection : m_connections)
        connections.push_back(connection.get());
    for (Connection *connection : connections)
        readConnection(*connection);
}

void KTLocalMessagePort::acceptPending()
{
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        const auto peer = KTMessagePort::peerCredentials(fd);
        if (!peer || peer->uid != ::getuid() || peer->pid != m_allowedSenderPID) {
            qCWarning(lcKTCrashReporter).noquote() << "Refused a connection to" << m_name << "from process" << (peer ? peer->pid : -1) << "of user"
                                                   << (peer ? qint64(peer->uid) : -1);
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        Connection *raw = connection.get();
        connect(connection->notifier, &QSocketNotifier::activated, this, [this, raw] { readConnection(*raw); });
        m_connections.push_back(std::move(connection));
        readConnection(*raw);
    }
}

void KTLocalMessagePort::readConnection(Connection &connection)
{
    QByteArray bytes;
    const ReadResult result = readAvailableBytes(connection.fd, bytes);
    const auto frames = connection.reader.append(bytes);
    if (connection.reader.failed())
        qCWarning(lcKTCrashReporter).noquote() << "Dropped a connection to" << m_name << "that sent an oversized message";
    // The handler may destroy this port (the helper's port goes with the helper): nothing of it is used after.
    const bool ended = result == ReadResult::Ended || connection.reader.failed();
    if (ended)
        close(connection);
    const MessageHandler handler = m_handler;
    for (const auto &frame : frames)
        if (handler)
            handler(frame.identifier, frame.data);
}

void KTLocalMessagePort::close(Connection &connection)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->get() != &connection)
            continue;
        delete connection.notifier;
        ::close(connection.fd);
        m_connections.erase(it);
        return;
    }
}

std::unique_ptr<KTRemoteMessagePort> KTRemoteMessagePort::lookUp(const QString &name, qint64 ownerPID)
{
    const int fd = connectToPort(name);
    if (fd < 0)
        return nullptr;
    const auto owner = KTMessagePort::peerCredentials(fd);
    if (!owner || owner->uid != ::getuid() || owner->pid != ownerPID) {
        qCWarning(lcKTCrashReporter).noquote() << "The port" << name << "belongs to process" << (owner ? owner->pid : -1) << "of user"
                                               << (owner ? qint64(owner->uid) : -1) << ", not to the watched process";
        ::close(fd);
        return nullptr;
    }
    setNonBlocking(fd);
    return std::unique_ptr<KTRemoteMessagePort>(new KTRemoteMessagePort(fd));
}

KTRemoteMessagePort::KTRemoteMessagePort(int fd)
    : m_fd(fd)
    , m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
}

KTRemoteMessagePort::~KTRemoteMessagePort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void KTRemoteMessagePort::readAvailable()
{
    if (m_fd < 0)
        return;
    QByteArray bytes;
    const ReadResult result = readAvailableBytes(m_fd, bytes);
    for (const auto &frame : m_reader.append(bytes)) {
        if (!m_handler)
            continue;
        const QByteArray reply = m_handler(frame.identifier, frame.data);
        if (!reply.isEmpty() && m_fd >= 0)
            writeAll(m_fd, reply.constData(), reply.size(), 1000);
    }
    if (result == ReadResult::Ended || m_reader.failed())
        invalidate();
}

void KTRemoteMessagePort::invalidate()
{
    if (m_fd < 0)
        return;
    m_notifier->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
    // The callback may destroy this port: it runs last.
    if (const auto callback = std::move(m_invalidation))
        callback();
}
