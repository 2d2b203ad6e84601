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
    /** In forwarding mode: whether the request reached the target server (whatever its client then received). */
    bool forwarded = false;
    /** The target's status for a forwarded request; 0 when none came. */
    int forwardedStatus = 0;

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
    /** The status line's reason phrase; empty for the usual one of the status. */
    QByteArray reason;

    static ScriptedResponse text(int status, QByteArray body = {}, QByteArray contentType = "text/plain; charset=utf-8");
    static ScriptedResponse redirect(int status, QByteArray location);
    ScriptedResponse withHeader(QByteArray name, QByteArray value) const;
};

/**
 * What the forwarding mode does with one request. The target's answer is relayed with a Content-Length of its
 * decoded body whatever framing the target used.
 */
struct WireFault
{
    enum class Kind {
        /** Forwards the request and relays the answer. */
        Pass,
        /** Closes the client's connection without forwarding: the target never sees the request. */
        DropBeforeForwarding,
        /** Forwards the request, waits for the whole answer, then closes the client's connection without any of it. */
        DropAfterForwarding,
        /** Forwards the request, then relays the answer's status line, fields and only `bytes` of its body, and closes. */
        CutAnswer,
        /** Answers `response` instead of forwarding. */
        Answer,
    };
    Kind kind = Kind::Pass;
    qint64 bytes = 0;
    ScriptedResponse response;

    static WireFault pass() { return {}; }
    static WireFault dropBeforeForwarding() { return {Kind::DropBeforeForwarding, 0, {}}; }
    static WireFault dropAfterForwarding() { return {Kind::DropAfterForwarding, 0, {}}; }
    static WireFault cutAnswerAfter(qint64 bodyBytes) { return {Kind::CutAnswer, bodyBytes, {}}; }
    static WireFault answer(ScriptedResponse scripted) { return {Kind::Answer, 0, std::move(scripted)}; }
};

/**
 * An HTTP/1.1 server on 127.0.0.1 at a port the system picks, for tests and benchmarks: scripted answers per
 * method and path, Basic challenges, bodies released on the test's command, and a record of every request. It
 * runs on the thread that made it, through that thread's event loop, and stops when destroyed.
 * Unscripted paths answer 404.
 *
 * In forwarding mode (forwardTo) it stands between a client and another server instead: each request is sent on
 * to the target, on a connection of its own, unless a fault scripted for its method and path prefix says
 * otherwise; requests() then also tells which requests reached the target.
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
    /** Answers such requests with what `responder` makes of each (a server that looks at what it is sent). */
    void setResponder(const QByteArray &method, const QByteArray &path, std::function<ScriptedResponse(const RecordedRequest &request)> responder);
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

    /**
     * Forwards every request to the server at `target` (scheme http; its path, if any, is put in front of each
     * request's). Scripted responses and authentication no longer apply; faults do.
     */
    void forwardTo(const QUrl &target);
    /** What happens after a fault list is used up. */
    enum class AfterFaults { Pass, RepeatLast };
    /**
     * The next requests whose method is `method` ("*" for any) and whose path begins with `pathPrefix` meet
     * `faults` in turn; afterwards they pass, or meet the last fault again. When several lists match, the first
     * added that still has a fault to give decides.
     */
    void addFaults(const QByteArray &method, const QByteArray &pathPrefix, std::vector<WireFault> faults, AfterFaults after = AfterFaults::Pass);
    /** The requests that reached the target server, in the order they arrived. */
    QList<RecordedRequest> forwardedRequests() const;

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
        std::function<ScriptedResponse(const RecordedRequest &)> responder;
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

    struct FaultList
    {
        QByteArray method;
        QByteArray pathPrefix;
        std::vector<WireFault> faults;
        size_t next = 0;
        AfterFaults after = AfterFaults::Pass;
    };
    struct Connection
    {
        int number = 0;
        QByteArray buffer;
        /** A forwarded request awaits the target's answer; later requests wait in the buffer. */
        bool waiting = false;
    };

    void accept(QTcpSocket *socket);
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const RecordedRequest &request, const ScriptedResponse &response);
    ScriptedResponse scriptedFor(const RecordedRequest &request);
    WireFault faultFor(const RecordedRequest &request);
    /** Sends request `index` of m_requests to the target; answers `socket` as `fault` says when the target has. */
    void forward(QTcpSocket *socket, qsizetype index, const WireFault &fault);
    void finishForwarding(const QPointer<QTcpSocket> &socket, qsizetype index, const WireFault &fault, const std::optional<ScriptedResponse> &answer);

    QTcpServer *m_server = nullptr;
    Security m_security;
    std::map<std::pair<QByteArray, QByteArray>, Route> m_routes;
    std::map<QByteArray, Guard> m_guards;
    std::map<QTcpSocket *, Connection> m_buffers;
    QList<RecordedRequest> m_requests;
    std::optional<QUrl> m_target;
    std::vector<FaultList> m_faults;
    /** The connections to the target still open. */
    std::vector<QPointer<QTcpSocket>> m_upstream;
    std::vector<Held> m_held;
    int m_connectionCount = 0;
};

/**
 * Runs the event loop until `condition` holds or `milliseconds` of real time pass; answers whether it holds.
 * Bounds a network test's wait: a failure, never a hang.
 */
bool waitUntil(const std::function<bool()> &condition, int milliseconds = 10000);

} // namespace vantrel::test
