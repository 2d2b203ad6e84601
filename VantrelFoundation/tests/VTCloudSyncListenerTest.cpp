// How the coordinator starts and learns of remote changes: the start-up's order, pushes (the listener's and others),
// the change listener's start, back-off and end on a scripted record store in virtual time, and the listener on the
// CouchDB-compatible test server (woken by another computer's upload, stopped by a refused password and started again
// by the account's change, ended at once by the quit), and the sync target adopted at start-up.

#include "PuzzleDatabaseTestSupport.h"
#include "PuzzleLibraryTestSupport.h"
#include "ScriptedCloudDatabase.h"

#include <VantrelFoundation/Sync/CloudSyncActivityLog.h>
#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>

#include <Platform/Cloud/CouchRecordStore.h>
#include <Platform/Core/Cloud/CloudServer.h>
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/Core/PropertyList/Json.h>

#include <CouchTestServer.h>
#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <future>

using namespace Qt::StringLiterals;
using PuzzleLibraryTesting::LogLines;
using Status = platform::CloudAccountStatus;
using Code = platform::CloudErrorCode;
using Result = VTCloudCoordinator::RemoteFetchResult;
using CloudSyncTesting::cloudFailure;

namespace
{

/** A coordinator whose fetch and uploads only record that they ran; the fetch answers `fetchResult`. */
class ListeningCoordinator : public VTCloudSyncCoordinator
{
public:
    static std::shared_ptr<ListeningCoordinator> make(const std::shared_ptr<platform::CloudDatabase> &database)
    {
        std::shared_ptr<ListeningCoordinator> coordinator(new ListeningCoordinator(database));
        coordinator->setUpObservers();
        return coordinator;
    }
    QStringList calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int fetches() const { return static_cast<int>(calls().count(u"fetch"_s)); }

    QFuture<RemoteFetchResult> fetchRemoteChanges() override
    {
        record(u"fetch"_s);
        return QtFuture::makeReadyFuture(fetchResult.load());
    }
    std::atomic<RemoteFetchResult> fetchResult = RemoteFetchResult::newData;

protected:
    explicit ListeningCoordinator(const std::shared_ptr<platform::CloudDatabase> &database)
        : VTCloudSyncCoordinator(nullptr, database)
    {
    }
    void uploadPendingPuzzles() override { record(u"puzzles"_s); }
    void uploadPendingSteps() override { record(u"steps"_s); }

private:
    void record(const QString &call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(call);
    }
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

class ListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::UserDefaults::standard().removeObject(CloudSyncActivityLog::defaultsKey);
        VTCloudCoordinator::setSyncEnabled(true);
    }
    void TearDown() override
    {
        if (m_coordinator)
            m_coordinator->stop();
        m_coordinator.reset();
        platform::MainQueue::drain();
        platform::UserDefaults::standard().removeObject(CloudSyncActivityLog::defaultsKey);
        platform::UserDefaults::standard().removeObject(VTCloudCoordinator::syncEnabledDefaultKey);
    }

    /** A coordinator on `store` whose first account check has ended. */
    void makeCoordinator(const std::shared_ptr<platform::CloudDatabase> &store)
    {
        m_coordinator = ListeningCoordinator::make(store);
        ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->lastKnownAccountStatus().has_value(); }));
    }
    /** The summaries of the activity log's failures, newest first. */
    static QStringList failures()
    {
        QStringList summaries;
        for (const auto &failure : CloudSyncActivityLog::shared().state().recentFailures)
            summaries.append(failure.summary);
        return summaries;
    }

    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(1000));
    platform::ScopedClock m_scopedClock {m_clock};
    std::shared_ptr<ListeningCoordinator> m_coordinator;
};

// ---- Pushes and the start-up, on the scripted store ------------------------------------------------------------

class ScriptedListener : public ListenerTest
{
protected:
    void SetUp() override
    {
        ListenerTest::SetUp();
        makeCoordinator(m_store);
    }
    /** Starts the coordinator as the application does and waits until its start-up has run its four steps. */
    void startUp()
    {
        const qsizetype starts = m_coordinator->calls().count(u"steps"_s);
        m_coordinator->startListeningForRemoteChanges();
        ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->calls().count(u"steps"_s) > starts; }));
        platform::MainQueue::drain();
    }
    std::shared_ptr<ScriptedCloudDatabase> m_store = std::make_shared<ScriptedCloudDatabase>();
};

struct PushCase
{
    const char *name;
    bool syncOn;
    QVariantMap userInfo;
    Result expected;
    bool fetches;
};

class Pushes : public ScriptedListener, public ::testing::WithParamInterface<PushCase>
{
};

TEST_P(Pushes, OnlyTheZonesSubscriptionWithSyncOnFetchesAndAnswersWhatTheFetchAnswers)
{
    const PushCase &push = GetParam();
    VTCloudCoordinator::setSyncEnabled(push.syncOn);
    m_coordinator->fetchResult = Result::newData;
    std::promise<Result> answered;
    std::future<Result> answer = answered.get_future();
    m_coordinator->handleRemoteNotification(push.userInfo, [&answered](Result result) { answered.set_value(result); });
    if (!push.fetches) {
        // Answered at once, on the caller's thread.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    }
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answer.get(), push.expected);
    EXPECT_EQ(m_coordinator->fetches(), push.fetches ? 1 : 0);
}

const QVariantMap zonePush {{u"subscriptionID"_s, u"puzzle-zone-changes"_s}};

INSTANTIATE_TEST_SUITE_P(Listener, Pushes,
    ::testing::Values(PushCase {"SyncOff", false, zonePush, Result::noData, false},
        PushCase {"AnotherSubscription", true, {{u"subscriptionID"_s, u"other"_s}}, Result::noData, false},
        PushCase {"NoSubscription", true, {{u"aps"_s, QVariantMap()}}, Result::noData, false},
        PushCase {"SubscriptionNotText", true, {{u"subscriptionID"_s, 7}}, Result::noData, false},
        PushCase {"TheZonesSubscription", true, zonePush, Result::newData, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ScriptedListener, StartUpListensFetchesAndUploadsInOrderAndASecondStartListensNoMore)
{
    LogLines log;
    startUp();
    EXPECT_EQ(m_coordinator->calls(), (QStringList {u"fetch"_s, u"puzzles"_s, u"steps"_s}));
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_store->startedListeners() == 1; }));
    EXPECT_TRUE(m_coordinator->isListeningForChanges());
    EXPECT_TRUE(log.contains(u"Started listening for changes on the sync server"_s)) << log.lines().join(u'\n').toStdString();

    startUp();
    EXPECT_EQ(m_store->startedListeners(), 1);
    EXPECT_EQ(m_coordinator->calls().size(), 6);
    EXPECT_TRUE(failures().isEmpty());

    // A change the listener reports is a push of the zone's subscription.
    m_store->listenerHandlers().answered(false);
    m_store->listenerHandlers().answered(true);
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->fetches() == 3; }));
}

TEST_F(ScriptedListener, StartUpWhileSignedOutRecordsTheAccountAndStillFetchesAndUploads)
{
    m_store->setStatus(Status::noAccount);
    startUp();
    EXPECT_EQ(m_coordinator->calls(), (QStringList {u"fetch"_s, u"puzzles"_s, u"steps"_s}));
    EXPECT_EQ(m_store->startedListeners(), 0);
    EXPECT_FALSE(m_coordinator->isListeningForChanges());
    EXPECT_EQ(failures(), QStringList {u"accountUnavailable: noAccount"_s});
}

TEST_F(ScriptedListener, WithSyncOffNothingStarts)
{
    VTCloudCoordinator::setSyncEnabled(false);
    m_coordinator->startListeningForRemoteChanges();
    EXPECT_FALSE(vantrel::test::waitUntil([&] { return !m_coordinator->calls().isEmpty(); }, 200));
    EXPECT_EQ(m_store->startedListeners(), 0);
}

TEST_F(ScriptedListener, FailuresBackOffFromFifteenSecondsNeverBeforeTheDeferralAndAnAnswerStartsAgain)
{
    startUp();
    ASSERT_EQ(m_store->startedListeners(), 1);
    const auto failed = [&](const platform::Error &error) { return m_store->listenerHandlers().failed(error); };
    const platform::Error unavailable = cloudFailure(Code::serviceUnavailable);
    QList<double> delays;
    for (int i = 0; i < 8; ++i)
        delays.append(failed(unavailable).value_or(-1));
    EXPECT_EQ(delays, (QList<double> {15, 30, 60, 120, 240, 480, 900, 900}));
    EXPECT_EQ(CloudSyncActivityLog::shared().state().recentFailures.value(0).count, 8);

    // An answer starts the count again; a server asking for 1000 s is waited for, by this request and the next.
    m_store->listenerHandlers().answered(false);
    EXPECT_EQ(failed(cloudFailure(Code::serviceUnavailable, 1000.0)), 1000.0);
    EXPECT_EQ(m_store->listenerHandlers().deferral(), 1000.0);
    m_clock->advance(400);
    EXPECT_EQ(m_store->listenerHandlers().deferral(), 600.0);
    EXPECT_EQ(failed(unavailable), 600.0);
    EXPECT_TRUE(m_coordinator->isListeningForChanges());
}

struct RefusalCase
{
    const char *name;
    Code code;
    Status accountAfter;
};

class ListenerRefusals : public ScriptedListener, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(ListenerRefusals, EndTheListenerUntilTheNextResume)
{
    startUp();
    m_store->setStatus(GetParam().accountAfter);
    EXPECT_EQ(m_store->listenerHandlers().failed(cloudFailure(GetParam().code)), std::nullopt);
    EXPECT_FALSE(m_coordinator->isListeningForChanges());
    // A refused password or account is read again, so that the account's next change resumes sync.
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->lastKnownAccountStatus() == GetParam().accountAfter; }));

    m_store->setStatus(Status::available);
    platform::NotificationCenter::defaultCenter().post(VTCloudCoordinator::accountChangedNotification, nullptr);
    const bool resumes = GetParam().accountAfter != Status::available;
    EXPECT_EQ(vantrel::test::waitUntil([&] { return m_store->startedListeners() == 2; }, resumes ? 10000 : 300), resumes);
    EXPECT_EQ(m_coordinator->isListeningForChanges(), resumes);
    if (resumes) {
        // The first listener has gone; the new one listens from now on.
        EXPECT_EQ(m_store->endedListeners(), 1);
        EXPECT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->calls().count(u"steps"_s) == 2; }));
        EXPECT_EQ(m_coordinator->calls().mid(3), (QStringList {u"fetch"_s, u"puzzles"_s, u"steps"_s}));
    }
}

INSTANTIATE_TEST_SUITE_P(Listener, ListenerRefusals,
    ::testing::Values(RefusalCase {"PasswordRefused", Code::notAuthenticated, Status::restricted},
        RefusalCase {"AccountForbidden", Code::permissionFailure, Status::restricted}, RefusalCase {"DatabaseGone", Code::zoneNotFound, Status::available}),
    [](const auto &info) { return std::string(info.param.name); });

// The first Connect to a new server starts the listener while the fetch makes the database: the listener is
// refused for the missing database before or after the database is made, and listens on either way.
TEST_F(ScriptedListener, AListenerRefusedWhileTheDatabaseIsMadeListensOnOnceItIsMade)
{
    for (const bool refusedFirst : {true, false}) {
        SCOPED_TRACE(refusedFirst ? "RefusedThenMade" : "MadeThenRefused");
        makeCoordinator(m_store);
        const int listenersBefore = m_store->startedListeners();
        startUp();
        ASSERT_EQ(m_store->startedListeners(), listenersBefore + 1);
        if (refusedFirst) {
            EXPECT_EQ(m_store->listenerHandlers().failed(cloudFailure(Code::zoneNotFound)), std::nullopt);
            EXPECT_FALSE(m_coordinator->isListeningForChanges());
            m_coordinator->ensureZoneExists();
            EXPECT_TRUE(vantrel::test::waitUntil([&] { return m_store->startedListeners() == listenersBefore + 2; }));
        } else {
            m_coordinator->ensureZoneExists();
            EXPECT_EQ(m_store->listenerHandlers().failed(cloudFailure(Code::zoneNotFound)), 0.0) << "it asks again at once";
            // A second refusal with no database made since is the database gone: it stops.
            EXPECT_EQ(m_store->listenerHandlers().failed(cloudFailure(Code::zoneNotFound)), std::nullopt);
            EXPECT_FALSE(m_coordinator->isListeningForChanges());
        }
        platform::MainQueue::drain();
        if (refusedFirst) {
            EXPECT_TRUE(m_coordinator->isListeningForChanges());
        }
        m_coordinator->stop();
        platform::MainQueue::drain();
    }
}

TEST_F(ScriptedListener, TheQuitEndsTheListenerAndItsFailureIsNoSyncFailure)
{
    startUp();
    m_coordinator->stop();
    EXPECT_FALSE(m_coordinator->isListeningForChanges());
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_store->endedListeners() == 1; }));
    EXPECT_EQ(m_store->listenerHandlers().failed(cloudFailure(Code::operationCancelled)), std::nullopt);
    EXPECT_TRUE(failures().isEmpty());
}

// ---- The listener on the test server ---------------------------------------------------------------------------

class ServerListener : public ListenerTest
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new vantrel::test::CouchTestServer();
        // One user and database for the suite: each test listens from its own start on.
        s_prepared
            = s_server->isRunning() && s_server->addUser(u"bob"_s, u"pw"_s) && s_server->addDatabase(platform::cloudDatabaseNameForUser(u"bob"_s), {u"bob"_s});
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_server->isRunning()) << s_server->errorString().toStdString();
        ASSERT_TRUE(s_prepared) << "the test server refused bob or his database";
        ListenerTest::SetUp();
        makeCoordinator(store(m_password));
        m_coordinator->startListeningForRemoteChanges();
        ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->calls().contains(u"steps"_s) && m_coordinator->isListeningForChanges(); }));
    }

    /** A store of bob's whose keyring answers what `password` holds then. */
    static std::shared_ptr<platform::CouchCloudDatabase> store(std::shared_ptr<QString> password)
    {
        platform::CouchServerConfiguration configuration;
        configuration.address = s_server->url(u""_s);
        configuration.userName = u"bob"_s;
        configuration.passwordProvider = [password] { return std::optional<QString>(*password); };
        return std::make_shared<platform::CouchCloudDatabase>(VTCloudSyncBackend::containerIdentifier, configuration);
    }

    /**
     * Saves documents as another computer would until the coordinator fetches (the listener's first poll may reach
     * the server after the first save, which it then does not report); answers the milliseconds from the save that
     * woke it to the fetch, or -1.
     */
    qint64 uploadUntilWoken()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int before = m_coordinator->fetches();
            const QString id = u"other-"_s + QString::number(++s_documents);
            ++m_uploads;
            QElapsedTimer elapsed;
            elapsed.start();
            const auto answer = s_server->request("PUT", u"/userdb-626f62/"_s + id, R"({"recordType":"Session","sessionID":"x"})");
            EXPECT_EQ(answer.status, 201) << answer.body.toStdString();
            if (vantrel::test::waitUntil([&] { return m_coordinator->fetches() > before; }, 2000))
                return elapsed.elapsed();
        }
        return -1;
    }

    static inline vantrel::test::CouchTestServer *s_server = nullptr;
    static inline bool s_prepared = false;
    std::shared_ptr<QString> m_password = std::make_shared<QString>(u"pw"_s);
    int m_uploads = 0;
    static inline int s_documents = 0;
};

TEST_F(ServerListener, AnotherComputersUploadWakesItWithinASecondAndTheNextOneToo)
{
    const int startUpFetches = m_coordinator->fetches();
    const qint64 first = uploadUntilWoken();
    ASSERT_GE(first, 0) << "no change woke the listener";
    EXPECT_LT(first, 1000);
    // The next poll continues from the last answer's sequence: each change wakes it once more.
    const qint64 second = uploadUntilWoken();
    EXPECT_GE(second, 0);
    EXPECT_LT(second, 1000);
    // An upload made before the first poll reached the server (the poll starts from "now") wakes nothing, and
    // another is made: never more fetches than uploads, as a poll that did not go on would give.
    EXPECT_GE(m_coordinator->fetches(), startUpFetches + 2);
    EXPECT_LE(m_coordinator->fetches(), startUpFetches + m_uploads);
    EXPECT_TRUE(failures().isEmpty()) << failures().join(u'\n').toStdString();
}

TEST_F(ServerListener, ARefusedPasswordStopsItAndTheAccountsChangeStartsItAgain)
{
    ASSERT_GE(uploadUntilWoken(), 0);
    // The password changed elsewhere: the next account check reads the old one, and the next poll is refused.
    *m_password = u"old"_s;
    auto check = std::async(std::launch::async, [&] { return m_coordinator->refreshAccountStatus(false); });
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return check.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(check.get(), Status::restricted);
    EXPECT_GE(uploadUntilWoken(), 0);
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return !m_coordinator->isListeningForChanges(); }));
    EXPECT_TRUE(failures().value(0).startsWith(u"notAuthenticated"_s)) << failures().join(u'\n').toStdString();
    const int fetches = m_coordinator->fetches();
    EXPECT_EQ(s_server->request("PUT", u"/userdb-626f62/unheard-"_s + QString::number(++s_documents), R"({"recordType":"Session"})").status, 201);
    EXPECT_FALSE(vantrel::test::waitUntil([&] { return m_coordinator->fetches() > fetches; }, 500));

    // The user enters the password again: the account resumes, and the listener with it.
    *m_password = u"pw"_s;
    platform::NotificationCenter::defaultCenter().post(VTCloudCoordinator::accountChangedNotification, nullptr);
    // The resume listens again, then fetches and uploads.
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->isListeningForChanges() && m_coordinator->calls().count(u"steps"_s) == 2; }));
    EXPECT_GE(uploadUntilWoken(), 0);
}

TEST_F(ServerListener, TheQuitWithThePollOpenEndsItAtOnce)
{
    ASSERT_GE(uploadUntilWoken(), 0);
    QElapsedTimer elapsed;
    elapsed.start();
    m_coordinator->stop();
    EXPECT_FALSE(m_coordinator->isListeningForChanges());
    m_coordinator.reset();
    platform::MainQueue::drain();
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_TRUE(failures().isEmpty()) << failures().join(u'\n').toStdString();
}

} // namespace

namespace
{

// ---- The sync target at start-up -------------------------------------------------------------------------------

using StartUpTarget = PuzzleDatabaseTesting::DatabaseTest;

TEST_F(StartUpTarget, TheSameTargetChangesNothingAndANewOneRequeuesOnceWithOneLine)
{
    using namespace PuzzleDatabaseTesting;
    const QString first = u"https://couch.example.org/userdb-626f62"_s;
    const QString second = u"https://couch.example.org/userdb-6361726f6c"_s;
    VTCloudCoordinator::adoptCloudKitEnvironment(m_database, first);
    storePuzzleWithSteps('a', u"s1"_s, 2);
    db().updateSyncStatus(hash('a'), u"1-a"_s);
    QList<qint64> steps;
    for (const StepRecord &step : db().unsyncedSteps(10))
        steps.append(*step.stepID);
    db().markStepsSynced(steps);
    db().saveServerChangeToken(QByteArray("7"), VTCloudCoordinator::puzzleZoneChangeTokenKey);

    LogLines log;
    VTCloudCoordinator::adoptCloudKitEnvironment(m_database, first);
    auto summary = db().syncDiagnosticSummary(VTCloudCoordinator::puzzleZoneChangeTokenKey, 10);
    EXPECT_EQ(summary.uploadedStepCount, 2);
    EXPECT_EQ(summary.puzzlesKnownToCloudCount, 1);
    EXPECT_TRUE(summary.hasServerChangeToken);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();

    VTCloudCoordinator::adoptCloudKitEnvironment(m_database, second);
    VTCloudCoordinator::adoptCloudKitEnvironment(m_database, second);
    summary = db().syncDiagnosticSummary(VTCloudCoordinator::puzzleZoneChangeTokenKey, 10);
    EXPECT_EQ(summary.pendingStepCount, 2);
    EXPECT_EQ(summary.puzzlesKnownToCloudCount, 0);
    EXPECT_FALSE(summary.hasServerChangeToken);
    EXPECT_EQ(summary.recordedEnvironment, second);
    EXPECT_EQ(log.lines().filter(u"environment is now"_s).size(), 1) << log.lines().join(u'\n').toStdString();
}

} // namespace
