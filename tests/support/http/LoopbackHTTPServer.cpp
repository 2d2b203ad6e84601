/*
 * Runs an HTTP/1.1 server on the loopback address, inside the test's own event loop, that records
 * each complete request and then answers it from a script or relays it to a target server. Bytes
 * collect in a per-connection buffer until a request is whole. Without a target, guards and routes
 * choose the response; with one, the fault lists decide whether the request is answered locally,
 * dropped or forwarded, and a forwarded answer returns through the same writing code as a scripted
 * one. Recorded requests are referred to by index across asynchronous steps, since the list can
 * grow meanwhile. Nothing moves unless events are processed, which the waiting helper at the end
 * does.
 */
#include "LoopbackHTTPServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vantrel::test
{

namespace
{

QByteArray readCertificateFile(const char *name)
{
    QFile file(QString::fromUtf8(VANTREL_TEST_CERTIFICATES_DIR "/") + QString::fromLatin1(name));
    // Throwing makes a missing file stop the test at once, rather than surface later as an
    // unexplained TLS failure.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("test certificate missing: ") + name);
    return file.readAll();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 429:
        return "Too Many Requests";
    case 503:
        return "Service Unavailable";
    default:
        // A placeholder for statuses not listed; answer() prefers a reason set on the response
        // itself.
        return "Status";
    }
}

bool sameName(const QByteArray &name, const char *other)
{
    return name.compare(other, Qt::CaseInsensitive) == 0;
}

// The fields that describe one connection's framing, not the message: the forwarding mode sets its own.
bool isFramingField(const QByteArray &name)
{
    return sameName(name, "Connection") || sameName(name, "Keep-Alive") || sameName(name, "Proxy-Connection") || sameName(name, "Content-Length")
        || sameName(name, "Transfer-Encoding");
}

// Joins the data of a chunked body. For "5\r\nhello\r\n0\r\n\r\n" the size line ends at 1, five
// bytes are taken from 3, and the next size line starts at 1 + 2 + 5 + 2 = 10, where size 0 ends
// the loop. Input that breaks off or has an unreadable size yields what was decoded so far.
QByteArray decodeChunks(const QByteArray &chunks)
{
    QByteArray body;
    qsizetype at = 0;
    for (;;) {
        const qsizetype lineEnd = chunks.indexOf("\r\n", at);
        if (lineEnd < 0)
            return body;
        QByteArray sizeLine = chunks.mid(at, lineEnd - at);
        // Anything after ";" on the size line is a chunk extension and not part of the number.
        if (const qsizetype extension = sizeLine.indexOf(';'); extension >= 0)
            sizeLine.truncate(extension);
        bool ok = false;
        const qint64 size = sizeLine.trimmed().toLongLong(&ok, 16);
        if (!ok || size <= 0)
            return body;
        body += chunks.mid(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
}

// The answer a target server sent on a connection it closed after it, as a response to relay; nothing when
// not even its head arrived.
std::optional<ScriptedResponse> relayedAnswer(const QByteArray &raw)
{
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    const QByteArray statusLine = lines.value(0).trimmed();
    const qsizetype firstSpace = statusLine.indexOf(' ');
    const qsizetype secondSpace = statusLine.indexOf(' ', firstSpace + 1);
    ScriptedResponse response;
    // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so three characters from 9 give the
    // status and the rest is the reason. Without a second space, the length of -1 takes everything
    // to the end of the line.
    response.status = statusLine.mid(firstSpace + 1, secondSpace < 0 ? -1 : secondSpace - firstSpace - 1).toInt();
    response.reason = secondSpace < 0 ? QByteArray() : statusLine.mid(secondSpace + 1);
    bool chunked = false;
    std::optional<qint64> length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (sameName(name, "Transfer-Encoding"))
            chunked = value.toLower().contains("chunked");
        else if (sameName(name, "Content-Length"))
            length = value.toLongLong();
        // Framing fields are read above but not passed on, because answer() writes its own and a
        // second set could contradict it.
        if (!isFramingField(name))
            response.headers.append({name, value});
    }
    const QByteArray rest = raw.mid(headEnd + 4);
    // Chunked framing wins over a length. With neither, the body is everything up to the close of
    // the connection.
    response.body = chunked ? decodeChunks(rest) : length ? rest.left(*length) : rest;
    return response;
}

} // namespace

std::optional<QByteArray> RecordedRequest::header(const QByteArray &name) const
{
    // The first field with a matching name wins, in the order received.
    for (const auto &[fieldName, value] : headers) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QByteArray RecordedRequest::path() const
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

ScriptedResponse ScriptedResponse::text(int status, QByteArray body, QByteArray contentType)
{
    ScriptedResponse response;
    response.status = status;
    response.body = std::move(body);
    if (!contentType.isEmpty())
        response.headers.append({"Content-Type", std::move(contentType)});
    return response;
}

ScriptedResponse ScriptedResponse::redirect(int status, QByteArray location)
{
    ScriptedResponse response;
    response.status = status;
    response.headers.append({"Location", std::move(location)});
    return response;
}

ScriptedResponse ScriptedResponse::withHeader(QByteArray name, QByteArray value) const
{
    // Works on a copy, so calls can be chained and a shared response stays unchanged.
    ScriptedResponse copy = *this;
    copy.headers.append({std::move(name), std::move(value)});
    return copy;
}

QByteArray LoopbackHTTPServer::certificateAuthorityPEM()
{
    return readCertificateFile("ca.pem");
}

LoopbackHTTPServer::LoopbackHTTPServer(Security security, Certificate certificate, TLSVersions versions)
    : m_security(security)
{
    if (security == Security::TLS) {
        auto *server = new QSslServer(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        const char *file = certificate == Certificate::Valid ? "valid.pem" : certificate == Certificate::Expired ? "expired.pem" : "other-host.pem";
        configuration.setLocalCertificate(QSslCertificate(readCertificateFile(file), QSsl::Pem));
        configuration.setPrivateKey(QSslKey(readCertificateFile("server.key"), QSsl::Ec, QSsl::Pem));
        // The server asks for no client certificate; checking the server's certificate is the
        // client's side of the test.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        // The old protocol constant is marked deprecated in Qt, so the warning is silenced for
        // this one statement.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        configuration.setProtocol(versions == TLSVersions::OnlyTLS11 ? QSsl::TlsV1_1 : QSsl::AnyProtocol);
        QT_WARNING_POP
        server->setSslConfiguration(configuration);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // With TLS, a connection enters the pending queue only after its handshake, so this signal is
    // used rather than newConnection. The loop empties the queue, as several connections may be
    // waiting.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            accept(socket);
    });
    // Port 0 lets the system pick a free port, so servers can run side by side; port() and url()
    // report the one chosen.
    m_server->listen(QHostAddress::LocalHost, 0);
}

LoopbackHTTPServer::~LoopbackHTTPServer()
{
    m_server->close();
    for (auto &[socket, connection] : m_buffers) {
        // The slots must be disconnected before abort(): the disconnected handler erases from
        // m_buffers, which would invalidate this loop.
        socket->disconnect(this);
        socket->abort();
    }
    for (const QPointer<QTcpSocket> &upstream : m_upstream) {
        if (upstream) {
            // Likewise, abort() would otherwise run the finish handler of forward() on an object
            // that is being destroyed.
            upstream->disconnect(this);
            upstream->abort();
        }
    }
}

bool LoopbackHTTPServer::isListening() const
{
    return m_server->isListening();
}

quint16 LoopbackHTTPServer::port() const
{
    return m_server->serverPort();
}

QUrl LoopbackHTTPServer::url(const QString &pathAndQuery) const
{
    const QString scheme = m_security == Security::TLS ? u"https"_s : u"http"_s;
    return QUrl(scheme + u"://127.0.0.1:"_s + QString::number(port()) + pathAndQuery);
}

void LoopbackHTTPServer::setResponse(const QByteArray &method, const QByteArray &path, const ScriptedResponse &response)
{
    // Replaces any earlier route for this method and path and starts its sequence again from the
    // beginning.
    m_routes[{method, path}] = Route {{response}, 0, {}};
}

void LoopbackHTTPServer::setResponses(const QByteArray &method, const QByteArray &path, std::vector<ScriptedResponse> responses)
{
    m_routes[{method, path}] = Route {std::move(responses), 0, {}};
}

void LoopbackHTTPServer::requireBasicAuthentication(const QByteArray &path, const QByteArray &realm, const QByteArray &user, const QByteArray &password)
{
    // The whole expected header value is prepared here, so checking is a plain comparison: user
    // "a" with password "b" gives "Basic YTpi". The guard covers every method on the path, and
    // setting it again resets its challenge count.
    m_guards[path] = Guard {realm, "Basic " + QByteArray(user + ':' + password).toBase64(), 0};
}

void LoopbackHTTPServer::setResponder(
    const QByteArray &method, const QByteArray &path, std::function<ScriptedResponse(const RecordedRequest &request)> responder)
{
    // A route with a responder calls it for each request instead of stepping through a list.
    m_routes[{method, path}] = Route {{}, 0, std::move(responder)};
}

int LoopbackHTTPServer::challengeCount(const QByteArray &path) const
{
    const auto guard = m_guards.find(path);
    return guard == m_guards.end() ? 0 : guard->second.challenges;
}

QList<RecordedRequest> LoopbackHTTPServer::requestsFor(const QByteArray &path) const
{
    QList<RecordedRequest> result;
    for (const RecordedRequest &request : m_requests) {
        if (request.path() == path)
            result.append(request);
    }
    return result;
}

void LoopbackHTTPServer::forwardTo(const QUrl &target)
{
    // From now on readFrom() consults the fault lists instead of the guards and scripted routes.
    m_target = target;
}

void LoopbackHTTPServer::addFaults(const QByteArray &method, const QByteArray &pathPrefix, std::vector<WireFault> faults, AfterFaults after)
{
    // Lists are kept in the order added, and faultFor() asks the earlier ones first.
    m_faults.push_back(FaultList {method, pathPrefix, std::move(faults), 0, after});
}

QList<RecordedRequest> LoopbackHTTPServer::forwardedRequests() const
{
    QList<RecordedRequest> result;
    for (const RecordedRequest &request : m_requests) {
        // The flag is set once the target connection is open, so requests dropped or answered
        // locally are left out.
        if (request.forwarded)
            result.append(request);
    }
    return result;
}

int LoopbackHTTPServer::heldCount() const
{
    int count = 0;
    for (const Held &held : m_held)
        count += held.socket ? 1 : 0;
    return count;
}

// Releases up to the given number of bytes of every held body. A 10-byte body released 4 at a time
// takes three calls, of 4, 4 and 2 bytes, and a connection due to close does so after the last.
void LoopbackHTTPServer::sendHeldBody(qint64 bytes)
{
    for (Held &held : m_held) {
        if (!held.socket)
            continue;
        held.socket->write(held.remaining.left(bytes));
        held.remaining.remove(0, std::min<qint64>(bytes, held.remaining.size()));
        if (held.remaining.isEmpty()) {
            if (held.close)
                held.socket->disconnectFromHost();
            held.socket = nullptr;
        }
    }
    // Finished entries are only marked in the loop and removed here, since erasing inside it would
    // invalidate the iteration.
    std::erase_if(m_held, [](const Held &held) { return !held.socket; });
}

void LoopbackHTTPServer::accept(QTcpSocket *socket)
{
    socket->setParent(this);
    m_buffers[socket] = Connection {++m_connectionCount, {}, false};
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    // Erasing the entry is how the other methods learn that the connection is gone. The socket is
    // deleted later because it is still emitting this signal.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.erase(socket);
        socket->deleteLater();
    });
    // Bytes that arrived before readyRead was connected may bring no further signal, so they are
    // read now.
    if (socket->bytesAvailable() > 0)
        readFrom(socket);
}

void LoopbackHTTPServer::readFrom(QTcpSocket *socket)
{
    auto entry = m_buffers.find(socket);
    if (entry == m_buffers.end())
        return;
    QByteArray &buffer = entry->second.buffer;
    buffer += socket->readAll();
    // Several requests may wait in one buffer (a kept-alive connection); answer each complete one, in order.
    for (;;) {
        // While a forwarded request is unanswered, later ones stay in the buffer so that answers
        // keep their order; finishForwarding() resumes the reading.
        if (entry->second.waiting)
            return;
        // An incomplete head, or below an incomplete body, stays in the buffer until more bytes
        // arrive.
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        RecordedRequest request;
        request.connection = entry->second.number;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        // A request without Content-Length counts as having no body.
        const qint64 length = request.header("Content-Length").value_or("0").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        // Recorded before any answer or fault is chosen, so a dropped request still appears in the
        // list.
        m_requests.append(request);
        if (!m_target) {
            answer(socket, request, scriptedFor(request));
        } else {
            const WireFault fault = faultFor(request);
            switch (fault.kind) {
            case WireFault::Kind::Answer:
                answer(socket, request, fault.response);
                break;
            case WireFault::Kind::DropBeforeForwarding:
                socket->disconnectFromHost();
                return;
            case WireFault::Kind::Pass:
            case WireFault::Kind::DropAfterForwarding:
            case WireFault::Kind::CutAnswer:
                entry->second.waiting = true;
                // The index is passed because the list may grow, and move its elements, before the
                // target answers.
                forward(socket, m_requests.size() - 1, fault);
                return;
            }
        }
        // The answer may have closed the connection and erased its entry, leaving the entry and
        // buffer references dangling, so the map is searched again before the loop goes on.
        if (m_buffers.find(socket) == m_buffers.end() || socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

ScriptedResponse LoopbackHTTPServer::scriptedFor(const RecordedRequest &request)
{
    const QByteArray path = request.path();
    // Guards come before routes: a missing or different Authorization header gets the challenge
    // and does not use up a scripted response.
    if (auto guard = m_guards.find(path); guard != m_guards.end() && request.header("Authorization") != guard->second.expected) {
        ++guard->second.challenges;
        return ScriptedResponse::text(401, "unauthorised").withHeader("WWW-Authenticate", "Basic realm=\"" + guard->second.realm + '"');
    }
    // A route for the exact method takes precedence over one for "*".
    auto route = m_routes.find({request.method, path});
    if (route == m_routes.end())
        route = m_routes.find({"*", path});
    if (route != m_routes.end() && route->second.responder)
        return route->second.responder(request);
    if (route == m_routes.end() || route->second.responses.empty())
        return ScriptedResponse::text(404, "not found");
    Route &found = route->second;
    // The last response repeats once the list is used up: with two responses, the requests get
    // index 0, 1, 1 and so on.
    const ScriptedResponse &response = found.responses.at(std::min(found.next, found.responses.size() - 1));
    ++found.next;
    return response;
}

WireFault LoopbackHTTPServer::faultFor(const RecordedRequest &request)
{
    const QByteArray path = request.path();
    for (FaultList &list : m_faults) {
        if ((list.method != "*" && list.method != request.method) || !path.startsWith(list.pathPrefix))
            continue;
        // Each matching request uses up one fault. A spent list that does not repeat its last
        // fault lets the search go on to later lists, and finally to a plain pass.
        if (list.next < list.faults.size())
            return list.faults.at(list.next++);
        if (list.after == AfterFaults::RepeatLast && !list.faults.empty())
            return list.faults.back();
    }
    return WireFault::pass();
}

void LoopbackHTTPServer::forward(QTcpSocket *socket, qsizetype index, const WireFault &fault)
{
    const RecordedRequest &request = m_requests.at(index);
    QByteArray prefix = m_target->path(QUrl::FullyEncoded).toLatin1();
    // Trailing slashes go because the request target brings its own: a target path of "/db/" and a
    // request for "/x?y=1" give "/db/x?y=1".
    while (prefix.endsWith('/'))
        prefix.chop(1);
    const QByteArray host = m_target->host().toLatin1();
    const quint16 port = quint16(m_target->port(80));
    // One connection per request, closed by the target after its answer: the answer ends where the connection does.
    QByteArray message = request.method + ' ' + prefix + request.target + " HTTP/1.1\r\n";
    message += "Host: " + host + ':' + QByteArray::number(port) + "\r\n";
    for (const auto &[name, value] : request.headers) {
        // Host must name the target, and the framing fields are written anew to suit this
        // connection.
        if (!isFramingField(name) && !sameName(name, "Host"))
            message += name + ": " + value + "\r\n";
    }
    message += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\nConnection: close\r\n\r\n" + request.body;

    auto *upstream = new QTcpSocket(this);
    // Sockets already deleted leave null pointers behind, which are cleared here so that the list
    // does not grow with every request.
    std::erase_if(m_upstream, [](const QPointer<QTcpSocket> &open) { return !open; });
    m_upstream.emplace_back(upstream);
    // Shared ownership keeps the received bytes and the flag alive for the handlers, which run
    // after this method has returned.
    auto received = std::make_shared<QByteArray>();
    auto finished = std::make_shared<bool>(false);
    const QPointer<QTcpSocket> client(socket);
    connect(upstream, &QTcpSocket::connected, this, [this, upstream, index, message] {
        m_requests[index].forwarded = true;
        upstream->write(message);
    });
    connect(upstream, &QTcpSocket::readyRead, this, [upstream, received] { *received += upstream->readAll(); });
    const auto finish = [this, upstream, received, finished, client, index, fault] {
        // Both signals can arrive for one connection, as Qt reports a remote close as an error
        // before disconnected; the flag lets only the first finish the request.
        if (*finished)
            return;
        *finished = true;
        *received += upstream->readAll();
        upstream->deleteLater();
        finishForwarding(client, index, fault, relayedAnswer(*received));
    };
    connect(upstream, &QTcpSocket::disconnected, this, finish);
    connect(upstream, &QTcpSocket::errorOccurred, this, finish);
    upstream->connectToHost(QString::fromLatin1(host), port);
}

void LoopbackHTTPServer::finishForwarding(
    const QPointer<QTcpSocket> &socket, qsizetype index, const WireFault &fault, const std::optional<ScriptedResponse> &relayed)
{
    RecordedRequest &request = m_requests[index];
    // Stored even when the client has already left; 0 means that the target gave no usable answer.
    request.forwardedStatus = relayed ? relayed->status : 0;
    const auto entry = socket ? m_buffers.find(socket.data()) : m_buffers.end();
    if (entry == m_buffers.end())
        return;
    entry->second.waiting = false;
    if (!relayed || fault.kind == WireFault::Kind::DropAfterForwarding) {
        socket->disconnectFromHost();
        return;
    }
    ScriptedResponse response = *relayed;
    if (fault.kind == WireFault::Kind::CutAnswer) {
        // The full length is noted before the cut: a 100-byte body cut to 30 is announced as 100,
        // and the client sees the connection end 70 bytes early.
        response.declaredLength = response.body.size();
        response.body.truncate(fault.bytes);
    }
    answer(socket, RecordedRequest(request), response);
    // Requests that waited in the buffer cause no new readyRead, so reading is restarted by hand.
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        readFrom(socket);
}

void LoopbackHTTPServer::answer(QTcpSocket *socket, const RecordedRequest &request, const ScriptedResponse &response)
{
    if (response.closeWithoutAnswer) {
        socket->disconnectFromHost();
        return;
    }
    // A declared length forces a close because it may promise more bytes than are sent, and the
    // client would wait for them. With endsByClosing, the close itself marks the end of the body.
    const bool close
        = response.closeConnection || response.declaredLength || response.endsByClosing || request.header("Connection").value_or("").toLower() == "close";
    QByteArray head
        = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // One framing is chosen: chunked first, then none for a body ended by closing, otherwise a
    // length.
    if (response.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!response.endsByClosing)
        head += "Content-Length: " + QByteArray::number(response.declaredLength.value_or(response.body.size())) + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    head += "\r\n";

    QByteArray body = response.body;
    if (response.chunked && request.method != "HEAD") {
        QByteArray chunks;
        // Pieces of seven bytes make even short bodies span several chunks: 16 bytes go out as 7,
        // 7 and 2, followed by the zero chunk.
        for (qsizetype at = 0; at < body.size(); at += 7) {
            const QByteArray piece = body.mid(at, 7);
            chunks += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        body = chunks + "0\r\n\r\n";
    }
    // An answer to HEAD keeps the headers that describe the body but must not carry the body
    // itself.
    if (request.method == "HEAD")
        body.clear();
    socket->write(head);
    // The head has gone out already; the body, in its chunked form if any, waits for
    // sendHeldBody(), which also takes over the closing.
    if (response.holdBody) {
        m_held.push_back(Held {socket, body, close});
        return;
    }
    socket->write(body);
    // Qt sends the bytes still queued before it closes, so the body is not lost.
    if (close)
        socket->disconnectFromHost();
}

// Processes events in the calling thread until the condition holds. The condition is tested before
// the deadline, so one that already holds succeeds even with 0 milliseconds, and a timeout is
// noticed at about the next 10 ms tick.
bool waitUntil(const std::function<bool()> &condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // The tick wakes the wait below even when nothing else happens, so the deadline is checked.
    QTimer tick;
    tick.start(10);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace vantrel::test
