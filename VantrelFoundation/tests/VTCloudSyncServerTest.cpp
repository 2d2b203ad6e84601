// The coordinator against the CouchDB-compatible test server on this computer: a filed puzzle goes up as a document
// with its file attached, and steps typed into the library go up as Session and Step documents half a second after
// the last one (virtual time), after which their rows count as uploaded.

#include "CouchSyncTestSupport.h"

using namespace Qt::StringLiterals;
using CloudSyncTesting::numberedPuzzle;

namespace
{

using SyncServer = CloudSyncTesting::CouchServerTest<CloudSyncTesting::SyncLibraryTest>;

TEST_F(SyncServer, AFiledPuzzleAndTheStepsTypedIntoItReachTheServer)
{
    addPuzzles(1, 1);
    m_coordinator->uploadPuzzleIfEnabled(numberedPuzzle(1), *m_archive->localFileURL(numberedPuzzle(1)));
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return unsyncedCount() == 0; }, 30000));
    const platform::Json puzzle = document(numberedPuzzle(1).contentHash);
    ASSERT_TRUE(puzzle.is_object());
    EXPECT_EQ(platform::jsonString(puzzle, "recordType"), u"Puzzle"_s);
    EXPECT_EQ(platform::jsonString(puzzle, "title"), u"Puzzle 1"_s);
    const std::optional<platform::Json> attachments = platform::jsonObject(puzzle, "_attachments");
    ASSERT_TRUE(attachments && attachments->contains("puzzleData"));
    EXPECT_EQ(platform::jsonData((*attachments)["puzzleData"], "data"), QByteArray("puzzle 1"));
    EXPECT_EQ(changeTag(1), platform::jsonString(puzzle, "_rev"));

    addSteps(u"s1"_s, 1, 3);
    m_coordinator->scheduleStepUpload();
    m_clock->advance(0.4);
    EXPECT_FALSE(vantrel::test::waitUntil([&] { return pendingSteps() == 0; }, 200));
    m_clock->advance(0.2);
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return pendingSteps() == 0; }, 30000));
    const platform::Json session = document(u"s1"_s);
    EXPECT_EQ(platform::jsonString(session, "recordType"), u"Session"_s);
    EXPECT_EQ(platform::jsonString(session, "puzzleContentHash"), numberedPuzzle(1).contentHash);
    const platform::Json step = document(u"s1_2"_s);
    EXPECT_EQ(platform::jsonString(step, "recordType"), u"Step"_s);
    EXPECT_EQ(platform::jsonInt(step, "stepIndex"), 2);
    EXPECT_EQ(platform::jsonString(step, "stepData"), u"c0,0:A"_s);
}

} // namespace
