/*
 * Sends puzzles, sessions and steps from the local database to a cloud record zone and keeps that
 * work going across failures. Upload passes check the account and the zone, send records in
 * batches and mark rows as synchronised from the server's answer for each record. An error that
 * names a waiting time sets one deferral shared by later requests, and unfinished work is taken up
 * again by timers with growing delays. Background tasks hold the coordinator weakly and hand their
 * reference back on the main thread. After stop() no new task starts.
 */
#include "VTCloudSyncCoordinator.h"
#include "VTCloudSyncCoordinator_p.h"

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Database/PuzzleRecord.h>
#include <VantrelFoundation/Database/SessionRecord.h>
#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Model/StepRecord.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>
#include <VantrelFoundation/Sync/CloudSyncActivityLog.h>
#include <VantrelFoundation/Sync/VTCloudSyncErrors.h>

#include <KTFoundation/Monitors/KTAppMovementMonitor.h>

#include <Platform/Core/Cloud/CloudError.h>
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dates/ClockWait.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/MainThreadRelease.h>
#include <Platform/Core/Dispatch/SerialQueue.h>
#include <Platform/Core/Dispatch/WorkItem.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPromise>
#include <QTimer>

#include <cmath>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;
using Status = platform::CloudAccountStatus;
using namespace VTCloudSyncInternal;

namespace
{

// Enough for an account check, a puzzle pass and a background upload at once, without taking the library's pool.
constexpr int coordinatorThreads = 3;

/**
 * Whether the server refused a record in a way that sending it again cannot change while this program runs: too large
 * for the server (or a proxy before it), refused as it is, or its file cannot be read.
 */
bool isRefusedForGood(const platform::Error &error)
{
    using Code = platform::CloudErrorCode;
    // The domain is checked before the number, because an error from another domain may use the
    // same number for something else.
    if (!VTCloudSyncErrors::isCloudError(error))
        return false;
    const auto code = static_cast<Code>(error.code());
    return code == Code::limitExceeded || code == Code::invalidArguments || code == Code::assetFileNotFound;
}

} // namespace

namespace VTCloudSyncInternal
{

// Gives the failure handling a single error type. An ErrorException hands over the error it
// carries, and any other exception is wrapped with its what() text under code 1.
platform::Error errorFrom(const std::exception &exception)
{
    if (const auto *error = dynamic_cast<const platform::ErrorException *>(&exception))
        return error->error();
    return platform::Error::withDescription(u"VTCloudSyncCoordinator"_s, 1, QString::fromUtf8(exception.what()));
}

// The pointer returned does not delete the coordinator. Its deleter owns the real strong reference
// and passes it to the main thread when the last copy goes, so a worker that lets go of its
// pointer does not run the destructor itself. The result is null when the coordinator is already
// gone.
std::shared_ptr<VTCloudSyncCoordinator> lockReleasingOnMainThread(const std::weak_ptr<VTCloudSyncCoordinator> &weak)
{
    std::shared_ptr<VTCloudSyncCoordinator> strong = weak.lock();
    if (!strong)
        return nullptr;
    // Taken before the lambda moves strong away: the constructor's arguments are evaluated in no
    // fixed order, so calling strong.get() among them could yield null.
    VTCloudSyncCoordinator *coordinator = strong.get();
    return std::shared_ptr<VTCloudSyncCoordinator>(
        coordinator, [strong = std::move(strong)](VTCloudSyncCoordinator *) mutable { platform::releaseLaterOnMainThread(std::move(strong)); });
}

} // namespace VTCloudSyncInternal

// The observers capture weak_from_this(), which stays empty until a shared_ptr owns the object.
// Setting them up in the constructor would leave callbacks whose weak pointer can never be locked.
std::shared_ptr<VTCloudSyncCoordinator> VTCloudSyncCoordinator::make(
    const std::shared_ptr<PuzzleArchive> &archive, std::shared_ptr<platform::CloudDatabase> database)
{
    std::shared_ptr<VTCloudSyncCoordinator> coordinator(new VTCloudSyncCoordinator(archive, std::move(database)));
    coordinator->setUpObservers();
    return coordinator;
}

VTCloudSyncCoordinator::VTCloudSyncCoordinator(const std::shared_ptr<PuzzleArchive> &archive, std::shared_ptr<platform::CloudDatabase> database)
    : m_localPuzzleArchive(archive)
    , m_database(std::move(database))
    , m_pool(std::make_unique<platform::WorkerPool>(coordinatorThreads))
    , m_stepUploadQueue(std::make_unique<platform::SerialQueue>(stepUploadQueueLabel))
    , m_stepPassQueue(std::make_unique<platform::SerialQueue>(stepUploadQueueLabel + u".passes"_s))
    , m_fetchQueue(std::make_unique<platform::SerialQueue>(fetchQueueLabel))
{
}

VTCloudSyncCoordinator::~VTCloudSyncCoordinator()
{
    m_accountChangedObserver.reset();
    m_didBecomeActiveObserver.reset();
    // Off the main thread, stop() merely queues the listener's end through a weak pointer, and
    // during destruction that pointer has already expired. The listener is therefore handed to the
    // main thread separately below.
    stop();
    // The listener ends on the main thread, where it was made (its timer lives there).
    platform::releaseOnMainThread(std::shared_ptr<platform::CloudChangeListener>(std::move(m_changeListener)));
    // The last owner can be a task on one of the coordinator's own threads, which cannot wait for itself: the pool
    // and the queues are then let go on a thread of their own, once that task has ended. Not on the main queue,
    // whose tasks are dropped unrun when the application ends.
    if (!platform::MainQueue::isMainThread()) {
        // The record store's network session belongs to the main thread too.
        platform::releaseOnMainThread(std::move(m_database));
        // The thread owns the four moved members and refers to nothing else of the coordinator,
        // whose memory is gone as soon as this destructor returns.
        std::thread([pool = std::move(m_pool), passes = std::move(m_stepPassQueue), uploads = std::move(m_stepUploadQueue),
                        fetches = std::move(m_fetchQueue)]() mutable {
            pool.reset();
            passes.reset();
            uploads.reset();
            fetches.reset();
        }).detach();
        return;
    }
    // The pool waits for its tasks, which end now that every wait and request has been told to stop.
    m_pool.reset();
    m_stepPassQueue.reset();
    m_stepUploadQueue.reset();
    m_fetchQueue.reset();
}

QString VTCloudSyncCoordinator::name(RetryableWork work)
{
    switch (work) {
    case RetryableWork::fetch:
        return u"fetch"_s;
    case RetryableWork::puzzleUpload:
        return u"puzzleUpload"_s;
    case RetryableWork::stepUpload:
        return u"stepUpload"_s;
    }
    return {};
}

QString VTCloudSyncCoordinator::describe(Status status)
{
    switch (status) {
    case Status::couldNotDetermine:
        return u"couldNotDetermine"_s;
    case Status::available:
        return u"available"_s;
    case Status::restricted:
        return u"restricted"_s;
    case Status::noAccount:
        return u"noAccount"_s;
    case Status::temporarilyUnavailable:
        return u"temporarilyUnavailable"_s;
    }
    // A value outside the enumeration still gives a readable log text: 9 becomes "unknown(9)".
    return u"unknown("_s + QString::number(static_cast<int>(status)) + u')';
}

void VTCloudSyncCoordinator::setUpObservers()
{
    // The observers are members of the coordinator, so a strong capture in their callbacks would
    // make it keep itself alive.
    const std::weak_ptr<VTCloudSyncCoordinator> weak = weak_from_this();
    auto &center = platform::NotificationCenter::defaultCenter();
    m_accountChangedObserver = center.addObserver(accountChangedNotification, nullptr, [weak](const platform::Notification &) {
        const auto self = weak.lock();
        if (!self)
            return;
        {
            // The next zone use checks the zone again: the new account may not have it.
            std::lock_guard lock(self->m_requestStateLock);
            self->m_zoneIsKnownToExist = false;
        }
        // The check blocks until the server answers, so it goes to the pool instead of holding up
        // the thread that delivers the notification.
        self->startTask([](VTCloudSyncCoordinator &coordinator) { coordinator.refreshAccountStatus(true); });
    });
    m_didBecomeActiveObserver = center.addObserver(KTApplicationDidBecomeActiveNotification, nullptr, [weak](const platform::Notification &) {
        if (const auto self = weak.lock())
            self->startTask([](VTCloudSyncCoordinator &coordinator) { coordinator.refreshAccountStatus(true); });
    });
    setUpFetchObservers();
    // Fills in the first known status without resuming anything. Until a status is recorded,
    // refreshAccountStatus has nothing to compare with and sees no transition.
    startTask([](VTCloudSyncCoordinator &coordinator) { coordinator.refreshAccountStatus(false); });
}

// Runs the work on the pool. The stop is checked here and again when the task begins, since it can
// come while the task is queued. Exceptions end in the task: a VTCloudCoordinatorError passes
// without a log line, others are logged. Nothing is retried here, so work that needs another
// attempt must call scheduleRetry itself.
void VTCloudSyncCoordinator::startTask(std::function<void(VTCloudSyncCoordinator &)> work)
{
    if (isStopped())
        return;
    m_pool->run([weak = weak_from_this(), work = std::move(work)](std::stop_token) {
        auto self = lockReleasingOnMainThread(weak);
        if (!self || self->isStopped())
            return;
        try {
            work(*self);
        } catch (const VTCloudCoordinatorError &) {
        } catch (const std::exception &exception) {
            qCWarning(lcVantrelFoundation).noquote() << u"Sync task failed: "_s + VTCloudSyncErrors::errorDescription(errorFrom(exception));
        }
        // The last reference may be this one: the coordinator ends on the main thread, never on its own threads.
    });
}

// ---- The account ---------------------------------------------------------------------------------------------

Status VTCloudSyncCoordinator::currentAccountStatus()
{
    // Blocks until the check has answered. An exception reads as couldNotDetermine, so a broken
    // connection is not reported as a missing account, though it still counts as a change away
    // from available.
    try {
        return awaitResult(m_database->checkAccount()).status;
    } catch (const std::exception &) {
        return Status::couldNotDetermine;
    }
}

std::optional<Status> VTCloudSyncCoordinator::lastKnownAccountStatus() const
{
    std::lock_guard lock(m_accountStateLock);
    return m_lastKnownAccountStatus;
}

// Stores the new status and acts only on a change from a known one. From noAccount to available it
// resumes work if asked to; from available to couldNotDetermine it logs the suspension; from
// restricted to noAccount it stores the value and does nothing more. The first status learned is
// no change, whatever it is.
Status VTCloudSyncCoordinator::refreshAccountStatus(bool resumeIfAvailable)
{
    const Status status = currentAccountStatus();
    std::optional<Status> previous;
    {
        // One exchange, so that of two refreshes at once exactly one sees the transition.
        std::lock_guard lock(m_accountStateLock);
        previous = std::exchange(m_lastKnownAccountStatus, status);
    }
    if (!previous || *previous == status)
        return status;
    if (*previous == Status::available) {
        qCInfo(lcVantrelFoundation).noquote() << u"Sync server account became unavailable (status: "_s + describe(status) + u") — sync suspended"_s;
        return status;
    }
    if (status == Status::available) {
        qCInfo(lcVantrelFoundation).noquote() << u"Sync server account is now available — resuming sync"_s;
        if (resumeIfAvailable && isSyncEnabled()) {
            // The listener ended with the account's refusal (or never ran): it listens again from now on.
            ensureSubscriptionExists();
            // These calls run one after another on the calling thread and block it. Puzzles go
            // before steps, because a step is held back while its puzzle is missing from the
            // server.
            resumeFetch();
            uploadPendingPuzzles();
            uploadPendingSteps();
        }
    }
    return status;
}

void VTCloudSyncCoordinator::requireAvailableAccount()
{
    // This must pass false. With true, a step pass that sees the account return would call
    // uploadPendingSteps and wait for another pass on the serial queue it occupies itself, and
    // would never end.
    const Status status = refreshAccountStatus(false);
    if (status == Status::available)
        return;
    CloudSyncActivityLog::shared().recordFailure(u"accountUnavailable: "_s + describe(status), platform::Date::now());
    throw VTCloudCoordinatorError(VTCloudCoordinatorError::Code::accountUnavailable);
}

// ---- Failures, the deferral and retries ----------------------------------------------------------------------

bool VTCloudSyncCoordinator::handleSyncError(const platform::Error &error)
{
    // Requests ended by the quit are no failure of sync.
    if (isStopped() && VTCloudSyncErrors::errorIsEntirely(error, static_cast<long>(platform::CloudErrorCode::operationCancelled)))
        return false;
    CloudSyncActivityLog::shared().recordFailure(CloudSyncActivityLog::failureSummary(error), platform::Date::now());
    static const QSet<long> zoneGone {static_cast<long>(platform::CloudErrorCode::zoneNotFound), static_cast<long>(platform::CloudErrorCode::userDeletedZone)};
    // The cached flag is dropped so that the next ensureZoneExists asks the server to make the
    // zone again instead of sending records to one that is gone.
    if (VTCloudSyncErrors::errorContainsCode(error, zoneGone)) {
        std::lock_guard lock(m_requestStateLock);
        m_zoneIsKnownToExist = false;
    }
    // The return value tells callers whether the server named a waiting time. Errors without one
    // give false although they have been recorded above, and callers then treat the request as
    // failed rather than put off.
    const std::optional<double> retryAfter = VTCloudSyncErrors::retryAfterInterval(error);
    if (!retryAfter)
        return false;
    // The later moment wins: while a deferral until 12:00:30 lasts, a new one until 12:00:10
    // changes nothing, and one until 12:01:00 replaces it.
    const platform::Date until = platform::Date::now().addingSeconds(*retryAfter);
    std::lock_guard lock(m_requestStateLock);
    // The deferral only grows while it lasts; one that has lapsed is simply replaced.
    if (!m_requestsDeferredUntil || *m_requestsDeferredUntil < until)
        m_requestsDeferredUntil = until;
    return true;
}

std::optional<platform::Date> VTCloudSyncCoordinator::requestsDeferredUntil() const
{
    std::lock_guard lock(m_requestStateLock);
    return m_requestsDeferredUntil;
}

// A lapsed deferral stays stored, so its presence alone says nothing and it has to be compared
// with the clock.
bool VTCloudSyncCoordinator::isDeferred() const
{
    const std::optional<platform::Date> until = requestsDeferredUntil();
    return until && *until > platform::Date::now();
}

bool VTCloudSyncCoordinator::waitOutDeferral()
{
    // The deferral is read again after each wait, because another thread may have extended it
    // meanwhile. The result is true once there is nothing left to wait for, even if no wait was
    // needed, and false only after a stop; callers must then not send.
    while (!isStopped()) {
        const std::optional<platform::Date> until = requestsDeferredUntil();
        if (!until || !(*until > platform::Date::now()))
            return true;
        platform::waitUntil(*until, stopToken());
    }
    return false;
}

// Keeps at most one pending retry for each kind of work; a call while one is pending changes
// neither its time nor the failure count. Otherwise the count rises by one, or starts again at 1
// after progress. Three fruitless attempts give 1, 2 and 3, and one that sent something brings the
// count back to 1.
void VTCloudSyncCoordinator::scheduleRetry(RetryableWork work, bool madeProgress)
{
    if (!isSyncEnabled() || isStopped())
        return;
    const platform::Date now = platform::Date::now();
    // Held until the entry is stored at the end. With a very short delay the timer could otherwise
    // fire first, find no entry and drop the retry.
    std::lock_guard lock(m_retryStateLock);
    const int key = static_cast<int>(work);
    if (m_scheduledRetries.contains(key))
        return;
    const qint64 count = madeProgress ? 1 : m_consecutiveFailures.value(key, 0) + 1;
    m_consecutiveFailures.insert(key, count);
    // This takes the request lock while the retry lock is held. Code that needs both must take
    // them in this order, or two threads could block each other.
    const double delay = retryDelayAfter(count);
    const quint64 identifier = m_nextRetryIdentifier++;
    // The timer fires on the step queue and hands the work to a thread of its own, so nothing waits on that queue.
    auto item = std::make_shared<platform::WorkItem>(m_stepUploadQueue->asyncAfter(delay, [weak = weak_from_this(), key, identifier] {
        const auto self = lockReleasingOnMainThread(weak);
        if (!self)
            return;
        {
            std::lock_guard lock(self->m_retryStateLock);
            const auto found = self->m_scheduledRetries.constFind(key);
            // The identifier tells this timer from a later one for the same work. A callback that
            // was cancelled too late finds no entry, or one with another number, and leaves the
            // newer retry alone.
            if (found == self->m_scheduledRetries.cend() || found->identifier != identifier)
                return;
            // The entry goes before the work starts. If it stayed, a failure of that work could
            // not schedule the next retry, since scheduleRetry would take this one as still
            // pending.
            self->m_scheduledRetries.erase(found);
        }
        self->startTask([key](VTCloudSyncCoordinator &coordinator) { coordinator.runRetry(static_cast<RetryableWork>(key)); });
    }));
    m_scheduledRetries.insert(key, ScheduledRetry {item, identifier, now.addingSeconds(delay), delay});
}

// The first failure waits baseRetryDelay, the second twice as long, the third four times, up to
// maximumRetryDelay; a count of 0 is treated like 1. The longer of this delay and the rest of the
// deferral is used: with a delay of 8 seconds and 20 seconds of deferral left, the retry fires
// after 20. A lapsed deferral gives a negative rest and loses.
double VTCloudSyncCoordinator::retryDelayAfter(qint64 failures) const
{
    const std::optional<platform::Date> until = requestsDeferredUntil();
    const double deferralLeft = until ? until->secondsSince(platform::Date::now()) : 0.0;
    const double delay = std::min(maximumRetryDelay, baseRetryDelay * std::pow(2.0, static_cast<double>(std::max<qint64>(failures - 1, 0))));
    return delay > deferralLeft ? delay : deferralLeft;
}

// The upload branches read the pending rows afresh instead of repeating the request that failed,
// so a retry also carries rows added since then.
void VTCloudSyncCoordinator::runRetry(RetryableWork work)
{
    switch (work) {
    case RetryableWork::fetch:
        resumeFetch();
        break;
    case RetryableWork::puzzleUpload:
        uploadPendingPuzzles();
        break;
    case RetryableWork::stepUpload:
        uploadPendingSteps();
        break;
    }
}

// Called when nothing sendable is left. Forgetting the count lets the next failure start at the
// shortest delay again. A timer callback already under way finds its entry gone and does nothing.
void VTCloudSyncCoordinator::resetRetryState(RetryableWork work)
{
    std::lock_guard lock(m_retryStateLock);
    const int key = static_cast<int>(work);
    m_consecutiveFailures.remove(key);
    if (const auto found = m_scheduledRetries.constFind(key); found != m_scheduledRetries.cend()) {
        found->item->cancel();
        m_scheduledRetries.erase(found);
    }
}

qint64 VTCloudSyncCoordinator::consecutiveFailures(RetryableWork work) const
{
    std::lock_guard lock(m_retryStateLock);
    return m_consecutiveFailures.value(static_cast<int>(work), 0);
}

std::optional<platform::Date> VTCloudSyncCoordinator::scheduledRetryDate(RetryableWork work) const
{
    std::lock_guard lock(m_retryStateLock);
    const auto found = m_scheduledRetries.constFind(static_cast<int>(work));
    if (found == m_scheduledRetries.cend())
        return std::nullopt;
    return found->fireDate;
}

std::optional<double> VTCloudSyncCoordinator::scheduledRetryDelay(RetryableWork work) const
{
    std::lock_guard lock(m_retryStateLock);
    const auto found = m_scheduledRetries.constFind(static_cast<int>(work));
    if (found == m_scheduledRetries.cend())
        return std::nullopt;
    return found->delay;
}

// ---- The zone and the records ------------------------------------------------------------------------------

bool VTCloudSyncCoordinator::isZoneKnownToExist() const
{
    std::lock_guard lock(m_requestStateLock);
    return m_zoneIsKnownToExist;
}

platform::CloudRecordZoneID VTCloudSyncCoordinator::zoneID() const
{
    return platform::CloudRecordZoneID {zoneName};
}

void VTCloudSyncCoordinator::ensureZoneExists()
{
    // The account is asked even when the zone is known, so work for an unavailable account ends
    // with a VTCloudCoordinatorError before any record is sent. Both this check and the zone
    // request block, so callers belong on a background thread.
    requireAvailableAccount();
    if (isZoneKnownToExist())
        return;
    if (!waitOutDeferral())
        throw platform::ErrorException(platform::cloudError(platform::CloudErrorCode::operationCancelled, u"Syncing stopped."_s));
    try {
        awaitResult(m_database->saveRecordZone(platform::CloudRecordZone(zoneName)));
        qCInfo(lcVantrelFoundation).noquote() << u"Sync database '"_s + zoneName + u"' created or verified"_s;
    } catch (const platform::ErrorException &exception) {
        // Only the store's own "it exists" counts: any other rejection leaves the zone unknown and is a failure.
        const platform::Error &error = exception.error();
        if (!(VTCloudSyncErrors::isCloudError(error) && error.code() == static_cast<long>(platform::CloudErrorCode::serverRejectedRequest)
                && error.userInfo().value(platform::CloudZoneAlreadyExistsKey).toBool()))
            throw;
        qCInfo(lcVantrelFoundation).noquote() << u"Sync database already exists"_s;
    }
    {
        std::lock_guard lock(m_requestStateLock);
        // Two threads can both find the zone unknown and send the request. Whichever flips the
        // flag first counts the zone and goes on to the listener, and the other leaves here.
        if (std::exchange(m_zoneIsKnownToExist, true))
            return;
        ++m_zonesMade;
    }
    // A listener that started before the database was made (the first Connect to a new server) was refused and
    // gave up: it listens again now that there is a database to listen to.
    bool listenAgain = false;
    {
        std::lock_guard lock(m_listenerStateLock);
        listenAgain = std::exchange(m_listenerWaitsForZone, false) && !m_isListening;
    }
    if (listenAgain && isSyncEnabled() && !isStopped())
        ensureSubscriptionExists();
}

// The content hash is the record's name, so the same puzzle sent from two computers meets under
// one record; the upload code takes the "already there" answer as success. An absent source or
// publish date leaves its field unset. The puzzle's content is given as a file path, so the file
// must still be readable when the request is sent.
platform::CloudRecord VTCloudSyncCoordinator::makePuzzleRecord(const PuzzleRecord &puzzle, const QUrl &fileURL) const
{
    platform::CloudRecord record(u"Puzzle"_s, platform::CloudRecordID {puzzle.contentHash, zoneID()});
    if (puzzle.sourceID)
        record.setValue(u"sourceID"_s, *puzzle.sourceID);
    record.setValue(u"title"_s, puzzle.title);
    record.setValue(u"author"_s, puzzle.author);
    record.setValue(u"copyright"_s, puzzle.copyright);
    if (puzzle.publishDate)
        record.setValue(u"publishDate"_s, *puzzle.publishDate);
    record.setValue(u"percentComplete"_s, puzzle.percentComplete);
    record.setValue(u"isCompleted"_s, puzzle.isCompleted);
    record.setValue(u"localFileName"_s, puzzle.localFileName);
    record.setValue(u"puzzleData"_s, platform::CloudAsset {fileURL.toLocalFile(), std::nullopt});
    return record;
}

// ---- Work ------------------------------------------------------------------------------------------------------

void VTCloudSyncCoordinator::resumeFetch()
{
    (void)fetchRemoteChanges().waitForFinished();
}

void VTCloudSyncCoordinator::uploadPendingPuzzles()
{
    const auto database = puzzleDatabase();
    if (!database)
        return;
    QList<PuzzleRecord> puzzles;
    try {
        puzzles = database->unsyncedPuzzles();
    } catch (const std::exception &) {
        return;
    }
    // With nothing pending, the retry cycle ends too, so an old failure count does not delay a
    // puzzle added later.
    if (puzzles.isEmpty()) {
        resetRetryState(RetryableWork::puzzleUpload);
        return;
    }
    uploadPuzzles(puzzles);
}

void VTCloudSyncCoordinator::uploadPuzzleIfEnabled(const PuzzleRecord &puzzleRecord, const QUrl &puzzleFileURL)
{
    if (!isSyncEnabled())
        return;
    // Returns at once; the task works on copies of the record and the URL. An unavailable account
    // ends it without a retry, as pending rows are taken up when the account returns. Other
    // failures either note the puzzle as refused or schedule a retry, which goes through
    // uploadPendingPuzzles and finds the file anew instead of using this URL.
    startTask([puzzleRecord, puzzleFileURL](VTCloudSyncCoordinator &coordinator) {
        try {
            coordinator.ensureZoneExists();
            coordinator.uploadPuzzle(puzzleRecord, puzzleFileURL);
        } catch (const VTCloudCoordinatorError &) {
        } catch (const std::exception &exception) {
            const platform::Error error = errorFrom(exception);
            // Has to come before scheduleRetry: it stores the deferral that retryDelayAfter reads
            // when it picks the delay.
            if (!coordinator.handleSyncError(error))
                qCInfo(lcVantrelFoundation).noquote() << u"Background puzzle upload failed: "_s + VTCloudSyncErrors::errorDescription(error);
            if (isRefusedForGood(error))
                coordinator.noteRefusedPuzzle(puzzleRecord, error);
            else
                coordinator.scheduleRetry(RetryableWork::puzzleUpload, false);
        }
    });
}

// ---- Puzzles ---------------------------------------------------------------------------------------------------

namespace
{

/** The server's change tag carried by a "record exists" failure; "unknown" without one. */
QString serverChangeTag(const platform::Error &error)
{
    const QVariant server = error.userInfo().value(platform::CloudServerRecordKey);
    if (server.canConvert<platform::CloudRecord>()) {
        if (const std::optional<QString> tag = server.value<platform::CloudRecord>().recordChangeTag())
            return *tag;
    }
    return VTCloudSyncCoordinator::unknownChangeTag;
}

// Record names come from a puzzle's content hash, a session or a step's place in its session. A
// record already under that name is therefore taken to be the one being sent, and counts as
// arrived.
bool isRecordAlreadyThere(const platform::Error &error)
{
    return VTCloudSyncErrors::isCloudError(error) && error.code() == static_cast<long>(platform::CloudErrorCode::serverRecordChanged);
}

platform::ErrorException stoppedError()
{
    return platform::ErrorException(platform::cloudError(platform::CloudErrorCode::operationCancelled, u"Syncing stopped."_s));
}

void storeSyncStatus(const std::shared_ptr<PuzzleArchive> &archive, const QString &contentHash, const std::optional<QString> &changeTag)
{
    const auto database = archive ? archive->puzzleDatabase() : nullptr;
    if (!database)
        return;
    try {
        database->updateSyncStatus(contentHash, changeTag);
    } catch (const std::exception &) {
        // The row stays unsynchronised and a later pass sends it again.
        return;
    }
    // Reached only when the row was updated, so a failed write keeps the notes about the puzzle.
    CloudSyncActivityLog::shared().forgetPuzzleNotes(contentHash);
}

} // namespace

// Null when the archive or its database is missing. Callers treat that as having nothing to do.
std::shared_ptr<PuzzleDatabase> VTCloudSyncCoordinator::puzzleDatabase() const
{
    const auto localArchive = archive();
    return localArchive ? localArchive->puzzleDatabase() : nullptr;
}

// Callers run this before they write to the database: if the whole request failed, the throw keeps
// them from marking any row. A partial failure is recorded, and its waiting time, if it has one,
// becomes the deferral.
void VTCloudSyncCoordinator::acceptPartialFailure(const platform::CloudModifyRecordsResult &result)
{
    if (!result.error)
        return;
    // Records failing one by one leave the others standing; any other failure is the whole request's.
    if (!(VTCloudSyncErrors::isCloudError(*result.error) && result.error->code() == static_cast<long>(platform::CloudErrorCode::partialFailure)))
        throw platform::ErrorException(*result.error);
    handleSyncError(*result.error);
}

// Sends a single puzzle; the caller must have run ensureZoneExists before. A puzzle already on the
// server is marked as synchronised with the server's tag just like a new one, but is not counted
// as an upload in the activity log. Other failures are thrown, and the row stays as it was.
std::optional<QString> VTCloudSyncCoordinator::uploadPuzzle(const PuzzleRecord &puzzle, const QUrl &puzzleFileURL)
{
    const platform::CloudRecord record = makePuzzleRecord(puzzle, puzzleFileURL);
    if (!waitOutDeferral())
        throw stoppedError();
    std::optional<QString> tag;
    try {
        tag = awaitResult(m_database->saveRecord(record)).recordChangeTag();
        qCInfo(lcVantrelFoundation).noquote() << u"Uploaded puzzle '"_s + puzzle.title + u"' (hash: "_s + puzzle.contentHash + u")"_s;
        CloudSyncActivityLog::shared().recordPuzzleUpload(1, platform::Date::now());
    } catch (const platform::ErrorException &exception) {
        if (!isRecordAlreadyThere(exception.error()))
            throw;
        tag = serverChangeTag(exception.error());
        qCInfo(lcVantrelFoundation).noquote() << u"Puzzle '"_s + puzzle.title + u"' (hash: "_s + puzzle.contentHash + u") already exists on the sync server"_s;
    }
    storeSyncStatus(archive(), puzzle.contentHash, tag);
    return tag;
}

bool VTCloudSyncCoordinator::isUploadingQueuedPuzzles() const
{
    std::lock_guard lock(m_stepUploadStateLock);
    return m_isUploadingQueuedPuzzles;
}

// Looks for each puzzle's file in the archive first and outside it second. Puzzles with neither
// are left out, so the result can be shorter than the input.
QList<std::pair<PuzzleRecord, QUrl>> VTCloudSyncCoordinator::puzzlesWithFiles(const QList<PuzzleRecord> &puzzles) const
{
    QList<std::pair<PuzzleRecord, QUrl>> found;
    const auto localArchive = archive();
    if (!localArchive)
        return found;
    for (const PuzzleRecord &puzzle : puzzles) {
        if (const std::optional<QUrl> file = localArchive->localFileURL(puzzle)) {
            found.append({puzzle, *file});
        } else if (const std::optional<QUrl> outside = localArchive->outsideFileURL(puzzle)) {
            // A puzzle outside the archive is sent as an altered copy, while its stored row stays
            // unchanged. A missing source becomes the unsorted one and the file name is taken from
            // the outside file, so /home/me/a.puz is sent as a.puz.
            PuzzleRecord sent = puzzle;
            if (!sent.sourceID || sent.sourceID->isEmpty())
                sent.sourceID = PuzzleSource::unsortedPuzzleSourceUniqueID;
            sent.localFileName = outside->fileName();
            found.append({sent, *outside});
        }
    }
    return found;
}

// Leaves out refused puzzles on top of those without a file. ensurePuzzlesUploaded ends with
// puzzlesWithFiles instead, because the steps of a refused puzzle still have to wait.
QList<std::pair<PuzzleRecord, QUrl>> VTCloudSyncCoordinator::uploadablePuzzles(const QList<PuzzleRecord> &puzzles) const
{
    QList<std::pair<PuzzleRecord, QUrl>> found = puzzlesWithFiles(puzzles);
    found.removeIf([this](const std::pair<PuzzleRecord, QUrl> &entry) { return isPuzzleRefused(entry.first.contentHash); });
    return found;
}

bool VTCloudSyncCoordinator::isPuzzleRefused(const QString &contentHash) const
{
    std::lock_guard lock(m_refusedPuzzlesLock);
    return m_refusedPuzzles.contains(contentHash);
}

// The refusal is kept in this object's memory and not in the database, so it lasts as long as the
// coordinator. Until then batches leave the puzzle out and a step pass holds its steps back.
void VTCloudSyncCoordinator::noteRefusedPuzzle(const PuzzleRecord &puzzle, const platform::Error &error)
{
    {
        std::lock_guard lock(m_refusedPuzzlesLock);
        m_refusedPuzzles.insert(puzzle.contentHash);
    }
    const QString reason = CloudSyncActivityLog::failureSummary(error);
    qCWarning(lcVantrelFoundation).noquote() << u"The sync server refused the puzzle '"_s + puzzle.title + u"' (hash: "_s + puzzle.contentHash + u"): "_s
            + reason + u"; it is tried again at the next start"_s;
    CloudSyncActivityLog::shared().recordRefusedPuzzle(
        CloudSyncActivityLog::PuzzleNote {puzzle.contentHash, puzzle.title.isEmpty() ? puzzle.localFileName : puzzle.title, reason, platform::Date::now()});
}

// The flag is lowered before the remaining work is counted. Otherwise a retry that fires at once
// would meet a pass still marked as running and return without sending anything.
void VTCloudSyncCoordinator::finishPuzzlePass(bool madeProgress)
{
    {
        std::lock_guard lock(m_stepUploadStateLock);
        m_isUploadingQueuedPuzzles = false;
    }
    scheduleRemainingPuzzleUpload(madeProgress);
}

void VTCloudSyncCoordinator::uploadPuzzles(const QList<PuzzleRecord> &puzzles)
{
    {
        std::lock_guard lock(m_stepUploadStateLock);
        // A second caller returns without waiting; its rows are still unsynchronised, and the
        // running pass looks for such rows when it finishes. Each way out below has to lower the
        // flag again, or no later puzzle pass could start.
        if (m_isUploadingQueuedPuzzles)
            return;
        m_isUploadingQueuedPuzzles = true;
    }
    try {
        ensureZoneExists();
    } catch (const VTCloudCoordinatorError &) {
        // No timer is set for an unavailable account. refreshAccountStatus starts the upload again
        // when it sees the account return.
        std::lock_guard lock(m_stepUploadStateLock);
        m_isUploadingQueuedPuzzles = false;
        return;
    } catch (const std::exception &exception) {
        handleSyncError(errorFrom(exception));
        finishPuzzlePass(false);
        return;
    }
    // The pass takes its rows among those it can send, as the follow-up counts them: rows without a file at the head
    // of the list (deleted files, rows without a source) would otherwise fill every pass and nothing would go up again.
    QSet<QString> uploadable;
    for (const auto &[puzzle, file] : uploadablePuzzles(puzzles))
        uploadable.insert(puzzle.contentHash);
    // The rows as stored: each batch finds their files again.
    QList<PuzzleRecord> rows;
    // Only sendable rows count towards the limit. If the limit were 3 and A, the first of rows A
    // to E, had no file, the pass would take B, C and D and leave E to the retry.
    for (const PuzzleRecord &puzzle : puzzles) {
        if (rows.size() == puzzlesPerPass)
            break;
        if (uploadable.contains(puzzle.contentHash))
            rows.append(puzzle);
    }
    qint64 total = 0;
    int resends = 0;
    qsizetype start = 0;
    while (start < rows.size()) {
        if (isStopped()) {
            finishPuzzlePass(total > 0);
            return;
        }
        const QList<PuzzleRecord> batch = rows.mid(start, puzzlesPerBatch);
        bool sendAgain = false;
        int count = 0;
        try {
            count = uploadPuzzleBatch(batch);
            // No confirmed puzzle while a deferral lasts means the server put the batch off. If at
            // least one was saved the pass moves on, and the others stay unsynchronised for a
            // later pass.
            sendAgain = count == 0 && isDeferred();
        } catch (const std::exception &exception) {
            if (!handleSyncError(errorFrom(exception))) {
                finishPuzzlePass(total > 0);
                return;
            }
            sendAgain = isDeferred();
        }
        if (sendAgain) {
            // The server asked to wait: the same batch goes again once the wait is over (the send waits it out).
            if (resends == maximumBatchResends) {
                finishPuzzlePass(total > 0);
                return;
            }
            // Counts repeats of the same batch and goes back to 0 when the pass moves to the next
            // one. A batch is thus sent at most once plus maximumBatchResends times; after that
            // the pass ends and the retry timer takes over.
            ++resends;
            continue;
        }
        // The position moves by the size of the batch, not by what was confirmed. Of 5 rows with 3
        // confirmed, total grows by 3 and start by 5, so the 2 that failed are not repeated in
        // this pass.
        total += count;
        start += batch.size();
        if (start < rows.size()) {
            platform::waitFor(pauseBetweenPuzzleBatches, stopToken());
            resends = 0;
        }
    }
    finishPuzzlePass(total > 0);
}

void VTCloudSyncCoordinator::scheduleRemainingPuzzleUpload(bool madeProgress)
{
    const auto database = puzzleDatabase();
    if (!database)
        return;
    QList<PuzzleRecord> remaining;
    try {
        remaining = database->unsyncedPuzzles();
    } catch (const std::exception &) {
    }
    // Uses the same test as the pass itself. Rows without a file and refused puzzles must not
    // schedule a retry, or the timers would go on for work that no pass can do.
    if (!uploadablePuzzles(remaining).isEmpty())
        scheduleRetry(RetryableWork::puzzleUpload, madeProgress);
    else
        resetRetryState(RetryableWork::puzzleUpload);
}

// Returns how many puzzles the server confirmed, including those it already had. The result is 0
// both when nothing could be sent and when each record was turned down. A stop or a failure of the
// whole request is thrown instead.
int VTCloudSyncCoordinator::uploadPuzzleBatch(const QList<PuzzleRecord> &puzzles)
{
    QList<platform::CloudRecord> records;
    QHash<QString, PuzzleRecord> sent;
    for (const auto &[puzzle, file] : uploadablePuzzles(puzzles)) {
        records.append(makePuzzleRecord(puzzle, file));
        sent.insert(puzzle.contentHash, puzzle);
    }
    if (records.isEmpty())
        return 0;
    if (!waitOutDeferral())
        throw stoppedError();
    const platform::CloudModifyRecordsResult result = awaitResult(m_database->modifyRecords(records));
    QHash<QString, std::optional<QString>> saved;
    for (const platform::CloudRecordResult &recordResult : result.perRecord) {
        // Only answers for records that were sent count: a server naming others confirms nothing.
        const QString &name = recordResult.recordID.recordName;
        if (!sent.contains(name))
            continue;
        // An answer with neither an error nor a record confirms nothing, and its row stays
        // unsynchronised.
        if (!recordResult.error) {
            if (recordResult.record)
                saved.insert(name, recordResult.record->recordChangeTag());
        } else if (isRecordAlreadyThere(*recordResult.error)) {
            saved.insert(name, serverChangeTag(*recordResult.error));
        } else {
            handleSyncError(*recordResult.error);
            if (isRefusedForGood(*recordResult.error))
                noteRefusedPuzzle(sent.value(name), *recordResult.error);
        }
    }
    acceptPartialFailure(result);
    const auto localArchive = archive();
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        storeSyncStatus(localArchive, it.key(), it.value());
    if (!saved.isEmpty())
        CloudSyncActivityLog::shared().recordPuzzleUpload(saved.size(), platform::Date::now());
    return static_cast<int>(saved.size());
}

// ---- Steps -----------------------------------------------------------------------------------------------------

namespace
{

/** Finishes a promise when the last holder lets go, whether the work it waits for ran or was dropped. */
class FinishOnRelease
{
public:
    explicit FinishOnRelease(std::shared_ptr<QPromise<void>> promise)
        : m_promise(std::move(promise))
    {
    }
    // A copy would have a destructor of its own and finish the same promise a second time. Holders
    // share one object through a shared_ptr instead.
    FinishOnRelease(const FinishOnRelease &) = delete;
    FinishOnRelease &operator=(const FinishOnRelease &) = delete;
    ~FinishOnRelease() { m_promise->finish(); }

private:
    std::shared_ptr<QPromise<void>> m_promise;
};

} // namespace

// Step 7 of session "abc" becomes "abc_7". The name is the same on each attempt, so a step sent
// twice meets its own record instead of making a second one.
QString VTCloudSyncCoordinator::stepRecordName(const QString &sessionID, qint64 stepIndex)
{
    return sessionID + u'_' + QString::number(stepIndex);
}

void VTCloudSyncCoordinator::scheduleStepUpload()
{
    if (!isSyncEnabled() || isStopped())
        return;
    const platform::Date due = platform::Date::now().addingSeconds(stepUploadDelay);
    // The timer is replaced and cancelled on this serial queue, which takes the place of a lock.
    // Touching it from another thread would break that.
    m_stepUploadQueue->async([weak = weak_from_this(), due] {
        const auto self = lockReleasingOnMainThread(weak);
        if (!self)
            return;
        // A steady stream of steps moves the upload on until half a second after the last one.
        if (self->m_stepUploadTimer)
            self->m_stepUploadTimer->cancel();
        // The due time was fixed by the caller, so time spent in the queue is taken off the delay.
        // If half a second was asked for and this runs 0.2 seconds later, 0.3 remain; when the
        // moment has passed, the delay is 0.
        const double delay = std::max(0.0, due.secondsSince(platform::Date::now()));
        self->m_stepUploadTimer = std::make_unique<platform::WorkItem>(self->m_stepUploadQueue->asyncAfter(delay, [weak] {
            // The pass is requested but not awaited. Waiting here would block the queue on which
            // the retry timers fire as well.
            if (const auto coordinator = lockReleasingOnMainThread(weak))
                (void)coordinator->requestStepUploadPass();
        }));
    });
}

// Replaces the running delay with an immediate upload. The future finishes when that pass is over,
// whether or not it sent everything, and is already finished when sync is off or stopped.
QFuture<void> VTCloudSyncCoordinator::flushPendingStepUpload()
{
    if (!isSyncEnabled() || isStopped())
        return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // The tasks below carry this holder only for its lifetime. When the last of them is done or
    // dropped, its destructor finishes the promise, so a waiter also gets on after a stop or when
    // the coordinator is gone.
    auto finish = std::make_shared<FinishOnRelease>(std::move(promise));
    m_stepUploadQueue->async([weak = weak_from_this(), finish] {
        const auto self = lockReleasingOnMainThread(weak);
        if (!self)
            return;
        if (self->m_stepUploadTimer) {
            self->m_stepUploadTimer->cancel();
            self->m_stepUploadTimer.reset();
        }
        // The wait for the pass is no work for the timer's queue: a thread of the coordinator's takes it.
        self->startTask([finish](VTCloudSyncCoordinator &coordinator) { coordinator.uploadPendingSteps(); });
    });
    return future;
}

// Requests share a pass that is still queued. One that arrives while a pass is running queues
// another, because the running pass may have read its last page already. So at most one pass runs
// and one waits, however many steps come in.
std::shared_future<void> VTCloudSyncCoordinator::requestStepUploadPass()
{
    std::lock_guard lock(m_stepUploadStateLock);
    if (m_queuedStepUploadPass)
        return *m_queuedStepUploadPass;
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> pass = done->get_future().share();
    m_queuedStepUploadPass = pass;
    m_stepPassQueue->async([weak = weak_from_this(), done] {
        if (auto self = lockReleasingOnMainThread(weak)) {
            {
                std::lock_guard lock(self->m_stepUploadStateLock);
                // Cleared before the pass reads its first page, so a request from here on gets a
                // pass of its own and its steps are not missed.
                self->m_queuedStepUploadPass.reset();
            }
            try {
                if (!self->isStopped())
                    self->performStepUploadPass();
            } catch (const std::exception &exception) {
                qCWarning(lcVantrelFoundation).noquote() << u"Step upload failed: "_s + VTCloudSyncErrors::errorDescription(errorFrom(exception));
            }
        }
        // Set whether the pass ran, failed or was skipped, so that threads in uploadPendingSteps
        // go on. It tells them that the pass is over, not that it succeeded.
        done->set_value();
    });
    return pass;
}

void VTCloudSyncCoordinator::uploadPendingSteps()
{
    // Must not run on the pass queue: the wait would block the very pass it is waiting for.
    requestStepUploadPass().wait();
}

// Works through the unsynchronised steps page by page. Marked steps drop out of the query and
// steps of waiting puzzles are excluded from it, so reading from the start each time brings the
// next ones. heldBackCount limits the rounds in a row that get nowhere. The pass ends by
// scheduling a retry if something may still go up, and otherwise by clearing the retry state.
void VTCloudSyncCoordinator::performStepUploadPass()
{
    const auto database = puzzleDatabase();
    if (!database)
        return;
    try {
        ensureZoneExists();
    } catch (const VTCloudCoordinatorError &) {
        return;
    } catch (const std::exception &exception) {
        handleSyncError(errorFrom(exception));
        scheduleRetry(RetryableWork::stepUpload, false);
        return;
    }
    // Sessions the server confirmed earlier in this pass are not sent again with the following
    // pages.
    QSet<QString> sessionsAlreadySaved;
    bool madeProgress = false;
    int heldBackCount = 0;
    // Puzzles not on the server whose steps wait for the rest of the pass, while the others' steps go; and whether
    // one of them may go up later in this run (then the pass ends with a retry).
    QSet<QString> waitingPuzzles;
    bool waitingMayGoUp = false;
    const auto readPage = [&] {
        try {
            return database->unsyncedSteps(stepsPerPage, waitingPuzzles);
        } catch (const std::exception &) {
            return QList<StepRecord>();
        }
    };
    // A session that is missing or cannot be read gives an empty hash. uploadStepBatch leaves out
    // the steps of sessions it cannot read.
    const auto puzzleOfSession = [&](const QString &sessionID) {
        try {
            if (const std::optional<SessionRecord> session = database->getSession(sessionID))
                return session->puzzleContentHash;
        } catch (const std::exception &) {
        }
        return QString();
    };
    // Sets puzzles aside for the rest of the pass. A refused puzzle alone calls for no retry, but
    // if A is refused and B is merely missing, B turns waitingMayGoUp on.
    const auto wait = [&](const QSet<QString> &puzzles) {
        waitingPuzzles.unite(puzzles);
        for (const QString &hash : puzzles)
            waitingMayGoUp = waitingMayGoUp || !isPuzzleRefused(hash);
    };
    QList<StepRecord> page = readPage();
    while (!page.isEmpty()) {
        if (isStopped())
            return;
        const QSet<QString> missing = ensurePuzzlesUploaded(page);
        if (!missing.isEmpty()) {
            QHash<QString, QString> puzzles;
            QList<StepRecord> sendable;
            for (const StepRecord &step : std::as_const(page)) {
                // The session is looked up once per page, however many of its steps the page
                // holds.
                auto puzzle = puzzles.constFind(step.sessionID);
                if (puzzle == puzzles.cend())
                    puzzle = puzzles.insert(step.sessionID, puzzleOfSession(step.sessionID));
                if (!missing.contains(*puzzle))
                    sendable.append(step);
            }
            // If the missing puzzles have all been refused, further attempts in this run cannot
            // help, so their steps are set aside at once instead of after several rounds.
            bool refusedOnly = true;
            for (const QString &hash : missing)
                refusedOnly = refusedOnly && isPuzzleRefused(hash);
            if (sendable.isEmpty() && !refusedOnly && heldBackCount < maximumHeldBackPages) {
                // Nothing of the page can go yet: its puzzles are tried again a few times before their steps wait.
                ++heldBackCount;
                page = readPage();
                continue;
            }
            // This also narrows the query. Without it, the next read would return the same
            // held-back steps and the loop would not get past them.
            wait(missing);
            if (sendable.isEmpty()) {
                // The next page comes from the narrowed query and may need other puzzles, so it
                // gets its full number of attempts.
                heldBackCount = 0;
                page = readPage();
                continue;
            }
            page = sendable;
        }
        StepBatchResult batch;
        try {
            batch = uploadStepBatch(page, sessionsAlreadySaved);
        } catch (const VTCloudCoordinatorError &) {
            return;
        } catch (const std::exception &exception) {
            // The page is tried again only while a waiting time runs and fewer than
            // maximumHeldBackPages rounds in a row have been fruitless. uploadStepBatch waits the
            // deferral out before it sends. Any other failure of the request ends the pass and
            // leaves the rest to a retry.
            if (handleSyncError(errorFrom(exception)) && isDeferred() && heldBackCount + 1 < maximumHeldBackPages + 1) {
                ++heldBackCount;
                page = readPage();
                continue;
            }
            scheduleRetry(RetryableWork::stepUpload, madeProgress);
            return;
        }
        // Progress is measured by rows marked in the database, not by records sent, because only
        // marked rows drop out of the next page.
        if (batch.marked > 0) {
            CloudSyncActivityLog::shared().recordStepUpload(batch.marked, platform::Date::now());
            platform::waitFor(pauseBetweenStepPages, stopToken());
            madeProgress = true;
            heldBackCount = 0;
            page = readPage();
            continue;
        }
        // The request was answered, but no step was marked and the server asked to wait. This
        // follows the same limit as a request that failed as a whole.
        if (isDeferred()) {
            if (heldBackCount + 1 >= maximumHeldBackPages + 1) {
                scheduleRetry(RetryableWork::stepUpload, madeProgress);
                return;
            }
            ++heldBackCount;
            page = readPage();
            continue;
        }
        // Steps were sent and none could be marked, with no waiting time named. Another read would
        // bring the same page at once, so a timer takes over.
        if (batch.carriedSteps) {
            scheduleRetry(RetryableWork::stepUpload, madeProgress);
            return;
        }
        // Reached when the page gave no step record at all, for example because its sessions have
        // no row or no puzzle hash. Reading again would return the same page, so the loop ends.
        break;
    }
    if (waitingMayGoUp) {
        // The steps that wait go once their puzzles are up; a puzzle refused for good waits for the next start.
        scheduleRetry(RetryableWork::stepUpload, madeProgress);
        return;
    }
    resetRetryState(RetryableWork::stepUpload);
}

// Sends the puzzles that the page's sessions need and returns the hashes of those whose steps must
// wait. The database is asked a second time instead of collecting answers, because
// uploadPuzzleBatch records its successes there.
QSet<QString> VTCloudSyncCoordinator::ensurePuzzlesUploaded(const QList<StepRecord> &page)
{
    const auto database = puzzleDatabase();
    QSet<QString> sessionIDs;
    for (const StepRecord &step : page)
        sessionIDs.insert(step.sessionID);
    if (sessionIDs.isEmpty() || !database)
        return {};
    QList<PuzzleRecord> missing;
    try {
        missing = database->puzzlesMissingFromCloud(sessionIDs);
    } catch (const std::exception &) {
        return {};
    }
    if (missing.isEmpty())
        return {};
    // A failed batch is recorded and the next one is still tried; if the failure set a deferral,
    // the next batch waits it out first. With a batch size of 10, 25 puzzles would go as 10, 10
    // and 5.
    for (qsizetype start = 0; start < missing.size(); start += puzzlesPerBatch) {
        try {
            uploadPuzzleBatch(missing.mid(start, puzzlesPerBatch));
        } catch (const std::exception &exception) {
            handleSyncError(errorFrom(exception));
        }
    }
    // Whether or not the server asked to wait: steps of a puzzle the server lacks would be dropped by every other
    // computer, and never fetched again. A puzzle that can never go up (no source, no file) holds nothing back.
    QList<PuzzleRecord> stillMissing;
    try {
        stillMissing = database->puzzlesMissingFromCloud(sessionIDs);
    } catch (const std::exception &) {
    }
    QSet<QString> waiting;
    for (const auto &[puzzle, file] : puzzlesWithFiles(stillMissing))
        waiting.insert(puzzle.contentHash);
    return waiting;
}

// Puts the page's sessions and steps into one request, leaving out sessions confirmed earlier in
// the pass. In the result, carriedSteps says whether any step record was sent and marked how many
// rows were updated; the caller needs both to tell an empty request from a fruitless one.
VTCloudSyncCoordinator::StepBatchResult VTCloudSyncCoordinator::uploadStepBatch(const QList<StepRecord> &page, QSet<QString> &sessionsAlreadySaved)
{
    const auto database = puzzleDatabase();
    if (!database)
        return {};
    QHash<QString, SessionRecord> sessions;
    QList<platform::CloudRecord> records;
    QSet<QString> sessionsInBatch;
    for (const StepRecord &step : page) {
        if (sessions.contains(step.sessionID))
            continue;
        std::optional<SessionRecord> row;
        try {
            row = database->getSession(step.sessionID);
        } catch (const std::exception &) {
        }
        // A session without its puzzle's hash cannot be placed by any reader: its steps wait.
        if (!row || row->puzzleContentHash.isEmpty())
            continue;
        // Kept for sessions already on the server too, since each step record carries the puzzle
        // hash of its session.
        sessions.insert(step.sessionID, *row);
        if (sessionsAlreadySaved.contains(step.sessionID))
            continue;
        sessionsInBatch.insert(step.sessionID);
        platform::CloudRecord record(u"Session"_s, platform::CloudRecordID {row->sessionID, zoneID()});
        record.setValue(u"sessionID"_s, row->sessionID);
        record.setValue(u"puzzleContentHash"_s, row->puzzleContentHash);
        record.setValue(u"timestamp"_s, row->startDate);
        records.append(record);
    }
    QHash<QString, qint64> stepIDByRecordName;
    for (const StepRecord &step : page) {
        const QString name = stepRecordName(step.sessionID, step.stepIndex);
        // Skips a second row with the same session and index, rows without an identifier that
        // could be marked later, and steps whose session was left out above. A skipped duplicate
        // stays unsynchronised, and can be marked in a later round when the server answers that
        // its name is taken.
        if (stepIDByRecordName.contains(name) || !step.stepID || !sessions.contains(step.sessionID))
            continue;
        stepIDByRecordName.insert(name, *step.stepID);
        platform::CloudRecord record(u"Step"_s, platform::CloudRecordID {name, zoneID()});
        record.setValue(u"sessionID"_s, step.sessionID);
        record.setValue(u"stepIndex"_s, step.stepIndex);
        record.setValue(u"stepData"_s, step.stepData);
        record.setValue(u"timestamp"_s, step.timestamp);
        record.setValue(u"puzzleContentHash"_s, sessions.value(step.sessionID).puzzleContentHash);
        records.append(record);
    }
    if (records.isEmpty())
        return {};
    if (!waitOutDeferral())
        throw stoppedError();
    const platform::CloudModifyRecordsResult result = awaitResult(m_database->modifyRecords(records));
    QList<qint64> confirmedStepIDs;
    QSet<QString> savedSessions;
    for (const platform::CloudRecordResult &recordResult : result.perRecord) {
        const QString &name = recordResult.recordID.recordName;
        // A step or session that is already there counts as confirmed. This settles records whose
        // earlier request arrived but whose answer was lost.
        const bool confirmed = recordResult.error ? isRecordAlreadyThere(*recordResult.error) : recordResult.record.has_value();
        if (recordResult.error && !confirmed)
            handleSyncError(*recordResult.error);
        if (!confirmed)
            continue;
        // Only answers for records that were sent count.
        if (const auto step = stepIDByRecordName.constFind(name); step != stepIDByRecordName.cend())
            confirmedStepIDs.append(*step);
        else if (sessionsInBatch.contains(name))
            savedSessions.insert(name);
    }
    acceptPartialFailure(result);
    sessionsAlreadySaved.unite(savedSessions);
    StepBatchResult batch;
    batch.carriedSteps = !stepIDByRecordName.isEmpty();
    if (!confirmedStepIDs.isEmpty()) {
        try {
            // If this write fails, marked stays 0 while carriedSteps is true. The caller then
            // schedules a retry, and the server's "already there" answers confirm the steps next
            // time.
            batch.marked = database->markStepsSynced(confirmedStepIDs);
        } catch (const std::exception &) {
        }
    }
    return batch;
}

// ---- Quit --------------------------------------------------------------------------------------------------------

void VTCloudSyncCoordinator::stop()
{
    // The stop is requested before the requests are cancelled. A task woken by its cancelled
    // request then finds isStopped() true; in the other order it could send a new request that
    // nothing cancels. Calling this twice is expected, as retire and the destructor both do.
    m_stop.request_stop();
    m_database->cancelAllRequests();
    {
        std::lock_guard lock(m_listenerStateLock);
        m_isListening = false;
    }
    // A listener waiting to ask again would ask after the quit: it ends now (its poll was cancelled above).
    if (platform::MainQueue::isMainThread()) {
        m_changeListener.reset();
    } else {
        // The weak pointer keeps this queued task from prolonging the coordinator's life. A plain
        // lock is enough, because the task lets go of it on the main thread anyway.
        platform::MainQueue::async([weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->m_changeListener.reset();
        });
    }
    std::lock_guard lock(m_retryStateLock);
    for (const ScheduledRetry &retry : std::as_const(m_scheduledRetries))
        retry.item->cancel();
    m_scheduledRetries.clear();
}

bool VTCloudSyncCoordinator::isStopped() const
{
    return m_stop.stop_requested();
}

// Stops the coordinator and waits up to timeout seconds, 2.5 giving 2500 milliseconds, for its
// tasks to let go of it. True means that it has been destroyed, or that there was none. The caller
// has to move its own reference in: a copy kept elsewhere holds the coordinator alive, and the
// wait runs to its end and returns false.
bool VTCloudSyncCoordinator::retire(std::shared_ptr<VTCloudSyncCoordinator> coordinator, double timeout)
{
    Q_ASSERT(platform::MainQueue::isMainThread());
    if (!coordinator)
        return true;
    coordinator->stop();
    const std::weak_ptr<VTCloudSyncCoordinator> weak = coordinator;
    // If no task holds the coordinator, it is destroyed right here and the loop below does not
    // run.
    coordinator.reset();
    // Work ends as soon as its request does, and the cancelled requests answer on this thread.
    QDeadlineTimer deadline(qint64(timeout * 1000));
    while (!weak.expired() && !deadline.hasExpired()) {
        // Draining runs the releases that workers have queued for the main thread, and the 10
        // milliseconds of event loop let cancelled requests deliver their answers. Simply blocking
        // would hold both back, and the coordinator could not go before the timeout.
        platform::MainQueue::drain();
        QEventLoop pause;
        QTimer::singleShot(10, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return weak.expired();
}
