#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace vantrel::test
{

/** A request as the loopback server received it. */
struct RecordedRequest
{
    QByteArray method;
    /** The request target as sent: path and query. */
    QByteArray target;
    /** The header fields in the order and spelling they were sent. */
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /** Which connection carried it, counted from 1 in the order connections were accepted. */
    int connection = 0;

    /** The value of the field `name` in any letter case, or nothing. */
    std::optional<QByteArray> header(const QByteArray &name) const;
    /** The target without its query. */
    QByteArray path() const;
};

/** What the server answers to one request. */
struct ScriptedResponse
{
    int status = 200;
    /** Sent in this exact spelling and order; repeat a name to repeat a field. */
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /** Sends the body in chunks instead of with a Content-Length. */
    bool chunked = false;
    /** Says "Connection: close" and closes after the answer. */
    bool closeConnection = false;
    /** Declares this Content-Length whatever the body's size, sends the body and closes. */
    std::optional<qint64> declaredLength;
    /** Sends no length and no chunks: the body ends where the server closes the connection. */
    bool endsByClosing = false;
    /** Closes the connection without answering. */
    bool closeWithoutAnswer = false;
    /** Sends the status line and fields, then the body only as the test releases it (sendHeldBody). */
    bool holdBody = false;

    static ScriptedResponse text(int status, QByteArray body = {}, QByteArray contentType = "text/plain; charset=utf-8");
    static ScriptedResponse redirect(int status, QByteArray location);
    ScriptedResponse withHeader(QByteArray name, QByteArray value) const;
};

/**
 * An HTTP/1.1 server on 127.0.0.1 at a port the system picks, for tests and benchmarks: scripted answers per
 * method and path, Basic challenges, bodies released on the test's command, and a record of every request. It
 * runs on the thread that made it, through that thread's event loop, and stops when destroyed.
 * Unscripted paths answer 404.
 */
class LoopbackHTTPServer : public QObject
{
public:
    enum class Security { Plain, TLS };
    enum class Certificate { Valid, Expired, OtherHost };
    /** The oldest and newest TLS versions the server offers (TLS servers only). */
    enum class TLSVersions { Any, OnlyTLS11 };

    explicit LoopbackHTTPServer(Security security = Security::Plain, Certificate certificate = Certificate::Valid, TLSVersions versions = TLSVersions::Any);
    ~LoopbackHTTPServer() override;

    bool isListening() const;
    quint16 port() const;
    /** "http://127.0.0.1:<port>" (or https) followed by `pathAndQuery`. */
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;

    /** Answers every `method` request for `path` with `response`; method "*" matches any. */
    void setResponse(const QByteArray &method, const QByteArray &path, const ScriptedResponse &response);
    /** Answers such requests with each response in turn; the last one then repeats. */
    void setResponses(const QByteArray &method, const QByteArray &path, std::vector<ScriptedResponse> responses);
    /**
     * Puts `path` behind HTTP Basic authentication: a request without "Authorization: Basic" of `user` and
     * `password` gets a 401 with a challenge of `realm`; one with them gets the scripted answer.
     */
    void requireBasicAuthentication(const QByteArray &path, const QByteArray &realm, const QByteArray &user, const QByteArray &password);
    /** How many 401 challenges `path` answered. */
    int challengeCount(const QByteArray &path) const;

    const QList<RecordedRequest> &requests() const { return m_requests; }
    /** The requests whose path is `path`. */
    QList<RecordedRequest> requestsFor(const QByteArray &path) const;
    int connectionCount() const { return m_connectionCount; }

    /** How many held bodies wait for the test. */
    int heldCount() const;
    /** Sends the next `bytes` of every held body; a body fully sent ends its answer. */
    void sendHeldBody(qint64 bytes);

    /** The certificate authority (PEM) that signed the server's certificates; trust it to reach a TLS server. */
    static QByteArray certificateAuthorityPEM();

private:
    struct Route
    {
        std::vector<ScriptedResponse> responses;
        size_t next = 0;
    };
    struct Guard
    {
        QByteArray realm;
        QByteArray expected;
        int challenges = 0;
    };
    struct Held
    {
        QPointer<QTcpSocket> socket;
        QByteArray remaining;
        bool close = false;
    };

    void accept(QTcpSocket *socket);
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const RecordedRequest &request);
    ScriptedResponse scriptedFor(const RecordedRequest &request);

    QTcpServer *m_server = nullptr;
    Security m_security;
    std::map<std::pair<QByteArray, QByteArray>, Route> m_routes;
    std::map<QByteArray, Guard> m_guards;
    std::map<QTcpSocket *, std::pair<int, QByteArray>> m_buffers;
    QList<RecordedRequest> m_requests;
    std::vector<Held> m_held;
    int m_connectionCount = 0;
};

/**
 * Runs the event loop until `condition` holds or `milliseconds` of real time pass; answers whether it holds.
 * Bounds a network test's wait: a failure, never a hang.
 */
bool waitUntil(const std::function<bool()> &condition, int milliseconds = 10000);

} // namespace vantrel::test
