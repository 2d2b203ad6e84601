// Puzzle, session and step operations of the puzzle database.

#include "PuzzleDatabaseTestSupport.h"

#include <Platform/Core/Dates/Clock.h>

#include <gtest/gtest.h>

using namespace PuzzleDatabaseTesting;
using namespace Qt::StringLiterals;

namespace
{

using PuzzleDatabaseRecords = DatabaseTest;

TEST_F(PuzzleDatabaseRecords, PuzzleRowsRoundTripEveryField)
{
    // Two extremes are stored: one record with its fields filled in and one with the optional
    // fields absent and the texts empty.
    PuzzleRecord full = puzzle('a');
    // Hebrew and accented letters would show a text encoding that does not survive the way into
    // the database and back.
    full.title = u"שבץ נא — Ünïcödé"_s;
    full.isCompleted = true;
    full.percentComplete = 1.0;
    PuzzleRecord bare = puzzle('b', std::nullopt, std::nullopt);
    bare.title.clear();
    bare.localFileName.clear();
    db().insertPuzzle(full);
    db().insertPuzzle(bare);
    EXPECT_EQ(db().getPuzzle(hash('a')), full);
    EXPECT_EQ(db().getPuzzle(hash('b')), bare);
    EXPECT_EQ(db().getPuzzle(hash('c')), std::nullopt);
    RawConnection connection(path());
    // Read past the record type, because quote() tells NULL from an empty string or a zero: absent
    // values must be stored as NULL.
    EXPECT_EQ(
        connection.value(u"SELECT quote(sourceID) || ',' || quote(publishDate) FROM Puzzle WHERE contentHash = '"_s + hash('b') + u"'"_s), u"NULL,NULL"_s);
}

TEST_F(PuzzleDatabaseRecords, InsertReplacesTheWholeRowAndForgetsItsSyncState)
{
    db().insertPuzzle(puzzle('a'));
    // Gives the row a sync date and a tag, so there is something for the second insert to forget.
    db().updateSyncStatus(hash('a'), u"tag-1"_s);
    PuzzleRecord changed = puzzle('a');
    changed.title = u"Changed"_s;
    changed.percentComplete = 0.75;
    db().insertPuzzle(changed);
    EXPECT_EQ(db().getPuzzle(hash('a')), changed);
    RawConnection connection(path());
    // The record itself carries neither column, so only a raw query can show that both were reset.
    EXPECT_EQ(connection.value(u"SELECT quote(lastSyncDate) || ',' || quote(cloudRecordChangeTag) FROM Puzzle"_s), u"NULL,NULL"_s);

    PuzzleRecord other = puzzle('a');
    other.title = u"Ignored"_s;
    // The result tells whether a row was added. An existing row wins even when the offered record
    // differs from it.
    EXPECT_FALSE(db().insertPuzzleIfAbsent(other));
    EXPECT_EQ(db().getPuzzle(hash('a'))->title, u"Changed"_s);
    EXPECT_TRUE(db().insertPuzzleIfAbsent(puzzle('b')));
}

TEST_F(PuzzleDatabaseRecords, ReplacingAPuzzleKeepsItsSessionsAndSteps)
{
    storePuzzleWithSteps('a', u"s1"_s, 2);
    PuzzleRecord changed = puzzle('a');
    changed.percentComplete = 1.0;
    // SQLite's REPLACE deletes the old row before inserting the new one, which under cascading
    // foreign keys would take the sessions and steps along. The counts below make sure that
    // replacing a puzzle has no such effect.
    db().insertPuzzle(changed);
    EXPECT_EQ(db().getPuzzle(hash('a')), changed);
    EXPECT_EQ(db().getSessions(hash('a')).size(), 1);
    EXPECT_EQ(db().stepCount(u"s1"_s), 2);
}

TEST_F(PuzzleDatabaseRecords, CompletionAndPublishDateUpdatesStampTheRow)
{
    // This clock stands still until it is advanced, so the stamps can be compared for equality
    // instead of within a tolerance.
    auto clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(800000000.0));
    platform::ScopedClock scoped(clock);
    db().insertPuzzle(puzzle('a'));
    db().updatePuzzleCompletion(hash('a'), 1.0, true);
    PuzzleRecord record = *db().getPuzzle(hash('a'));
    EXPECT_EQ(record.percentComplete, 1.0);
    EXPECT_TRUE(record.isCompleted);
    EXPECT_EQ(record.lastModifiedDate, clock->now());
    // Moves the time on to 800000010, so a stamp left over from the completion update cannot pass
    // for the new one.
    clock->advance(10);
    db().updatePuzzlePublishDate(hash('a'), 739000);
    record = *db().getPuzzle(hash('a'));
    EXPECT_EQ(record.publishDate, 739000);
    EXPECT_EQ(record.lastModifiedDate, clock->now());
    // No row: nothing changes, nothing fails.
    db().updatePuzzleCompletion(hash('z'), 0.5, false);
    // An update for an unknown hash must not create a row either.
    EXPECT_FALSE(db().getPuzzle(hash('z')));
}

// One case: the source and file name as stored, the two arguments offered, and the row expected
// afterwards.
struct FileLocationCase
{
    const char *name;
    const char *storedSource; // "NULL" for NULL
    const char *storedFile;
    std::optional<QString> argumentSource;
    QString argumentFile;
    QString expected; // quote(sourceID) || ',' || localFileName
};

class PuzzleDatabaseFileLocation : public DatabaseTest, public ::testing::WithParamInterface<FileLocationCase>
{
};

TEST_P(PuzzleDatabaseFileLocation, FillsBlanksOnly)
{
    const FileLocationCase &c = GetParam();
    PuzzleRecord record = puzzle('a');
    // The text NULL stands for an absent source, while an empty text is stored as it is. The two
    // are kept apart because both count as blank and each has its own case.
    record.sourceID = QString::fromUtf8(c.storedSource) == u"NULL"_s ? std::nullopt : std::optional<QString>(QString::fromUtf8(c.storedSource));
    record.localFileName = QString::fromUtf8(c.storedFile);
    db().insertPuzzle(record);
    db().updatePuzzleFileLocation(hash('a'), c.argumentSource, c.argumentFile);
    RawConnection connection(path());
    EXPECT_EQ(connection.value(u"SELECT quote(sourceID) || ',' || localFileName FROM Puzzle"_s), c.expected);
    // Filling in a location does not count as a modification, unlike the updates of completion and
    // publish date, which stamp the row.
    EXPECT_EQ(db().getPuzzle(hash('a'))->lastModifiedDate, record.lastModifiedDate);
}

// Source and file are decided separately. BothSet keeps S and old.vantrel although T and
// new.vantrel are offered; SourceSetFileEmpty keeps S and takes only the file. In
// EmptySourceAbsentArgument the empty source is blank and takes the argument even though that is
// absent, so it ends as NULL.
INSTANTIATE_TEST_SUITE_P(Rows, PuzzleDatabaseFileLocation,
    ::testing::Values(FileLocationCase {"SourceSetFileEmpty", "S", "", u"T"_s, u"new.vantrel"_s, u"'S',new.vantrel"_s},
        FileLocationCase {"BothSet", "S", "old.vantrel", u"T"_s, u"new.vantrel"_s, u"'S',old.vantrel"_s},
        FileLocationCase {"EmptySourceAbsentArgument", "", "", std::nullopt, u"new.vantrel"_s, u"NULL,new.vantrel"_s},
        FileLocationCase {"NullSource", "NULL", "old.vantrel", u"T"_s, u"new.vantrel"_s, u"'T',old.vantrel"_s}),
    [](const ::testing::TestParamInfo<FileLocationCase> &info) { return std::string(info.param.name); });

TEST_F(PuzzleDatabaseRecords, DeletePuzzleRemovesItsHistoryAndKeepsMissingDays)
{
    storePuzzleWithSteps('a', u"s1"_s, 3);
    // A second puzzle with its own session shows that the deletion stays within the first one.
    storePuzzleWithSteps('b', u"s2"_s, 2);
    db().saveSelection(GridPosition {1, 2}, PuzzleFocusDirection::down, hash('a'));
    // A missing day is recorded for a source and a day, not for a puzzle, so it has to outlive the
    // deletion.
    db().insertMissingPuzzle(MissingPuzzleRecord {u"SOURCE-1"_s, 738001, 404, platform::Date::fromSecondsSinceReferenceDate(5)});
    db().deletePuzzle(hash('a'));
    EXPECT_FALSE(db().getPuzzle(hash('a')));
    EXPECT_FALSE(db().getSession(u"s1"_s));
    EXPECT_EQ(db().stepCount(u"s1"_s), 0);
    EXPECT_FALSE(db().selection(hash('a')));
    EXPECT_TRUE(db().isMissingPuzzle(u"SOURCE-1"_s, 738001));
    EXPECT_EQ(db().stepCount(u"s2"_s), 2);
    EXPECT_TRUE(db().getPuzzle(hash('b')));
}

TEST_F(PuzzleDatabaseRecords, ListsAndCountsBySource)
{
    PuzzleRecord older = puzzle('a');
    older.dateAdded = platform::Date::fromSecondsSinceReferenceDate(1);
    PuzzleRecord newer = puzzle('b');
    newer.dateAdded = platform::Date::fromSecondsSinceReferenceDate(2);
    PuzzleRecord elsewhere = puzzle('c', u"SOURCE-2"_s);
    elsewhere.dateAdded = platform::Date::fromSecondsSinceReferenceDate(3);
    // Stored from oldest to newest, the reverse of the order expected below, so insertion order
    // cannot pass for sorting by dateAdded.
    for (const PuzzleRecord &record : {older, newer, elsewhere})
        db().insertPuzzle(record);
    EXPECT_EQ(db().allPuzzles(), (QList<PuzzleRecord> {elsewhere, newer, older}));
    EXPECT_EQ(db().allPuzzles(u"SOURCE-1"_s), (QList<PuzzleRecord> {newer, older}));
    EXPECT_TRUE(db().allPuzzles(u"NONE"_s).isEmpty());
    EXPECT_EQ(db().puzzleCount(u"SOURCE-1"_s), 2);
    EXPECT_EQ(db().puzzleCount(u"NONE"_s), 0);
    // Source and day must match together: SOURCE-2 has a puzzle on day 738000 but none on the next
    // day.
    EXPECT_TRUE(db().puzzleExists(u"SOURCE-2"_s, 738000));
    EXPECT_FALSE(db().puzzleExists(u"SOURCE-2"_s, 738001));
}

TEST_F(PuzzleDatabaseRecords, DayQueries)
{
    // Completion follows from progress here, so a puzzle stored with 1.0 counts as solved in the
    // queries for unsolved days.
    const auto store = [&](char letter, qint64 day, double progress) {
        PuzzleRecord record = puzzle(letter, u"SOURCE-1"_s, day);
        record.percentComplete = progress;
        record.isCompleted = progress >= 1.0;
        db().insertPuzzle(record);
    };
    // Day 100 gets two puzzles, one of them solved, and day 102 gets one from another source only.
    store('a', 100, 0.5);
    store('b', 100, 1.0);
    store('c', 101, 0.0);
    store('d', 103, 0.2);
    store('e', 104, 1.0);
    db().insertPuzzle(puzzle('f', u"SOURCE-2"_s, 102));

    // With two puzzles on a day the better one counts, here 1.0 over 0.5.
    EXPECT_EQ(db().completionProgress(u"SOURCE-1"_s, 100), 1.0);
    // A day without a puzzle of this source gives no value, which is different from the 0.0 of a
    // puzzle not yet started.
    EXPECT_EQ(db().completionProgress(u"SOURCE-1"_s, 102), std::nullopt);

    // Both ends of the range belong to it, and there is one entry for each puzzle rather than for
    // each day: 100 twice, then 101 and 103.
    const QList<PuzzleDatabase::DayCompletion> range = db().puzzlesInDateRange(u"SOURCE-1"_s, 100, 103);
    ASSERT_EQ(range.size(), 4);
    // Only the day is checked for the first two entries, since the order of puzzles within a day
    // is left open.
    EXPECT_EQ(range[0].dayOfCommonEra, 100);
    EXPECT_EQ(range[1].dayOfCommonEra, 100);
    EXPECT_EQ(range[2], (PuzzleDatabase::DayCompletion {101, 0.0}));
    EXPECT_EQ(range[3], (PuzzleDatabase::DayCompletion {103, 0.2}));

    // The given day counts, solved days are skipped, newest first, at most `limit`.
    EXPECT_EQ(db().nextUnsolvedDate(u"SOURCE-1"_s, 103, 10), (QList<qint64> {103, 101, 100}));
    // Day 100 is in the list above although one of its two puzzles is solved: one unsolved puzzle
    // is enough. From 104, that solved day is skipped, 103 and 101 are taken, and the limit of 2
    // stops before 100.
    EXPECT_EQ(db().nextUnsolvedDate(u"SOURCE-1"_s, 104, 2), (QList<qint64> {103, 101}));
    EXPECT_TRUE(db().nextUnsolvedDate(u"SOURCE-1"_s, 99, 10).isEmpty());
}

TEST_F(PuzzleDatabaseRecords, SpanQueriesAnswerAsTheDayQueries)
{
    const auto store = [&](char letter, const QString &source, qint64 day, double progress) {
        PuzzleRecord record = puzzle(letter, source, day);
        record.percentComplete = progress;
        db().insertPuzzle(record);
    };
    store('a', u"SOURCE-1"_s, 100, 0.5);
    store('b', u"SOURCE-1"_s, 100, 1.0);
    // Day 101 has a negative progress beside a zero, and day 102 a zero alone. Both days must have
    // an entry, unlike day 103, where only SOURCE-2 has a puzzle.
    store('c', u"SOURCE-1"_s, 101, -0.5);
    store('d', u"SOURCE-1"_s, 101, 0.0);
    store('e', u"SOURCE-1"_s, 102, 0.0);
    store('f', u"SOURCE-1"_s, 104, 0.25);
    store('g', u"SOURCE-2"_s, 103, 0.75);
    store('h', u"SOURCE-1"_s, 99, 0.5); // outside the span
    RawConnection raw(path());
    // Each record gets a number of its own, 504, 507 and 509, so a record returned for the wrong
    // day would be noticed. Day 105 lies outside the span.
    for (const qint64 day : {100, 103, 105})
        db().insertMissingPuzzle(MissingPuzzleRecord {u"SOURCE-1"_s, day, 404 + day, platform::Date::fromSecondsSinceReferenceDate(double(day))});
    db().insertMissingPuzzle(MissingPuzzleRecord {u"SOURCE-2"_s, 101, 500, {}});

    const QHash<qint64, double> progress = db().completionProgressByDay(u"SOURCE-1"_s, 100, 104);
    QHash<qint64, MissingPuzzleRecord> missing;
    for (const MissingPuzzleRecord &record : db().missingPuzzlesInDateRange(u"SOURCE-1"_s, 100, 104))
        missing.insert(record.dayOfCommonEra, record);
    // The single-day queries serve as the reference: for each day the span query must have the
    // same value, or no entry where they give none.
    for (qint64 day = 100; day <= 104; ++day) {
        SCOPED_TRACE(day);
        EXPECT_EQ(progress.contains(day), db().puzzleExists(u"SOURCE-1"_s, day));
        const std::optional<double> expected = db().completionProgress(u"SOURCE-1"_s, day);
        // contains() is asked first because value() gives 0.0 for an absent day too, and would
        // make it look like a puzzle without progress.
        EXPECT_EQ(progress.contains(day) ? std::optional<double>(progress.value(day)) : std::nullopt, expected);
        const std::optional<MissingPuzzleRecord> record = db().missingPuzzle(u"SOURCE-1"_s, day);
        EXPECT_EQ(missing.contains(day) ? std::optional<MissingPuzzleRecord>(missing.value(day)) : std::nullopt, record);
    }
    // The days with an entry are 100, 101, 102 and 104.
    EXPECT_EQ(progress.size(), 4);
    EXPECT_EQ(progress.value(101), 0.0) << "the better of the day's two puzzles";
    // Days 100 and 103: day 105 is out of range, and day 101 is recorded for the other source.
    EXPECT_EQ(missing.size(), 2);
}

TEST_F(PuzzleDatabaseRecords, SyncColumnsOfPuzzleRows)
{
    PuzzleRecord first = puzzle('a');
    first.lastModifiedDate = platform::Date::fromSecondsSinceReferenceDate(30);
    PuzzleRecord second = puzzle('b');
    second.lastModifiedDate = platform::Date::fromSecondsSinceReferenceDate(10);
    PuzzleRecord tagged = puzzle('c');
    for (const PuzzleRecord &record : {first, second, tagged})
        db().insertPuzzle(record);
    db().updateSyncStatus(hash('c'), u"tag-c"_s);
    // The puzzle modified longest ago comes first, 10 before 30, although it was stored second.
    // The tagged one is left out because its sync status was updated.
    EXPECT_EQ(db().unsyncedPuzzles(), (QList<PuzzleRecord> {second, first}));

    db().insertSession(session(u"sa1"_s, 'a'));
    db().insertSession(session(u"sa2"_s, 'a'));
    db().insertSession(session(u"sc"_s, 'c'));
    EXPECT_TRUE(db().puzzlesMissingFromCloud({}).isEmpty());
    // Puzzle a has two of the given sessions but is listed once. Puzzle c is left out because it
    // has a tag, and an identifier without a session is ignored.
    EXPECT_EQ(db().puzzlesMissingFromCloud({u"sa1"_s, u"sa2"_s, u"sc"_s, u"unknown"_s}), QList<PuzzleRecord> {first});
    EXPECT_TRUE(db().puzzlesMissingFromCloud({u"sc"_s}).isEmpty());

    db().markAllPuzzlesSynced();
    EXPECT_TRUE(db().unsyncedPuzzles().isEmpty());
    RawConnection connection(path());
    // Marking all puzzles sets the sync date of a and b to their modification date and leaves
    // their tag NULL. Puzzle c was synced before and keeps both its tag and its earlier sync date,
    // which is why its comparison gives 0.
    EXPECT_EQ(connection.column(u"SELECT (lastSyncDate = lastModifiedDate) || ',' || quote(cloudRecordChangeTag) FROM Puzzle ORDER BY contentHash"_s),
        (QStringList {u"1,NULL"_s, u"1,NULL"_s, u"0,'tag-c'"_s}));
}

TEST_F(PuzzleDatabaseRecords, MissingFromCloudTakesMoreSessionsThanOneStatementBinds)
{
    db().insertPuzzle(puzzle('a'));
    QSet<QString> sessions;
    for (int i = 0; i < 1200; ++i) {
        const QString identifier = u"session-%1"_s.arg(i);
        db().insertSession(session(identifier, 'a'));
        sessions.insert(identifier);
    }
    // All 1200 sessions belong to one puzzle. When they are spread over several statements, more
    // than one can find that puzzle, and it must still be returned once.
    EXPECT_EQ(db().puzzlesMissingFromCloud(sessions).size(), 1);
}

TEST_F(PuzzleDatabaseRecords, SessionActivityKeepsStartAndElapsedTime)
{
    db().insertPuzzle(puzzle('a'));
    db().insertPuzzle(puzzle('b'));
    const auto at = [](double seconds) { return platform::Date::fromSecondsSinceReferenceDate(seconds); };
    // For an unknown identifier this creates the session, with an elapsed time of 0.
    db().recordSessionActivity(u"s1"_s, hash('a'), at(100), at(110));
    EXPECT_EQ(db().getSession(u"s1"_s), (SessionRecord {u"s1"_s, hash('a'), at(100), at(110), 0.0}));
    // insertSession() on a known identifier overwrites the session, which is how it gets an
    // elapsed time here.
    db().insertSession(SessionRecord {u"s1"_s, hash('a'), at(100), at(120), 42.0});
    // For a known session only the puzzle and the modification date move on, to b and 600. The
    // start offered here, 500, is ignored in favour of 100, and the 42 seconds stay.
    db().recordSessionActivity(u"s1"_s, hash('b'), at(500), at(600));
    EXPECT_EQ(db().getSession(u"s1"_s), (SessionRecord {u"s1"_s, hash('b'), at(100), at(600), 42.0}));
    EXPECT_FALSE(db().getSession(u"none"_s));

    // s0 is stored after s1 but started before it, at 50 against 100, and is expected first.
    db().insertSession(SessionRecord {u"s0"_s, hash('b'), at(50), at(60), 1.0});
    const QList<SessionRecord> sessions = db().getSessions(hash('b'));
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[0].sessionID, u"s0"_s);
    EXPECT_EQ(sessions[1].sessionID, u"s1"_s);
}

TEST_F(PuzzleDatabaseRecords, SessionPuzzleHashIsFilledOnlyWhereEmpty)
{
    db().insertPuzzle(puzzle('a'));
    db().insertPuzzle(puzzle('b'));
    db().insertSession(session(u"named"_s, 'a'));
    {
        // A session without a puzzle, as remote records may leave one; only possible with the check off.
        RawConnection connection(path());
        connection.exec(u"INSERT INTO Session VALUES ('unnamed', '', 1, 2, 0)"_s);
    }
    // A null hash changes nothing, even where the stored one is empty.
    db().updateSessionPuzzleHash(u"unnamed"_s, QString());
    EXPECT_EQ(db().getSession(u"unnamed"_s)->puzzleContentHash, QString());
    db().updateSessionPuzzleHash(u"unnamed"_s, hash('b'));
    // This session already names a puzzle, so the offered hash must be ignored.
    db().updateSessionPuzzleHash(u"named"_s, hash('b'));
    EXPECT_EQ(db().getSession(u"unnamed"_s)->puzzleContentHash, hash('b'));
    EXPECT_EQ(db().getSession(u"named"_s)->puzzleContentHash, hash('a'));
}

TEST_F(PuzzleDatabaseRecords, SessionsAndStepsNeedTheirParents)
{
    EXPECT_THROW(db().insertSession(session(u"orphan"_s, 'x')), PuzzleDatabaseError);
    // From here on puzzle a exists, so the next failure can only come from the absent session.
    db().insertPuzzle(puzzle('a'));
    EXPECT_THROW(db().insertStep(step(u"no-session"_s, 0, 1), false), PuzzleDatabaseError);
    // Recording activity creates a session when needed, but never the puzzle it refers to.
    EXPECT_THROW(db().recordSessionActivity(u"s"_s, hash('x'), {}, {}), PuzzleDatabaseError);
}

TEST_F(PuzzleDatabaseRecords, InsertStepIgnoresADuplicateIndex)
{
    db().insertPuzzle(puzzle('a'));
    db().insertSession(session(u"s1"_s, 'a'));
    // The second argument says whether the step is uploaded already; true is stored as uploadState
    // 1, false as 0.
    EXPECT_TRUE(db().insertStep(step(u"s1"_s, 0, 1, u"first"_s), true));
    // A step is identified by its session and index. The second one for index 0 is dropped without
    // an error, and the result tells the caller so.
    EXPECT_FALSE(db().insertStep(step(u"s1"_s, 0, 2, u"second"_s), false));
    EXPECT_TRUE(db().insertStep(step(u"s1"_s, 1, 3, u"third"_s), false));
    const QList<StepRecord> steps = db().getSteps(u"s1"_s);
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].stepData, u"first"_s);
    EXPECT_TRUE(steps[0].stepID);
    EXPECT_EQ(steps[1].stepData, u"third"_s);
    RawConnection connection(path());
    // The dropped step was passed as not uploaded, yet index 0 keeps state 1, so neither its data
    // nor its state was touched.
    EXPECT_EQ(connection.column(u"SELECT uploadState FROM Step ORDER BY stepIndex"_s), (QStringList {u"1"_s, u"0"_s}));
}

TEST_F(PuzzleDatabaseRecords, InsertStepsIsAllOrNothing)
{
    db().insertPuzzle(puzzle('a'));
    db().insertSession(session(u"s1"_s, 'a'));
    // An empty batch is allowed and does nothing.
    db().insertSteps({});
    // A repeated index is no failure: the first step for index 0 stays, the third is skipped, and
    // the batch stores two rows.
    db().insertSteps({step(u"s1"_s, 0, 1), step(u"s1"_s, 1, 2), step(u"s1"_s, 0, 3, u"duplicate"_s)});
    EXPECT_EQ(db().stepCount(u"s1"_s), 2);
    EXPECT_EQ(db().getSteps(u"s1"_s)[0].stepData, u"c0,0:A"_s);
    // The second step has no session and breaks the batch. Index 2, inserted before it, has to go
    // again, and index 3 must not be stored either.
    EXPECT_THROW(db().insertSteps({step(u"s1"_s, 2, 4), step(u"missing-session"_s, 0, 5), step(u"s1"_s, 3, 6)}), PuzzleDatabaseError);
    EXPECT_EQ(db().stepCount(u"s1"_s), 2);
    EXPECT_EQ(db().maximumStepIndex(u"s1"_s), 1);
    // A session without steps gives no value, so it cannot be confused with one whose highest
    // index is 0.
    EXPECT_EQ(db().maximumStepIndex(u"none"_s), std::nullopt);
}

TEST_F(PuzzleDatabaseRecords, InsertUploadedStepsAnswersForEachStepAndAFailureStaysAlone)
{
    using Insertion = PuzzleDatabase::StepInsertion;
    db().insertPuzzle(puzzle('a'));
    db().insertSession(session(u"s1"_s, 'a'));
    db().insertStep(step(u"s1"_s, 0, 1, u"stored"_s), false);
    EXPECT_TRUE(db().insertUploadedSteps({}).isEmpty());
    // Index 0 is stored already and index 1 is new; the third step has no session and fails; index
    // 1 then repeats one from this same batch; index 2 is still inserted. Unlike in insertSteps(),
    // a failing step does not take the others along.
    const QList<Insertion> answers = db().insertUploadedSteps({step(u"s1"_s, 0, 2, u"known"_s), step(u"s1"_s, 1, 3, u"new"_s), step(u"missing-session"_s, 0, 4),
        step(u"s1"_s, 1, 5, u"twice"_s), step(u"s1"_s, 2, 6, u"after the failure"_s)});
    EXPECT_EQ(answers, (QList<Insertion> {Insertion::alreadyStored, Insertion::inserted, Insertion::failed, Insertion::alreadyStored, Insertion::inserted}));
    QStringList stored;
    for (const StepRecord &row : db().getSteps(u"s1"_s))
        stored.append(row.stepData);
    EXPECT_EQ(stored, (QStringList {u"stored"_s, u"new"_s, u"after the failure"_s}));
    RawConnection connection(path());
    // Index 0 was stored as pending and stays so although it was offered again as uploaded; only
    // the newly inserted rows get state 1.
    EXPECT_EQ(connection.column(u"SELECT uploadState FROM Step ORDER BY stepIndex"_s), (QStringList {u"0"_s, u"1"_s, u"1"_s})) << "uploaded";
}

TEST_F(PuzzleDatabaseRecords, UnsyncedStepsComePuzzleByPuzzleMostRecentFirst)
{
    db().insertPuzzle(puzzle('a'));
    db().insertPuzzle(puzzle('b'));
    db().insertSession(session(u"sa"_s, 'a'));
    db().insertSession(session(u"sb"_s, 'b'));
    // The latest pending step is at 2 for puzzle a and at 5 for puzzle b, so b goes first.
    db().insertSteps({step(u"sa"_s, 0, 1), step(u"sa"_s, 1, 2), step(u"sb"_s, 0, 3), step(u"sb"_s, 1, 4), step(u"sb"_s, 2, 5)});
    db().insertStep(step(u"sb"_s, 3, 9), true); // uploaded already

    const auto times = [](const QList<StepRecord> &steps) {
        QList<double> result;
        for (const StepRecord &s : steps)
            result.append(s.timestamp.secondsSinceReferenceDate);
        return result;
    };
    // The limit is used up by b's three steps, oldest first. The uploaded one at 9 does not
    // appear.
    EXPECT_EQ(times(db().unsyncedSteps(3)), (QList<double> {3, 4, 5}));
    EXPECT_EQ(times(db().unsyncedSteps(10)), (QList<double> {3, 4, 5, 1, 2}));
}

// The upload order spelled out as one query over every pending step: puzzles by their latest pending step, newest
// first, then by hash; each puzzle's steps (all its sessions together) oldest first, then in the order stored.
QList<qint64> referenceUploadOrder(RawConnection &connection, int limit)
{
    // The inner join leaves out a step whose session has no row, and sessions with an empty hash
    // are grouped together like one puzzle. A limit of -1 means no limit to SQLite.
    QList<qint64> identifiers;
    for (const QString &identifier : connection.column(uR"sql(
WITH pending AS (
    SELECT Step.stepID, Step.timestamp, Session.puzzleContentHash FROM Step JOIN Session ON Session.sessionID = Step.sessionID
    WHERE Step.uploadState = 0),
latest AS (SELECT puzzleContentHash, MAX(timestamp) AS latestTimestamp FROM pending GROUP BY puzzleContentHash)
SELECT pending.stepID FROM pending JOIN latest USING (puzzleContentHash)
ORDER BY latest.latestTimestamp DESC, pending.puzzleContentHash, pending.timestamp, pending.stepID LIMIT )sql"_s
             + QString::number(limit)))
        identifiers.append(identifier.toLongLong());
    return identifiers;
}

// A step without an identifier appears as -1, so a comparison fails on it instead of reading an
// empty optional.
QList<qint64> identifiersOf(const QList<StepRecord> &steps)
{
    QList<qint64> identifiers;
    for (const StepRecord &s : steps)
        identifiers.append(s.stepID.value_or(-1));
    return identifiers;
}

// Puzzles with several sessions whose steps interleave in time, equal times inside a puzzle and between two puzzles'
// latest steps, uploaded and excluded steps among the pending ones, sessions without a hash, and a step whose
// session has no row.
class PendingStepOrder : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        for (const char letter : {'a', 'b', 'c', 'd', 'e'})
            db().insertPuzzle(puzzle(letter));
        db().insertSession(session(u"a1"_s, 'a'));
        db().insertSession(session(u"a2"_s, 'a'));
        // Two of these steps, one in each session, share the time 30, so the order in which they
        // were stored has to decide between them.
        db().insertSteps({step(u"a1"_s, 0, 10), step(u"a1"_s, 1, 20), step(u"a1"_s, 2, 30), step(u"a2"_s, 0, 15), step(u"a2"_s, 1, 30), step(u"a2"_s, 2, 35)});
        // This uploaded step at 40 must not count, or a would move ahead of b, with which it is
        // tied at 35.
        db().insertStep(step(u"a1"_s, 3, 40), true);
        // b's latest pending step comes at the same time as a's.
        db().insertSession(session(u"b1"_s, 'b'));
        // The step with the higher index has the earlier time, so sorting by index instead of time
        // would show.
        db().insertSteps({step(u"b1"_s, 0, 35), step(u"b1"_s, 1, 5)});
        db().insertSession(session(u"c1"_s, 'c'));
        // The uploaded step at 50 is c's latest, but its only pending one is at 2, which puts c at
        // the end of the order.
        db().insertStep(step(u"c1"_s, 0, 50), true);
        db().insertStep(step(u"c1"_s, 1, 2), false);
        db().insertSession(session(u"d1"_s, 'd'));
        // Puzzle d has nothing pending and must not appear at all.
        db().insertStep(step(u"d1"_s, 0, 60), true);
        // Three long sessions of one puzzle, taking turns, every fifth step at the time of the one before it.
        QList<StepRecord> interleaved;
        for (int i = 0; i < 120; ++i) {
            const QString sessionID = u"e"_s + QString::number(i % 3);
            if (i < 3)
                db().insertSession(session(sessionID, 'e'));
            // For i = 4 this is session e1, index 1, at 100 + 4 - 1 = 103, the same time as i = 3
            // in session e0. Ties therefore fall between different sessions of the puzzle.
            interleaved.append(step(sessionID, i / 3, 100 + i - (i % 5 == 4 ? 1 : 0)));
        }
        db().insertSteps(interleaved);
        db().insertSteps({step(u"e0"_s, 1000, 3), step(u"e1"_s, 1000, 3)});
        // Excluding works on all pending steps at once. The update below makes those with an index
        // under 1000 pending again, so just the two at index 1000 stay excluded.
        db().excludeAllPendingStepsFromSync();
        RawConnection raw(path());
        raw.exec(u"UPDATE Step SET uploadState = 0 WHERE uploadState = 2 AND stepIndex < 1000"_s);
        // These two sessions are first stored with real puzzles, because their rows need a parent,
        // and lose the hash afterwards. Their steps come after the exclusion and so stay pending.
        db().insertSession(session(u"f1"_s, 'a'));
        db().insertSession(session(u"g1"_s, 'b'));
        db().insertSteps({step(u"f1"_s, 0, 7), step(u"g1"_s, 0, 8)});
        raw.exec(u"UPDATE Session SET puzzleContentHash = '' WHERE sessionID IN ('f1', 'g1')"_s);
        // Written with foreign keys off, as an old file may hold it.
        raw.exec(u"INSERT INTO Step (sessionID, stepIndex, stepData, timestamp, uploadState) VALUES ('gone', 0, 'c0,0:A', 500, 0)"_s);
    }

    /** Each step as getSteps() reads it, by identifier. */
    QHash<qint64, StepRecord> storedSteps()
    {
        // The sessions are taken from the table, so the step whose session has no row is not in
        // the result.
        QHash<qint64, StepRecord> steps;
        RawConnection raw(path());
        for (const QString &sessionID : raw.column(u"SELECT sessionID FROM Session"_s)) {
            for (const StepRecord &s : db().getSteps(sessionID))
                steps.insert(*s.stepID, s);
        }
        return steps;
    }
};

TEST_F(PendingStepOrder, EveryLimitReadsTheFrontOfTheOrder)
{
    RawConnection raw(path());
    const QList<qint64> everything = referenceUploadOrder(raw, -1);
    // 120 steps of e, 6 of a, 2 of b, 1 of c and 2 of the sessions without a hash.
    ASSERT_EQ(everything.size(), 131);
    EXPECT_EQ(everything.first(), db().getSteps(u"e0"_s).first().stepID) << "the oldest step of the puzzle with the latest one";
    const QHash<qint64, StepRecord> stored = storedSteps();
    // The limits sit around the places where one group of steps ends and the next begins: e's end
    // at 120, those of a and b at 128, and those without a hash at 130. Zero asks for nothing, -1
    // for everything.
    for (const int limit : {0, 1, 2, 5, 119, 120, 121, 126, 127, 128, 130, 131, 1000, -1}) {
        const QList<StepRecord> page = db().unsyncedSteps(limit);
        EXPECT_EQ(identifiersOf(page), referenceUploadOrder(raw, limit)) << "limit " << limit;
        // Identifiers alone would not show a row read with wrong contents, so each step is also
        // compared as a whole.
        for (const StepRecord &s : page)
            EXPECT_EQ(s, stored.value(*s.stepID));
    }
}

// Pages read one after another, each marked uploaded before the next, as a pass does; steps typed meanwhile into
// another puzzle make it the latest one, so they go next.
TEST_F(PendingStepOrder, PagesFollowTheOrderAsStepsAreMarkedAndTyped)
{
    RawConnection raw(path());
    int pages = 0;
    for (;;) {
        // Worked out anew before each page, since both marking and typing change what is pending
        // and which puzzle comes first.
        const QList<qint64> expected = referenceUploadOrder(raw, 30);
        const QList<StepRecord> page = db().unsyncedSteps(30);
        ASSERT_EQ(identifiersOf(page), expected) << "page " << pages;
        if (page.isEmpty())
            break;
        db().markStepsSynced(identifiersOf(page));
        if (++pages == 2) {
            // A time of 1000 is later than any other pending step that has a session, so c moves
            // from the end of the order to the front.
            db().insertStep(step(u"c1"_s, 2, 1000), false);
            // c's older pending step, at 2, comes along and goes before the new one. Its first
            // step is uploaded, so the expected two are at positions 1 and 2.
            EXPECT_EQ(identifiersOf(db().unsyncedSteps(2)), identifiersOf(QList<StepRecord> {db().getSteps(u"c1"_s)[1], db().getSteps(u"c1"_s)[2]}));
        }
    }
    // The 131 steps and the one typed in between make 132: four full pages of 30 and a last one of
    // 12.
    EXPECT_EQ(pages, 5);
    EXPECT_EQ(raw.value(u"SELECT COUNT(*) FROM Step WHERE uploadState = 0"_s), u"1"_s) << "only the step without a session";
}

TEST_F(PuzzleDatabaseRecords, MarkingAndExcludingSteps)
{
    storePuzzleWithSteps('a', u"s1"_s, 4);
    const QList<StepRecord> steps = db().getSteps(u"s1"_s);
    EXPECT_EQ(db().markStepsSynced({}), 0);
    // The result counts the rows that were changed, so the unknown identifier adds nothing.
    EXPECT_EQ(db().markStepsSynced({*steps[0].stepID, *steps[1].stepID, 999999}), 2);
    db().excludeAllPendingStepsFromSync();
    RawConnection connection(path());
    // Excluding sets pending steps to 2 and leaves the two uploaded ones at 1.
    EXPECT_EQ(connection.column(u"SELECT uploadState FROM Step ORDER BY stepIndex"_s), (QStringList {u"1"_s, u"1"_s, u"2"_s, u"2"_s}));
    EXPECT_TRUE(db().unsyncedSteps(10).isEmpty());
}

TEST_F(PuzzleDatabaseRecords, MarkingMoreStepsThanOneStatementBinds)
{
    db().insertPuzzle(puzzle('a'));
    db().insertSession(session(u"s1"_s, 'a'));
    QList<StepRecord> records;
    for (int i = 0; i < 1500; ++i)
        records.append(step(u"s1"_s, i, i));
    db().insertSteps(records);
    QList<qint64> identifiers;
    for (const StepRecord &s : db().getSteps(u"s1"_s))
        identifiers.append(*s.stepID);
    // The count must cover the whole list, also when the identifiers are divided among several
    // statements.
    EXPECT_EQ(db().markStepsSynced(identifiers), 1500);
    // Confirms the count against the table: not one of the 1500 steps is still pending.
    EXPECT_TRUE(db().unsyncedSteps(10).isEmpty());
}

} // namespace
