// Missing puzzles, selections, sync state and diagnostics of the puzzle database.

#include "PuzzleDatabaseTestSupport.h"

#include <Platform/Core/Dates/Clock.h>

#include <gtest/gtest.h>

using namespace PuzzleDatabaseTesting;
using namespace Qt::StringLiterals;

namespace
{

using PuzzleDatabaseState = DatabaseTest;

// Short form for dates, so that the tests can compare times as small plain numbers.
platform::Date at(double seconds)
{
    return platform::Date::fromSecondsSinceReferenceDate(seconds);
}

// Source and day form the key: the second insert for S and 738000 replaces 404 with 500, so four
// inserts leave three records. A status code of 0 still counts as a record.
TEST_F(PuzzleDatabaseState, MissingPuzzleRecords)
{
    db().insertMissingPuzzle(MissingPuzzleRecord {u"S"_s, 738000, 404, at(10)});
    db().insertMissingPuzzle(MissingPuzzleRecord {u"S"_s, 738000, 500, at(20)});
    db().insertMissingPuzzle(MissingPuzzleRecord {u"S"_s, 738001, 0, at(30)});
    db().insertMissingPuzzle(MissingPuzzleRecord {u"T"_s, 738000, 404, at(40)});
    EXPECT_EQ(db().missingPuzzle(u"S"_s, 738000), (MissingPuzzleRecord {u"S"_s, 738000, 500, at(20)}));
    EXPECT_EQ(db().missingPuzzle(u"S"_s, 738002), std::nullopt);
    EXPECT_TRUE(db().isMissingPuzzle(u"S"_s, 738001));
    EXPECT_FALSE(db().isMissingPuzzle(u"S"_s, 738002));
    QList<MissingPuzzleRecord> records = db().getMissingPuzzles(u"S"_s);
    // Sorted first, so the comparison does not depend on the order in which the database returns
    // the rows.
    std::sort(records.begin(), records.end(), [](const auto &a, const auto &b) { return a.dayOfCommonEra < b.dayOfCommonEra; });
    EXPECT_EQ(records, (QList<MissingPuzzleRecord> {{u"S"_s, 738000, 500, at(20)}, {u"S"_s, 738001, 0, at(30)}}));
    db().deleteMissingPuzzle(u"S"_s, 738000);
    EXPECT_FALSE(db().isMissingPuzzle(u"S"_s, 738000));
    // Same day, other source: the deletion must not reach it.
    EXPECT_TRUE(db().isMissingPuzzle(u"T"_s, 738000));
}

// Both identifiers have a record for day 100. The one already under "new" stays, with status 500,
// and the one from "old" is dropped; day 101 has no rival and moves over. Puzzles with another
// source keep theirs.
TEST_F(PuzzleDatabaseState, ReassigningSourceIDsKeepsTheNewIdentifiersRecords)
{
    db().insertPuzzle(puzzle('a', u"old"_s));
    db().insertPuzzle(puzzle('b', u"other"_s));
    db().insertMissingPuzzle(MissingPuzzleRecord {u"old"_s, 100, 404, at(1)});
    db().insertMissingPuzzle(MissingPuzzleRecord {u"old"_s, 101, 404, at(2)});
    db().insertMissingPuzzle(MissingPuzzleRecord {u"new"_s, 100, 500, at(3)});
    // An empty mapping must be accepted and change nothing.
    db().reassignSourceIDs({});
    db().reassignSourceIDs({{u"old"_s, u"new"_s}});
    EXPECT_EQ(db().getPuzzle(hash('a'))->sourceID, u"new"_s);
    EXPECT_EQ(db().getPuzzle(hash('b'))->sourceID, u"other"_s);
    EXPECT_TRUE(db().getMissingPuzzles(u"old"_s).isEmpty());
    EXPECT_EQ(db().missingPuzzle(u"new"_s, 100), (MissingPuzzleRecord {u"new"_s, 100, 500, at(3)}));
    EXPECT_EQ(db().missingPuzzle(u"new"_s, 101), (MissingPuzzleRecord {u"new"_s, 101, 404, at(2)}));
}

TEST_F(PuzzleDatabaseState, SelectionsRoundTrip)
{
    // saveSelection takes no date, so the time it stores comes from the current clock. The scoped
    // clock pins that to 5000 for the whole test.
    auto clock = std::make_shared<platform::ManualClock>(at(5000));
    platform::ScopedClock scoped(clock);
    db().saveSelection(GridPosition {3, 7}, PuzzleFocusDirection::down, hash('a'));
    EXPECT_EQ(db().selection(hash('a')), (PuzzleDatabase::Selection {GridPosition {3, 7}, PuzzleFocusDirection::down}));
    // A second save for the same puzzle replaces the first.
    db().saveSelection(GridPosition {0, 1}, PuzzleFocusDirection::across, hash('a'));
    EXPECT_EQ(db().selection(hash('a')), (PuzzleDatabase::Selection {GridPosition {0, 1}, PuzzleFocusDirection::across}));
    EXPECT_EQ(db().selection(hash('b')), std::nullopt);
    RawConnection connection(path());
    // The direction is stored as a word, and the REAL column prints its time with a decimal.
    EXPECT_EQ(connection.value(u"SELECT direction || ',' || lastModifiedDate FROM PuzzleSelection"_s), u"across,5000.0"_s);
}

class PuzzleDatabaseSelectionText : public DatabaseTest, public ::testing::WithParamInterface<const char *>
{
};

// Writes the row directly, since saveSelection takes an enum and cannot produce such texts. An
// unknown direction reads as no selection, even though the row and its position exist.
TEST_P(PuzzleDatabaseSelectionText, OnlyTheTwoExactTextsRead)
{
    RawConnection connection(path());
    connection.exec(u"INSERT INTO PuzzleSelection VALUES ('h', 1, 2, '"_s + QString::fromUtf8(GetParam()) + u"', 0)"_s);
    EXPECT_EQ(db().selection(u"h"_s), std::nullopt);
}

// Near misses on purpose: other case, a trailing space, empty text and a foreign word. Neither
// trimming nor case folding may make them match.
INSTANTIATE_TEST_SUITE_P(Texts, PuzzleDatabaseSelectionText, ::testing::Values("Down", "ACROSS", "down ", "", "up"));

TEST_F(PuzzleDatabaseState, ChangeTokens)
{
    EXPECT_EQ(db().loadServerChangeToken(u"never"_s), std::nullopt);
    // The length is given because the token begins with a zero byte, at which a plain C string
    // would end. Two escaped bytes and five letters make 7.
    db().saveServerChangeToken(QByteArray("\x00\x01token", 7), u"puzzleZoneChangeToken"_s);
    EXPECT_EQ(db().loadServerChangeToken(u"puzzleZoneChangeToken"_s), QByteArray("\x00\x01token", 7));
    db().saveServerChangeToken(std::nullopt, u"puzzleZoneChangeToken"_s);
    EXPECT_EQ(db().loadServerChangeToken(u"puzzleZoneChangeToken"_s), std::nullopt);
    // An empty token counts as none when it is read back.
    db().saveServerChangeToken(QByteArray(), u"empty"_s);
    EXPECT_EQ(db().loadServerChangeToken(u"empty"_s), std::nullopt);
    RawConnection connection(path());
    // Clearing a token keeps its row and sets the value to NULL, which quote() turns into readable
    // text.
    EXPECT_EQ(connection.value(u"SELECT quote(value) FROM SyncState WHERE key = 'puzzleZoneChangeToken'"_s), u"NULL"_s);
}

TEST_F(PuzzleDatabaseState, AdoptingAnEnvironment)
{
    // Puzzle a is known to the cloud with an uploaded and an excluded step; b was marked synced locally.
    storePuzzleWithSteps('a', u"sa"_s, 0);
    db().insertStep(step(u"sa"_s, 0, 1), true);
    db().insertStep(step(u"sa"_s, 1, 2), false);
    // Order matters: step 0 is already uploaded and stays so, step 1 is pending and becomes
    // excluded, and step 2 is inserted afterwards and stays pending. This gives the states 1, 2,
    // 0.
    db().excludeAllPendingStepsFromSync();
    db().insertStep(step(u"sa"_s, 2, 3), false);
    db().updateSyncStatus(hash('a'), u"tag-a"_s);
    db().insertPuzzle(puzzle('b'));
    db().markAllPuzzlesSynced();
    db().saveServerChangeToken(QByteArray("token"), u"puzzleZoneChangeToken"_s);

    // The first call only records the environment and the second finds the same one. Both return
    // false and leave steps and token alone.
    EXPECT_FALSE(db().adoptCloudEnvironment(u"Development"_s, u"puzzleZoneChangeToken"_s));
    EXPECT_FALSE(db().adoptCloudEnvironment(u"Development"_s, u"puzzleZoneChangeToken"_s));
    RawConnection connection(path());
    EXPECT_EQ(connection.column(u"SELECT uploadState FROM Step ORDER BY stepIndex"_s), (QStringList {u"1"_s, u"2"_s, u"0"_s}));
    EXPECT_TRUE(db().loadServerChangeToken(u"puzzleZoneChangeToken"_s));

    // A different environment returns true and resets what belonged to the old one: uploaded steps
    // become pending again (1 to 0), excluded ones stay at 2, and the token goes.
    EXPECT_TRUE(db().adoptCloudEnvironment(u"Production"_s, u"puzzleZoneChangeToken"_s));
    EXPECT_EQ(connection.column(u"SELECT uploadState FROM Step ORDER BY stepIndex"_s), (QStringList {u"0"_s, u"2"_s, u"0"_s}));
    // Puzzle a loses its sync date along with its tag. Puzzle b, which never had a tag, keeps its
    // date. quote() is needed because joining a NULL tag would make the whole text NULL.
    EXPECT_EQ(connection.column(u"SELECT quote(lastSyncDate IS NULL) || ',' || quote(cloudRecordChangeTag) FROM Puzzle ORDER BY contentHash"_s),
        (QStringList {u"1,NULL"_s, u"0,NULL"_s}));
    EXPECT_FALSE(db().loadServerChangeToken(u"puzzleZoneChangeToken"_s));
    EXPECT_EQ(connection.value(u"SELECT value FROM SyncState WHERE key = 'cloudKitEnvironment'"_s), u"Production"_s);
    // The column is declared BLOB, which does not convert values, so the type shows how the name
    // was written.
    EXPECT_EQ(connection.value(u"SELECT typeof(value) FROM SyncState WHERE key = 'cloudKitEnvironment'"_s), u"text"_s);
}

// A database without rows must equal a default-constructed summary.
TEST_F(PuzzleDatabaseState, DiagnosticsOfAnEmptyDatabase)
{
    EXPECT_EQ(db().syncDiagnosticSummary(u"puzzleZoneChangeToken"_s, 10), PuzzleDatabase::SyncDiagnosticSummary {});
}

// Puzzle a is known to the cloud, b is local only, and c and d await upload. Of the five steps,
// one is uploaded, the three pending when excludeAllPendingStepsFromSync runs become excluded, and
// the last, inserted later, stays pending.
TEST_F(PuzzleDatabaseState, DiagnosticsOfAFilledDatabase)
{
    db().insertPuzzle(puzzle('a'));
    db().insertPuzzle(puzzle('b'));
    db().insertPuzzle(puzzle('c'));
    db().insertPuzzle(puzzle('d'));
    db().updateSyncStatus(hash('a'), u"tag"_s);
    db().updateSyncStatus(hash('b'), std::nullopt); // synced locally, unknown to the cloud
    db().insertSession(SessionRecord {u"sa"_s, hash('a'), at(0), at(100), 0});
    db().insertSession(SessionRecord {u"sb"_s, hash('b'), at(0), at(500), 0}); // no steps: its activity counts
    db().insertSession(SessionRecord {u"sc"_s, hash('c'), at(0), at(50), 0});
    db().insertStep(step(u"sa"_s, 0, 10), true);
    db().insertStep(step(u"sa"_s, 1, 20), false);
    db().insertStep(step(u"sa"_s, 2, 300), false);
    db().insertStep(step(u"sc"_s, 0, 5), false);
    db().excludeAllPendingStepsFromSync();
    db().insertStep(step(u"sa"_s, 3, 400), false);
    db().saveServerChangeToken(QByteArray("token"), u"puzzleZoneChangeToken"_s);
    // A first adoption, so it records the name without resetting steps or token.
    db().adoptCloudEnvironment(u"Production"_s, u"puzzleZoneChangeToken"_s);

    PuzzleDatabase::SyncDiagnosticSummary expected;
    expected.recordedEnvironment = u"Production"_s;
    expected.hasServerChangeToken = true;
    expected.puzzleCount = 4;
    expected.puzzlesKnownToCloudCount = 1;
    expected.puzzlesAwaitingUploadCount = 2;
    expected.puzzlesLocalOnlyCount = 1;
    expected.sessionCount = 3;
    expected.pendingStepCount = 1;
    expected.uploadedStepCount = 1;
    expected.excludedStepCount = 3;
    // Newest activity first. A puzzle with steps is dated by its latest step, not its session: a
    // gets 400 and not 100, c gets 5 and not 50. Without steps the session's date counts, so b
    // leads with 500. Puzzle d has no session and is not listed.
    expected.recentPuzzles = {
        {hash('b'), false, 0, 0, 0, at(500)},
        {hash('a'), true, 1, 1, 2, at(400)},
        {hash('c'), false, 0, 0, 1, at(5)},
    };
    EXPECT_EQ(db().syncDiagnosticSummary(u"puzzleZoneChangeToken"_s, 10), expected);
    EXPECT_EQ(db().syncDiagnosticSummary(u"puzzleZoneChangeToken"_s, 1).recentPuzzles.size(), 1);
    // The flag refers to the key passed in, not to whether some token exists.
    EXPECT_FALSE(db().syncDiagnosticSummary(u"other"_s, 10).hasServerChangeToken);
}

TEST_F(PuzzleDatabaseState, LibraryImportRecord)
{
    EXPECT_FALSE(db().hasRecordedLibraryImport());
    db().recordLibraryImport();
    EXPECT_TRUE(db().hasRecordedLibraryImport());
    // Releases the first instance before the file is opened again, so the answer must come from
    // disk and not from memory.
    m_database.reset();
    EXPECT_TRUE(PuzzleDatabase::open(url())->hasRecordedLibraryImport());
}

} // namespace
