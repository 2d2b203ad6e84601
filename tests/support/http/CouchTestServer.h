#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QTemporaryDir;

namespace vantrel::test
{

/**
 * A CouchDB-compatible server on 127.0.0.1 (express-pouchdb over PouchDB's in-memory adapter, run with node from
 * tests/support/couch-test-server), for the sync tests and benchmarks. It starts in a temporary working folder of
 * its own, has one server admin, and ends when destroyed. Without node or its modules, isRunning() is false and
 * errorString() says to run ./scripts/test, which installs them.
 */
class CouchTestServer
{
public:
    static inline const QString AdminName = QStringLiteral("admin");
    static inline const QString AdminPassword = QStringLiteral("admin-secret");

    CouchTestServer();
    ~CouchTestServer();
    CouchTestServer(const CouchTestServer &) = delete;
    CouchTestServer &operator=(const CouchTestServer &) = delete;

    bool isRunning() const { return m_port != 0; }
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    /** "http://127.0.0.1:<port>" followed by `pathAndQuery`. */
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;

    struct Answer
    {
        int status = 0;
        QByteArray body;
    };
    /** One request as the admin (or as `user`:`password` when given); waits at most 10 s of real time. */
    Answer request(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {}, const QString &user = AdminName,
        const QString &password = AdminPassword) const;

    /** Adds a user (a "_users" document); true when the server stored it. */
    bool addUser(const QString &name, const QString &password);
    /** Makes a database whose "_security" names `members` as its only members. */
    bool addDatabase(const QString &name, const QStringList &members);
    /** The server's limit of one request's JSON body (CouchDB's "max_document_size"). */
    bool setMaximumDocumentSize(qint64 bytes);

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    // The server's process, and the pipe to its standard input: closing it ends the server.
    qint64 m_pid = -1;
    int m_input = -1;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace vantrel::test
