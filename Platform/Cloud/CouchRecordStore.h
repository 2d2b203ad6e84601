#pragma once

#include <PlatformCloud/platformcloud_export.h>

#include <Platform/Core/Cloud/CloudContainer.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace platform
{

class CouchCloudDatabasePrivate;

/** Where the record store reaches its CouchDB server, and as whom. */
struct PLATFORMCLOUD_EXPORT CouchServerConfiguration
{
    /** The server's base address (isAcceptableCloudServerAddress); a path prefix is allowed. */
    QUrl address;
    QString userName;
    /**
     * Reads the stored password; called off the main thread at each account check (it may block on the keyring).
     * Nothing or an empty text means no password is stored.
     */
    std::function<std::optional<QString>()> passwordProvider;
    /** Certificates (PEM) trusted besides the system's, for tests only. */
    QList<QByteArray> additionalTrustedCertificatesForTesting;
};

/**
 * The private database of a user on a CouchDB server, as the cloud record store.
 *
 * One database per user (cloudDatabaseNameForUser) holds every record as a document; the zone is that database.
 * Requests go through one URL session of its own, with the user's name and password (HTTP Basic) on every request,
 * no cookies, no redirect followed and every challenge answered with its 401. The password is read at each account
 * check and kept in memory only. Make and destroy it on the main thread; its operations may be called from any thread
 * and their futures end on the main thread, so never wait for one there.
 */
class PLATFORMCLOUD_EXPORT CouchCloudDatabase : public CloudDatabase
{
public:
    CouchCloudDatabase(QString containerIdentifier, CouchServerConfiguration configuration);
    ~CouchCloudDatabase() override;

    /** The name of the user's database on the server. */
    QString databaseName() const;

    bool isAvailable() const override { return true; }
    QFuture<CloudAccountCheck> checkAccount() override;
    QFuture<QString> fetchUserRecordName() override;
    QFuture<CloudRecordZone> saveRecordZone(const CloudRecordZone &zone) override;
    QFuture<CloudRecordZone> fetchRecordZone(const CloudRecordZoneID &zoneID) override;
    QFuture<CloudRecord> saveRecord(const CloudRecord &record) override;
    QFuture<CloudModifyRecordsResult> modifyRecords(const QList<CloudRecord> &recordsToSave) override;
    QFuture<QList<CloudRecordResult>> fetchRecords(const QList<CloudRecordID> &recordIDs) override;
    QFuture<CloudZoneChanges> fetchZoneChanges(const CloudRecordZoneID &zoneID, const std::optional<QByteArray> &token, int resultsLimit) override;
    QFuture<CloudQueryResult> performQuery(
        const CloudQuery &query, const CloudRecordZoneID &zoneID, const std::optional<QByteArray> &cursor, const QStringList &desiredKeys) override;
    /**
     * A long poll of the database's changes kept open while the listener lives ("_changes" with feed=longpoll and a
     * heartbeat every 30 s; 90 s without a byte fail it), from now on, each answer continuing from its last sequence.
     */
    std::unique_ptr<CloudChangeListener> listenForChanges(const CloudRecordZoneID &zoneID, CloudChangeListenerHandlers handlers) override;

    void cancelAllRequests() override;

private:
    std::shared_ptr<CouchCloudDatabasePrivate> d;
};

/** A container whose private database is a CouchCloudDatabase. */
class PLATFORMCLOUD_EXPORT CouchCloudContainer : public CloudContainer
{
public:
    CouchCloudContainer(QString containerIdentifier, CouchServerConfiguration configuration);
    ~CouchCloudContainer() override;

    std::shared_ptr<CloudDatabase> privateCloudDatabase() override;

private:
    std::shared_ptr<CouchCloudDatabase> m_database;
};

} // namespace platform
