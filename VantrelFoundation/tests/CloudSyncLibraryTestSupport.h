#pragma once

// A real library with its database for tests of the sync coordinator, in virtual time: numbered puzzles with or
// without their files, sessions of pending steps, and a coordinator on a scripted record store (or another).

#include "PuzzleDatabaseTestSupport.h"
#include "PuzzleLibraryTestSupport.h"
#include "ScriptedCloudDatabase.h"

#include <VantrelFoundation/Sync/CloudSyncActivityLog.h>
#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>

#include <Platform/Core/Dates/Clock.h>

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <future>

namespace CloudSyncTesting
{

using namespace Qt::StringLiterals;

/** The i-th puzzle of a test library: its own hash and file name, modified i seconds after the first. */
inline PuzzleRecord numberedPuzzle(int i, const std::optional<QString> &sourceID = QStringLiteral("SOURCE-1"))
{
    PuzzleRecord record = PuzzleDatabaseTesting::puzzle('a', sourceID);
    record.contentHash = QString::number(i).rightJustified(64, u'0');
    record.title = u"Puzzle "_s + QString::number(i);
    record.localFileName = u"p"_s + QString::number(i) + u".puz"_s;
    record.lastModifiedDate = platform::Date::fromSecondsSinceReferenceDate(700000000 + i);
    return record;
}

/**
 * Stops the coordinator and waits until the last reference to it has gone: a task of its own may still hold it, and
 * hands it to the main queue to release. One released after the application object would end off the main thread.
 */
template<typename Coordinator>
void releaseCoordinator(std::shared_ptr<Coordinator> &coordinator)
{
    if (!coordinator)
        return;
    const std::weak_ptr<Coordinator> gone = coordinator;
    coordinator->stop();
    coordinator.reset();
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return gone.expired(); })) << "the coordinator outlived its test";
}

class SyncLibraryTest : public PuzzleLibraryTesting::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        platform::UserDefaults::standard().removeObject(CloudSyncActivityLog::defaultsKey);
        VTCloudCoordinator::setSyncEnabled(true);
        openLibrary({}, true);
        ASSERT_TRUE(m_archive->puzzleDatabase());
        m_coordinator = makeCoordinator();
        ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->lastKnownAccountStatus().has_value(); }));
    }
    void TearDown() override
    {
        releaseCoordinator(m_coordinator);
        platform::MainQueue::drain();
        platform::UserDefaults::standard().removeObject(CloudSyncActivityLog::defaultsKey);
        platform::UserDefaults::standard().removeObject(VTCloudCoordinator::syncEnabledDefaultKey);
        LibraryTest::TearDown();
    }

    /** The record store the coordinator sends to: the scripted one unless a test chooses another. */
    virtual std::shared_ptr<platform::CloudDatabase> makeStore() { return m_database; }
    /** The coordinator under test, on makeStore(): a plain one unless a test chooses another. */
    virtual std::shared_ptr<VTCloudSyncCoordinator> makeCoordinator() { return VTCloudSyncCoordinator::make(m_archive, makeStore()); }

    PuzzleDatabase &db() { return *m_archive->puzzleDatabase(); }

    /** Puzzles `from` to `to` in the database, with their files in the library unless `withFiles` is false. */
    void addPuzzles(int from, int to, bool withFiles = true)
    {
        for (int i = from; i <= to; ++i) {
            const PuzzleRecord record = numberedPuzzle(i);
            db().insertPuzzle(record);
            if (withFiles) {
                QDir().mkpath(folderPath(*record.sourceID));
                QFile file(folderPath(*record.sourceID) + u'/' + record.localFileName);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("puzzle " + QByteArray::number(i));
            }
        }
    }
    int unsyncedCount() { return static_cast<int>(db().unsyncedPuzzles().size()); }
    /** The row's change tag as stored ("NULL" for none, empty for no row). */
    QString changeTag(int i)
    {
        PuzzleDatabaseTesting::RawConnection raw(databasePath());
        return raw.value(u"SELECT cloudRecordChangeTag FROM Puzzle WHERE contentHash = '"_s + numberedPuzzle(i).contentHash + u"'"_s);
    }

    /** How far runPassing() moves the clock at a time, so how far past an event it may be when the work ends. */
    static constexpr double clockStep = 0.25;

    /**
     * Runs `work` on a thread of its own and moves the clock a quarter second at a time until it ends. The bound is
     * generous: on a loaded machine the clock runs far ahead of a work thread that waits for the processor.
     */
    void runPassing(const std::function<void()> &work, double atMostSeconds = 1800)
    {
        auto running = std::async(std::launch::async, work);
        for (double passed = 0; running.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready; passed += clockStep) {
            ASSERT_LT(passed, atMostSeconds) << "the pass did not end";
            m_clock->advance(clockStep);
        }
        running.get();
    }
    /**
     * Turns the event loop for the record store's requests until `condition` holds, moving the clock 0.05 s per
     * 10 ms of real time: the passes' pauses and waits pass, while a request to the server on this computer, answered
     * in far less than a real second, stays far from its idle time-out in virtual time.
     */
    void advanceClockUntil(const std::function<bool()> &condition)
    {
        QElapsedTimer sinceMove;
        sinceMove.start();
        ASSERT_TRUE(vantrel::test::waitUntil(
            [&] {
                if (condition())
                    return true;
                if (sinceMove.elapsed() >= 10) {
                    m_clock->advance(0.05);
                    sinceMove.restart();
                }
                return false;
            },
            120000))
            << "the work did not end";
    }
    /** Moves the clock to the pending puzzle retry and waits until its pass has ended. */
    void runPendingRetry()
    {
        const std::optional<platform::Date> due = m_coordinator->scheduledRetryDate(VTCloudSyncCoordinator::RetryableWork::puzzleUpload);
        ASSERT_TRUE(due);
        // The timer counts from when it was set, a moment after the date was noted while the clock moved on.
        m_clock->setNow(due->addingSeconds(clockStep));
        ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->isUploadingQueuedPuzzles(); }, 2000));
        runPassing([&] { vantrel::test::waitUntil([&] { return !m_coordinator->isUploadingQueuedPuzzles(); }, 60000); });
    }
    /** The delay the pending retry of `work` was scheduled with; -1 when none is pending. */
    double retryDelay(VTCloudSyncCoordinator::RetryableWork work = VTCloudSyncCoordinator::RetryableWork::puzzleUpload) const
    {
        return m_coordinator->scheduledRetryDelay(work).value_or(-1);
    }

    /** A session of puzzle `puzzleNumber` with steps 0 to count - 1, pending. */
    void addSteps(const QString &sessionID, int puzzleNumber, int count)
    {
        db().insertSession(SessionRecord {sessionID, numberedPuzzle(puzzleNumber).contentHash, platform::Date::fromSecondsSinceReferenceDate(1000),
            platform::Date::fromSecondsSinceReferenceDate(1000), 10});
        for (int i = 0; i < count; ++i)
            db().insertStep(PuzzleDatabaseTesting::step(sessionID, i, 2000 + i), false);
    }
    /** Puzzle `i` in the library and already on the server. */
    void addUploadedPuzzle(int i)
    {
        addPuzzles(i, i);
        db().updateSyncStatus(numberedPuzzle(i).contentHash, u"1-up"_s);
    }
    int pendingSteps() { return static_cast<int>(db().unsyncedSteps(100000).size()); }

    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(800000000));
    platform::ScopedClock m_scopedClock {m_clock};
    std::shared_ptr<ScriptedCloudDatabase> m_database = std::make_shared<ScriptedCloudDatabase>();
    std::shared_ptr<VTCloudSyncCoordinator> m_coordinator;
};

} // namespace CloudSyncTesting
