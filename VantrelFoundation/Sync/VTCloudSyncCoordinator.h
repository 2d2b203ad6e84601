#pragma once

#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/Database/SessionRecord.h>
#include <VantrelFoundation/Model/StepRecord.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Cloud/CloudContainer.h>
#include <Platform/Core/Cloud/CloudRecord.h>
#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QHash>
#include <QSet>
#include <QString>

#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

class PuzzleArchive;
class PuzzleDatabase;
struct PuzzleRecord;

namespace platform
{
class SerialQueue;
class WorkerPool;
class WorkItem;
} // namespace platform

/** Thrown when a request needs the account and it is not available; callers stop quietly, it is no sync failure. */
class VANTRELFOUNDATION_EXPORT VTCloudCoordinatorError : public std::exception
{
public:
    enum class Code {
        accountUnavailable,
    };
    explicit VTCloudCoordinatorError(Code code = Code::accountUnavailable)
        : m_code(code)
    {
    }
    Code code() const { return m_code; }
    const char *what() const noexcept override { return "accountUnavailable"; }

private:
    Code m_code;
};

/**
 * The coordinator of cloud sync on a record store (platform::CloudDatabase): it mirrors the archive's puzzles,
 * sessions and steps into the user's records. It follows the account (checked at creation, when the account changes
 * and when the application becomes active), holds every request while the server asks to wait, and retries failed
 * work with a back-off.
 *
 * Its work runs on threads of its own (a small pool, and the step queue "com.fenwary.vantrel.stepsync" for timed
 * work), never on the main thread: the methods that send requests block until the answer came and are called only
 * there. Time is read from platform::Clock, so tests pass waits and retries in virtual time. Make it with make() and
 * release it on the main thread; stop() ends its work at quit.
 */
class VANTRELFOUNDATION_EXPORT VTCloudSyncCoordinator : public VTCloudCoordinator, public std::enable_shared_from_this<VTCloudSyncCoordinator>
{
public:
    /** The kinds of work a failure retries, each with one pending retry at most. */
    enum class RetryableWork {
        fetch,
        puzzleUpload,
        stepUpload,
    };

    /** The zone every record lives in. */
    static inline const QString zoneName = QStringLiteral("Puzzles");
    /** The queue of the step upload's debounce and of every scheduled retry. */
    static inline const QString stepUploadQueueLabel = QStringLiteral("com.fenwary.vantrel.stepsync");
    /** The first retry's delay, doubled per consecutive failure up to maximumRetryDelay. */
    static constexpr double baseRetryDelay = 15.0;
    static constexpr double maximumRetryDelay = 900.0;

    /**
     * A coordinator mirroring `archive` into `database`; it checks the account at once (without resuming anything)
     * and observes the account and the application's activation from then on. Main thread.
     */
    [[nodiscard]] static std::shared_ptr<VTCloudSyncCoordinator> make(
        const std::shared_ptr<PuzzleArchive> &archive, std::shared_ptr<platform::CloudDatabase> database);
    ~VTCloudSyncCoordinator() override;

    /** "fetch", "puzzleUpload" or "stepUpload". */
    static QString name(RetryableWork work);
    /** The account status's name in logs ("noAccount"; "unknown(7)" for a value without a name). */
    static QString describe(platform::CloudAccountStatus status);

    /** @name VTCloudCoordinator
     * @{ */
    void startListeningForRemoteChanges() override;
    QFuture<RemoteFetchResult> fetchRemoteChanges() override;
    void handleRemoteNotification(const QVariantMap &userInfo, std::function<void(RemoteFetchResult)> completion) override;
    QFuture<void> flushPendingStepUpload() override;
    void scheduleStepUpload() override;
    void uploadPuzzleIfEnabled(const PuzzleRecord &puzzleRecord, const QUrl &puzzleFileURL) override;
    /** @} */

    /** @name The account
     * @{ */
    /** The status the last refresh read; nothing before the first. */
    std::optional<platform::CloudAccountStatus> lastKnownAccountStatus() const;
    /**
     * Reads the account's status (a failed check reads couldNotDetermine) and stores it; logs a change into or out
     * of available, and on becoming available, with `resumeIfAvailable` and sync on, fetches and uploads what waits.
     * Blocks: not on the main thread.
     */
    platform::CloudAccountStatus refreshAccountStatus(bool resumeIfAvailable);
    /** Returns when a fresh check finds the account available; otherwise logs the failure and throws VTCloudCoordinatorError. */
    void requireAvailableAccount();
    /** @} */

    /** @name Failures, the deferral and retries
     * @{ */
    /**
     * Records a failure in the activity log, forgets the zone when the failure says it is gone, and holds every
     * later request until the retry-after it carries has passed. True when it carried one. Any thread.
     */
    bool handleSyncError(const platform::Error &error);
    /** Until when requests are held; nothing when the server never asked to wait. */
    std::optional<platform::Date> requestsDeferredUntil() const;
    /** Whether a deferral lies in the future now. */
    bool isDeferred() const;
    /** Blocks while a deferral is in force (reading it again after each wait); false when stopped meanwhile. */
    bool waitOutDeferral();
    /**
     * With sync on, runs `work` again after 15 × 2^(failures − 1) seconds (at most 900, at least the deferral left),
     * counting from 1 again when the failed pass `madeProgress`. A retry already pending stays as it is.
     */
    void scheduleRetry(RetryableWork work, bool madeProgress);
    /** Forgets the work's failures and cancels its pending retry. */
    void resetRetryState(RetryableWork work);
    qint64 consecutiveFailures(RetryableWork work) const;
    /** When the pending retry of `work` runs; nothing when none is pending. */
    std::optional<platform::Date> scheduledRetryDate(RetryableWork work) const;
    /** The delay the pending retry of `work` was given when it was scheduled; nothing when none is pending. */
    std::optional<double> scheduledRetryDelay(RetryableWork work) const;
    /** @} */

    /** @name The zone and the records
     * @{ */
    /** Whether the zone was created or found during this process (forgotten when it is reported gone). */
    bool isZoneKnownToExist() const;
    /**
     * Makes sure the zone exists: needs the account, then saves the zone once per process; a zone the store reports
     * as existing counts as made. Throws VTCloudCoordinatorError, or platform::ErrorException for any other failure.
     */
    void ensureZoneExists();
    /** The Puzzle record of `puzzle`, its file `fileURL` as the asset; sends nothing. */
    platform::CloudRecord makePuzzleRecord(const PuzzleRecord &puzzle, const QUrl &fileURL) const;
    platform::CloudRecordZoneID zoneID() const;
    /** The record store every request goes to. */
    const std::shared_ptr<platform::CloudDatabase> &recordStore() const { return m_database; }
    /** @} */

    /** @name Puzzles
     * @{ */
    /** The change tag stored for a puzzle the server reports as already there without one. */
    static inline const QString unknownChangeTag = QStringLiteral("unknown");
    static constexpr int puzzlesPerPass = 200;
    static constexpr int puzzlesPerBatch = 25;
    static constexpr double pauseBetweenPuzzleBatches = 1.0;
    /** How often a batch is sent again while the server asks to wait, besides its first send. */
    static constexpr int maximumBatchResends = 4;

    /**
     * Saves one puzzle's record with its file (the zone must exist) and stores the server's change tag in its row;
     * a record the server holds already counts as saved, with the server's tag ("unknown" without one). Blocks.
     * Throws the store's failure.
     */
    std::optional<QString> uploadPuzzle(const PuzzleRecord &puzzle, const QUrl &puzzleFileURL);
    /**
     * One pass over the unsynchronised puzzles whose file exists: at most 200, oldest first, in batches of 25 a
     * second apart; then a retry while uploadable puzzles remain. A pass asked for while one runs returns at once.
     * Blocks.
     */
    void uploadPuzzles(const QList<PuzzleRecord> &puzzles);
    /** Saves the records of the puzzles that have a file in one request and stores what the server holds; their number. Blocks. */
    int uploadPuzzleBatch(const QList<PuzzleRecord> &puzzles);
    /** Whether a puzzle pass runs now. */
    bool isUploadingQueuedPuzzles() const;
    /**
     * Whether the server refused the puzzle for good in this process (too large for it, or its file unreadable): it is
     * not sent again, and its steps wait, until the next start.
     */
    bool isPuzzleRefused(const QString &contentHash) const;
    /** Uploads the unsynchronised puzzles in a pass, or forgets the puzzle retry when none wait. Blocks. */
    virtual void uploadPendingPuzzles();
    /** @} */

    /** @name Steps
     * @{ */
    static constexpr double stepUploadDelay = 0.5;
    static constexpr int stepsPerPage = 100;
    static constexpr double pauseBetweenStepPages = 0.5;
    /** How many times in a row a page may be held back (puzzles missing, or the server asking to wait). */
    static constexpr int maximumHeldBackPages = 4;

    /**
     * One pass of the step upload after the running one, and returns when it has ended. Passes never overlap: one at
     * most waits behind the running pass, and every caller arriving meanwhile shares it. Blocks.
     */
    virtual void uploadPendingSteps();
    /** The pass itself: pages of 100 pending steps, each with the Session records not yet sent in this pass. Blocks. */
    void performStepUploadPass();
    /**
     * Sends the puzzles of the page's sessions that are not on the server yet. Answers the content hashes of those
     * still not there that could go up (their file is in the library, or where the puzzle was opened): their steps
     * wait, since another computer would drop steps of a puzzle it cannot have. The others' steps may go.
     */
    QSet<QString> ensurePuzzlesUploaded(const QList<StepRecord> &page);
    /** What one page's request did: the steps marked uploaded, and whether it carried Step records. */
    struct StepBatchResult
    {
        qint64 marked = 0;
        bool carriedSteps = false;
    };
    /** Sends one page's records; Session records of `sessionsAlreadySaved` are left out, and those saved now added. Blocks. */
    StepBatchResult uploadStepBatch(const QList<StepRecord> &page, QSet<QString> &sessionsAlreadySaved);
    /** The record name of a session's step. */
    static QString stepRecordName(const QString &sessionID, qint64 stepIndex);
    /** @} */

    /** @name Remote records
     * @{ */
    /**
     * What applying one remote Puzzle record did: filed; passed over (no usable place or no puzzle); its file could
     * not be written here (noted, and fetched again at the next start); or its row could not be stored.
     */
    enum class RemotePuzzleOutcome {
        applied,
        skipped,
        notWritten,
        failed,
    };
    /**
     * Files remote Puzzle records (a page of them) into the library and `database`, answering for each, in order,
     * what became of it; an existing file is never replaced. notWritten when the file could not be written (a
     * folder that cannot be written to, a full disk): the puzzle is noted and passed over, so that the rest of the
     * changes is stored, and fetched again at the next start. failed when the row could not be stored, so the
     * caller receives the record again. The files are flushed to disk together and named under one claim on the
     * library. Blocks.
     */
    virtual QList<RemotePuzzleOutcome> applyRemotePuzzleRecords(const QList<platform::CloudRecord> &records, PuzzleDatabase &database);
    /** applyRemotePuzzleRecords() for one record. */
    RemotePuzzleOutcome applyRemotePuzzleRecord(const platform::CloudRecord &record, PuzzleDatabase &database);
    /** Brings steps just stored from other computers into an open document, or else into the puzzle's file. Blocks. */
    virtual void replayNewRemoteSteps(const QList<StepRecord> &steps, PuzzleDatabase &database);
    /** @} */

    /** @name Fetching remote changes
     * Fetch work (fetches, and the step fetches of opened puzzles) runs on one queue of the coordinator's, one piece
     * at a time in the order it was queued; the entry points return at once with a future of that work.
     * @{ */
    /** The queue of fetch work. */
    static inline const QString fetchQueueLabel = QStringLiteral("com.fenwary.vantrel.fetch");
    /** How long after the end of a fetch becoming active fetches again. */
    static constexpr double foregroundFetchInterval = 30.0;
    /** Changed records asked for per request of the change feed. */
    static constexpr int changesPerPage = 200;
    /** The activity log's summary of a page that could not be stored. */
    static inline const QString pageNotStoredSummary = QStringLiteral("Couldn\u2019t store a page of fetched changes");

    /** What one page of changes (or one puzzle's step query) brought, sorted for storing. Lives for that page. */
    struct RemoteChangeBatch
    {
        explicit RemoteChangeBatch(std::shared_ptr<PuzzleDatabase> database)
            : database(std::move(database))
        {
        }

        /** The database the page is stored into. */
        std::shared_ptr<PuzzleDatabase> database;
        /** One per Session record of the page, in arrival order. */
        QList<SessionRecord> sessionRecords;
        /** The page's Step records that are new to this computer, in arrival order. */
        QList<StepRecord> stepRecords;
        /** The puzzle hash each session's steps carry (the last one met). */
        QHash<QString, QString> sessionHashesFromSteps;
        /** The earliest timestamp among each session's collected steps that carry a hash. */
        QHash<QString, platform::Date> sessionStartDatesFromSteps;
        /** Puzzles filed into the library for this page. */
        qint64 downloadedPuzzleCount = 0;
        /** Whether a Puzzle record of the page could not be written: the page is received again. */
        bool puzzleNotStored = false;
        /** The step indexes known per session: those stored when the session was first met, and those collected. */
        QHash<QString, QSet<qint64>> knownStepIndexesBySession;
    };

    /** What fetching the missing puzzles of a page did: the puzzles filed, or that the page must wait. */
    struct MissingPuzzlesResult
    {
        qint64 applied = 0;
        bool failed = false;
    };

    /**
     * With sync on, fetches unless a fetch is queued or running or the last one ended less than 30 seconds ago; the
     * future ends with that fetch (at once when none was started). Any thread.
     */
    QFuture<void> foregroundFetchIfDue();
    /**
     * With sync on, notes the opened puzzle and queues the fetch of its steps from other computers on the fetch
     * queue (a page boundary of a running fetch may take it first); the future ends when that work has run.
     */
    QFuture<void> fetchStepsForOpenedPuzzle(const QString &contentHash);
    /** When the last counted fetch ended; nothing before the first. */
    std::optional<platform::Date> lastFetchDate() const;

    /** Adds a changed "Session" record to the batch. */
    void collectSessionRecord(const platform::CloudRecord &record, RemoteChangeBatch &batch) const;
    /**
     * Adds a changed "Step" record to the batch when its step is new to this computer; one with a missing or mistyped
     * field, or an index beyond 32 bits, is passed over with a console line.
     */
    void collectStepRecord(const platform::CloudRecord &record, RemoteChangeBatch &batch) const;
    /**
     * Stores a page: its sessions (fetching the puzzles they need that the library lacks), then its new steps as
     * uploaded, replays them and announces the change. False when the page must be received again: a needed puzzle
     * could not be fetched for a passing reason, a puzzle or a step could not be written. Blocks.
     */
    bool storeFetchedPage(RemoteChangeBatch &batch);
    /**
     * Fetches these puzzles in one request and files them. A puzzle the server lacks, or whose copy can never be read
     * or filed, is passed over (its sessions' steps are then dropped); only a passing failure (the connection, the
     * server's state, the account) or a puzzle that could not be written fails the page. Blocks.
     */
    MissingPuzzlesResult fetchMissingPuzzles(const QSet<QString> &contentHashes, PuzzleDatabase &database);
    /** The sync state key of the puzzles from other computers that could not be written here (a JSON array of hashes). */
    static inline const QString remotePuzzlesNotWrittenKey = QStringLiteral("remotePuzzlesNotWritten");
    /**
     * Fetches again the puzzles from other computers that could not be written here, with their steps, once per
     * process (the first fetch does it); those written now are forgotten. Blocks.
     */
    void fetchPuzzlesNotWritten(const std::shared_ptr<PuzzleDatabase> &database);
    /** For each puzzle, queries all its Step records and stores those new to this computer; a failed query skips its puzzle. Blocks. */
    void fetchStepsForOpenPuzzles(const QSet<QString> &contentHashes, const std::shared_ptr<PuzzleDatabase> &database);
    /** @} */

    /** @name Listening for remote changes
     * @{ */
    /** The user information key naming where a push came from, and the value of the listener's pushes. */
    static inline const QString subscriptionIDKey = QStringLiteral("subscriptionID");
    static inline const QString subscriptionID = QStringLiteral("puzzle-zone-changes");

    /**
     * Makes sure the change listener runs: with the account available, starts it unless it runs (the record store
     * watches the zone while the program runs); otherwise records the account's failure. Sends no request itself.
     * Blocks for the account check: not on the main thread. Never throws.
     */
    void ensureSubscriptionExists();
    /** Whether the change listener runs: started, and not ended by a refusal of the server or the quit. */
    bool isListeningForChanges() const;
    /** @} */

    /**
     * At quit: ends every wait at once, cancels the requests in flight and the pending retries, and starts nothing new.
     * Work in progress ends as soon as its request does. Any thread.
     */
    void stop();
    bool isStopped() const;
    /**
     * At the program's end: stops `coordinator`, lets go of this reference and runs the main queue until the work of
     * its threads has handed back theirs (they release them there), at most `timeout` seconds of real time. It then
     * goes while the application object stands, rather than running on after main returns among what the process
     * takes down. Main thread only; true when it has gone.
     */
    static bool retire(std::shared_ptr<VTCloudSyncCoordinator> coordinator, double timeout);

protected:
    VTCloudSyncCoordinator(const std::shared_ptr<PuzzleArchive> &archive, std::shared_ptr<platform::CloudDatabase> database);
    /** Observes the account and the activation, and checks the account once; make() calls it. */
    void setUpObservers();

    /** The fetch that becoming available and a fetch retry run first. */
    virtual void resumeFetch();

    /** Runs `work` on one of the coordinator's threads while the coordinator exists and has not stopped. */
    void startTask(std::function<void(VTCloudSyncCoordinator &)> work);
    /** Blocks until `future` ends; its failure is thrown (an answer with no result and no error as internalError). */
    template<typename T>
    T awaitResult(QFuture<T> future) const;

    std::shared_ptr<PuzzleArchive> archive() const { return m_localPuzzleArchive.lock(); }
    const std::shared_ptr<platform::CloudDatabase> &database() const { return m_database; }
    std::stop_token stopToken() const { return m_stop.get_token(); }

private:
    /** The back-off after `failures` failures in a row: 15 × 2^(failures − 1) seconds, at most 900, at least the deferral left. */
    double retryDelayAfter(qint64 failures) const;
    /** What the change listener does after a failure: the seconds until it asks again, or nothing to end it. Main thread. */
    std::optional<double> changeListenerFailed(const platform::Error &error);
    platform::CloudChangeListenerHandlers changeListenerHandlers();
    platform::CloudAccountStatus currentAccountStatus();
    void runRetry(RetryableWork work);
    /** The archive's database; null before it has one or once the archive is gone. */
    std::shared_ptr<PuzzleDatabase> puzzleDatabase() const;
    /** Reports a partial failure and lets its per-record results stand; throws any other failure of the request. */
    void acceptPartialFailure(const platform::CloudModifyRecordsResult &result);
    void scheduleRemainingPuzzleUpload(bool madeProgress);
    /**
     * The rows of `puzzles` that have a file to send, with it: their library file, else the file outside the library
     * they were opened from. Such a row is sent as a puzzle of the user's own (unless it names a source) under that
     * file's name, which is where another computer files it.
     */
    QList<std::pair<PuzzleRecord, QUrl>> puzzlesWithFiles(const QList<PuzzleRecord> &puzzles) const;
    /** puzzlesWithFiles() without the puzzles refused for good. */
    QList<std::pair<PuzzleRecord, QUrl>> uploadablePuzzles(const QList<PuzzleRecord> &puzzles) const;
    /** Notes a puzzle refused for good: in this process it is not sent again; the activity log keeps why. */
    void noteRefusedPuzzle(const PuzzleRecord &puzzle, const platform::Error &error);
    void finishPuzzlePass(bool madeProgress);
    /** Queues a step pass behind the running one (or joins the one waiting); the future ends with that pass. */
    std::shared_future<void> requestStepUploadPass();

    /** How one fetch pass ended. */
    struct FetchPassOutcome
    {
        enum class Kind {
            finished,
            changeTokenRejected,
            accountUnavailable,
            failed,
        };
        Kind kind = Kind::failed;
        /** finished: whether a puzzle was filed or a new step collected. */
        bool hadChanges = false;
    };
    /** Observes the activation (a fetch when due) and opened puzzles (their steps). */
    void setUpFetchObservers();
    /** Queues `operation` on the fetch queue; counted as a fetch in flight until it ends when `tracksFetchState`. */
    void enqueueFetchWork(bool tracksFetchState, std::function<void(VTCloudSyncCoordinator &)> operation);
    RemoteFetchResult performRemoteFetch();
    FetchPassOutcome performFetchRemoteChangesOnce(const std::shared_ptr<PuzzleDatabase> &database);
    /** The puzzles opened since the last step fetch took them; they are taken now. */
    QSet<QString> takeOpenedPuzzlesAwaitingFetch();
    /** The step fetch of the puzzles opened since the last one took them. */
    void fetchStepsOfOpenedPuzzles();

    // The archive holds the coordinator; the coordinator only refers to the archive.
    const std::weak_ptr<PuzzleArchive> m_localPuzzleArchive;
    std::shared_ptr<platform::CloudDatabase> m_database;
    std::stop_source m_stop;
    std::unique_ptr<platform::WorkerPool> m_pool;
    std::unique_ptr<platform::SerialQueue> m_stepUploadQueue;
    // The chain of step passes: one at a time, in order, never waiting for a pool thread.
    std::unique_ptr<platform::SerialQueue> m_stepPassQueue;
    // Touched only on m_stepUploadQueue.
    std::unique_ptr<platform::WorkItem> m_stepUploadTimer;

    platform::ObserverToken m_accountChangedObserver;
    platform::ObserverToken m_didBecomeActiveObserver;

    mutable std::mutex m_accountStateLock;
    std::optional<platform::CloudAccountStatus> m_lastKnownAccountStatus;

    mutable std::mutex m_stepUploadStateLock;
    bool m_isUploadingQueuedPuzzles = false;
    std::optional<std::shared_future<void>> m_queuedStepUploadPass;

    mutable std::mutex m_refusedPuzzlesLock;
    QSet<QString> m_refusedPuzzles;

    mutable std::mutex m_requestStateLock;
    std::optional<platform::Date> m_requestsDeferredUntil;
    bool m_zoneIsKnownToExist = false;
    qint64 m_zonesMade = 0; // how often the zone became known to exist, to tell a listener's refusal from before

    mutable std::mutex m_listenerStateLock;
    bool m_isListening = false;
    qint64 m_listenerFailures = 0;
    qint64 m_zonesMadeWhenListening = 0;
    bool m_listenerWaitsForZone = false; // refused for a missing database that this process had not made
    // Made and ended on the main thread.
    std::unique_ptr<platform::CloudChangeListener> m_changeListener;

    struct ScheduledRetry
    {
        std::shared_ptr<platform::WorkItem> item;
        quint64 identifier = 0;
        platform::Date fireDate;
        double delay = 0;
    };
    mutable std::mutex m_retryStateLock;
    QHash<int, ScheduledRetry> m_scheduledRetries;
    QHash<int, qint64> m_consecutiveFailures;
    quint64 m_nextRetryIdentifier = 1;

    // The fetch chain: one piece of fetch work at a time, in order, never waiting for a pool thread.
    std::unique_ptr<platform::SerialQueue> m_fetchQueue;
    platform::ObserverToken m_foregroundObserver;
    platform::ObserverToken m_puzzleDidOpenObserver;
    mutable std::mutex m_fetchStateLock;
    qint64 m_inFlightFetchCount = 0;
    std::optional<platform::Date> m_lastFetchDate;
    QSet<QString> m_openedPuzzlesAwaitingFetch;
    // On the fetch queue only: whether this process fetched the puzzles not written earlier, and those not written
    // in this process (not fetched again before the next start).
    bool m_fetchedPuzzlesNotWritten = false;
    QSet<QString> m_remotePuzzlesNotWritten;

    /** Notes a remote puzzle whose file could not be written here, to be fetched again at the next start. */
    void notePuzzleNotWritten(const QString &contentHash, const QString &name, const QString &reason, PuzzleDatabase &database);
};
