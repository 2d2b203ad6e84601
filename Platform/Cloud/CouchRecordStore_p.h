#pragma once

#include <Platform/Cloud/CouchRecordStore.h>

#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Core/Errors/Error.h>
#include <Platform/Network/URLSession.h>
#include <Platform/Network/URLSessionDelegate.h>

#include <QPromise>

#include <atomic>
#include <map>
#include <mutex>

namespace platform
{

/** What came back for one request: a transport error, or a status with its body. */
struct Reply
{
    std::optional<Error> transportError;
    int status = 0;
    QByteArray body;
    std::optional<QString> retryAfter;
};

/** A record of a modify-records operation with its document. */
struct PendingDocument
{
    CloudRecord record;
    QString documentID;
    QByteArray document;
};

/** What a modify-records operation has found so far. */
struct ModifyState
{
    CloudModifyRecordsResult result;
};

class CouchCloudDatabasePrivate : public URLSessionDelegate, public std::enable_shared_from_this<CouchCloudDatabasePrivate>
{
public:
    /** What a request addressed, which decides what a 404 means. */
    enum class Target { Database, Document, Other };

    explicit CouchCloudDatabasePrivate(CouchServerConfiguration configuration);
    ~CouchCloudDatabasePrivate() override;

    void willPerformHTTPRedirection(URLSession &session, const std::shared_ptr<URLSessionDataTask> &task, const HTTPURLResponse &response,
        const URLRequest &newRequest, std::function<void(std::optional<URLRequest>)> completion) override;
    void didReceiveChallenge(URLSession &session, const std::shared_ptr<URLSessionDataTask> &task, const URLAuthenticationChallenge &challenge,
        URLAuthenticationChallengeCompletion completion) override;

    QUrl urlFor(const QByteArray &encodedPath, const QByteArray &query) const;
    /** The database's path, followed by `rest` when given (already encoded). */
    QByteArray databasePath(const QByteArray &rest = {}) const;
    void setPassword(std::optional<QString> password);
    std::optional<QString> password() const;

    /** How an answer may travel. */
    enum class Encoding {
        /** Compressed when the server likes. */
        Any,
        /** As sent: a compressing server or proxy holds small writes (a heartbeat) back until it has more. */
        Identity,
    };

    /**
     * Sends one request; `done` runs on the main thread. A positive `idleTimeout` replaces the session's 60 s without
     * a byte. Answers the request's number, for cancel().
     */
    quint64 send(const QString &method, const QByteArray &encodedPath, const QByteArray &query, std::optional<QByteArray> body,
        std::function<void(const Reply &)> done, qint64 maximumBytes = URLSessionConfiguration::DefaultMaximumResponseBytes, double idleTimeout = 0,
        Encoding encoding = Encoding::Any);
    /** Ends one request at once: its `done` sees a cancellation. */
    void cancel(quint64 request);
    void cancelAll();
    Error errorForReply(const Reply &reply, Target target) const;

    void checkAccount(std::function<void(CloudAccountCheck)> done);
    void sendSessionCheck(std::function<void(CloudAccountCheck)> done);
    void ensureIndex(std::function<void()> done);
    void saveZone(const CloudRecordZone &zone, const std::shared_ptr<QPromise<CloudRecordZone>> &promise);
    void saveOne(const CloudRecord &record, const std::shared_ptr<QPromise<CloudRecord>> &promise);
    void saveBatch(QList<PendingDocument> batch, const std::shared_ptr<ModifyState> &state, std::function<void()> done);
    void attachServerRevisions(
        const QList<PendingDocument> &batch, const QStringList &documentIDs, const std::shared_ptr<ModifyState> &state, std::function<void()> done);
    using AttachmentsFetched = std::function<void(QList<CloudRecord>, std::optional<Error>)>;
    /**
     * Reads, one request at a time from `next` on, the bytes of every attachment the records name without them. An
     * attachment the server has not got, or one larger than a puzzle file, is left out of its record; any other
     * failure ends the reading with its error. `done` runs on the main thread.
     */
    void fetchAttachments(QList<CloudRecord> records, qsizetype next, AttachmentsFetched done);

    const CouchServerConfiguration m_configuration;
    const QString m_databaseName;

private:
    mutable std::mutex m_mutex;
    std::optional<QString> m_password;
    std::map<quint64, std::weak_ptr<URLSessionDataTask>> m_tasks;
    std::atomic<bool> m_indexRequested = false;
    WorkerPool m_keyringPool {1};
    // Last, so it goes first: the session calls this object as its delegate until then.
    std::unique_ptr<URLSession> m_session;
};

} // namespace platform
