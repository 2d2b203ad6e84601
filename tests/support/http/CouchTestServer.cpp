/*
 * Runs a CouchDB-style server under node for the life of one object and talks to it over loopback
 * HTTP. The constructor starts the process, learns its port from what it prints and then creates
 * the admin; a step that fails leaves its message in m_error. request() blocks until an answer or
 * a timeout, and the methods that add users and databases or change the configuration are built on
 * it. The destructor closes the pipe in m_input and waits for the process to go.
 */
#include "CouchTestServer.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char **environ;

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
    // Started with posix_spawn, not QProcess: QProcess's child runs in the parent's memory until it starts the program,
    // and under ThreadSanitizer the sanitizer's own bookkeeping of that child lands on the parent's thread, which it
    // then watches no more: every later hand-off to or from that thread reads as a data race.
    int input[2];
    // Close-on-exec keeps the write end out of node: a child holding it would never see its own
    // input end. The copy made on standard input below does not carry the flag.
    if (pipe2(input, O_CLOEXEC) != 0) {
        m_error = u"no pipe for the test server"_s;
        return;
    }
    const QByteArray outputPath = QFile::encodeName(m_folder->filePath(u"output.txt"_s));
    const QByteArray errorPath = QFile::encodeName(m_folder->filePath(u"errors.txt"_s));
    const QByteArray folder = QFile::encodeName(m_folder->path());
    QByteArray program = QFile::encodeName(node);
    QByteArray script = QFile::encodeName(serverFolder + u"/server.js"_s);
    char *arguments[] = {program.data(), script.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    // Files rather than pipes for what it prints: nothing here reads them while the tests run, and a full pipe would
    // stop the server.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Changes the folder in the child only, so files the server creates by relative path land in
    // the temporary folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    // posix_spawn returns the error number itself, so strerror() takes the result and not errno.
    if (spawned != 0) {
        ::close(input[1]);
        m_error = u"node did not start: "_s + QString::fromLocal8Bit(strerror(spawned)) + InstallHint;
        return;
    }
    m_pid = pid;
    m_input = input[1];
    const auto readFile = [](const QByteArray &path) {
        QFile file(QFile::decodeName(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QDeadlineTimer deadline(20000);
    bool running = true;
    while (!deadline.hasExpired() && running) {
        // Zero means the child still runs. Its output is read once more even after it has ended.
        running = waitpid(pid, nullptr, WNOHANG) == 0;
        const QByteArray output = readFile(outputPath);
        const qsizetype at = output.indexOf("PORT ");
        // Waits for the line's end, so a half-written number is not taken for the port. In "PORT
        // 5984\n" at is 0 and end is 9, and mid(5, 4) gives 5984.
        const qsizetype end = at >= 0 ? output.indexOf('\n', at) : -1;
        if (end > at) {
            m_port = quint16(output.mid(at + 5, end - at - 5).trimmed().toUInt());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The loop has already reaped the child, and the system may reuse its number, so the
    // destructor must not wait for it or kill it. After a mere timeout m_pid stays, and the
    // destructor ends the server.
    if (!running)
        m_pid = -1;
    if (m_port == 0) {
        m_error = u"the test server did not start: "_s + QString::fromUtf8(readFile(errorPath)).left(2000) + InstallHint;
        return;
    }
    // The admin: the first server admin ends the "admin party" in which everyone is one.
    const Answer admin = request("PUT", u"/_config/admins/"_s + AdminName, '"' + AdminPassword.toUtf8() + '"', {}, {});
    // A status of 0 means that no HTTP answer came.
    if (admin.status != 200) {
        m_error = u"the test server refused its admin: "_s + QString::number(admin.status) + u' ' + QString::fromUtf8(admin.body);
        m_port = 0;
    }
}

CouchTestServer::~CouchTestServer()
{
    // The server ends when its standard input closes.
    if (m_input >= 0)
        ::close(m_input);
    if (m_pid < 0)
        return;
    const pid_t pid = pid_t(m_pid);
    const QDeadlineTimer deadline(5000);
    // After five seconds the server is killed, and the blocking wait then leaves no zombie.
    // m_folder is destroyed after this body, so the folder outlives the process using it.
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
    // Cuts the last character of the base address because pathAndQuery brings its own leading
    // slash. The path must already be percent-encoded.
    QNetworkRequest request(QUrl::fromEncoded(url().toEncoded().chopped(1) + pathAndQuery.toUtf8()));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json");
    // An empty user sends no credentials, as the constructor needs before an admin exists.
    if (!user.isEmpty())
        request.setRawHeader("Authorization", "Basic " + (user + u':' + password).toUtf8().toBase64());
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    // A local event loop makes the asynchronous reply synchronous, for ten seconds at most. Other
    // events of this thread are also handled meanwhile, so slots may run during a request.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Answer answer;
    // Without a response the attribute is invalid and becomes 0, which no caller takes for
    // success.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    delete reply;
    return answer;
}

bool CouchTestServer::addUser(const QString &name, const QString &password)
{
    const QJsonObject user {
        {u"_id"_s, QString(u"org.couchdb.user:"_s + name)}, {u"name"_s, name}, {u"password"_s, password}, {u"roles"_s, QJsonArray()}, {u"type"_s, u"user"_s}};
    // The document's address must match its _id, the prefix plus the name: "ann" goes to
    // /_users/org.couchdb.user%3Aann.
    const Answer answer = request(
        "PUT", u"/_users/"_s + QString::fromLatin1(QUrl::toPercentEncoding(u"org.couchdb.user:"_s + name)), QJsonDocument(user).toJson(QJsonDocument::Compact));
    return answer.status == 201 || answer.status == 202;
}

bool CouchTestServer::addDatabase(const QString &name, const QStringList &members)
{
    // Encoding keeps a name with a slash in one path segment: "a/b" becomes /a%2Fb.
    const QString path = u'/' + QString::fromLatin1(QUrl::toPercentEncoding(name));
    const Answer created = request("PUT", path);
    // A database that already exists is refused, so this returns false and leaves its security
    // settings alone.
    if (created.status != 201 && created.status != 202)
        return false;
    // Access is by user name only, with no roles. CouchDB treats a database with neither member
    // names nor roles as public, so an empty members list opens it to everyone.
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

// Applies to the whole server, not one database, and lasts until set again.
bool CouchTestServer::setMaximumDocumentSize(qint64 bytes)
{
    // The configuration API takes every value as a JSON string.
    return request("PUT", u"/_config/couchdb/max_document_size"_s, '"' + QByteArray::number(bytes) + '"').status == 200;
}

} // namespace vantrel::test
