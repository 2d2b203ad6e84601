#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Cloud/CloudError.h>
#include <Platform/Core/Cloud/CloudRecord.h>

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform
{

class CloudDatabase;

/**
 * The record store of one application: named by a container identifier, with a private database per user.
 *
 * Containers are made through a backend that the application installs once at start-up
 * (setBackendFactory). Without a backend a container still has its identifier and databases, but a
 * database reports itself unavailable: nothing pretends to reach a service it does not reach.
 */
class PLATFORMCORE_EXPORT CloudContainer
{
public:
    using BackendFactory = std::function<std::shared_ptr<CloudContainer>(const QString &containerIdentifier)>;

    /** The container named \a containerIdentifier from the installed backend, or a backend-less one. */
    static std::shared_ptr<CloudContainer> containerWithIdentifier(const QString &containerIdentifier);
    /** Installs the backend used by later containerWithIdentifier calls (an empty factory removes it). */
    static void setBackendFactory(BackendFactory factory);

    explicit CloudContainer(QString containerIdentifier);
    virtual ~CloudContainer();

    const QString &containerIdentifier() const { return m_containerIdentifier; }
    /** The current user's private database of this container. */
    virtual std::shared_ptr<CloudDatabase> privateCloudDatabase();

private:
    QString m_containerIdentifier;
    std::shared_ptr<CloudDatabase> m_privateDatabase;
};

/** The state of the user's account with the record store. */
enum class CloudAccountStatus {
    couldNotDetermine = 0,
    available = 1,
    restricted = 2,
    noAccount = 3,
    temporarilyUnavailable = 4,
};

/** An account check's outcome, with the failure behind a status other than available. */
struct PLATFORMCORE_EXPORT CloudAccountCheck
{
    CloudAccountStatus status = CloudAccountStatus::couldNotDetermine;
    std::optional<Error> error;
};

/** One record's outcome in an operation on several: the record as the server keeps it, or its error. */
struct PLATFORMCORE_EXPORT CloudRecordResult
{
    CloudRecordID recordID;
    std::optional<CloudRecord> record;
    std::optional<Error> error;
};

/**
 * What a modify-records operation did: one result per record the server answered for, and the operation's own error.
 * The error is a partial failure (its user info names the records that failed) when some record failed otherwise
 * than by existing already, or the failure that stopped the operation; nothing when every record was saved or
 * existed already.
 */
struct PLATFORMCORE_EXPORT CloudModifyRecordsResult
{
    QList<CloudRecordResult> perRecord;
    std::optional<Error> error;
};

/** A page of a zone's changes: the records changed since the token sent, the token to send next time, and whether more wait. */
struct PLATFORMCORE_EXPORT CloudZoneChanges
{
    QList<CloudRecord> changedRecords;
    QByteArray serverChangeToken;
    bool moreComing = false;
};

/** A query of the records of one type whose field `fieldName` equals the text `value`. */
struct PLATFORMCORE_EXPORT CloudQuery
{
    QString recordType;
    QString fieldName;
    QString value;
};

/** A page of a query's records and, when more follow, the cursor that continues it. */
struct PLATFORMCORE_EXPORT CloudQueryResult
{
    QList<CloudRecord> records;
    std::optional<QByteArray> cursor;
};

/** Keeps a change listener running; destroying it stops the listener (a request in flight is cancelled). */
class PLATFORMCORE_EXPORT CloudChangeListener
{
public:
    virtual ~CloudChangeListener();
};

/** What a change listener tells its owner and asks of it; each is called on the main thread. */
struct PLATFORMCORE_EXPORT CloudChangeListenerHandlers
{
    /** The server answered; `changed` when it reported changes of the zone (the listener goes on after them). */
    std::function<void(bool changed)> answered;
    /** A request failed: the seconds until the listener asks again, or nothing to end it (it sends nothing more). */
    std::function<std::optional<double>(const Error &error)> failed;
    /** Seconds the next request has to wait because the server asked for a pause; 0 sends it at once. Asked before each request. */
    std::function<double()> deferral;
};

/**
 * One database of a container.
 *
 * Every operation returns at once with a future; a future that ends in failure holds a platform::ErrorException of
 * CloudErrorDomain. The backend-less default answers noAccount and fails every other operation with
 * notAuthenticated: nothing pretends to reach a service it does not reach.
 */
class PLATFORMCORE_EXPORT CloudDatabase
{
public:
    enum class Scope {
        Public,
        Private,
        Shared,
    };

    CloudDatabase(QString containerIdentifier, Scope scope);
    virtual ~CloudDatabase();

    const QString &containerIdentifier() const { return m_containerIdentifier; }
    Scope databaseScope() const { return m_scope; }
    /** Whether a backend serves this database; false for the backend-less default. */
    virtual bool isAvailable() const { return false; }

    /** The account's state with the failure behind it; the future never fails. */
    virtual QFuture<CloudAccountCheck> checkAccount();
    /** The account's state as checkAccount() answers it; the future never fails. */
    QFuture<CloudAccountStatus> accountStatus();
    /** The name of the current user's own record; fails while the account is not available. */
    virtual QFuture<QString> fetchUserRecordName();
    /** Saves a zone; a zone that exists already fails with serverRejectedRequest and CloudZoneAlreadyExistsKey. */
    virtual QFuture<CloudRecordZone> saveRecordZone(const CloudRecordZone &zone);
    virtual QFuture<CloudRecordZone> fetchRecordZone(const CloudRecordZoneID &zoneID);
    /** Saves a record only if the server has none of its name (serverRecordChanged with the server's record otherwise). */
    virtual QFuture<CloudRecord> saveRecord(const CloudRecord &record);
    /** Saves records, each on its own (not atomic), only where the server has none of that name. The future never fails. */
    virtual QFuture<CloudModifyRecordsResult> modifyRecords(const QList<CloudRecord> &recordsToSave);
    /**
     * The records of these names: each found (with its assets; an asset the server cannot give is left out), or
     * failed with unknownItem, or with invalidArguments when the server's copy does not read as a record.
     */
    virtual QFuture<QList<CloudRecordResult>> fetchRecords(const QList<CloudRecordID> &recordIDs);
    /** A page of at most `resultsLimit` changes of the zone since `token` (all since the start without one). */
    virtual QFuture<CloudZoneChanges> fetchZoneChanges(const CloudRecordZoneID &zoneID, const std::optional<QByteArray> &token, int resultsLimit);
    /** A page of the query's records with only `desiredKeys`, continuing `cursor` when given. */
    virtual QFuture<CloudQueryResult> performQuery(
        const CloudQuery &query, const CloudRecordZoneID &zoneID, const std::optional<QByteArray> &cursor, const QStringList &desiredKeys);
    /**
     * Watches the zone for changes made from now on, telling `handlers` of each answer and failure, until the listener
     * returned is destroyed or a failure ends it; null when unsupported. Main thread, as is the listener's end.
     */
    virtual std::unique_ptr<CloudChangeListener> listenForChanges(const CloudRecordZoneID &zoneID, CloudChangeListenerHandlers handlers);
    /** Ends every request in flight at once (their futures fail with operationCancelled); later requests still go. Any thread. */
    virtual void cancelAllRequests() { }

private:
    QString m_containerIdentifier;
    Scope m_scope;
};

} // namespace platform
