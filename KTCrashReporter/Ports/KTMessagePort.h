#pragma once

#include <KTCrashReporter/ktcrashreporter_export.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

/**
 * Message ports between a watched application and its watchdog: Unix-domain stream sockets in the abstract
 * namespace, so a port vanishes with the process that vends it and a crash leaves nothing behind. Looking a
 * port up is connecting to it. A message is a frame: a 4-byte identifier and a 4-byte length, both
 * little-endian, then at most MaximumDataLength bytes of data.
 */
namespace KTMessagePort
{
inline constexpr qsizetype HeaderLength = 8;
inline constexpr qsizetype MaximumDataLength = 64 * 1024;

/** "com.fenwary-crash-catcher.application-port-<pid>": vended by the application, looked up by the watchdog. */
KTCRASHREPORTER_EXPORT QString applicationPortName(qint64 pid);
/** "com.fenwary-crash-catcher.watchdog-port-<pid>": vended by the watchdog of process \a pid. */
KTCRASHREPORTER_EXPORT QString watchdogPortName(qint64 pid);

/** One frame's bytes; \a data is cut to MaximumDataLength. */
KTCRASHREPORTER_EXPORT QByteArray encodeFrame(qint32 identifier, const QByteArray &data);

/**
 * Connects to the port \a name, writes one frame and closes, waiting at most \a timeoutMilliseconds for the
 * frame to be taken. Answers whether all of it was written.
 */
KTCRASHREPORTER_EXPORT bool sendMessage(const QString &name, qint32 identifier, const QByteArray &data, int timeoutMilliseconds = 1000);

/** Binds and listens on the abstract name; -1 when the name is taken or sockets fail. Close-on-exec, non-blocking. */
KTCRASHREPORTER_EXPORT int listenOnPort(const QString &name);
/** The process that owns the other end of \a fd and its user, from the kernel; nothing when unknown. */
struct KTPeerCredentials
{
    qint64 pid = 0;
    uint uid = 0;
};
KTCRASHREPORTER_EXPORT std::optional<KTPeerCredentials> peerCredentials(int fd);
} // namespace KTMessagePort

/** Frames taken from a byte stream as its pieces arrive. */
class KTCRASHREPORTER_EXPORT KTMessageFrameReader
{
public:
    struct Frame
    {
        qint32 identifier = 0;
        QByteArray data;
        bool operator==(const Frame &) const = default;
    };

    /** Adds bytes and answers the frames now complete; once a length over the limit arrives, nothing more. */
    std::vector<Frame> append(const QByteArray &bytes);
    /** Whether a frame announced more data than a message may hold (the stream is then unusable). */
    bool failed() const { return m_failed; }

private:
    QByteArray m_buffer;
    bool m_failed = false;
};

/**
 * A port this process vends: accepts connections and reads their messages on the main thread. A connection
 * counts only when the kernel names its sender as this user's process \a allowedSenderPID; anything else is
 * logged and closed.
 */
class KTCRASHREPORTER_EXPORT KTLocalMessagePort : public QObject
{
public:
    using MessageHandler = std::function<void(qint32 identifier, const QByteArray &data)>;

    /** Vends \a name; null (after a log line) when the name is taken or the socket cannot be made. */
    [[nodiscard]] static std::unique_ptr<KTLocalMessagePort> create(const QString &name, qint64 allowedSenderPID, MessageHandler handler);
    ~KTLocalMessagePort() override;

    QString name() const { return m_name; }
    /** Accepts every connection already waiting and reads every message already sent, without waiting for more. */
    void receivePendingMessages();

private:
    struct Connection;
    KTLocalMessagePort(QString name, int fd, qint64 allowedSenderPID, MessageHandler handler);
    void acceptPending();
    void readConnection(Connection &connection);
    void close(Connection &connection);

    QString m_name;
    int m_fd = -1;
    qint64 m_allowedSenderPID = 0;
    MessageHandler m_handler;
    QSocketNotifier *m_notifier = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

/**
 * A port another process vends, looked up by connecting to it. Found only when the kernel names its owner as
 * this user's process \a ownerPID. Messages the owner writes on the connection go to the message handler,
 * whose answer (when not empty) is written back; the end of the connection, however the owner ended, calls
 * the invalidation callback once.
 */
class KTCRASHREPORTER_EXPORT KTRemoteMessagePort : public QObject
{
public:
    using MessageHandler = std::function<QByteArray(qint32 identifier, const QByteArray &data)>;

    /** Connects to \a name; null when no port has that name or its owner is not \a ownerPID of this user. */
    [[nodiscard]] static std::unique_ptr<KTRemoteMessagePort> lookUp(const QString &name, qint64 ownerPID);
    ~KTRemoteMessagePort() override;

    void setInvalidationCallback(std::function<void()> callback) { m_invalidation = std::move(callback); }
    void setMessageHandler(MessageHandler handler) { m_handler = std::move(handler); }
    bool isValid() const { return m_fd >= 0; }

private:
    explicit KTRemoteMessagePort(int fd);
    void readAvailable();
    void invalidate();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    KTMessageFrameReader m_reader;
    MessageHandler m_handler;
    std::function<void()> m_invalidation;
};
