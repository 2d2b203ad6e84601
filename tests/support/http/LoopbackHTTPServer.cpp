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
        return "Status";
    }
}

} // namespace

std::optional<QByteArray> RecordedRequest::header(const QByteArray &name) const
{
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
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        configuration.setProtocol(versions == TLSVersions::OnlyTLS11 ? QSsl::TlsV1_1 : QSsl::AnyProtocol);
        QT_WARNING_POP
        server->setSslConfiguration(configuration);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            accept(socket);
    });
    m_server->listen(QHostAddress::LocalHost, 0);
}

LoopbackHTTPServer::~LoopbackHTTPServer()
{
    m_server->close();
    for (auto &[socket, buffer] : m_buffers) {
        socket->disconnect(this);
        socket->abort();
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
    m_routes[{method, path}] = Route {{response}, 0};
}

void LoopbackHTTPServer::setResponses(const QByteArray &method, const QByteArray &path, std::vector<ScriptedResponse> responses)
{
    m_routes[{method, path}] = Route {std::move(responses), 0};
}

void LoopbackHTTPServer::requireBasicAuthentication(const QByteArray &path, const QByteArray &realm, const QByteArray &user, const QByteArray &password)
{
    m_guards[path] = Guard {realm, "Basic " + QByteArray(user + ':' + password).toBase64(), 0};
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

int LoopbackHTTPServer::heldCount() const
{
    int count = 0;
    for (const Held &held : m_held)
        count += held.socket ? 1 : 0;
    return count;
}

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
    std::erase_if(m_held, [](const Held &held) { return !held.socket; });
}

void LoopbackHTTPServer::accept(QTcpSocket *socket)
{
    socket->setParent(this);
    m_buffers[socket] = {++m_connectionCount, {}};
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.erase(socket);
        socket->deleteLater();
    });
    if (socket->bytesAvailable() > 0)
        readFrom(socket);
}

void LoopbackHTTPServer::readFrom(QTcpSocket *socket)
{
    auto entry = m_buffers.find(socket);
    if (entry == m_buffers.end())
        return;
    QByteArray &buffer = entry->second.second;
    buffer += socket->readAll();
    // Several requests may wait in one buffer (a kept-alive connection); answer each complete one.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        RecordedRequest request;
        request.connection = entry->second.first;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        const qint64 length = request.header("Content-Length").value_or("0").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        m_requests.append(request);
        answer(socket, request);
        if (m_buffers.find(socket) == m_buffers.end() || socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

ScriptedResponse LoopbackHTTPServer::scriptedFor(const RecordedRequest &request)
{
    const QByteArray path = request.path();
    if (auto guard = m_guards.find(path); guard != m_guards.end() && request.header("Authorization") != guard->second.expected) {
        ++guard->second.challenges;
        return ScriptedResponse::text(401, "unauthorised").withHeader("WWW-Authenticate", "Basic realm=\"" + guard->second.realm + '"');
    }
    auto route = m_routes.find({request.method, path});
    if (route == m_routes.end())
        route = m_routes.find({"*", path});
    if (route == m_routes.end() || route->second.responses.empty())
        return ScriptedResponse::text(404, "not found");
    Route &found = route->second;
    const ScriptedResponse &response = found.responses.at(std::min(found.next, found.responses.size() - 1));
    ++found.next;
    return response;
}

void LoopbackHTTPServer::answer(QTcpSocket *socket, const RecordedRequest &request)
{
    const ScriptedResponse response = scriptedFor(request);
    if (response.closeWithoutAnswer) {
        socket->disconnectFromHost();
        return;
    }
    const bool close
        = response.closeConnection || response.declaredLength || response.endsByClosing || request.header("Connection").value_or("").toLower() == "close";
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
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
        for (qsizetype at = 0; at < body.size(); at += 7) {
            const QByteArray piece = body.mid(at, 7);
            chunks += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        body = chunks + "0\r\n\r\n";
    }
    if (request.method == "HEAD")
        body.clear();
    socket->write(head);
    if (response.holdBody) {
        m_held.push_back(Held {socket, body, close});
        return;
    }
    socket->write(body);
    if (close)
        socket->disconnectFromHost();
}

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
