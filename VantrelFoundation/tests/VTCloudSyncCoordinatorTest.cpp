// The sync coordinator on a scripted record store, in virtual time: the account's state and its transitions, the
// failures that hold requests (the deferral), the back-off of retries, the zone check and the Puzzle record's shape.

#include "PuzzleDatabaseTestSupport.h"
#include "PuzzleLibraryTestSupport.h"
#include "ScriptedCloudDatabase.h"

#include <VantrelFoundation/Sync/CloudSyncActivityLog.h>
#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>

#include <KTFoundation/Monitors/KTAppMovementMonitor.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace PuzzleDatabaseTesting;
using namespace PuzzleLibraryTesting;
using Status = platform::CloudAccountStatus;
using Work = VTCloudSyncCoordinator::RetryableWork;
using Code = platform::CloudErrorCode;
using CloudSyncTesting::cloudFailure;
using CloudSyncTesting::partialFailure;

namespace
{

/** A coordinator whose resumed work only records that it ran. */
class RecordingCoordinator : public VTCloudSyncCoordinator
{
public:
    // The constructor is protected, so std::make_shared cannot reach it and the object is created
    // with new. setUpObservers() runs once a shared_ptr owns the finished object; virtual calls
    // made during base construction would not reach the overrides below. The first account check
    // then ends on its own time, which is why callers wait for lastKnownAccountStatus().
    static std::shared_ptr<RecordingCoordinator> make(const std::shared_ptr<platform::CloudDatabase> &database)
    {
        std::shared_ptr<RecordingCoordinator> coordinator(new RecordingCoordinator(database));
        coordinator->setUpObservers();
        return coordinator;
    }
    // Returns a copy made under the lock, so a test can poll it while resumed work is being
    // recorded on another thread.
    QStringList calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

protected:
    explicit RecordingCoordinator(const std::shared_ptr<platform::CloudDatabase> &database)
        : VTCloudSyncCoordinator(nullptr, database)
    {
    }
    // The three overrides replace the real work with a name in the list. The expected lists
    // compare these names and their order, so a renamed entry has to change in the tests too.
    void resumeFetch() override { record(u"fetch"_s); }
    void uploadPendingPuzzles() override { record(u"puzzles"_s); }
    void uploadPendingSteps() override { record(u"steps"_s); }

private:
    void record(const QString &call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(call);
    }
    // Mutable because calls() is const and still has to lock.
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

// Each test gets its own clock, store and coordinator, but the sync switch and the activity log
// live in the process-wide defaults and have to be reset around it.
class SyncCoordinator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto &defaults = platform::UserDefaults::standard();
        // Failures left by an earlier test would change the counts and summaries that the tests
        // read from the shared log.
        defaults.removeObject(CloudSyncActivityLog::defaultsKey);
        VTCloudCoordinator::setSyncEnabled(true);
    }
    void TearDown() override
    {
        // The order matters: stop() ends pending waits and retries, the reference is dropped next,
        // and the drain then runs what is still queued for the main thread, including a record
        // store handed over for release. The defaults are cleared last, so that anything written
        // on the way is removed as well.
        if (m_coordinator)
            m_coordinator->stop();
        m_coordinator.reset();
        platform::MainQueue::drain();
        auto &defaults = platform::UserDefaults::standard();
        defaults.removeObject(CloudSyncActivityLog::defaultsKey);
        defaults.removeObject(VTCloudCoordinator::syncEnabledDefaultKey);
    }

    /** A coordinator whose first account check (with the store's status now) has ended. */
    std::shared_ptr<RecordingCoordinator> &coordinator()
    {
        // Created on first use, so a test can script the store's account status beforehand and
        // have the first check see it. Later calls return the same coordinator and check nothing
        // again.
        if (!m_coordinator) {
            m_coordinator = RecordingCoordinator::make(m_database);
            EXPECT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->lastKnownAccountStatus().has_value(); }));
        }
        return m_coordinator;
    }

    // Virtual time: it moves when a test advances the clock, so exact comparisons of dates and
    // delays hold.
    platform::Date now() const { return m_clock->now(); }
    /** Seconds from now to the pending retry of `work`; -1 when none is pending. */
    double retryDelay(Work work) const
    {
        // Reads m_coordinator directly, so coordinator() must have been called before.
        const std::optional<platform::Date> date = m_coordinator->scheduledRetryDate(work);
        return date ? date->secondsSince(now()) : -1;
    }
    /** Moves the clock on and waits until the retries that became due have handed their work on. */
    void advance(double seconds, Work work)
    {
        // Moving the clock makes a retry due, but its work is handed on asynchronously, hence the
        // wait. It ends when no retry is pending or the pending one lies in the future; with a
        // retry due in 15 s, advance(14.5) returns at once and a further advance(0.5) waits until
        // its date is gone.
        m_clock->advance(seconds);
        EXPECT_TRUE(vantrel::test::waitUntil([&] { return !m_coordinator->scheduledRetryDate(work) || *m_coordinator->scheduledRetryDate(work) > now(); }));
    }

    // The order of these members is needed: the scoped clock is built from m_clock, and both exist
    // before any coordinator does. Destruction runs the other way, so the coordinator goes before
    // the store and the clock.
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(1000));
    platform::ScopedClock m_scopedClock {m_clock};
    std::shared_ptr<ScriptedCloudDatabase> m_database = std::make_shared<ScriptedCloudDatabase>();
    std::shared_ptr<RecordingCoordinator> m_coordinator;
};

// ---- The account ---------------------------------------------------------------------------------------------

TEST_F(SyncCoordinator, TheFirstCheckRecordsTheStatusWithoutResumingAndTheSameStatusDoesNothing)
{
    // Starts listening before the coordinator exists, so a line logged by the first check would be
    // caught too.
    LogLines log;
    coordinator();
    EXPECT_EQ(m_coordinator->lastKnownAccountStatus(), Status::available);
    // The store still answers available, so there is no transition, and neither a log line nor
    // resumed work may follow.
    EXPECT_EQ(m_coordinator->refreshAccountStatus(true), Status::available);
    EXPECT_TRUE(m_coordinator->calls().isEmpty());
    EXPECT_TRUE(log.lines().filter(u"account"_s).isEmpty()) << log.lines().join(u'\n').toStdString();
}

// One move of the account from a status to another, with the log line and the resumed work it must
// produce.
struct TransitionCase
{
    const char *name;
    Status from;
    Status to;
    bool syncOn;
    const char *logLine; // nullptr: no line
    // Names as RecordingCoordinator records them, in order; empty when nothing may resume.
    QStringList resumed;
};

class AccountTransitions : public SyncCoordinator, public ::testing::WithParamInterface<TransitionCase>
{
};

TEST_P(AccountTransitions, LogIntoAndOutOfAvailableAndResumeOnlyWithSyncOn)
{
    const TransitionCase &c = GetParam();
    // The starting status must be set before coordinator() runs, because the first check records
    // it as the status to compare with.
    m_database->setStatus(c.from);
    coordinator();
    VTCloudCoordinator::setSyncEnabled(c.syncOn);
    m_database->setStatus(c.to);
    // Created after the first check, so the lines it holds come from the transition alone.
    LogLines log;
    EXPECT_EQ(m_coordinator->refreshAccountStatus(true), c.to);
    EXPECT_EQ(m_coordinator->lastKnownAccountStatus(), c.to);
    const QStringList lines = log.lines().filter(u"account"_s);
    if (c.logLine) {
        EXPECT_EQ(lines, QStringList {QString::fromUtf8(c.logLine)});
    } else {
        EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
    }
    // Compared without waiting: the work has to be resumed by the time refreshAccountStatus()
    // returns.
    EXPECT_EQ(m_coordinator->calls(), c.resumed);
}

// A line is expected when the account enters or leaves available, and work when it enters
// available with sync on. With sync off the same line appears but the list stays empty;
// couldNotDetermine to restricted gives neither.
INSTANTIATE_TEST_SUITE_P(Statuses, AccountTransitions,
    ::testing::Values(TransitionCase {"AvailableToNoAccount", Status::available, Status::noAccount, true,
                          "Sync server account became unavailable (status: noAccount) — sync suspended", {}},
        TransitionCase {"NoAccountToAvailableResumesInOrder", Status::noAccount, Status::available, true,
            "Sync server account is now available — resuming sync", {u"fetch"_s, u"puzzles"_s, u"steps"_s}},
        TransitionCase {
            "NoAccountToAvailableWithSyncOffOnlyLogs", Status::noAccount, Status::available, false, "Sync server account is now available — resuming sync", {}},
        TransitionCase {"BetweenTwoUnavailableStatusesSilently", Status::couldNotDetermine, Status::restricted, true, nullptr, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SyncCoordinator, AnAccountChangeForgetsTheZoneAndResumesWhileActivationOnlyResumes)
{
    m_database->setStatus(Status::noAccount);
    coordinator();
    m_database->setStatus(Status::available);
    // The first check recorded noAccount, yet this succeeds: the zone check goes by the status the
    // store gives now, not by the one remembered.
    m_coordinator->ensureZoneExists();
    ASSERT_TRUE(m_coordinator->isZoneKnownToExist());

    m_database->setStatus(Status::noAccount);
    // Records the account as unavailable, so that the check set off by the notification finds a
    // move into available. Without this step there might be no transition and nothing to resume.
    m_coordinator->refreshAccountStatus(false);
    m_database->setStatus(Status::available);
    platform::NotificationCenter::defaultCenter().post(VTCloudCoordinator::accountChangedNotification);
    // Checked straight after the post, so the zone has to be forgotten while the notification is
    // delivered. The resumed work depends on a new account check and is waited for instead.
    EXPECT_FALSE(m_coordinator->isZoneKnownToExist());
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->calls().size() == 3; }));

    // The application becoming active checks again and resumes, and leaves the zone alone.
    m_coordinator->ensureZoneExists();
    m_database->setStatus(Status::noAccount);
    m_coordinator->refreshAccountStatus(false);
    m_database->setStatus(Status::available);
    platform::NotificationCenter::defaultCenter().post(KTApplicationDidBecomeActiveNotification);
    // Three calls from the account change and three from the activation.
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->calls().size() == 6; }));
    EXPECT_TRUE(m_coordinator->isZoneKnownToExist());
    // One save for each of the two explicit ensureZoneExists() calls; a third would mean that
    // resuming or activation had asked for the zone again.
    EXPECT_EQ(m_database->zoneSaves(), 2);
}

TEST_F(SyncCoordinator, RequiringTheAccountRecordsEachRefusalAndThrows)
{
    m_database->setStatus(Status::restricted);
    coordinator();
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(m_coordinator->requireAvailableAccount(), VTCloudCoordinatorError);
    const auto failures = CloudSyncActivityLog::shared().state().recentFailures;
    // Two refusals with the same summary share one entry whose count rises to 2, so repeated
    // attempts do not push other failures out of view.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().summary, u"accountUnavailable: restricted"_s);
    EXPECT_EQ(failures.first().count, 2);
    // Requiring the account asks for its status and leaves the zone alone.
    EXPECT_EQ(m_database->zoneSaves(), 0);
}

// ---- Failures and the deferral -------------------------------------------------------------------------------

TEST_F(SyncCoordinator, ARetryAfterHoldsRequestsAndTheDeferralOnlyGrows)
{
    coordinator();
    // handleSyncError() returns whether the failure asks for a wait. Here the hold runs from 1000
    // to 1030.
    EXPECT_TRUE(m_coordinator->handleSyncError(cloudFailure(Code::requestRateLimited, 30)));
    EXPECT_EQ(m_coordinator->requestsDeferredUntil(), now().addingSeconds(30));
    m_clock->advance(1);
    // At 1001 a wait of 10 s would end at 1011, earlier than 1030, so the later end stays: 1001 +
    // 29.
    EXPECT_TRUE(m_coordinator->handleSyncError(cloudFailure(Code::requestRateLimited, 10)));
    EXPECT_EQ(m_coordinator->requestsDeferredUntil(), now().addingSeconds(29)) << "a shorter wait a moment later changes nothing";

    // Neither a network failure nor a partial failure without a throttling code asks for a wait;
    // both return false and leave the running hold in place.
    EXPECT_FALSE(m_coordinator->handleSyncError(cloudFailure(Code::networkFailure)));
    EXPECT_FALSE(m_coordinator->handleSyncError(partialFailure({cloudFailure(Code::unknownItem), cloudFailure(Code::permissionFailure)})));
    EXPECT_EQ(m_coordinator->requestsDeferredUntil(), now().addingSeconds(29));
    EXPECT_TRUE(m_coordinator->isDeferred());

    // Once it has lapsed, a new one replaces it, shorter or not.
    m_clock->advance(40);
    // The clock is at 1041, past the end at 1030.
    EXPECT_FALSE(m_coordinator->isDeferred());
    // No retry-after comes with this failure, so the default of 5 s applies and the hold ends at
    // 1046.
    EXPECT_TRUE(m_coordinator->handleSyncError(cloudFailure(Code::serviceUnavailable)));
    EXPECT_EQ(m_coordinator->requestsDeferredUntil(), now().addingSeconds(5));
    m_clock->advance(10);
    // At 1051 the longest wait inside the partial failure counts: 12 s rather than 3, ending at
    // 1063.
    EXPECT_TRUE(m_coordinator->handleSyncError(partialFailure({cloudFailure(Code::requestRateLimited, 3), cloudFailure(Code::requestRateLimited, 12)})));
    EXPECT_EQ(m_coordinator->requestsDeferredUntil(), now().addingSeconds(12));

    // Every failure is in the activity log, newest first.
    QStringList summaries;
    for (const auto &failure : CloudSyncActivityLog::shared().state().recentFailures)
        summaries.append(failure.summary);
    // Six failures give five entries, because the two plain rate limits have the same summary;
    // their different waits are not part of it. A partial failure is summed up by code with a
    // count, and permissionFailure comes before unknownItem although they were passed the other
    // way round.
    EXPECT_EQ(summaries,
        (QStringList {u"partialFailure: requestRateLimited × 2"_s, u"serviceUnavailable: The sync server said no. (6)"_s,
            u"partialFailure: permissionFailure × 1, unknownItem × 1"_s, u"networkFailure: The sync server said no. (4)"_s,
            u"requestRateLimited: The sync server said no. (7)"_s}));
}

TEST_F(SyncCoordinator, AZoneReportedGoneIsCheckedAgain)
{
    coordinator();
    m_coordinator->ensureZoneExists();
    // The second call finds the zone remembered and sends nothing.
    m_coordinator->ensureZoneExists();
    EXPECT_EQ(m_database->zoneSaves(), 1) << "once per process";
    // One zoneNotFound among other errors is enough to forget the zone; the unknownItem beside it
    // does not matter.
    m_coordinator->handleSyncError(partialFailure({cloudFailure(Code::unknownItem), cloudFailure(Code::zoneNotFound)}));
    EXPECT_FALSE(m_coordinator->isZoneKnownToExist());
    m_coordinator->ensureZoneExists();
    EXPECT_EQ(m_database->zoneSaves(), 2);
    // The same holds for userDeletedZone, reported here on its own rather than inside a partial
    // failure.
    m_coordinator->handleSyncError(cloudFailure(Code::userDeletedZone));
    EXPECT_FALSE(m_coordinator->isZoneKnownToExist());
}

TEST_F(SyncCoordinator, AKnownZoneNeedsNoWaitButAnUnknownOneWaitsOutTheDeferral)
{
    coordinator();
    m_coordinator->ensureZoneExists();
    m_coordinator->handleSyncError(cloudFailure(Code::requestRateLimited, 60));
    m_coordinator->ensureZoneExists(); // returns at once: the clock does not move
    EXPECT_EQ(m_database->zoneSaves(), 1);

    // Forgets the zone but leaves the 60 s hold running, so the next check has to save the zone
    // again and must wait first.
    m_coordinator->handleSyncError(cloudFailure(Code::zoneNotFound));
    std::atomic<bool> done = false;
    // ensureZoneExists() now blocks until virtual time passes, and this thread is the one that
    // moves the clock, so the call needs a thread of its own.
    std::thread checking([&] {
        m_coordinator->ensureZoneExists();
        done = true;
    });
    m_clock->advance(59);
    // A short wait in real time, to give the thread the chance to finish too early. The end of the
    // hold is a fixed date, so the result is the same whether the thread started before or after
    // the clock moved.
    EXPECT_FALSE(vantrel::test::waitUntil([&] { return done.load(); }, 100));
    EXPECT_EQ(m_database->zoneSaves(), 1);
    // Reaches the 60 s exactly: the hold is over at its end date, not after it.
    m_clock->advance(1);
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return done.load(); }));
    // The thread refers to locals of this test, so it must be joined before they go.
    checking.join();
    EXPECT_EQ(m_database->zoneSaves(), 2);
}

// A failure scripted for the zone save, and whether the zone must count as existing after it.
struct ZoneCase
{
    const char *name;
    platform::Error error;
    bool exists;
};

class ZoneSave : public SyncCoordinator, public ::testing::WithParamInterface<ZoneCase>
{
};

TEST_P(ZoneSave, OnlyTheStoresOwnAnswerThatItExistsCountsAsMade)
{
    coordinator();
    m_database->failZoneSaves({GetParam().error});
    LogLines log;
    if (GetParam().exists) {
        m_coordinator->ensureZoneExists();
        EXPECT_TRUE(log.contains(u"Sync database already exists"_s));
    } else {
        EXPECT_THROW(m_coordinator->ensureZoneExists(), platform::ErrorException);
    }
    // After any other failure the zone stays unknown, so a later call would ask the store again.
    EXPECT_EQ(m_coordinator->isZoneKnownToExist(), GetParam().exists);
}

// The first two cases have the same error code and differ in the user info value alone, so a check
// of the code by itself would fail one of them.
INSTANTIATE_TEST_SUITE_P(Answers, ZoneSave,
    ::testing::Values(ZoneCase {"Exists", cloudFailure(Code::serverRejectedRequest).withUserInfoValue(platform::CloudZoneAlreadyExistsKey, true), true},
        // Code 15 is also the generic refusal: a server refusing the database for another reason does not hold it.
        ZoneCase {"RejectedOtherwise", cloudFailure(Code::serverRejectedRequest), false},
        ZoneCase {"MayNotCreate", cloudFailure(Code::permissionFailure), false}, ZoneCase {"Offline", cloudFailure(Code::networkUnavailable), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SyncCoordinator, NoAccountMeansNoZoneRequest)
{
    m_database->setStatus(Status::noAccount);
    coordinator();
    EXPECT_THROW(m_coordinator->ensureZoneExists(), VTCloudCoordinatorError);
    // The account is checked before the zone is saved, so no request reaches the store.
    EXPECT_EQ(m_database->zoneSaves(), 0);
}

// ---- Retries ---------------------------------------------------------------------------------------------------

TEST_F(SyncCoordinator, RetriesBackOffFromFifteenSecondsToFifteenMinutes)
{
    coordinator();
    // The delay doubles with each failure in a row, 15, 30, 60 and so on to 480, and is then
    // capped: the seventh would be 960 and becomes 900.
    for (const double expected : {15.0, 30.0, 60.0, 120.0, 240.0, 480.0, 900.0, 900.0}) {
        m_coordinator->scheduleRetry(Work::fetch, false);
        EXPECT_EQ(retryDelay(Work::fetch), expected);
        // Half a second short of the delay the retry must still be pending. The second step makes
        // it fire and clears it, which the next round needs because a pending retry is not
        // replaced.
        advance(expected - 0.5, Work::fetch);
        EXPECT_TRUE(m_coordinator->scheduledRetryDate(Work::fetch)) << "fired early at " << expected;
        advance(0.5, Work::fetch);
    }
    EXPECT_EQ(m_coordinator->consecutiveFailures(Work::fetch), 8);

    // Progress starts the count again.
    m_coordinator->scheduleRetry(Work::fetch, true);
    EXPECT_EQ(retryDelay(Work::fetch), 15.0);
    EXPECT_EQ(m_coordinator->consecutiveFailures(Work::fetch), 1);
}

TEST_F(SyncCoordinator, APendingRetryStaysAsItIsAndALongerDeferralWins)
{
    coordinator();
    m_coordinator->scheduleRetry(Work::stepUpload, false);
    m_clock->advance(5);
    // The retry set at 1000 for 1015 is kept: at 1005 the second request changes neither its date,
    // 10 s away, nor the count.
    m_coordinator->scheduleRetry(Work::stepUpload, false);
    EXPECT_EQ(retryDelay(Work::stepUpload), 10.0);
    EXPECT_EQ(m_coordinator->consecutiveFailures(Work::stepUpload), 1);

    m_coordinator->handleSyncError(cloudFailure(Code::requestRateLimited, 1000));
    // The first back-off would be 15 s, but requests are held for 1000 s, and the later of the two
    // dates wins. A retry before then would only meet the hold.
    m_coordinator->scheduleRetry(Work::puzzleUpload, false);
    EXPECT_EQ(retryDelay(Work::puzzleUpload), 1000.0);
}

TEST_F(SyncCoordinator, ARetryRunsItsWorkOnceAndAResetCancelsIt)
{
    coordinator();
    m_coordinator->scheduleRetry(Work::puzzleUpload, false);
    m_coordinator->scheduleRetry(Work::stepUpload, false);
    // Both retries were due at 15 s. The reset takes away the step upload's date and count and
    // leaves the puzzle upload pending.
    m_coordinator->resetRetryState(Work::stepUpload);
    EXPECT_FALSE(m_coordinator->scheduledRetryDate(Work::stepUpload));
    EXPECT_EQ(m_coordinator->consecutiveFailures(Work::stepUpload), 0);
    m_clock->advance(15);
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->calls() == QStringList {u"puzzles"_s}; }));
    // A cancelled retry would run shortly after the clock moved, so a brief real wait is needed
    // before its absence means anything.
    EXPECT_FALSE(vantrel::test::waitUntil([&] { return m_coordinator->calls().size() > 1; }, 100)) << "the cancelled retry ran";

    // Sync off: nothing is scheduled.
    VTCloudCoordinator::setSyncEnabled(false);
    m_coordinator->scheduleRetry(Work::fetch, false);
    EXPECT_FALSE(m_coordinator->scheduledRetryDate(Work::fetch));
}

TEST_F(SyncCoordinator, StoppingEndsWaitsAndRetriesAndCancelsRequests)
{
    coordinator();
    m_coordinator->scheduleRetry(Work::fetch, false);
    m_coordinator->handleSyncError(cloudFailure(Code::zoneNotFound));
    m_coordinator->handleSyncError(cloudFailure(Code::requestRateLimited, 3600));
    std::atomic<bool> ended = false;
    // The hold lasts an hour of virtual time and the clock stands still here, so nothing but
    // stop() can end this wait. The false tells the caller that the wait was cut short and that it
    // must not go on to send its request.
    std::thread waiting([&] {
        EXPECT_FALSE(m_coordinator->waitOutDeferral());
        ended = true;
    });
    // May come before or after the thread has begun to wait; the wait has to end with false in
    // both cases. TearDown() calls stop() a second time, so repeating it must be harmless.
    m_coordinator->stop();
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return ended.load(); }));
    waiting.join();
    EXPECT_GE(m_database->cancellations(), 1);
    EXPECT_FALSE(m_coordinator->scheduledRetryDate(Work::fetch));
    m_coordinator->scheduleRetry(Work::fetch, false);
    EXPECT_FALSE(m_coordinator->scheduledRetryDate(Work::fetch)) << "nothing new starts";
    // Passes both the 15 s of the cancelled retry and the end of the hold, so anything left over
    // would now run.
    m_clock->advance(3600);
    EXPECT_FALSE(vantrel::test::waitUntil([&] { return !m_coordinator->calls().isEmpty(); }, 100));
}

// The last reference can go on a worker thread (a task that outlived a coordinator replaced in the settings): the
// record store's network session must still end on the main thread, where it was made.
TEST_F(SyncCoordinator, ALastReferenceDroppedOnAnotherThreadLetsTheRecordStoreGoOnTheMainThread)
{
    // Notes the thread its destructor runs on: -1 while it lives, 1 for the main thread, 0 for
    // another.
    struct ThreadNotingDatabase : ScriptedCloudDatabase
    {
        ~ThreadNotingDatabase() override { *endedOnMainThread = platform::MainQueue::isMainThread(); }
        // Shared, so that the test can read the result after the database that wrote it is gone.
        std::shared_ptr<std::atomic<int>> endedOnMainThread = std::make_shared<std::atomic<int>>(-1);
    };
    auto database = std::make_shared<ThreadNotingDatabase>();
    const auto ended = database->endedOnMainThread;
    auto coordinator = RecordingCoordinator::make(database);
    // Leaves the coordinator as the holder of the store, so that dropping the coordinator decides
    // when and where the store ends.
    database.reset();
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return coordinator->lastKnownAccountStatus().has_value(); }));
    // The reference is moved into the thread's own copy of the lambda, and reset() needs the
    // lambda to be mutable. After the join the coordinator has been released on the worker thread.
    std::thread([last = std::move(coordinator)]() mutable { last.reset(); }).join();
    // Still alive: the release has been passed to the main thread, which is this one and has not
    // got to it yet. The wait below lets it happen.
    EXPECT_EQ(ended->load(), -1) << "the record store went with the coordinator, on the worker thread";
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return ended->load() != -1; }));
    EXPECT_EQ(ended->load(), 1);
}

// ---- Records ----------------------------------------------------------------------------------------------------

TEST_F(SyncCoordinator, APuzzleRecordCarriesTheRowsFieldsAndOnlyThoseItHas)
{
    coordinator();
    PuzzleRecord full = puzzle('a');
    full.title = u"Nörd’s Ünïcode"_s;
    full.percentComplete = 0.5;
    full.isCompleted = true;
    full.localFileName = u"a.puz"_s;
    const platform::CloudRecord record = m_coordinator->makePuzzleRecord(full, QUrl::fromLocalFile(u"/library/Source/a.puz"_s));
    EXPECT_EQ(record.recordType(), u"Puzzle"_s);
    // The record is named by the puzzle's hash, so the same puzzle leads to the same record name.
    EXPECT_EQ(record.recordID().recordName, hash('a'));
    EXPECT_EQ(record.recordID().zoneID.zoneName, u"Puzzles"_s);
    QStringList keys;
    for (const auto &[key, value] : record.fields())
        keys.append(key);
    // The comparison covers the order as well as the names, so a new or moved field in
    // makePuzzleRecord() shows up here.
    EXPECT_EQ(keys,
        (QStringList {u"sourceID"_s, u"title"_s, u"author"_s, u"copyright"_s, u"publishDate"_s, u"percentComplete"_s, u"isCompleted"_s, u"localFileName"_s,
            u"puzzleData"_s}));
    EXPECT_EQ(record.stringValue(u"title"_s), full.title);
    EXPECT_EQ(record.integerValue(u"publishDate"_s), full.publishDate);
    EXPECT_EQ(record.doubleValue(u"percentComplete"_s), 0.5);
    EXPECT_EQ(record.boolValue(u"isCompleted"_s), true);
    // The puzzle file travels as an asset that refers to its path, separate from the localFileName
    // text.
    EXPECT_EQ(record.assetValue(u"puzzleData"_s)->filePath, u"/library/Source/a.puz"_s);

    PuzzleRecord bare = puzzle('b', std::nullopt, std::nullopt);
    bare.title.clear();
    bare.author.clear();
    bare.copyright.clear();
    const platform::CloudRecord sparse = m_coordinator->makePuzzleRecord(bare, QUrl::fromLocalFile(u"/b.puz"_s));
    // A missing optional value leaves its field out altogether, while the cleared texts below read
    // back as empty strings.
    EXPECT_FALSE(sparse.value(u"sourceID"_s));
    EXPECT_FALSE(sparse.value(u"publishDate"_s));
    EXPECT_EQ(sparse.stringValue(u"title"_s), u""_s);
    EXPECT_EQ(sparse.stringValue(u"author"_s), u""_s);
    EXPECT_EQ(sparse.stringValue(u"copyright"_s), u""_s);
}

} // namespace
