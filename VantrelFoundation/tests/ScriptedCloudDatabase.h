/*
 * Lets cloud sync tests run with no network: each request is noted and comes back as a future that
 * is already finished. A test queues failures or batch answers, runs the code under test, then
 * reads counts and records back as copies. Failed zone and single saves carry their error inside
 * the future as an exception, while a failed batch is an ordinary result with errors in it. The
 * script and the records sent share one mutex; change listening stays outside it and belongs to
 * the main thread. The helpers at the end build the errors to queue.
 */
#pragma once

// A record store that answers from a script, at once, for tests of cloud sync in virtual time: the account's status,
// the zone's save and the records saved, each answer taken from the front of its list (success once the list is empty).

#include <VantrelFoundation/Sync/VTCloudSyncBackend.h>

#include <Platform/Core/Cloud/CloudContainer.h>
#include <Platform/Core/Cloud/CloudError.h>

#include <QFuture>
#include <QList>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class ScriptedCloudDatabase : public platform::CloudDatabase
{
public:
    ScriptedCloudDatabase()
        : CloudDatabase(VTCloudSyncBackend::containerIdentifier, Scope::Private)
    {
    }

    // A constant, so a test plays an unusable account through setStatus(), which checkAccount()
    // reports.
    bool isAvailable() const override { return true; }

    QFuture<platform::CloudAccountCheck> checkAccount() override
    {
        std::lock_guard lock(m_mutex);
        ++m_accountChecks;
        return QtFuture::makeReadyFuture(platform::CloudAccountCheck {m_status, std::nullopt});
    }

    QFuture<platform::CloudRecordZone> saveRecordZone(const platform::CloudRecordZone &zone) override
    {
        std::lock_guard lock(m_mutex);
        // Counted before the answer is chosen, so failed tries count too: one queued error
        // followed by a retry that succeeds makes zoneSaves() return 2.
        ++m_zoneSaves;
        if (m_zoneAnswers.isEmpty())
            return QtFuture::makeReadyFuture(zone);
        return failed<platform::CloudRecordZone>(m_zoneAnswers.takeFirst());
    }

    QFuture<platform::CloudRecord> saveRecord(const platform::CloudRecord &record) override
    {
        std::lock_guard lock(m_mutex);
        // Noted before the answer is chosen, so savedOne() also lists records whose save failed,
        // and lists them with the tag they were sent with.
        m_savedOne.append(record);
        if (!m_saveAnswers.isEmpty())
            return failed<platform::CloudRecord>(m_saveAnswers.takeFirst());
        platform::CloudRecord saved = record;
        saved.setRecordChangeTag(tagFor(record.recordID().recordName));
        return QtFuture::makeReadyFuture(saved);
    }

    /** Answers a batch: the default saves every record with the tag tagFor(name). */
    using BatchAnswer = std::function<platform::CloudModifyRecordsResult(const QList<platform::CloudRecord> &)>;

    QFuture<platform::CloudModifyRecordsResult> modifyRecords(const QList<platform::CloudRecord> &records) override
    {
        // The default is replaced below if a scripted answer is waiting.
        BatchAnswer answer = savedAll;
        {
            std::lock_guard lock(m_mutex);
            m_batches.append(records);
            if (!m_batchAnswers.isEmpty())
                answer = m_batchAnswers.takeFirst();
        }
        // The answer runs after the lock is released, so a scripted one may call this store's
        // readers; with m_mutex still held they would deadlock, since std::mutex is not recursive.
        return QtFuture::makeReadyFuture(answer(records));
    }

    // Depends on the name alone: "ABCDEFGH-1234" gives "1-ABCDEFGH". Saving a record again gives
    // the same tag, and names that share their first eight characters share a tag.
    static QString tagFor(const QString &recordName) { return QStringLiteral("1-") + recordName.left(8); }
    static platform::CloudModifyRecordsResult savedAll(const QList<platform::CloudRecord> &records)
    {
        platform::CloudModifyRecordsResult result;
        for (const platform::CloudRecord &record : records) {
            platform::CloudRecord saved = record;
            saved.setRecordChangeTag(tagFor(record.recordID().recordName));
            // One entry per record in the order sent, while result.error stays as constructed.
            result.perRecord.append({record.recordID(), saved, std::nullopt});
        }
        return result;
    }
    /** Every record fails with `error`, and the batch with a partial failure naming them. */
    static BatchAnswer eachFails(const platform::Error &error)
    {
        // Captures the error by value, because the answer runs long after eachFails() has
        // returned.
        return [error](const QList<platform::CloudRecord> &records) {
            platform::CloudModifyRecordsResult result;
            QVariantMap byItem;
            for (const platform::CloudRecord &record : records) {
                result.perRecord.append({record.recordID(), std::nullopt, error});
                // Keyed by record name, so two records of one name leave a single entry here but
                // two in perRecord.
                byItem.insert(record.recordID().recordName, QVariant::fromValue(error));
            }
            result.error = platform::cloudError(platform::CloudErrorCode::partialFailure, QStringLiteral("Some records failed."))
                               .withUserInfoValue(platform::CloudPartialErrorsByItemIDKey, byItem);
            return result;
        };
    }
    /** The whole batch fails with `error`, nothing answered per record. */
    static BatchAnswer wholeFails(const platform::Error &error)
    {
        return [error](const QList<platform::CloudRecord> &) { return platform::CloudModifyRecordsResult {{}, error}; };
    }

    void answerBatches(QList<BatchAnswer> answers)
    {
        std::lock_guard lock(m_mutex);
        // Appends, so repeated calls queue up; failSaves() and failZoneSaves() replace what was
        // left instead.
        m_batchAnswers.append(std::move(answers));
    }
    void failSaves(QList<platform::Error> errors)
    {
        std::lock_guard lock(m_mutex);
        // An empty list therefore clears the script and saves succeed again.
        m_saveAnswers = std::move(errors);
    }
    /** The record names of each batch sent, in order. */
    QList<QStringList> batches() const
    {
        std::lock_guard lock(m_mutex);
        QList<QStringList> names;
        for (const auto &batch : m_batches) {
            QStringList list;
            for (const platform::CloudRecord &record : batch)
                list.append(record.recordID().recordName);
            names.append(list);
        }
        return names;
    }
    /** The records of each batch sent, in order. */
    QList<QList<platform::CloudRecord>> batchRecords() const
    {
        std::lock_guard lock(m_mutex);
        return m_batches;
    }
    QList<qsizetype> batchSizes() const
    {
        // Takes no lock here, because batches() locks m_mutex itself and a second lock on this
        // thread would deadlock.
        QList<qsizetype> sizes;
        for (const QStringList &batch : batches())
            sizes.append(batch.size());
        return sizes;
    }
    QList<platform::CloudRecord> savedOne() const
    {
        std::lock_guard lock(m_mutex);
        return m_savedOne;
    }

    // Counting is enough: the futures handed out are already finished, so nothing is left to
    // cancel.
    void cancelAllRequests() override { ++m_cancellations; }

    /** Listens by keeping the handlers for the test to call (on the main thread); the listener's end is counted. */
    std::unique_ptr<platform::CloudChangeListener> listenForChanges(
        const platform::CloudRecordZoneID &, platform::CloudChangeListenerHandlers handlers) override
    {
        class Listener : public platform::CloudChangeListener
        {
        public:
            explicit Listener(ScriptedCloudDatabase *store)
                : m_store(store)
            {
            }
            // Tells a test that the code under test has let go of its listener. It writes through
            // a plain pointer, so the store must outlive the listeners it hands out.
            ~Listener() override { ++m_store->m_endedListeners; }

        private:
            ScriptedCloudDatabase *m_store;
        };
        // A second call replaces the handlers of the first. A listener's end does not clear them,
        // so a test can still deliver a late change.
        m_listenerHandlers = std::move(handlers);
        ++m_startedListeners;
        return std::make_unique<Listener>(this);
    }
    /** The handlers of the last listener started. */
    const platform::CloudChangeListenerHandlers &listenerHandlers() const { return m_listenerHandlers; }
    int startedListeners() const { return m_startedListeners; }
    int endedListeners() const { return m_endedListeners; }

    void setStatus(platform::CloudAccountStatus status)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
    }
    /** The next zone saves fail with these errors, in order. */
    void failZoneSaves(QList<platform::Error> errors)
    {
        std::lock_guard lock(m_mutex);
        m_zoneAnswers = std::move(errors);
    }
    int accountChecks() const
    {
        std::lock_guard lock(m_mutex);
        return m_accountChecks;
    }
    int zoneSaves() const
    {
        std::lock_guard lock(m_mutex);
        return m_zoneSaves;
    }
    int cancellations() const { return m_cancellations; }

    template<typename T>
    static QFuture<T> failed(const platform::Error &error)
    {
        // Wrapped as an exception, so reading the future's result throws the ErrorException.
        return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(platform::ErrorException(error)));
    }

private:
    // Mutable so that const readers can lock it. It guards the status, the script lists, the
    // recorded requests and the two plain request counters.
    mutable std::mutex m_mutex;
    platform::CloudAccountStatus m_status = platform::CloudAccountStatus::available;
    QList<platform::Error> m_zoneAnswers;
    QList<platform::Error> m_saveAnswers;
    QList<BatchAnswer> m_batchAnswers;
    QList<QList<platform::CloudRecord>> m_batches;
    QList<platform::CloudRecord> m_savedOne;
    int m_accountChecks = 0;
    int m_zoneSaves = 0;
    std::atomic<int> m_cancellations = 0;
    // Touched on the main thread only.
    platform::CloudChangeListenerHandlers m_listenerHandlers;
    int m_startedListeners = 0;
    int m_endedListeners = 0;
};

namespace CloudSyncTesting
{

/** A record-store failure, with the retry-after the server asked for. */
inline platform::Error cloudFailure(
    platform::CloudErrorCode code, std::optional<double> retryAfter = std::nullopt, const QString &description = QStringLiteral("The sync server said no."))
{
    // With no retryAfter the key is left out altogether, so callers see a missing value and not a
    // delay of zero.
    platform::Error error = platform::cloudError(code, description);
    if (retryAfter)
        error = error.withUserInfoValue(platform::CloudRetryAfterKey, *retryAfter);
    return error;
}

/** A partial failure of these records' errors. */
inline platform::Error partialFailure(const QList<platform::Error> &errors)
{
    // The keys come from positions, "record0", "record1" and so on, so the same error may be
    // listed twice without one entry replacing the other.
    QVariantMap byItem;
    for (qsizetype i = 0; i < errors.size(); ++i)
        byItem.insert(QStringLiteral("record") + QString::number(i), QVariant::fromValue(errors.at(i)));
    return platform::cloudError(platform::CloudErrorCode::partialFailure, QStringLiteral("Some records failed."))
        .withUserInfoValue(platform::CloudPartialErrorsByItemIDKey, byItem);
}

} // namespace CloudSyncTesting
