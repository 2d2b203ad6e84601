// What other computers wrote to the sync database comes here: fetches of the change feed page by page, the storing
// of each page into the library's database, and the step fetches of the puzzles open on this computer.

#include "VTCloudSyncCoordinator.h"
#include "VTCloudSyncCoordinator_p.h"

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Sync/CloudSyncActivityLog.h>
#include <VantrelFoundation/Sync/VTCloudSyncErrors.h>

#include <KTFoundation/Monitors/KTAppMovementMonitor.h>

#include <Platform/Core/Cloud/CloudError.h>
#include <Platform/Core/Dispatch/SerialQueue.h>
#include <Platform/Core/PropertyList/Json.h>

#include <QPromise>

#include <limits>

using namespace Qt::StringLiterals;
using namespace VTCloudSyncInternal;
using RemoteFetchResult = VTCloudCoordinator::RemoteFetchResult;

namespace
{

/**
 * The answer of one piece of fetch work: given when the work has run, or failed when the work was dropped unrun
 * (the coordinator went first), so that every caller's future ends.
 */
class FetchWorkAnswer
{
public:
    FetchWorkAnswer() { m_promise.start(); }
    FetchWorkAnswer(const FetchWorkAnswer &) = delete;
    FetchWorkAnswer &operator=(const FetchWorkAnswer &) = delete;
    ~FetchWorkAnswer()
    {
        if (!m_answered)
            m_promise.addResult(RemoteFetchResult::failed);
        m_promise.finish();
    }

    QFuture<RemoteFetchResult> future() { return m_promise.future(); }
    void answer(RemoteFetchResult result)
    {
        m_promise.addResult(result);
        m_answered = true;
    }

private:
    QPromise<RemoteFetchResult> m_promise;
    bool m_answered = false;
};

/** The record store's codes that reject the change token: it expired, or the database is gone. */
const QSet<long> &tokenRejectingCodes()
{
    static const QSet<long> codes {static_cast<long>(platform::CloudErrorCode::changeTokenExpired), static_cast<long>(platform::CloudErrorCode::zoneNotFound),
        static_cast<long>(platform::CloudErrorCode::userDeletedZone)};
    return codes;
}

/**
 * Whether a record could not be read for a passing reason (the connection, the server's state or load, the
 * account), so that asking again later may bring it. Any other failure of one record (it is damaged, too large, not
 * a puzzle) would repeat for ever.
 */
bool isPassingRecordFailure(const platform::Error &error)
{
    if (!VTCloudSyncErrors::isCloudError(error))
        return true;
    using Code = platform::CloudErrorCode;
    static const QSet<long> passing {static_cast<long>(Code::internalError), static_cast<long>(Code::networkUnavailable),
        static_cast<long>(Code::networkFailure), static_cast<long>(Code::serviceUnavailable), static_cast<long>(Code::requestRateLimited),
        static_cast<long>(Code::notAuthenticated), static_cast<long>(Code::permissionFailure), static_cast<long>(Code::operationCancelled),
        static_cast<long>(Code::zoneBusy), static_cast<long>(Code::zoneNotFound), static_cast<long>(Code::userDeletedZone)};
    return VTCloudSyncErrors::errorContainsCode(error, passing);
}

bool isUnknownItem(const platform::Error &error)
{
    return VTCloudSyncErrors::isCloudError(error) && error.code() == static_cast<long>(platform::CloudErrorCode::unknownItem);
}

/** Whether stored bytes are a change token: the JSON text of the feed's last sequence, a string or a number. */
bool isChangeToken(const QByteArray &token)
{
    const auto parsed = platform::parseJson(token);
    return parsed && (parsed->is_string() || parsed->is_number());
}

/** The stored change token; nothing when none is stored, it cannot be read or it is no token. */
std::optional<QByteArray> loadChangeToken(PuzzleDatabase &database)
{
    std::optional<QByteArray> token;
    try {
        token = database.loadServerChangeToken(VTCloudCoordinator::puzzleZoneChangeTokenKey);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (token && !isChangeToken(*token))
        return std::nullopt;
    return token;
}

/** A record's name for a console line: it comes from the server, so it is cut short. */
QString loggedName(const platform::CloudRecord &record)
{
    return record.recordID().recordName.left(100);
}

} // namespace

// ---- The fetch chain ---------------------------------------------------------------------------------------------

void VTCloudSyncCoordinator::setUpFetchObservers()
{
    const std::weak_ptr<VTCloudSyncCoordinator> weak = weak_from_this();
    auto &center = platform::NotificationCenter::defaultCenter();
    m_foregroundObserver = center.addObserver(KTApplicationDidBecomeActiveNotification, nullptr, [weak](const platform::Notification &) {
        if (const auto self = weak.lock())
            (void)self->foregroundFetchIfDue();
    });
    m_puzzleDidOpenObserver = center.addObserver(puzzleDidOpenNotification, nullptr, [weak](const platform::Notification &notification) {
        const QVariant hash = notification.userInfo.value(contentHashKey);
        if (hash.typeId() != QMetaType::QString)
            return;
        if (const auto self = weak.lock())
            (void)self->fetchStepsForOpenedPuzzle(hash.toString());
    });
}

void VTCloudSyncCoordinator::enqueueFetchWork(bool tracksFetchState, std::function<void(VTCloudSyncCoordinator &)> operation)
{
    std::lock_guard lock(m_fetchStateLock);
    if (tracksFetchState)
        ++m_inFlightFetchCount;
    m_fetchQueue->async([weak = weak_from_this(), tracksFetchState, operation = std::move(operation)] {
        const auto self = lockReleasingOnMainThread(weak);
        if (!self)
            return;
        try {
            operation(*self);
        } catch (const std::exception &exception) {
            qCWarning(lcVantrelFoundation).noquote() << u"Fetch work failed: "_s + VTCloudSyncErrors::errorDescription(errorFrom(exception));
        }
        if (tracksFetchState) {
            std::lock_guard lock(self->m_fetchStateLock);
            --self->m_inFlightFetchCount;
            self->m_lastFetchDate = platform::Date::now();
        }
    });
}

QFuture<RemoteFetchResult> VTCloudSyncCoordinator::fetchRemoteChanges()
{
    auto answer = std::make_shared<FetchWorkAnswer>();
    QFuture<RemoteFetchResult> future = answer->future();
    enqueueFetchWork(true, [answer](VTCloudSyncCoordinator &coordinator) { answer->answer(coordinator.performRemoteFetch()); });
    return future;
}

QFuture<void> VTCloudSyncCoordinator::foregroundFetchIfDue()
{
    if (!isSyncEnabled() || isStopped())
        return QtFuture::makeReadyFuture();
    qint64 inFlight = 0;
    std::optional<platform::Date> last;
    {
        std::lock_guard lock(m_fetchStateLock);
        inFlight = m_inFlightFetchCount;
        last = m_lastFetchDate;
    }
    if (inFlight > 0)
        return QtFuture::makeReadyFuture();
    // A clock set back reads as a fetch that just ended.
    if (last && !(platform::Date::now().secondsSince(*last) >= foregroundFetchInterval))
        return QtFuture::makeReadyFuture();
    return QFuture<void>(fetchRemoteChanges());
}

QFuture<void> VTCloudSyncCoordinator::fetchStepsForOpenedPuzzle(const QString &contentHash)
{
    if (!isSyncEnabled() || isStopped())
        return QtFuture::makeReadyFuture();
    {
        std::lock_guard lock(m_fetchStateLock);
        m_openedPuzzlesAwaitingFetch.insert(contentHash);
    }
    auto answer = std::make_shared<FetchWorkAnswer>();
    QFuture<RemoteFetchResult> future = answer->future();
    enqueueFetchWork(false, [answer](VTCloudSyncCoordinator &coordinator) {
        coordinator.fetchStepsOfOpenedPuzzles();
        answer->answer(RemoteFetchResult::noData);
    });
    return QFuture<void>(future);
}

std::optional<platform::Date> VTCloudSyncCoordinator::lastFetchDate() const
{
    std::lock_guard lock(m_fetchStateLock);
    return m_lastFetchDate;
}

QSet<QString> VTCloudSyncCoordinator::takeOpenedPuzzlesAwaitingFetch()
{
    QSet<QString> hashes;
    std::lock_guard lock(m_fetchStateLock);
    hashes.swap(m_openedPuzzlesAwaitingFetch);
    return hashes;
}

void VTCloudSyncCoordinator::fetchStepsOfOpenedPuzzles()
{
    QSet<QString> hashes = takeOpenedPuzzlesAwaitingFetch();
    // A page boundary of a fetch that ran meanwhile may have taken them.
    if (hashes.isEmpty() || isStopped())
        return;
    const auto database = puzzleDatabase();
    if (!database)
        return;
    try {
        ensureZoneExists();
    } catch (const VTCloudCoordinatorError &) {
        return;
    } catch (const std::exception &exception) {
        handleSyncError(errorFrom(exception));
        return;
    }
    fetchStepsForOpenPuzzles(hashes, database);
}

// ---- One fetch ---------------------------------------------------------------------------------------------------

RemoteFetchResult VTCloudSyncCoordinator::performRemoteFetch()
{
    if (!isSyncEnabled())
        return RemoteFetchResult::noData;
    if (isStopped())
        return RemoteFetchResult::failed;
    const auto database = puzzleDatabase();
    if (!database)
        return RemoteFetchResult::failed;
    using Kind = FetchPassOutcome::Kind;
    FetchPassOutcome outcome = performFetchRemoteChangesOnce(database);
    if (outcome.kind == Kind::changeTokenRejected) {
        // The server no longer knows where this computer stopped: everything is fetched again, which the store
        // takes without writing anything twice.
        try {
            database->saveServerChangeToken(std::nullopt, puzzleZoneChangeTokenKey);
        } catch (const std::exception &) {
        }
        outcome = performFetchRemoteChangesOnce(database);
        if (outcome.kind == Kind::changeTokenRejected)
            outcome.kind = Kind::failed;
    }
    switch (outcome.kind) {
    case Kind::finished:
        resetRetryState(RetryableWork::fetch);
        return outcome.hadChanges ? RemoteFetchResult::newData : RemoteFetchResult::noData;
    case Kind::accountUnavailable:
        return RemoteFetchResult::failed;
    case Kind::changeTokenRejected:
    case Kind::failed:
        break;
    }
    scheduleRetry(RetryableWork::fetch, false);
    return RemoteFetchResult::failed;
}

VTCloudSyncCoordinator::FetchPassOutcome VTCloudSyncCoordinator::performFetchRemoteChangesOnce(const std::shared_ptr<PuzzleDatabase> &database)
{
    using Kind = FetchPassOutcome::Kind;
    bool tokenRejected = false;
    const auto failure = [&](const platform::Error &error) {
        const bool deferred = handleSyncError(error);
        if (!deferred && !tokenRejected && !isStopped())
            qCInfo(lcVantrelFoundation).noquote() << u"Fetch remote changes failed: "_s + VTCloudSyncErrors::errorDescription(error);
        return FetchPassOutcome {tokenRejected ? Kind::changeTokenRejected : Kind::failed};
    };
    try {
        ensureZoneExists();
    } catch (const VTCloudCoordinatorError &) {
        return {Kind::accountUnavailable};
    } catch (const std::exception &exception) {
        return failure(errorFrom(exception));
    }

    if (!m_fetchedPuzzlesNotWritten)
        fetchPuzzlesNotWritten(database);

    std::optional<QByteArray> token = loadChangeToken(*database);
    qint64 puzzlesReceived = 0;
    qint64 stepsReceived = 0;
    bool openPuzzlesIncluded = false;
    for (;;) {
        if (!waitOutDeferral())
            return {Kind::failed};
        platform::CloudZoneChanges page;
        try {
            page = awaitResult(m_database->fetchZoneChanges(zoneID(), token, changesPerPage));
        } catch (const std::exception &exception) {
            const platform::Error error = errorFrom(exception);
            tokenRejected = VTCloudSyncErrors::errorContainsCode(error, tokenRejectingCodes());
            return failure(error);
        }

        // The page's puzzles are filed together, in the order of the feed, before the sessions and steps that
        // follow them are stored.
        RemoteChangeBatch batch(database);
        QList<platform::CloudRecord> puzzleRecords;
        for (const platform::CloudRecord &record : std::as_const(page.changedRecords)) {
            if (isStopped())
                return {Kind::failed};
            const QString &type = record.recordType();
            if (type == u"Puzzle"_s)
                puzzleRecords.append(record);
            else if (type == u"Session"_s)
                collectSessionRecord(record, batch);
            else if (type == u"Step"_s)
                collectStepRecord(record, batch);
        }
        if (!puzzleRecords.isEmpty()) {
            if (isStopped())
                return {Kind::failed};
            for (const RemotePuzzleOutcome outcome : applyRemotePuzzleRecords(puzzleRecords, *database)) {
                switch (outcome) {
                case RemotePuzzleOutcome::applied:
                    ++batch.downloadedPuzzleCount;
                    break;
                case RemotePuzzleOutcome::skipped:
                case RemotePuzzleOutcome::notWritten:
                    break;
                case RemotePuzzleOutcome::failed:
                    batch.puzzleNotStored = true;
                    break;
                }
            }
        }
        if (!storeFetchedPage(batch)) {
            // The page's token stays: the next fetch receives the page again.
            CloudSyncActivityLog::shared().recordFailure(pageNotStoredSummary, platform::Date::now());
            return {Kind::failed};
        }
        puzzlesReceived += batch.downloadedPuzzleCount;
        stepsReceived += batch.stepRecords.size();
        if (!isChangeToken(page.serverChangeToken))
            return {Kind::failed};
        try {
            database->saveServerChangeToken(page.serverChangeToken, puzzleZoneChangeTokenKey);
        } catch (const std::exception &) {
            // The next fetch repeats pages stored already, which writes nothing twice.
        }
        if (!page.moreComing) {
            CloudSyncActivityLog::shared().recordFetchCompleted(puzzlesReceived, stepsReceived, platform::Date::now());
            return {Kind::finished, puzzlesReceived > 0 || stepsReceived > 0};
        }
        // A long catch-up: the puzzles open here get their steps between pages, all of them after the first page
        // and afterwards those opened since.
        QSet<QString> hashes = takeOpenedPuzzlesAwaitingFetch();
        if (!openPuzzlesIncluded)
            hashes.unite(openPuzzleContentHashes());
        fetchStepsForOpenPuzzles(hashes, database);
        openPuzzlesIncluded = true;
        token = page.serverChangeToken;
    }
}

// ---- Collecting a page ---------------------------------------------------------------------------------------------

void VTCloudSyncCoordinator::collectSessionRecord(const platform::CloudRecord &record, RemoteChangeBatch &batch) const
{
    const platform::Date now = platform::Date::now();
    batch.sessionRecords.append(SessionRecord {record.recordID().recordName, record.stringValue(u"puzzleContentHash"_s).value_or(QString()),
        record.dateValue(u"timestamp"_s).value_or(now), now, 0.0});
}

void VTCloudSyncCoordinator::collectStepRecord(const platform::CloudRecord &record, RemoteChangeBatch &batch) const
{
    const std::optional<QString> sessionID = record.stringValue(u"sessionID"_s);
    const std::optional<qint64> stepIndex = record.integerValue(u"stepIndex"_s);
    const std::optional<QString> stepData = record.stringValue(u"stepData"_s);
    const std::optional<platform::Date> timestamp = record.dateValue(u"timestamp"_s);
    if (!sessionID || !stepIndex || !stepData || !timestamp) {
        qCInfo(lcVantrelFoundation).noquote() << u"Skipped the Step record "_s + loggedName(record) + u": a field is missing or of another type"_s;
        return;
    }
    // The database keeps step indexes in 32 bits.
    if (*stepIndex < std::numeric_limits<qint32>::min() || *stepIndex > std::numeric_limits<qint32>::max()) {
        qCInfo(lcVantrelFoundation).noquote() << u"Skipped the Step record "_s + loggedName(record) + u": its index does not fit 32 bits"_s;
        return;
    }
    auto known = batch.knownStepIndexesBySession.find(*sessionID);
    if (known == batch.knownStepIndexesBySession.end()) {
        QSet<qint64> stored;
        try {
            for (const StepRecord &step : batch.database->getSteps(*sessionID))
                stored.insert(step.stepIndex);
        } catch (const std::exception &) {
        }
        known = batch.knownStepIndexesBySession.insert(*sessionID, stored);
    }
    // Stored on this computer already, or met earlier in this page.
    if (known->contains(*stepIndex))
        return;
    known->insert(*stepIndex);
    if (const std::optional<QString> hash = record.stringValue(u"puzzleContentHash"_s); hash && !hash->isEmpty()) {
        batch.sessionHashesFromSteps.insert(*sessionID, *hash);
        const auto start = batch.sessionStartDatesFromSteps.constFind(*sessionID);
        if (start == batch.sessionStartDatesFromSteps.cend() || *timestamp < *start)
            batch.sessionStartDatesFromSteps.insert(*sessionID, *timestamp);
    }
    batch.stepRecords.append(StepRecord {std::nullopt, *sessionID, *stepIndex, *stepData, *timestamp});
}

// ---- Storing a page ------------------------------------------------------------------------------------------------

bool VTCloudSyncCoordinator::storeFetchedPage(RemoteChangeBatch &batch)
{
    PuzzleDatabase &database = *batch.database;
    const platform::Date now = platform::Date::now();

    // The sessions of the page: from their records (a later record of one session replaces an earlier one), then
    // those known only from their steps.
    QHash<QString, SessionRecord> sessionsByID;
    for (const SessionRecord &entry : std::as_const(batch.sessionRecords)) {
        const QString hash = entry.puzzleContentHash.isEmpty() ? batch.sessionHashesFromSteps.value(entry.sessionID) : entry.puzzleContentHash;
        sessionsByID.insert(entry.sessionID, SessionRecord {entry.sessionID, hash, entry.startDate, now, 0.0});
    }
    for (auto it = batch.sessionHashesFromSteps.cbegin(); it != batch.sessionHashesFromSteps.cend(); ++it) {
        if (!sessionsByID.contains(it.key()))
            sessionsByID.insert(it.key(), SessionRecord {it.key(), it.value(), batch.sessionStartDatesFromSteps.value(it.key(), now), now, 0.0});
    }

    QSet<QString> missingHashes;
    for (const SessionRecord &session : std::as_const(sessionsByID)) {
        if (session.puzzleContentHash.isEmpty() || missingHashes.contains(session.puzzleContentHash))
            continue;
        bool found = false;
        try {
            found = database.getPuzzle(session.puzzleContentHash).has_value();
        } catch (const std::exception &) {
        }
        if (!found)
            missingHashes.insert(session.puzzleContentHash);
    }
    if (!missingHashes.isEmpty()) {
        const MissingPuzzlesResult fetched = fetchMissingPuzzles(missingHashes, database);
        if (fetched.failed)
            return false;
        batch.downloadedPuzzleCount += fetched.applied;
    }

    // Nothing stored here is overwritten: an existing session only gets its puzzle named when it names none.
    QSet<QString> unrecordableSessions;
    for (const SessionRecord &session : std::as_const(sessionsByID)) {
        std::optional<SessionRecord> existing;
        try {
            existing = database.getSession(session.sessionID);
        } catch (const std::exception &) {
        }
        if (!existing) {
            try {
                database.insertSession(session);
            } catch (const std::exception &) {
                // Its puzzle is in no library: its steps have nowhere to go.
                unrecordableSessions.insert(session.sessionID);
            }
        } else if (!session.puzzleContentHash.isEmpty()) {
            try {
                database.updateSessionPuzzleHash(session.sessionID, session.puzzleContentHash);
            } catch (const std::exception &) {
            }
        }
    }

    // Steps of a session that could not be recorded, or that is known nowhere (its steps name no puzzle), have no
    // row to go under: they are dropped, since they would fail the page every time it came again.
    QHash<QString, bool> sessionIsStored;
    const auto hasSessionRow = [&](const QString &sessionID) {
        if (unrecordableSessions.contains(sessionID))
            return false;
        if (sessionsByID.contains(sessionID))
            return true;
        auto found = sessionIsStored.constFind(sessionID);
        if (found == sessionIsStored.cend()) {
            bool stored = true;
            try {
                stored = database.getSession(sessionID).has_value();
            } catch (const std::exception &) {
                // Unknown: the insert decides.
            }
            found = sessionIsStored.insert(sessionID, stored);
        }
        return *found;
    };
    QList<StepRecord> keptSteps;
    for (const StepRecord &step : std::as_const(batch.stepRecords)) {
        if (hasSessionRow(step.sessionID))
            keptSteps.append(step);
    }
    if (const qsizetype dropped = batch.stepRecords.size() - keptSteps.size(); dropped > 0)
        CloudSyncActivityLog::shared().recordDroppedRemoteSteps(dropped);

    // Uploaded already: they came from the server. One transaction for the page, in which a step that cannot be
    // written fails alone.
    bool allStepsStored = true;
    QList<StepRecord> insertedSteps;
    if (!keptSteps.isEmpty()) {
        try {
            const QList<PuzzleDatabase::StepInsertion> insertions = database.insertUploadedSteps(keptSteps);
            for (qsizetype i = 0; i < keptSteps.size(); ++i) {
                if (insertions.value(i, PuzzleDatabase::StepInsertion::failed) == PuzzleDatabase::StepInsertion::failed)
                    allStepsStored = false;
                else if (insertions.at(i) == PuzzleDatabase::StepInsertion::inserted)
                    insertedSteps.append(keptSteps.at(i));
            }
        } catch (const std::exception &) {
            allStepsStored = false;
        }
    }
    if (!insertedSteps.isEmpty())
        replayNewRemoteSteps(insertedSteps, database);
    if (batch.downloadedPuzzleCount > 0 || !insertedSteps.isEmpty()) {
        qCInfo(lcVantrelFoundation).noquote() << u"Fetched "_s + QString::number(batch.downloadedPuzzleCount) + u" puzzles, "_s
                + QString::number(insertedSteps.size()) + u" steps, "_s + QString::number(sessionsByID.size()) + u" sessions"_s;
        PuzzleArchive::postArchiveDidChange();
    }
    return allStepsStored && !batch.puzzleNotStored;
}

VTCloudSyncCoordinator::MissingPuzzlesResult VTCloudSyncCoordinator::fetchMissingPuzzles(const QSet<QString> &contentHashes, PuzzleDatabase &database)
{
    QList<platform::CloudRecordID> recordIDs;
    for (const QString &hash : contentHashes) {
        // One that could not be written here waits for the next start, rather than coming down with every page.
        if (!m_remotePuzzlesNotWritten.contains(hash))
            recordIDs.append(platform::CloudRecordID {hash, zoneID()});
    }
    if (recordIDs.isEmpty())
        return {0, false};
    if (!waitOutDeferral())
        return {0, true};
    QList<platform::CloudRecordResult> results;
    try {
        results = awaitResult(m_database->fetchRecords(recordIDs));
    } catch (const std::exception &exception) {
        const platform::Error error = errorFrom(exception);
        // Puzzles on no computer's server are no failure: their sessions cannot be recorded, and that is all.
        if (VTCloudSyncErrors::errorIsEntirely(error, static_cast<long>(platform::CloudErrorCode::unknownItem)))
            return {0, false};
        handleSyncError(error);
        return {0, true};
    }
    qint64 applied = 0;
    qint64 failures = 0;
    QList<platform::CloudRecord> fetched;
    for (const platform::CloudRecordResult &result : std::as_const(results)) {
        if (result.error) {
            if (isUnknownItem(*result.error))
                continue;
            handleSyncError(*result.error);
            if (isPassingRecordFailure(*result.error)) {
                ++failures;
            } else {
                // A copy that can never be read would hold back every later page: it counts as not on the server.
                qCInfo(lcVantrelFoundation).noquote() << u"Passed over the puzzle "_s + result.recordID.recordName.left(100) + u": "_s
                        + VTCloudSyncErrors::errorDescription(*result.error);
            }
            continue;
        }
        if (result.record)
            fetched.append(*result.record);
    }
    for (const RemotePuzzleOutcome outcome : applyRemotePuzzleRecords(fetched, database)) {
        switch (outcome) {
        case RemotePuzzleOutcome::applied:
            ++applied;
            break;
        case RemotePuzzleOutcome::skipped:
        case RemotePuzzleOutcome::notWritten:
            break;
        case RemotePuzzleOutcome::failed:
            ++failures;
            break;
        }
    }
    // The puzzles filed meanwhile stay filed.
    if (failures > 0)
        return {0, true};
    return {applied, false};
}

// ---- Puzzles that could not be written here ------------------------------------------------------------------------

namespace
{

QSet<QString> loadPuzzlesNotWritten(PuzzleDatabase &database)
{
    QSet<QString> hashes;
    std::optional<QByteArray> stored;
    try {
        stored = database.loadServerChangeToken(VTCloudSyncCoordinator::remotePuzzlesNotWrittenKey);
    } catch (const std::exception &) {
    }
    const std::optional<platform::Json> list = stored ? platform::parseJson(*stored) : std::nullopt;
    if (!list || !list->is_array())
        return hashes;
    for (const platform::Json &entry : *list) {
        if (entry.is_string())
            hashes.insert(QString::fromStdString(entry.get<std::string>()));
    }
    return hashes;
}

void savePuzzlesNotWritten(PuzzleDatabase &database, const QSet<QString> &hashes)
{
    platform::Json list = platform::Json::array();
    for (const QString &hash : hashes)
        list.push_back(hash.toStdString());
    try {
        database.saveServerChangeToken(
            hashes.isEmpty() ? std::nullopt : std::optional<QByteArray>(platform::serializeJson(list)), VTCloudSyncCoordinator::remotePuzzlesNotWrittenKey);
    } catch (const std::exception &) {
        // Then the puzzle comes again only when a change of the server names it.
    }
}

} // namespace

void VTCloudSyncCoordinator::notePuzzleNotWritten(const QString &contentHash, const QString &name, const QString &reason, PuzzleDatabase &database)
{
    m_remotePuzzlesNotWritten.insert(contentHash);
    QSet<QString> stored = loadPuzzlesNotWritten(database);
    if (!stored.contains(contentHash)) {
        stored.insert(contentHash);
        savePuzzlesNotWritten(database, stored);
    }
    qCWarning(lcVantrelFoundation).noquote() << u"Passed over the remote puzzle "_s + contentHash.left(8) + u"... ("_s + name
            + u"): it could not be written here; it is fetched again at the next start"_s;
    CloudSyncActivityLog::shared().recordRemotePuzzleNotWritten(CloudSyncActivityLog::PuzzleNote {contentHash, name, reason, platform::Date::now()});
}

void VTCloudSyncCoordinator::fetchPuzzlesNotWritten(const std::shared_ptr<PuzzleDatabase> &database)
{
    const QSet<QString> waiting = loadPuzzlesNotWritten(*database);
    if (waiting.isEmpty()) {
        m_fetchedPuzzlesNotWritten = true;
        return;
    }
    const MissingPuzzlesResult fetched = fetchMissingPuzzles(waiting, *database);
    if (fetched.failed)
        return; // the next fetch of this process tries again
    m_fetchedPuzzlesNotWritten = true;
    QSet<QString> filed;
    QSet<QString> still;
    for (const QString &hash : waiting) {
        bool stored = false;
        try {
            stored = database->getPuzzle(hash).has_value();
        } catch (const std::exception &) {
        }
        (stored ? filed : still).insert(hash);
    }
    // Those not written again were noted again; one the server no longer has is forgotten.
    still.intersect(m_remotePuzzlesNotWritten);
    savePuzzlesNotWritten(*database, still);
    // Their sessions and steps were passed over with them: the steps come now, as for a puzzle opened here.
    if (!filed.isEmpty())
        fetchStepsForOpenPuzzles(filed, database);
}

// ---- Steps of open puzzles -----------------------------------------------------------------------------------------

void VTCloudSyncCoordinator::fetchStepsForOpenPuzzles(const QSet<QString> &contentHashes, const std::shared_ptr<PuzzleDatabase> &database)
{
    static const QStringList desiredKeys {u"sessionID"_s, u"stepIndex"_s, u"stepData"_s, u"timestamp"_s, u"puzzleContentHash"_s};
    for (const QString &hash : contentHashes) {
        RemoteChangeBatch batch(database);
        const platform::CloudQuery query {u"Step"_s, u"puzzleContentHash"_s, hash};
        std::optional<QByteArray> cursor;
        bool complete = true;
        do {
            if (!waitOutDeferral())
                return;
            try {
                const platform::CloudQueryResult result = awaitResult(m_database->performQuery(query, zoneID(), cursor, desiredKeys));
                for (const platform::CloudRecord &record : result.records)
                    collectStepRecord(record, batch);
                cursor = result.cursor;
            } catch (const std::exception &exception) {
                // That puzzle's steps wait for a later fetch; the others still come.
                handleSyncError(errorFrom(exception));
                complete = false;
                break;
            }
        } while (cursor);
        if (complete && !batch.stepRecords.isEmpty())
            (void)storeFetchedPage(batch);
    }
}
