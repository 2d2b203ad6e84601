// The coordinator uploading to a scripted record store over a real library, in virtual time: one puzzle at filing,
// passes of batches over the puzzles not yet on the server (their retries, throttling and conflicts), and the steps
// (the debounce, the flush, the chain of passes, pages, and steps held back until their puzzle is on the server).

#include "CloudSyncLibraryTestSupport.h"
#include "PuzzleDatabaseTestSupport.h"
#include "PuzzleLibraryTestSupport.h"
#include "ScriptedCloudDatabase.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>
#include <VantrelFoundation/Sync/CloudSyncActivityLog.h>
#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>

#include <Platform/Core/Dates/Clock.h>

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <future>

using namespace Qt::StringLiterals;
using namespace PuzzleLibraryTesting;
using Work = VTCloudSyncCoordinator::RetryableWork;
using Code = platform::CloudErrorCode;
using CloudSyncTesting::cloudFailure;
using CloudSyncTesting::numberedPuzzle;
using CloudSyncTesting::SyncLibraryTest;

namespace
{

// Drives the coordinator's upload paths and checks three things after each: the batches that
// reached the scripted database, the change tags and pending steps in the library, and the retry
// left scheduled. The database saves what it is sent unless a test has queued failures or batch
// answers, which are used up in order. Calls that may wait on the clock go through runPassing,
// while the debounce test advances the clock by hand. A puzzle row counts as synced once it has a
// change tag, and steps go up only after their puzzle, so most step tests begin with a puzzle
// already uploaded.
class SyncUploads : public SyncLibraryTest
{
};

// ---- One puzzle ----------------------------------------------------------------------------------------------

TEST_F(SyncUploads, OnePuzzleStoresTheServersTagAndARecordAlreadyThereCountsAsSaved)
{
    addPuzzles(1, 3);
    const QUrl file = *m_archive->localFileURL(numberedPuzzle(1));
    LogLines log;
    // The tag returned here is also written to the puzzle's row, which is checked again at the end
    // after a later save has failed.
    EXPECT_EQ(m_coordinator->uploadPuzzle(numberedPuzzle(1), file), ScriptedCloudDatabase::tagFor(numberedPuzzle(1).contentHash));
    EXPECT_TRUE(log.contains(u"Uploaded puzzle 'Puzzle 1' (hash: "_s));
    EXPECT_EQ(CloudSyncActivityLog::shared().state().lastPuzzleUploadCount, 1);
    // The asset points at the very file passed in, not at a copy.
    EXPECT_EQ(m_database->savedOne().first().assetValue(u"puzzleData"_s)->filePath, file.toLocalFile());

    // Stands for the record the server already holds, with a tag that differs from what the
    // scripted database would give.
    platform::CloudRecord server(u"Puzzle"_s, {numberedPuzzle(2).contentHash, m_coordinator->zoneID()});
    server.setRecordChangeTag(u"7-server"_s);
    // The three failures meet the next three saves in order. A conflict that brings the server's
    // record yields its tag, a conflict without one yields "unknown", and a network failure is
    // thrown to the caller.
    m_database->failSaves({cloudFailure(Code::serverRecordChanged).withUserInfoValue(platform::CloudServerRecordKey, QVariant::fromValue(server)),
        cloudFailure(Code::serverRecordChanged), cloudFailure(Code::networkFailure)});
    EXPECT_EQ(m_coordinator->uploadPuzzle(numberedPuzzle(2), file), u"7-server"_s);
    EXPECT_TRUE(log.contains(u"Puzzle 'Puzzle 2' (hash: "_s));
    EXPECT_EQ(m_coordinator->uploadPuzzle(numberedPuzzle(3), file), u"unknown"_s);
    EXPECT_THROW(m_coordinator->uploadPuzzle(numberedPuzzle(1), file), platform::ErrorException);

    EXPECT_EQ(changeTag(1), ScriptedCloudDatabase::tagFor(numberedPuzzle(1).contentHash)) << "a failed save leaves the row as it was";
    EXPECT_EQ(changeTag(2), u"7-server"_s);
    EXPECT_EQ(changeTag(3), u"unknown"_s);
    // Even the tag "unknown" takes a row off the list of puzzles to upload, so a record known to
    // exist is not sent again and again.
    EXPECT_EQ(unsyncedCount(), 0);
}

TEST_F(SyncUploads, AFiledPuzzleGoesUpInTheBackgroundAndAFailureSchedulesARetry)
{
    addPuzzles(1, 2);
    m_coordinator->uploadPuzzleIfEnabled(numberedPuzzle(1), *m_archive->localFileURL(numberedPuzzle(1)));
    // The call reports nothing back, so the test watches the library: of two rows, one is left
    // unsynced.
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return unsyncedCount() == 1; }));

    m_database->failSaves({cloudFailure(Code::networkFailure)});
    LogLines log;
    m_coordinator->uploadPuzzleIfEnabled(numberedPuzzle(2), *m_archive->localFileURL(numberedPuzzle(2)));
    // The failure does not reach the caller either. It shows as a log line and as a puzzle retry
    // 15 seconds away.
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return retryDelay() == 15.0; }));
    EXPECT_TRUE(log.contains(u"Background puzzle upload failed: The sync server said no. (4)"_s));
    EXPECT_EQ(unsyncedCount(), 1);
}

// ---- Passes --------------------------------------------------------------------------------------------------------

TEST_F(SyncUploads, TwoHundredAndThirtyPuzzlesGoUpInTwoPassesFifteenSecondsApart)
{
    addPuzzles(1, 230);
    runPassing([&] { m_coordinator->uploadPendingPuzzles(); });
    // A pass stops after 8 batches of 25, that is 200 of the 230 puzzles, and leaves 30 for the
    // next.
    EXPECT_EQ(m_database->batchSizes(), QList<qsizetype>(8, 25));
    EXPECT_EQ(m_database->batches().first().first(), numberedPuzzle(1).contentHash) << "oldest first";
    EXPECT_EQ(unsyncedCount(), 30);
    // Nothing failed here: work left over from a full pass is scheduled through the same retry as
    // a failure.
    EXPECT_EQ(retryDelay(), 15.0);
    // The count is that of the last batch, not the 200 of the whole pass.
    EXPECT_EQ(CloudSyncActivityLog::shared().state().lastPuzzleUploadCount, 25);

    runPendingRetry();
    // The 30 left over go as one batch of 25 and one of 5, added to the eight already recorded.
    EXPECT_EQ(m_database->batchSizes(), (QList<qsizetype>(8, 25) << 25 << 5));
    EXPECT_EQ(unsyncedCount(), 0);
    // The pass clears its flag just before it forgets the retry state.
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return m_coordinator->consecutiveFailures(Work::puzzleUpload) == 0; }));
    // A delay of -1 means that no retry is scheduled.
    EXPECT_EQ(retryDelay(), -1);
}

// A pass takes at most 200 puzzles, oldest first. If rows without a file counted towards that, the
// 210 old ones would fill every pass and the 20 newer ones would never be reached.
TEST_F(SyncUploads, PuzzlesWithoutAFileNeitherFillAPassNorKeepARetryAlive)
{
    // 210 rows whose files are gone, older than 20 that can go up.
    addPuzzles(1, 210, false);
    addPuzzles(211, 230);
    runPassing([&] { m_coordinator->uploadPendingPuzzles(); });
    EXPECT_EQ(m_database->batchSizes(), (QList<qsizetype> {20}));
    EXPECT_EQ(unsyncedCount(), 210);
    // The 210 rows still count as unsynced, so the retry cannot be decided by that number alone,
    // or it would go on for ever.
    EXPECT_EQ(retryDelay(), -1) << "nothing left that could go up";

    // Rows without a source are never sent either.
    db().insertPuzzle(numberedPuzzle(300, std::nullopt));
    runPassing([&] { m_coordinator->uploadPendingPuzzles(); });
    // Still the one batch from the pass before, so this pass sent nothing.
    EXPECT_EQ(m_database->batchSizes().size(), 1);
    EXPECT_EQ(retryDelay(), -1);
}

// Of the 30 puzzles the first 25 make up a batch, which is throttled on every send. After the
// fifth the pass gives up, and the remaining 5 are not tried.
TEST_F(SyncUploads, AThrottledBatchIsSentFiveTimesThenThePassEndsWithARetry)
{
    addPuzzles(1, 30);
    m_database->answerBatches(QList<ScriptedCloudDatabase::BatchAnswer>(5, ScriptedCloudDatabase::eachFails(cloudFailure(Code::requestRateLimited, 20))));
    const platform::Date start = m_clock->now();
    runPassing([&] { m_coordinator->uploadPendingPuzzles(); });
    const QList<QStringList> batches = m_database->batches();
    ASSERT_EQ(batches.size(), 5);
    EXPECT_EQ(batches.last(), batches.first()) << "the same batch each time";
    // Five sends have four waits between them, and each answer asks for 20 seconds: 4 times 20 is
    // 80.
    EXPECT_GE(m_clock->now().secondsSince(start), 80.0) << "each send after the wait";
    EXPECT_EQ(unsyncedCount(), 30);
    EXPECT_GT(retryDelay(), 0.0);
}

TEST_F(SyncUploads, ANetworkFailureEndsThePassAndKeepsWhatEarlierBatchesConfirmed)
{
    addPuzzles(1, 60);
    m_database->answerBatches({ScriptedCloudDatabase::savedAll, ScriptedCloudDatabase::wholeFails(cloudFailure(Code::networkFailure))});
    runPassing([&] { m_coordinator->uploadPendingPuzzles(); });
    // The 60 puzzles would make batches of 25, 25 and 10. The second fails as a whole and the
    // third is never sent.
    EXPECT_EQ(m_database->batchSizes(), (QList<qsizetype> {25, 25}));
    // The first batch's 25 tags were stored before the failure, so 60 less 25 remain.
    EXPECT_EQ(unsyncedCount(), 35);
    EXPECT_EQ(retryDelay(), 15.0);
    EXPECT_EQ(m_coordinator->consecutiveFailures(Work::puzzleUpload), 1) << "progress counts from one again";
}

TEST_F(SyncUploads, ExistingRecordsCountWithTheirTagsAndOthersNamedByTheServerCountForNothing)
{
    addPuzzles(1, 3);
    platform::CloudRecord server(u"Puzzle"_s, {numberedPuzzle(1).contentHash, m_coordinator->zoneID()});
    server.setRecordChangeTag(u"3-theirs"_s);
    // The answer is uneven on purpose: a conflict with the server's record for puzzle 1, a bare
    // conflict for puzzle 2, nothing at all for puzzle 3, and a success for puzzle 9, which was
    // not in the batch.
    m_database->answerBatches({[&](const QList<platform::CloudRecord> &records) {
        platform::CloudModifyRecordsResult result;
        result.perRecord.append({records.at(0).recordID(), std::nullopt,
            cloudFailure(Code::serverRecordChanged).withUserInfoValue(platform::CloudServerRecordKey, QVariant::fromValue(server))});
        result.perRecord.append({records.at(1).recordID(), std::nullopt, cloudFailure(Code::serverRecordChanged)});
        platform::CloudRecord stranger(u"Puzzle"_s, {numberedPuzzle(9).contentHash, m_coordinator->zoneID()});
        stranger.setRecordChangeTag(u"1-x"_s);
        result.perRecord.append({stranger.recordID(), stranger, std::nullopt});
        return result;
    }});
    runPassing([&] { m_coordinator->uploadPendingPuzzles(); });
    EXPECT_EQ(changeTag(1), u"3-theirs"_s);
    EXPECT_EQ(changeTag(2), u"unknown"_s);
    EXPECT_EQ(changeTag(3), u"NULL"_s) << "unanswered";
    // Both conflicts count as synced; only the puzzle without an answer is left.
    EXPECT_EQ(unsyncedCount(), 1);
    // An empty string here means there is no such row, unlike "NULL" above, which is a row without
    // a tag.
    EXPECT_EQ(changeTag(9), QString()) << "never sent, never stored";
    // One unanswered record is enough to schedule a retry, even though no error was reported for
    // it.
    EXPECT_EQ(retryDelay(), 15.0);
}

TEST_F(SyncUploads, APassAskedForWhileOneRunsReturnsAtOnce)
{
    addPuzzles(1, 60);
    std::promise<void> release;
    // A shared future can be copied into the answer and waited on from a const lambda, which a
    // plain future does not allow.
    auto released = release.get_future().share();
    m_database->answerBatches({[released](const QList<platform::CloudRecord> &records) {
        released.wait();
        return ScriptedCloudDatabase::savedAll(records);
    }});
    auto first = std::async(std::launch::async, [&] { m_coordinator->uploadPendingPuzzles(); });
    // Once the batch is recorded, the first pass is certainly running and held inside the
    // database's answer.
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_database->batches().size() == 1; }));
    // Runs on the test's own thread, which alone can release the first pass. If this call waited
    // for that pass, the test would hang.
    m_coordinator->uploadPendingPuzzles();
    EXPECT_EQ(m_database->batches().size(), 1);
    EXPECT_EQ(retryDelay(), -1) << "the retry state is not touched";
    release.set_value();
    // Once released, the first pass still has 35 of its 60 puzzles to send.
    runPassing([&] { first.get(); });
    EXPECT_EQ(unsyncedCount(), 0);
}

// ---- Steps -----------------------------------------------------------------------------------------------------

using Names = QStringList;

TEST_F(SyncUploads, StepsTypedInQuickSuccessionGoUpTogetherHalfASecondAfterTheLast)
{
    addUploadedPuzzle(1);
    addSteps(u"s1"_s, 1, 3);
    // Ten requests 0.1 seconds apart cover a full second. A delay counted from the first request
    // would have run out on the way; each new request has to start it again.
    for (int i = 0; i < 10; ++i) {
        m_coordinator->scheduleStepUpload();
        m_clock->advance(0.1);
    }
    // Background work runs in real time, so the test gives it a short real wait before concluding
    // that nothing was sent.
    EXPECT_FALSE(vantrel::test::waitUntil([&] { return !m_database->batches().isEmpty(); }, 100));
    // The loop already moved the clock 0.1 seconds past the last request, so this makes 0.45, just
    // short of the half second. The next 0.1 makes 0.55.
    m_clock->advance(0.35);
    EXPECT_FALSE(vantrel::test::waitUntil([&] { return !m_database->batches().isEmpty(); }, 100)) << "before the half second";
    m_clock->advance(0.1);
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return CloudSyncActivityLog::shared().state().lastStepUploadCount == 3; }));
    // One batch for all ten requests, with the session's record ahead of its steps.
    EXPECT_EQ(m_database->batches(), (QList<Names> {{u"s1"_s, u"s1_0"_s, u"s1_1"_s, u"s1_2"_s}}));
    EXPECT_EQ(pendingSteps(), 0);
}

TEST_F(SyncUploads, AFlushSendsAtOnceInsteadOfTheDebounce)
{
    addUploadedPuzzle(1);
    addSteps(u"s1"_s, 1, 2);
    // Starts the half-second delay that the flush has to cancel.
    m_coordinator->scheduleStepUpload();
    QFuture<void> flushed = m_coordinator->flushPendingStepUpload();
    // The pass pauses half a second after the page it sent.
    runPassing([&] { vantrel::test::waitUntil([&] { return flushed.isFinished(); }, 30000); });
    EXPECT_TRUE(flushed.isFinished());
    EXPECT_EQ(pendingSteps(), 0);
    // Well past the half second, so a delay that was still alive would send now.
    m_clock->advance(1);
    EXPECT_FALSE(vantrel::test::waitUntil([&] { return m_database->batches().size() > 1; }, 100)) << "the debounce still ran";

    VTCloudCoordinator::setSyncEnabled(false);
    addSteps(u"s2"_s, 1, 1);
    EXPECT_TRUE(m_coordinator->flushPendingStepUpload().isFinished()) << "sync off: nothing to wait for";
    // With sync off the flush finishes without sending, and the step stays pending instead of
    // being marked or lost.
    EXPECT_EQ(pendingSteps(), 1);
}

TEST_F(SyncUploads, TwoHundredFiftyStepsGoUpInThreePagesWithTheSessionOnce)
{
    addUploadedPuzzle(1);
    addSteps(u"long"_s, 1, 250);
    runPassing([&] { m_coordinator->uploadPendingSteps(); });
    const QList<Names> batches = m_database->batches();
    // A page holds 100 steps. The first batch has 101 records because the session goes with it;
    // later pages leave the session out.
    ASSERT_EQ(m_database->batchSizes(), (QList<qsizetype> {101, 100, 50}));
    EXPECT_EQ(batches.at(0).first(), u"long"_s);
    EXPECT_EQ(batches.at(0).at(1), u"long_0"_s);
    EXPECT_EQ(batches.at(2).last(), u"long_249"_s);
    EXPECT_EQ(pendingSteps(), 0);
    EXPECT_EQ(retryDelay(Work::stepUpload), -1);
}

TEST_F(SyncUploads, StepsOfASessionWithoutItsPuzzlesHashWaitAndEndThePass)
{
    addUploadedPuzzle(1);
    addSteps(u"s1"_s, 1, 2);
    {
        PuzzleDatabaseTesting::RawConnection raw(databasePath());
        // Written straight into the database file to produce a session that has steps but does not
        // say which puzzle they belong to.
        raw.exec(u"UPDATE Session SET puzzleContentHash = '' WHERE sessionID = 's1'"_s);
    }
    // A retry is scheduled beforehand so that the -1 and the 0 below show the pass clearing that
    // state, not merely leaving it untouched.
    m_coordinator->scheduleRetry(Work::stepUpload, false);
    runPassing([&] { m_coordinator->uploadPendingSteps(); });
    EXPECT_TRUE(m_database->batches().isEmpty());
    // The pass counts as done although the steps stay pending. Treating them as a failure would
    // schedule a retry that could not succeed.
    EXPECT_EQ(pendingSteps(), 2);
    EXPECT_EQ(retryDelay(Work::stepUpload), -1) << "the pass ended as done";
    EXPECT_EQ(m_coordinator->consecutiveFailures(Work::stepUpload), 0);
}

TEST_F(SyncUploads, StepsWaitForTheirPuzzleToReachTheServerFirst)
{
    // The puzzle's upload fails once with no wait asked: the steps must not go up without it.
    addPuzzles(1, 1);
    addSteps(u"s1"_s, 1, 2);
    // A single answer is queued, so the second attempt at the puzzle succeeds.
    m_database->answerBatches({ScriptedCloudDatabase::wholeFails(cloudFailure(Code::networkFailure))});
    runPassing([&] { m_coordinator->uploadPendingSteps(); });
    const QString puzzleName = numberedPuzzle(1).contentHash;
    // All within one call: the puzzle fails, is sent again, and only then do the session and its
    // steps follow.
    EXPECT_EQ(m_database->batches(), (QList<Names> {{puzzleName}, {puzzleName}, {u"s1"_s, u"s1_0"_s, u"s1_1"_s}}));
    EXPECT_EQ(pendingSteps(), 0);
    EXPECT_EQ(unsyncedCount(), 0);
}

TEST_F(SyncUploads, APageHeldBackFiveTimesEndsThePassWithARetry)
{
    addPuzzles(1, 1);
    addSteps(u"s1"_s, 1, 2);
    m_database->answerBatches(QList<ScriptedCloudDatabase::BatchAnswer>(5, ScriptedCloudDatabase::wholeFails(cloudFailure(Code::networkFailure))));
    runPassing([&] { m_coordinator->uploadPendingSteps(); });
    // Each batch has one record, the puzzle, so no step went up ahead of it in any of the five
    // attempts.
    EXPECT_EQ(m_database->batchSizes(), QList<qsizetype>(5, 1)) << "only the puzzle, five times";
    EXPECT_EQ(pendingSteps(), 2);
    EXPECT_EQ(retryDelay(Work::stepUpload), 15.0);

    // A puzzle whose file is gone never holds its steps back.
    QFile::remove(m_archive->localFileURL(numberedPuzzle(1))->toLocalFile());
    m_database->answerBatches({ScriptedCloudDatabase::savedAll});
    runPassing([&] { m_coordinator->uploadPendingSteps(); });
    EXPECT_EQ(pendingSteps(), 0);
}

// A puzzle the server does not take holds back its own steps only: pages mix puzzles, and the others' steps go.
struct RefusedPuzzleCase
{
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    Code code;
    /** Refused for good: not sent again, and its steps wait, until the next start. */
    bool forGood;
};

// Runs the same scenario once for each kind of refusal, with the database turning down one chosen
// puzzle.
class SyncRefusedPuzzle : public SyncUploads, public ::testing::WithParamInterface<RefusedPuzzleCase>
{
protected:
    /** Saves every record but those of puzzle `number`, which fail with the case's code. */
    ScriptedCloudDatabase::BatchAnswer refusing(int number) const
    {
        // Name and code are captured by value, because the answer is called long after this method
        // has returned.
        return [name = numberedPuzzle(number).contentHash, code = GetParam().code](const QList<platform::CloudRecord> &records) {
            platform::CloudModifyRecordsResult result = ScriptedCloudDatabase::savedAll(records);
            for (qsizetype i = 0; i < records.size(); ++i) {
                if (records.at(i).recordID().recordName == name) {
                    // Replaced by index, which relies on savedAll giving its results in the order
                    // of the records.
                    result.perRecord[i] = {records.at(i).recordID(), std::nullopt, cloudFailure(code)};
                    // The error for the whole batch is set only when the refused puzzle is in it,
                    // so a batch of other records still comes back as a full success.
                    result.error = CloudSyncTesting::partialFailure({cloudFailure(code)});
                }
            }
            return result;
        };
    }
};

// Session p belongs to puzzle 1, which is refused, and session q to puzzle 2, which the server
// already has. Both have steps in the same page, so the pass must split the page instead of
// holding all of it back.
TEST_P(SyncRefusedPuzzle, OnlyItsStepsWaitAndTheOthersAreMarkedUploaded)
{
    addPuzzles(1, 1);
    addUploadedPuzzle(2);
    addSteps(u"p"_s, 1, 2);
    addSteps(u"q"_s, 2, 3);
    // The first pass sends two batches: the puzzle, then the other puzzle's steps. The next start finds the server willing.
    m_database->answerBatches(QList<ScriptedCloudDatabase::BatchAnswer>(2, refusing(1)));
    runPassing([&] { m_coordinator->uploadPendingSteps(); });

    QStringList pending;
    for (const StepRecord &step : db().unsyncedSteps(100))
        pending.append(step.sessionID);
    EXPECT_EQ(pending, (QStringList {u"p"_s, u"p"_s})) << "the other puzzle's steps went up";
    for (const Names &batch : m_database->batches())
        EXPECT_FALSE(batch.contains(u"p_0"_s)) << "no step of the puzzle the server lacks is sent";
    EXPECT_EQ(unsyncedCount(), 1);
    const CloudSyncActivityLog::State activity = CloudSyncActivityLog::shared().state();
    // The three steps of session q.
    EXPECT_EQ(activity.lastStepUploadCount, 3);
    EXPECT_EQ(m_coordinator->isPuzzleRefused(numberedPuzzle(1).contentHash), GetParam().forGood);
    // A refusal for good is noted with the puzzle's name and reason and schedules nothing. A lost
    // connection leaves no note and keeps a retry for the steps.
    if (GetParam().forGood) {
        ASSERT_EQ(activity.refusedPuzzles.size(), 1);
        EXPECT_EQ(activity.refusedPuzzles.at(0).contentHash, numberedPuzzle(1).contentHash);
        EXPECT_EQ(activity.refusedPuzzles.at(0).name, u"Puzzle 1"_s);
        EXPECT_TRUE(activity.refusedPuzzles.at(0).reason.startsWith(CloudSyncActivityLog::errorCodeName(long(GetParam().code))));
        EXPECT_EQ(retryDelay(Work::stepUpload), -1) << "nothing retried before the next start";
        // Nor by a pass over the puzzles.
        const qsizetype sent = m_database->batches().size();
        runPassing([&] { m_coordinator->uploadPendingPuzzles(); });
        // The puzzle is still unsynced, as checked above, yet the pass neither sends it nor
        // schedules a retry for it.
        EXPECT_EQ(m_database->batches().size(), sent);
        EXPECT_EQ(retryDelay(), -1);
    } else {
        EXPECT_TRUE(activity.refusedPuzzles.isEmpty());
        EXPECT_EQ(retryDelay(Work::stepUpload), 15.0) << "the waiting steps are tried again";
    }

    // At the next start the puzzle is tried again; once the server has it, its steps follow and its note goes.
    CloudSyncTesting::releaseCoordinator(m_coordinator);
    // Which puzzles were refused is remembered by the coordinator, so a new one tries them again.
    // The notes are in the shared activity log and outlast it until the upload succeeds.
    m_coordinator = makeCoordinator();
    runPassing([&] { m_coordinator->uploadPendingSteps(); });
    EXPECT_EQ(pendingSteps(), 0);
    EXPECT_EQ(unsyncedCount(), 0);
    EXPECT_TRUE(CloudSyncActivityLog::shared().state().refusedPuzzles.isEmpty());
}

// Two codes concern the puzzle or its file and count as refusals for good; the third concerns the
// connection and does not.
INSTANTIATE_TEST_SUITE_P(Refusals, SyncRefusedPuzzle,
    ::testing::Values(RefusedPuzzleCase {"TooLargeForTheServer", Code::limitExceeded, true},
        RefusedPuzzleCase {"FileUnreadable", Code::assetFileNotFound, true}, RefusedPuzzleCase {"ConnectionLost", Code::networkFailure, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A puzzle opened from a file outside the library goes up from that file, named so that another computer files it
// among the user's own puzzles; its steps wait for it.
TEST_F(SyncUploads, APuzzleOpenedFromOutsideTheLibraryGoesUpFromItsFileBeforeItsSteps)
{
    // The directory and the file in it are deleted when this goes out of scope, so it has to
    // outlive the upload.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const auto puzzle = smallPuzzle(u"Outside"_s, 2026, 3, 5, u"ABCD"_s);
    const QString path = elsewhere.filePath(u"From Home.puz"_s);
    ASSERT_TRUE(writeBytes(path, AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle)));
    // Read back from disk, so the hash is that of the puzzle as the file gives it.
    const auto opened = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(path));
    (void)m_archive->reconcileSteps(*opened, QUrl::fromLocalFile(path));
    const QString hash = opened->contentHash();
    // Reconciling has made a row for the puzzle without filing it, so its steps have something to
    // refer to.
    ASSERT_TRUE(db().getPuzzle(hash));
    EXPECT_EQ(db().getPuzzle(hash)->localFileName, QString()) << "no file of it in the library";
    db().insertSession(
        SessionRecord {u"home"_s, hash, platform::Date::fromSecondsSinceReferenceDate(1000), platform::Date::fromSecondsSinceReferenceDate(1000), 0});
    db().insertStep(PuzzleDatabaseTesting::step(u"home"_s, 0, 2000), false);

    runPassing([&] { m_coordinator->uploadPendingSteps(); });
    const QList<Names> batches = m_database->batches();
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(batches.at(0), Names {hash}) << "the puzzle first";
    // The session's record travels with its steps, once the puzzle has gone in a batch of its own.
    EXPECT_EQ(batches.at(1), (Names {u"home"_s, u"home_0"_s}));
    EXPECT_EQ(pendingSteps(), 0);
    EXPECT_EQ(unsyncedCount(), 0) << "nothing awaits upload for ever";
    // What went: the file's bytes, under its own name, as one of the user's own puzzles.
    const platform::CloudRecord sent = m_database->batchRecords().at(0).at(0);
    // The library row has no file name, so the one sent is taken from the outside file itself.
    EXPECT_EQ(sent.stringValue(u"localFileName"_s), u"From Home.puz"_s);
    EXPECT_EQ(sent.stringValue(u"sourceID"_s), PuzzleSource::unsortedPuzzleSourceUniqueID);
    EXPECT_EQ(sent.assetValue(u"puzzleData"_s)->filePath, path);

    // Another puzzle put in its place is never sent as this one.
    ASSERT_TRUE(writeBytes(path, AcrossLiteEncoder::acrossLiteDataRepresentation(*smallPuzzle(u"Other"_s, 2026, 3, 6, u"WXYZ"_s))));
    EXPECT_TRUE(m_archive->localFileURL(*db().getPuzzle(hash)) == std::nullopt);
    // A readable file is still at the remembered path, so the path alone cannot decide: what is in
    // the file must match the row's hash.
    EXPECT_FALSE(m_archive->outsideFileURL(*db().getPuzzle(hash)));
}

TEST_F(SyncUploads, StepsTheServerHoldsAlreadyAreMarkedAndFailuresStayPending)
{
    addUploadedPuzzle(1);
    addSteps(u"s1"_s, 1, 3);
    // The batch holds the session at index 0 and the steps s1_0 to s1_2 after it. So s1_0 is
    // reported as already there, s1_1 fails, and the session and s1_2 are saved.
    m_database->answerBatches({[](const QList<platform::CloudRecord> &records) {
        platform::CloudModifyRecordsResult result = ScriptedCloudDatabase::savedAll(records);
        result.perRecord[1] = {records.at(1).recordID(), std::nullopt, cloudFailure(Code::serverRecordChanged)};
        result.perRecord[2] = {records.at(2).recordID(), std::nullopt, cloudFailure(Code::limitExceeded)};
        result.error = CloudSyncTesting::partialFailure({cloudFailure(Code::limitExceeded)});
        return result;
    }});
    runPassing([&] { m_coordinator->uploadPendingSteps(); });
    // The conflict on s1_0 counts as uploaded. The failed s1_1 stayed pending and went up later in
    // the same pass.
    EXPECT_EQ(pendingSteps(), 0) << "the next page sent the failed one again";
    const QList<Names> batches = m_database->batches();
    ASSERT_GE(batches.size(), 2);
    EXPECT_EQ(batches.at(1), (Names {u"s1_1"_s})) << "the next page holds only what is pending; its session was saved";
}

TEST_F(SyncUploads, CallersArrivingDuringAPassShareOneFollowUp)
{
    addUploadedPuzzle(1);
    addSteps(u"s1"_s, 1, 1);
    std::promise<void> release;
    auto released = release.get_future().share();
    m_database->answerBatches({[released](const QList<platform::CloudRecord> &records) {
        released.wait();
        return ScriptedCloudDatabase::savedAll(records);
    }});
    // The first pass is held inside its batch until the test releases it, which leaves time for
    // more callers to arrive.
    auto first = std::async(std::launch::async, [&] { m_coordinator->uploadPendingSteps(); });
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return m_database->batches().size() == 1; }));
    // Taken while the first pass is held, after its own account check, so the difference at the
    // end counts later passes only.
    const int checksBefore = m_database->accountChecks();
    std::vector<std::future<void>> callers;
    // Each caller needs its own thread, because a call made during a pass waits for the follow-up
    // instead of returning at once as it does for puzzles.
    for (int i = 0; i < 3; ++i)
        callers.push_back(std::async(std::launch::async, [&] { m_coordinator->uploadPendingSteps(); }));
    // Added after the first page was read, so this step cannot be in the batch that is being held.
    addSteps(u"s2"_s, 1, 1);
    release.set_value();
    runPassing([&] {
        first.get();
        for (auto &caller : callers)
            caller.get();
    });
    EXPECT_EQ(m_database->accountChecks() - checksBefore, 1) << "one follow-up pass";
    // One batch for s1 and one for s2; three waiting callers did not lead to further sends.
    EXPECT_EQ(m_database->batches().size(), 2);
    EXPECT_EQ(pendingSteps(), 0);
}

} // namespace
