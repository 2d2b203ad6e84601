#include "CouchTestServer.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace vantrel::test
{

namespace
{

const QString InstallHint = u"; run ./scripts/test once, which installs node and the test server's modules"_s;

} // namespace

CouchTestServer::CouchTestServer()
    : m_folder(std::make_unique<QTemporaryDir>())
{
    const QString serverFolder = QStringLiteral(VANTREL_COUCH_TEST_SERVER_DIR);
    const QString node = QStandardPaths::findExecutable(u"node"_s);
    if (node.isEmpty()) {
        m_error = u"node is not installed"_s + InstallHint;
        return;
    }
    if (!QFileInfo::exists(serverFolder + u"/node_modules/express-pouchdb"_s)) {
        m_error = u"the test server's modules are not installed in "_s + serverFolder + InstallHint;
        return;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setWorkingDirectory(m_folder->path());
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(node, {serverFolder + u"/server.js"_s});
    if (!m_process->waitForStarted(20000)) {
        m_error = u"node did not start: "_s + m_process->errorString() + InstallHint;
        return;
    }
    QByteArray output;
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        m_process->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        output += m_process->readAllStandardOutput();
        const qsizetype at = output.indexOf("PORT ");
        const qsizetype end = at >= 0 ? output.indexOf('\n', at) : -1;
        if (end > at) {
            m_port = quint16(output.mid(at + 5, end - at - 5).trimmed().toUInt());
            break;
        }
    }
    if (m_port == 0) {
        m_error = u"the test server did not start: "_s + QString::fromUtf8(m_process->readAllStandardError()).left(2000) + InstallHint;
        return;
    }
    // The admin: the first server admin ends the "admin party" in which everyone is one.
    const Answer admin = request("PUT", u"/_config/admins/"_s + AdminName, '"' + AdminPassword.toUtf8() + '"', {}, {});
    if (admin.status != 200) {
        m_error = u"the test server refused its admin: "_s + QString::number(admin.status) + u' ' + QString::fromUtf8(admin.body);
        m_port = 0;
    }
}

CouchTestServer::~CouchTestServer()
{
    if (!m_process)
        return;
    // The server ends when its standard input closes.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QUrl CouchTestServer::url(const QString &pathAndQuery) const
{
    return QUrl(u"http://127.0.0.1:"_s + QString::number(m_port) + pathAndQuery);
}

CouchTestServer::Answer CouchTestServer::request(
    const QByteArray &method, const QString &pathAndQuery, const QByteArray &body, const QString &user, const QString &password) const
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl::fromEncoded(url().toEncoded().chopped(1) + pathAndQuery.toUtf8()));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json");
    if (!user.isEmpty())
        request.setRawHeader("Authorization", "Basic " + (user + u':' + password).toUtf8().toBase64());
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    delete reply;
    return answer;
}

bool CouchTestServer::addUser(const QString &name, const QString &password)
{
    const QJsonObject user {
        {u"_id"_s, QString(u"org.couchdb.user:"_s + name)}, {u"name"_s, name}, {u"password"_s, password}, {u"roles"_s, QJsonArray()}, {u"type"_s, u"user"_s}};
    const Answer answer = request(
        "PUT", u"/_users/"_s + QString::fromLatin1(QUrl::toPercentEncoding(u"org.couchdb.user:"_s + name)), QJsonDocument(user).toJson(QJsonDocument::Compact));
    return answer.status == 201 || answer.status == 202;
}

bool CouchTestServer::addDatabase(const QString &name, const QStringList &members)
{
    const QString path = u'/' + QString::fromLatin1(QUrl::toPercentEncoding(name));
    const Answer created = request("PUT", path);
    if (created.status != 201 && created.status != 202)
        return false;
    QJsonObject memberList;
    memberList.insert(u"names"_s, QJsonArray::fromStringList(members));
    memberList.insert(u"roles"_s, QJsonArray());
    QJsonObject adminList;
    adminList.insert(u"names"_s, QJsonArray());
    adminList.insert(u"roles"_s, QJsonArray());
    QJsonObject security;
    security.insert(u"members"_s, memberList);
    security.insert(u"admins"_s, adminList);
    return request("PUT", path + u"/_security"_s, QJsonDocument(security).toJson(QJsonDocument::Compact)).status == 200;
}

bool CouchTestServer::setMaximumDocumentSize(qint64 bytes)
{
    // The configuration API takes every value as a JSON string.
    return request("PUT", u"/_config/couchdb/max_document_size"_s, '"' + QByteArray::number(bytes) + '"').status == 200;
}

} // namespace vantrel::test
