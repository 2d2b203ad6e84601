// Cloud sync at launch, on activation and at quit, against a fake cloud service: the first-run question, the
// coordinator, the upload when the application goes to the background, the fetch when it comes back, and the
// quit that waits for the final upload (8 seconds at most, in virtual time).

#include "FakeCloudSync.h"
#include "ScriptedCloudDatabase.h"

#include <Vantrel/App/ApplicationCloudSync.h>

#include <KTUIKit/Alerts/KTAlertPanel.h>
#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Cloud/VTCloudSyncSettings.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <future>
#include <optional>

using namespace Qt::StringLiterals;

namespace
{

// Waits for the workers first, since what they finish may post to the main queue. Then it drains
// that queue and the Qt events three times, so that a callback which queues another is followed
// too. The pool is waited for just once: work that such a callback starts on a worker is not
// waited for, and a test that depends on it must call this again.
void settle()
{
    platform::WorkerPool::shared().waitForAll();
    for (int i = 0; i < 3; ++i) {
        platform::MainQueue::drain();
        QCoreApplication::processEvents();
    }
}

// Each test starts with a server configured, no stored choice about syncing and an archive in a
// temporary folder of its own. The settings and the installed backend are shared by the whole
// process, so both ends of the fixture reset them.
class CloudSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // Removing the key is not the same as storing false: a stored false counts as a choice the
        // user made, and the first-run rows depend on the difference.
        platform::UserDefaults::standard().removeObject(VTCloudCoordinator::syncEnabledDefaultKey);
        ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org"_s), u"bob"_s));
        m_archive = PuzzleArchive::make(QUrl::fromLocalFile(m_folder.filePath(u"Puzzles"_s)), {});
    }
    void TearDown() override
    {
        // Queued work must run out while the backend, the archive and the folder still exist; the
        // members go only after this method.
        settle();
        VTCloudCoordinator::installBackend(nullptr);
        platform::UserDefaults::standard().removeObject(VTCloudCoordinator::syncEnabledDefaultKey);
        platform::UserDefaults::standard().removeObject(VTCloudSyncSettings::serverAddressDefaultKey);
        platform::UserDefaults::standard().removeObject(VTCloudSyncSettings::userNameDefaultKey);
    }

    // Call it before the launch, which takes the backend installed by then. The caller keeps a
    // share so that it can read the coordinators made from it.
    std::shared_ptr<FakeBackend> installFakeBackend()
    {
        auto backend = std::make_shared<FakeBackend>();
        VTCloudCoordinator::installBackend(backend);
        return backend;
    }

    // Declared before the archive, so it is destroyed after it: the fixture lets go of the archive
    // before the folder is deleted from disk.
    QTemporaryDir m_folder;
    std::shared_ptr<PuzzleArchive> m_archive;
};

struct LaunchCase
{
    const char *name;
    bool backendInstalled;
    // Three states: on, off, or empty for a user who has never chosen.
    std::optional<bool> storedChoice;
    bool migrationPending;
    // What the question returns if it is put; rows that expect no question show that this value
    // has no effect.
    bool answer;
    // Expected:
    bool asked;
    bool coordinatorMade;
    // Empty means that the launch must leave the choice unmade, not that the value is unchecked.
    std::optional<bool> storedAfter;
    // An input, although it stands after the expected values: false takes the user name away
    // before the launch.
    bool serverConfigured;
};

class FirstRunTest : public CloudSyncTest, public ::testing::WithParamInterface<LaunchCase>
{
};

TEST_P(FirstRunTest, AskedOnlyOfALibraryBeingBroughtOverWhereAServiceExists)
{
    const LaunchCase &c = GetParam();
    // Taking away the user name alone leaves the server unconfigured, though its address stays
    // stored. The row that does this expects no question, yet still a coordinator.
    if (!c.serverConfigured)
        platform::UserDefaults::standard().removeObject(VTCloudSyncSettings::userNameDefaultKey);
    std::shared_ptr<FakeBackend> backend = c.backendInstalled ? installFakeBackend() : nullptr;
    if (c.storedChoice)
        VTCloudCoordinator::setSyncEnabled(*c.storedChoice);
    int asked = 0;
    ApplicationCloudSync sync;
    // Must be set before the launch call, which asks at once; the counter stands in for the alert,
    // which would wait for a click.
    sync.setFirstRunQuestion([&] {
        ++asked;
        return c.answer;
    });
    sync.applicationWillFinishLaunching(c.migrationPending, m_archive);

    EXPECT_EQ(asked, c.asked ? 1 : 0);
    EXPECT_EQ(sync.cloudCoordinator() != nullptr, c.coordinatorMade);
    const QVariant stored = platform::UserDefaults::standard().objectForKey(VTCloudCoordinator::syncEnabledDefaultKey);
    // Checked apart from the value below, because an absent setting also reads as false: without
    // this line, "declined" and "never chosen" would look alike.
    EXPECT_EQ(VTCloudCoordinator::userHasChosenSyncPreference(), c.storedAfter.has_value());
    if (c.storedAfter) {
        EXPECT_EQ(stored.toBool(), *c.storedAfter);
    }
    if (c.coordinatorMade) {
        // Stops the test before first() is called on an empty list. Every row that expects a
        // coordinator also installs a backend, so the pointer is not null here.
        ASSERT_EQ(backend->made.size(), 1);
        EXPECT_EQ(m_archive->cloudCoordinator(), sync.cloudCoordinator()) << "filed puzzles and persisted steps reach it";
        EXPECT_EQ(backend->made.first()->archive, m_archive);
        // There was no settle since the launch, so this is what had been called when the launch
        // method returned: it listens and has neither fetched nor uploaded.
        EXPECT_EQ(backend->made.first()->calls(), QStringList {u"listen"_s});
    } else {
        EXPECT_EQ(m_archive->cloudCoordinator(), nullptr);
        // The row without a service has no backend to look at.
        if (backend) {
            EXPECT_TRUE(backend->made.isEmpty());
        }
    }
}

// The values follow the order of the fields in LaunchCase. In the second row a service exists,
// nothing is stored, a migration is pending and the answer is no: one question, no coordinator,
// and false stored afterwards.
INSTANTIATE_TEST_SUITE_P(Launches, FirstRunTest,
    ::testing::Values(
        // The known fault: the flag of a migration that has just run no longer says the launch began with one.
        LaunchCase {"LibraryBroughtOverEnabled", true, std::nullopt, true, true, true, true, true, true},
        LaunchCase {"LibraryBroughtOverDeclinedStoresOff", true, std::nullopt, true, false, true, false, false, true},
        LaunchCase {"NoMigrationFollowsTheRegisteredDefault", true, std::nullopt, false, false, false, true, std::nullopt, true},
        LaunchCase {"StoredOffNeitherAsksNorSyncs", true, false, true, true, false, false, false, true},
        LaunchCase {"StoredOnSyncsWithoutAsking", true, true, true, false, false, true, true, true},
        LaunchCase {"NoServiceNothingAskedNothingMade", false, std::nullopt, true, true, false, false, std::nullopt, true},
        // Configuring a server is the choice to sync: without one the question is never asked.
        LaunchCase {"NoServerConfiguredNothingAsked", true, std::nullopt, true, true, false, true, std::nullopt, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CloudSyncTest, TheFirstRunAlertSpeaksOfSyncingAndItsFirstButtonEnables)
{
    for (const bool enable : {true, false}) {
        QString headline;
        QString text;
        QStringList buttons;
        // Armed before the question is run, because that call returns only once a button has been
        // pressed; the timer fires while the alert is up. The texts are captured by reference and
        // outlive the call.
        QTimer::singleShot(0, [&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *alert = qobject_cast<KTAlertPanel *>(window);
                // Passes over other windows, and over an alert already dismissed in the first
                // round that may still exist.
                if (!alert || !alert->isVisible())
                    continue;
                headline = alert->messageText();
                text = alert->informativeText();
                for (QPushButton *button : alert->buttons())
                    buttons.append(button->text());
                // The texts are read before this click, which ends the alert. Button 0 must make
                // the call return true, button 1 false.
                QTest::mouseClick(alert->buttons().at(enable ? 0 : 1), Qt::LeftButton);
            }
        });
        EXPECT_EQ(ApplicationCloudSync::runFirstRunQuestion(), enable);
        EXPECT_EQ(headline, u"Enable Syncing?"_s);
        EXPECT_EQ(buttons, (QStringList {u"Enable Syncing"_s, u"Not Now"_s}));
        EXPECT_TRUE(text.contains(u"Your existing puzzles will be uploaded"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"\n\n"_s)) << "two paragraphs";
        EXPECT_FALSE(QString(headline + text + buttons.join(u' ')).contains(u"iCloud"_s));
    }
}

TEST_F(CloudSyncTest, TurningSyncOnWithAServerConfiguredMakesTheCoordinatorAtOnce)
{
    auto backend = installFakeBackend();
    auto &defaults = platform::UserDefaults::standard();
    defaults.removeObject(VTCloudSyncSettings::userNameDefaultKey);
    // Stored off so that the launch makes no coordinator and a later one can only come from the
    // changes below.
    VTCloudCoordinator::setSyncEnabled(false);
    ApplicationCloudSync sync;
    sync.applicationWillFinishLaunching(false, m_archive);
    ASSERT_TRUE(backend->made.isEmpty());

    // Sync on without a server, then a server connected with sync off: neither is the choice to sync yet.
    VTCloudCoordinator::setSyncEnabled(true);
    settle();
    EXPECT_TRUE(backend->made.isEmpty());
    VTCloudCoordinator::setSyncEnabled(false);
    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org"_s), u"bob"_s));
    // Posted by hand so that the account is looked at again while syncing is still off; the server
    // alone must not bring a coordinator.
    platform::NotificationCenter::defaultCenter().post(VTCloudCoordinator::accountChangedNotification);
    settle();
    EXPECT_TRUE(backend->made.isEmpty());

    // Both: made now, not at the next launch, and only once.
    VTCloudCoordinator::setSyncEnabled(true);
    settle();
    ASSERT_EQ(backend->made.size(), 1);
    EXPECT_EQ(sync.cloudCoordinator(), m_archive->cloudCoordinator());
    EXPECT_EQ(backend->made.first()->calls(), QStringList {u"listen"_s});
    // Another account change and a switch off and on would each be a reason to make a coordinator;
    // the count must stay at one.
    platform::NotificationCenter::defaultCenter().post(VTCloudCoordinator::accountChangedNotification);
    VTCloudCoordinator::setSyncEnabled(false);
    VTCloudCoordinator::setSyncEnabled(true);
    settle();
    EXPECT_EQ(backend->made.size(), 1);
}

TEST_F(CloudSyncTest, LeavingTheApplicationUploadsAndComingBackFetches)
{
    auto backend = installFakeBackend();
    VTCloudCoordinator::setSyncEnabled(true);
    ApplicationCloudSync sync;
    sync.applicationWillFinishLaunching(false, m_archive);
    ASSERT_EQ(backend->made.size(), 1);
    // A reference into the list, good only while no further coordinator is added to it.
    const auto &coordinator = backend->made.first();
    settle();
    // The signal is emitted by hand on the application object, so the test does not depend on real
    // window focus.
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());

    // From the background (whatever state earlier windows left) to the front and back.
    Q_EMIT application->applicationStateChanged(Qt::ApplicationInactive);
    settle();
    // Taken after the first switch to inactive, so that the calls of the launch and of that switch
    // stay out of the comparisons.
    const qsizetype before = coordinator->calls().size();
    const auto since = [&] { return coordinator->calls().mid(before); };
    Q_EMIT application->applicationStateChanged(Qt::ApplicationActive);
    settle();
    Q_EMIT application->applicationStateChanged(Qt::ApplicationInactive);
    settle();
    EXPECT_EQ(since(), (QStringList {u"fetch"_s, u"flush"_s}));

    // Hidden after inactive is no second departure; with syncing turned off nothing is uploaded on leaving.
    Q_EMIT application->applicationStateChanged(Qt::ApplicationHidden);
    VTCloudCoordinator::setSyncEnabled(false);
    Q_EMIT application->applicationStateChanged(Qt::ApplicationActive);
    Q_EMIT application->applicationStateChanged(Qt::ApplicationInactive);
    settle();
    // Hidden adds nothing, coming back adds a fetch even with syncing off, and leaving again adds
    // no flush: the two calls become three.
    EXPECT_EQ(since(), (QStringList {u"fetch"_s, u"flush"_s, u"fetch"_s}));

    // A push reaches the coordinator.
    sync.didReceiveRemoteNotification({{u"ck"_s, u"x"_s}});
    // Read without a settle: the push must be passed on within the call itself.
    EXPECT_EQ(coordinator->calls().constLast(), u"push"_s);
}

struct QuitCase
{
    const char *name;
    bool syncOn;
    bool backendInstalled;
    bool hangingUpload;
    /** The hanging upload ends when asked to stop. */
    bool uploadStopsWhenAsked;
    // Expected: whether the quit waits, and the virtual second of the one reply.
    bool waits;
    // Zero means that the answer comes without the clock moving, and the test then skips its steps
    // in time.
    double replyAt;
};

class QuitTest : public CloudSyncTest, public ::testing::WithParamInterface<QuitCase>
{
};

TEST_P(QuitTest, TheQuitWaitsForTheFinalUploadAtMostEightSeconds)
{
    const QuitCase &c = GetParam();
    auto clock = std::make_shared<platform::ManualClock>();
    // Installed before the object under test exists, so that its time-out is measured on this
    // clock and moves only when the test advances it.
    platform::ScopedClock scoped(clock);
    std::shared_ptr<FakeBackend> backend = c.backendInstalled ? installFakeBackend() : nullptr;
    if (backend)
        backend->hangingFlush = c.hangingUpload;
    VTCloudCoordinator::setSyncEnabled(true);
    ApplicationCloudSync sync;
    sync.applicationWillFinishLaunching(false, m_archive);
    // Syncing is on during the launch so that a coordinator is made, and takes the row's value
    // only now. The row with syncing off thus has a coordinator and must still quit at once.
    VTCloudCoordinator::setSyncEnabled(c.syncOn);

    QList<double> replies;
    const double start = clock->monotonicSeconds();
    // True promises one later call of the callback; false means that the quit may go ahead and the
    // callback is never called.
    const bool waits = sync.holdTermination([&](bool yes) {
        EXPECT_TRUE(yes);
        replies.append(clock->monotonicSeconds() - start);
    });
    ASSERT_EQ(waits, c.waits);
    if (!waits) {
        settle();
        EXPECT_TRUE(replies.isEmpty()) << "a quit that does not wait gets no later answer";
        return;
    }
    const auto &coordinator = backend->made.first();
    // Checked before any settle: the upload is started inside holdTermination.
    EXPECT_EQ(coordinator->calls().constLast(), u"flush"_s);
    // Asked again while waiting: still waiting, and the first answer stands alone.
    EXPECT_TRUE(sync.holdTermination([&](bool) { ADD_FAILURE() << "a second answer"; }));

    // Lets an upload that has already finished deliver its answer; for that row the clock has not
    // moved, so the reply is recorded at 0.
    settle();
    if (c.replyAt > 0) {
        EXPECT_TRUE(replies.isEmpty());
        clock->advance(7.9);
        settle();
        EXPECT_TRUE(replies.isEmpty()) << "still within the eight seconds";
        clock->advance(0.1);
        settle();
        ASSERT_TRUE(coordinator->flush);
        EXPECT_TRUE(coordinator->flush->isCanceled()) << "the upload is asked to stop at the time-out";
        if (c.uploadStopsWhenAsked) {
            coordinator->endFlush();
            settle();
        } else {
            EXPECT_TRUE(replies.isEmpty()) << "given its moment to stop";
            // The upload has ignored the stop, so the answer comes when the grace ends: 7.9 + 0.1
            // + 1 gives the 9 seconds of that row.
            clock->advance(ApplicationCloudSync::cancelledUploadGrace);
            settle();
        }
    }
    ASSERT_EQ(replies.size(), 1);
    EXPECT_DOUBLE_EQ(replies.first(), c.replyAt);
    EXPECT_FALSE(sync.isHoldingTermination());
    // Nothing left running answers again.
    clock->advance(20);
    settle();
    EXPECT_EQ(replies.size(), 1);
    // In the row that ignores the stop the fake upload is still open at this point; it is ended
    // before the fixture is taken down.
    coordinator->endFlush();
}

// In the third row the upload finishes at once, yet the quit still counts as waiting:
// holdTermination returns true and the reply follows at second 0.
INSTANTIATE_TEST_SUITE_P(Quits, QuitTest,
    ::testing::Values(QuitCase {"SyncOffQuitsAtOnce", false, true, false, false, false, 0},
        QuitCase {"NoCoordinatorQuitsAtOnce", true, false, false, false, false, 0},
        QuitCase {"AFinishedUploadAnswersWithoutWaiting", true, true, false, false, true, 0},
        QuitCase {"AHangingUploadAnswersAtEightSeconds", true, true, true, true, true, 8},
        QuitCase {"AnUploadThatIgnoresTheStopDoesNotHoldTheQuit", true, true, true, false, true, 9}),
    [](const auto &info) { return std::string(info.param.name); });

// The real coordinator on a record store that answers from a script.
class ScriptedStoreBackend : public VTCloudCoordinatorBackend
{
public:
    std::shared_ptr<VTCloudCoordinator> makeCoordinator(const std::shared_ptr<PuzzleArchive> &archive) override
    {
        made = VTCloudSyncCoordinator::make(archive, store);
        return made;
    }
    QFuture<VTCloudCoordinator::AccountAvailability> accountAvailability() override
    {
        return QtFuture::makeReadyFuture(VTCloudCoordinator::AccountAvailability::available);
    }

    // Made with the backend, so that a test can script answers and count batches through the same
    // store the coordinator uses.
    std::shared_ptr<ScriptedCloudDatabase> store = std::make_shared<ScriptedCloudDatabase>();
    // Empty until the launch asks for a coordinator. It keeps the concrete type, whose retries and
    // stopped state the test reads.
    std::shared_ptr<VTCloudSyncCoordinator> made;
};

TEST_F(CloudSyncTest, AQuitEndsTheCoordinatorsWaitsAndRetriesAsSoonAsTheFinalUploadIsAnswered)
{
    auto clock = std::make_shared<platform::ManualClock>();
    platform::ScopedClock scoped(clock);
    // Set before the database is activated, so that activation finds the migration already marked
    // as complete.
    platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
    m_archive->activateDatabase();
    settle();
    const auto database = m_archive->puzzleDatabase();
    ASSERT_TRUE(database);
    // A puzzle the launch's pass sends, which then gets a session of pending steps, and one filed later that waits
    // for a puzzle pass.
    PuzzleRecord uploaded;
    uploaded.contentHash = QString(64, u'1');
    uploaded.sourceID = u"SOURCE-1"_s;
    uploaded.title = u"On the server"_s;
    uploaded.localFileName = u"up.puz"_s;
    PuzzleRecord waiting = uploaded;
    waiting.contentHash = QString(64, u'2');
    waiting.title = u"Waiting"_s;
    waiting.localFileName = u"waiting.puz"_s;
    // Writes the file under the archive's folder, at Puzzles/SOURCE-1/up.puz for the first record,
    // and returns false if it could not be opened or written.
    const auto file = [&](const PuzzleRecord &record) {
        const QString path = m_folder.filePath(u"Puzzles/SOURCE-1/"_s + record.localFileName);
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        return out.open(QIODevice::WriteOnly) && out.write("puzzle") > 0;
    };
    database->insertPuzzle(uploaded);
    ASSERT_TRUE(file(uploaded));

    auto backend = std::make_shared<ScriptedStoreBackend>();
    std::promise<void> answer;
    // A shared future can be copied, unlike a plain one, so the scripted answer below can hold its
    // own copy.
    auto answered = answer.get_future().share();
    VTCloudCoordinator::installBackend(backend);
    VTCloudCoordinator::setSyncEnabled(true);
    ApplicationCloudSync sync;
    sync.applicationWillFinishLaunching(false, m_archive);
    ASSERT_TRUE(backend->made);
    const auto coordinator = backend->made;
    // Once the launch's own passes have sent the first puzzle, the final upload's request is held.
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return database->unsyncedPuzzles().isEmpty(); }));
    settle();
    // Added only after the launch's pass is over, so that it is still unsent when the final upload
    // begins.
    database->insertPuzzle(waiting);
    ASSERT_TRUE(file(waiting));
    const qsizetype launchBatches = backend->store->batches().size();
    // The next batch blocks its thread here until the test sets the promise, which keeps the final
    // upload in flight for as long as the test needs.
    backend->store->answerBatches({[answered](const QList<platform::CloudRecord> &records) {
        answered.wait();
        return ScriptedCloudDatabase::savedAll(records);
    }});
    database->insertSession(SessionRecord {u"s1"_s, uploaded.contentHash, clock->now(), clock->now(), 10});
    for (int i = 0; i < 2; ++i) {
        StepRecord step;
        step.sessionID = u"s1"_s;
        step.stepIndex = i;
        step.stepData = u"c0,0:A"_s;
        database->insertStep(step, false);
    }

    QList<bool> replies;
    ASSERT_TRUE(sync.holdTermination([&](bool yes) { replies.append(yes); }));
    // One batch more than after the launch means that the final upload has reached the store and
    // is being held.
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return backend->store->batches().size() == launchBatches + 1; }));
    // Meanwhile the server asks to wait 1000 s, a puzzle pass waits that out, and a retry sleeps.
    coordinator->handleSyncError(CloudSyncTesting::cloudFailure(platform::CloudErrorCode::requestRateLimited, 1000));
    // Runs on a thread of its own because the call blocks while the server's delay lasts; the test
    // thread must stay free to release the answer and move the clock.
    auto puzzlePass = std::async(std::launch::async, [&] { coordinator->uploadPendingPuzzles(); });
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return coordinator->isUploadingQueuedPuzzles(); }));
    coordinator->scheduleRetry(VTCloudSyncCoordinator::RetryableWork::fetch, false);
    ASSERT_TRUE(coordinator->scheduledRetryDate(VTCloudSyncCoordinator::RetryableWork::fetch));

    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    answer.set_value();
    const platform::Date answeredAt = clock->now();
    // The pass pauses half a second of virtual time after its page before it ends.
    ASSERT_TRUE(vantrel::test::waitUntil(
        [&] {
            // Each poll moves the clock by 0.05 s, so the half second takes about ten polls, while
            // waiting out the 1000 s would take 20000. The zero wait only asks whether the pass
            // has ended.
            clock->advance(0.05);
            return !replies.isEmpty() && puzzlePass.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        },
        10000));
    // Real time here, virtual time in the next check: the first shows that no thread really slept,
    // the second that the 1000 s were cut short.
    EXPECT_LT(sinceAnswer.elapsed(), 1000);
    EXPECT_LT(clock->now().secondsSince(answeredAt), 30.0) << "nobody waited out the deferral";
    EXPECT_EQ(replies, QList<bool> {true});
    EXPECT_TRUE(coordinator->isStopped());
    EXPECT_FALSE(coordinator->scheduledRetryDate(VTCloudSyncCoordinator::RetryableWork::fetch)) << "the sleeping retry was cancelled";
    EXPECT_TRUE(database->unsyncedSteps(10).isEmpty()) << "the final upload went through";
    EXPECT_EQ(database->unsyncedPuzzles().size(), 1) << "the waiting pass sent nothing";
    // Only the held batch was added, so neither the waiting pass nor the cancelled retry sent one
    // of its own.
    EXPECT_EQ(backend->store->batches().size(), launchBatches + 1);
}

} // namespace
