// The puzzle database under failures injected through SQLite itself, and under concurrent callers.

#include "PuzzleDatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace PuzzleDatabaseTesting;
using namespace Qt::StringLiterals;

namespace
{

// A database with one of everything, so every operation has something to read or change.
class PuzzleDatabaseFailure : public DatabaseTest
{
protected:
    // The base fixture is set up first because each call below goes through db(). The tests count
    // on these rows: session s1 has 3 steps, and SOURCE-1 has day 738001 recorded as missing.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        storePuzzleWithSteps('a', u"s1"_s, 3);
        db().insertMissingPuzzle(MissingPuzzleRecord {u"SOURCE-1"_s, 738001, 404, platform::Date::fromSecondsSinceReferenceDate(1)});
        db().saveSelection(GridPosition {1, 1}, PuzzleFocusDirection::down, hash('a'));
        db().saveServerChangeToken(QByteArray("token"), u"puzzleZoneChangeToken"_s);
    }

    // What the operations may have changed, to compare before and after a failure.
    QStringList snapshot()
    {
        // Reading over a separate connection shows committed state only, so a change that db()
        // left in an open transaction would not be mistaken for a stored one.
        RawConnection connection(path());
        QStringList rows;
        for (const QString &table : {u"Puzzle"_s, u"Session"_s, u"Step"_s, u"MissingPuzzle"_s, u"SyncState"_s, u"PuzzleSelection"_s})
            rows << connection.column(u"SELECT * FROM "_s + table);
        // These columns can change in a row that stays in place. quote() turns NULL into the text
        // NULL; without it, joining with || would make the whole result NULL and hide the other
        // column.
        for (const QString &query : {u"SELECT quote(lastSyncDate) || quote(cloudRecordChangeTag) FROM Puzzle"_s, u"SELECT uploadState FROM Step"_s,
                 u"SELECT startDate || lastModifiedDate || elapsedTime || puzzleContentHash FROM Session"_s})
            rows << connection.column(query);
        return rows;
    }
};

// One database call to be interrupted. The calls are listed before any fixture exists, so each
// takes the database as an argument instead of capturing one.
struct Operation
{
    // Becomes part of the generated test's name, so it must be unique in the list and hold only
    // characters that gtest accepts there.
    const char *name;
    std::function<void(PuzzleDatabase &)> call;
};

// WithParamInterface adds the parameter to a fixture that already derives from gtest's Test class;
// TestWithParam would bring in a second Test base.
class PuzzleDatabaseInterrupted : public PuzzleDatabaseFailure, public ::testing::WithParamInterface<Operation>
{
};

// Every operation that reaches the database reports an interrupted statement instead of "nothing there"
// or success, and changes nothing.
TEST_P(PuzzleDatabaseInterrupted, ThrowsAndChangesNothing)
{
    // Both snapshots are taken outside the interrupt's block, so the fault cannot disturb the
    // comparison itself.
    const QStringList before = snapshot();
    {
        SQLiteFaults::ScopedInterrupt interrupt;
        try {
            GetParam().call(db());
            // Reached only when the call returned normally. The failure is not fatal, so the
            // snapshots are still compared and show whether anything was changed as well.
            ADD_FAILURE() << "the interrupted operation reported success";
        } catch (const PuzzleDatabaseError &error) {
            EXPECT_EQ(error.errorCase(), PuzzleDatabaseError::Case::sqlError);
            // The code ties the error to the injected interrupt; a constraint violation, for
            // example, would also be an sqlError but carry another code.
            EXPECT_EQ(error.code(), SQLITE_INTERRUPT);
        }
    }
    EXPECT_EQ(snapshot(), before);
    // The database is usable again afterwards.
    EXPECT_TRUE(db().getPuzzle(hash('a')));
}

// The lambdas below can name this step without capturing it because it has namespace scope. It
// belongs to session s1, which the fixture stores, so the missing parent cannot be what makes an
// insert fail.
const auto aStep = step(u"s1"_s, 7, 70);

// The arguments must lead each operation to a statement. An empty list or a null hash would not
// do: markStepsSynced({}) returns 0 without touching the database, which this test would report as
// a success, so the entry passes {1, 2}.
INSTANTIATE_TEST_SUITE_P(Operations, PuzzleDatabaseInterrupted,
    ::testing::Values(Operation {"insertPuzzle", [](PuzzleDatabase &d) { d.insertPuzzle(puzzle('b')); }},
        Operation {"insertPuzzleIfAbsent", [](PuzzleDatabase &d) { d.insertPuzzleIfAbsent(puzzle('b')); }},
        Operation {"getPuzzle", [](PuzzleDatabase &d) { (void)d.getPuzzle(hash('a')); }},
        Operation {"updatePuzzleCompletion", [](PuzzleDatabase &d) { d.updatePuzzleCompletion(hash('a'), 1.0, true); }},
        Operation {"updatePuzzlePublishDate", [](PuzzleDatabase &d) { d.updatePuzzlePublishDate(hash('a'), 1); }},
        Operation {"updatePuzzleFileLocation", [](PuzzleDatabase &d) { d.updatePuzzleFileLocation(hash('a'), u"X"_s, u"f"_s); }},
        Operation {"deletePuzzle", [](PuzzleDatabase &d) { d.deletePuzzle(hash('a')); }},
        Operation {"allPuzzles", [](PuzzleDatabase &d) { (void)d.allPuzzles(); }},
        Operation {"allPuzzlesForSource", [](PuzzleDatabase &d) { (void)d.allPuzzles(u"SOURCE-1"_s); }},
        Operation {"completionProgress", [](PuzzleDatabase &d) { (void)d.completionProgress(u"SOURCE-1"_s, 738000); }},
        Operation {"puzzlesInDateRange", [](PuzzleDatabase &d) { (void)d.puzzlesInDateRange(u"SOURCE-1"_s, 0, 800000); }},
        Operation {"completionProgressByDay", [](PuzzleDatabase &d) { (void)d.completionProgressByDay(u"SOURCE-1"_s, 0, 800000); }},
        Operation {"nextUnsolvedDate", [](PuzzleDatabase &d) { (void)d.nextUnsolvedDate(u"SOURCE-1"_s, 800000, 5); }},
        Operation {"puzzleExists", [](PuzzleDatabase &d) { (void)d.puzzleExists(u"SOURCE-1"_s, 738000); }},
        Operation {"puzzleCount", [](PuzzleDatabase &d) { (void)d.puzzleCount(u"SOURCE-1"_s); }},
        Operation {"unsyncedPuzzles", [](PuzzleDatabase &d) { (void)d.unsyncedPuzzles(); }},
        Operation {"puzzlesMissingFromCloud", [](PuzzleDatabase &d) { (void)d.puzzlesMissingFromCloud({u"s1"_s}); }},
        Operation {"updateSyncStatus", [](PuzzleDatabase &d) { d.updateSyncStatus(hash('a'), u"tag"_s); }},
        Operation {"markAllPuzzlesSynced", [](PuzzleDatabase &d) { d.markAllPuzzlesSynced(); }},
        Operation {"insertSession", [](PuzzleDatabase &d) { d.insertSession(session(u"s2"_s, 'a')); }},
        Operation {"recordSessionActivity", [](PuzzleDatabase &d) { d.recordSessionActivity(u"s1"_s, hash('a'), {}, {}); }},
        Operation {"getSession", [](PuzzleDatabase &d) { (void)d.getSession(u"s1"_s); }},
        Operation {"getSessions", [](PuzzleDatabase &d) { (void)d.getSessions(hash('a')); }},
        Operation {"updateSessionPuzzleHash", [](PuzzleDatabase &d) { d.updateSessionPuzzleHash(u"s1"_s, hash('b')); }},
        Operation {"insertStep", [](PuzzleDatabase &d) { d.insertStep(aStep, false); }},
        Operation {"insertSteps", [](PuzzleDatabase &d) { d.insertSteps({aStep}); }},
        Operation {"insertUploadedSteps", [](PuzzleDatabase &d) { (void)d.insertUploadedSteps({aStep}); }},
        Operation {"maximumStepIndex", [](PuzzleDatabase &d) { (void)d.maximumStepIndex(u"s1"_s); }},
        Operation {"getSteps", [](PuzzleDatabase &d) { (void)d.getSteps(u"s1"_s); }},
        Operation {"stepCount", [](PuzzleDatabase &d) { (void)d.stepCount(u"s1"_s); }},
        Operation {"unsyncedSteps", [](PuzzleDatabase &d) { (void)d.unsyncedSteps(10); }},
        Operation {"markStepsSynced", [](PuzzleDatabase &d) { d.markStepsSynced({1, 2}); }},
        Operation {"excludeAllPendingStepsFromSync", [](PuzzleDatabase &d) { d.excludeAllPendingStepsFromSync(); }},
        Operation {"insertMissingPuzzle", [](PuzzleDatabase &d) { d.insertMissingPuzzle(MissingPuzzleRecord {u"SOURCE-1"_s, 1, 1, {}}); }},
        Operation {"isMissingPuzzle", [](PuzzleDatabase &d) { (void)d.isMissingPuzzle(u"SOURCE-1"_s, 738001); }},
        Operation {"missingPuzzle", [](PuzzleDatabase &d) { (void)d.missingPuzzle(u"SOURCE-1"_s, 738001); }},
        Operation {"getMissingPuzzles", [](PuzzleDatabase &d) { (void)d.getMissingPuzzles(u"SOURCE-1"_s); }},
        Operation {"missingPuzzlesInDateRange", [](PuzzleDatabase &d) { (void)d.missingPuzzlesInDateRange(u"SOURCE-1"_s, 0, 800000); }},
        Operation {"deleteMissingPuzzle", [](PuzzleDatabase &d) { d.deleteMissingPuzzle(u"SOURCE-1"_s, 738001); }},
        Operation {"reassignSourceIDs", [](PuzzleDatabase &d) { d.reassignSourceIDs({{u"SOURCE-1"_s, u"SOURCE-2"_s}}); }},
        Operation {"saveSelection", [](PuzzleDatabase &d) { d.saveSelection(GridPosition {2, 2}, PuzzleFocusDirection::across, hash('a')); }},
        Operation {"selection", [](PuzzleDatabase &d) { (void)d.selection(hash('a')); }},
        Operation {"saveServerChangeToken", [](PuzzleDatabase &d) { d.saveServerChangeToken(QByteArray("other"), u"puzzleZoneChangeToken"_s); }},
        Operation {"loadServerChangeToken", [](PuzzleDatabase &d) { (void)d.loadServerChangeToken(u"puzzleZoneChangeToken"_s); }},
        Operation {"adoptCloudEnvironment", [](PuzzleDatabase &d) { (void)d.adoptCloudEnvironment(u"Production"_s, u"puzzleZoneChangeToken"_s); }},
        Operation {"syncDiagnosticSummary", [](PuzzleDatabase &d) { (void)d.syncDiagnosticSummary(u"puzzleZoneChangeToken"_s, 10); }},
        Operation {"hasRecordedLibraryImport", [](PuzzleDatabase &d) { (void)d.hasRecordedLibraryImport(); }},
        Operation {"recordLibraryImport", [](PuzzleDatabase &d) { d.recordLibraryImport(); }}),
    [](const ::testing::TestParamInfo<Operation> &info) { return std::string(info.param.name); });

// Later statements of multi-statement operations fail too: the earlier ones are rolled back.
TEST_F(PuzzleDatabaseFailure, DeletePuzzleIsOneTransaction)
{
    const QStringList before = snapshot();
    {
        // Only the delete on PuzzleSelection is refused, so deletePuzzle() gets as far as that
        // table and must then undo whatever it removed before it.
        SQLiteFaults::ScopedDenial denial(
            [](int action, const std::string &table, const std::string &) { return action == SQLITE_DELETE && table == "PuzzleSelection"; });
        EXPECT_THROW(db().deletePuzzle(hash('a')), PuzzleDatabaseError);
    }
    EXPECT_EQ(snapshot(), before);
    // The snapshot came from another connection. This asks the connection that failed, which must
    // also see the steps again.
    EXPECT_EQ(db().stepCount(u"s1"_s), 3);
}

TEST_F(PuzzleDatabaseFailure, InsertStepsRollsBackAFailureMidBatch)
{
    QList<StepRecord> batch;
    for (int i = 10; i < 40; ++i)
        batch.append(step(u"s1"_s, i, i));
    {
        // Far enough in for several rows to have been inserted before the failure.
        SQLiteFaults::ScopedInterrupt interrupt(200);
        EXPECT_THROW(db().insertSteps(batch), PuzzleDatabaseError);
    }
    // The fixture's three steps are all that may remain. If, say, five rows of the batch had
    // outlived the failure, the count would be 8.
    EXPECT_EQ(db().stepCount(u"s1"_s), 3);
}

// A failure that ends the whole transaction (here an interrupt in the middle of an insert) takes the steps inserted
// before it along: the batch then fails as one, and none of its steps is stored. Elsewhere an interrupt fails only its
// own statement (SQLite also reports one that arrives as a statement ends, after its row is written), and the batch
// goes on: every step it answers as inserted must then be stored. Where the interrupts land depends on SQLite's
// programs for the statements, so the batch is interrupted at every few instructions.
TEST_F(PuzzleDatabaseFailure, InsertUploadedStepsFailsAsOneWhenTheTransactionEnds)
{
    // Counts the rounds in which the batch threw, so that the last check can tell whether the loop
    // met that case at all.
    int endedTransactions = 0;
    // Runs 86 rounds, with the interrupt set to 0, 7, 14 and so on up to 595.
    for (long callbacks = 0; callbacks < 600; callbacks += 7) {
        SCOPED_TRACE(callbacks);
        QList<StepRecord> batch;
        // Each round gets ten indices of its own: 1000 to 1009, then 1070 to 1079, and finally
        // 6950 to 6959. With overlapping ranges, a step kept from an earlier round would be
        // answered as already stored.
        const qint64 first = 1000 + callbacks * 10;
        for (qint64 i = first; i < first + 10; ++i)
            batch.append(step(u"s1"_s, i, double(i)));
        // Read anew in each round, since a batch that does not throw may leave up to ten more
        // steps behind.
        const qint64 before = db().stepCount(u"s1"_s);
        QList<PuzzleDatabase::StepInsertion> answers;
        // The outcome is only noted inside the block. The checks read the database themselves and
        // must wait until the interrupt has gone out of scope.
        bool threw = false;
        {
            SQLiteFaults::ScopedInterrupt interrupt(callbacks);
            try {
                answers = db().insertUploadedSteps(batch);
            } catch (const PuzzleDatabaseError &) {
                threw = true;
            }
        }
        if (threw) {
            ++endedTransactions;
            EXPECT_EQ(db().stepCount(u"s1"_s), before);
            continue;
        }
        // There is one answer for each step, in the order of the batch; the loop below uses the
        // same index for both lists, so the sizes must agree first.
        ASSERT_EQ(answers.size(), batch.size());
        QSet<qint64> stored;
        for (const StepRecord &record : db().getSteps(u"s1"_s))
            stored.insert(record.stepIndex);
        for (qsizetype i = 0; i < batch.size(); ++i) {
            // Checked in this direction only. A step answered as failed may still have its row,
            // because the interrupt can be reported after the row is written.
            if (answers[i] == PuzzleDatabase::StepInsertion::inserted) {
                EXPECT_TRUE(stored.contains(batch[i].stepIndex)) << "step " << batch[i].stepIndex << " answered as inserted";
            }
        }
    }
    // Without a single throwing round, the rollback check above would never have run and the test
    // would prove nothing about it.
    EXPECT_GT(endedTransactions, 0);
}

TEST_F(PuzzleDatabaseFailure, ReassignAndAdoptAreAllOrNothing)
{
    // Both sources now have day 738001, so moving SOURCE-1's days to SOURCE-2 meets a day that the
    // target already holds.
    db().insertMissingPuzzle(MissingPuzzleRecord {u"SOURCE-2"_s, 738001, 500, {}});
    // An environment is recorded beforehand, so adopting Production below is a change from
    // Development and not a first adoption.
    db().adoptCloudEnvironment(u"Development"_s, u"puzzleZoneChangeToken"_s);
    const QStringList before = snapshot();
    {
        // Each denial has its own block, so the refusal meant for one operation is lifted before
        // the other is tried.
        SQLiteFaults::ScopedDenial denial(
            [](int action, const std::string &table, const std::string &) { return action == SQLITE_DELETE && table == "MissingPuzzle"; });
        EXPECT_THROW(db().reassignSourceIDs({{u"SOURCE-1"_s, u"SOURCE-2"_s}}), PuzzleDatabaseError);
    }
    {
        SQLiteFaults::ScopedDenial denial(
            [](int action, const std::string &table, const std::string &) { return action == SQLITE_DELETE && table == "SyncState"; });
        EXPECT_THROW(db().adoptCloudEnvironment(u"Production"_s, u"puzzleZoneChangeToken"_s), PuzzleDatabaseError);
    }
    // One comparison serves both operations: anything that either of them left half done would
    // show here.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PuzzleDatabaseFailure, AnotherConnectionHoldingTheWriteLock)
{
    RawConnection other(path());
    // IMMEDIATE takes the write lock at once. A plain BEGIN would wait for the first write before
    // taking it, and the insert below would succeed.
    other.exec(u"BEGIN IMMEDIATE"_s);
    try {
        db().insertPuzzle(puzzle('b'));
        ADD_FAILURE() << "wrote while another connection held the write lock";
    } catch (const PuzzleDatabaseError &error) {
        EXPECT_EQ(error.code(), SQLITE_BUSY);
    }
    // Further writes meet the same lock: a deletion spanning several tables and an update of a
    // single row.
    EXPECT_THROW(db().deletePuzzle(hash('a')), PuzzleDatabaseError);
    EXPECT_THROW(db().updateSyncStatus(hash('a'), u"tag"_s), PuzzleDatabaseError);
    // Readers are not blocked by a writer under the write-ahead log.
    EXPECT_TRUE(db().getPuzzle(hash('a')));
    // Once the lock is released, the insert that failed before must work, which shows that the
    // refused writes left db() in a usable state.
    other.exec(u"ROLLBACK"_s);
    db().insertPuzzle(puzzle('b'));
    EXPECT_TRUE(db().getPuzzle(hash('b')));
}

TEST_F(PuzzleDatabaseFailure, ReadOnlyDatabase)
{
    // The fixture's own connection is closed first, and the database is opened again only once the
    // read-only setting is in force. m_database is empty from here on, so the test uses its local
    // database instead of db().
    m_database.reset();
    SQLiteFaults::ScopedReadOnly readOnly;
    const auto database = PuzzleDatabase::open(url());
    // Opening and reading must both work without write access.
    EXPECT_TRUE(database->getPuzzle(hash('a')));
    try {
        database->saveSelection(GridPosition {0, 0}, PuzzleFocusDirection::across, hash('a'));
        ADD_FAILURE() << "wrote to a read-only database";
    } catch (const PuzzleDatabaseError &error) {
        EXPECT_EQ(error.code(), SQLITE_READONLY);
    }
    EXPECT_THROW(database->deleteMissingPuzzle(u"SOURCE-1"_s, 738001), PuzzleDatabaseError);
    // Passing no token still has to reach the database and fail there, like saving one.
    EXPECT_THROW(database->saveServerChangeToken(std::nullopt, u"puzzleZoneChangeToken"_s), PuzzleDatabaseError);
}

TEST_F(PuzzleDatabaseFailure, OperationsWithNothingToDoDoNotTouchTheDatabase)
{
    // With this in force, an operation that runs a statement throws, as the parameterized test
    // shows. Returning normally is therefore the proof that none was run.
    SQLiteFaults::ScopedInterrupt interrupt;
    EXPECT_TRUE(db().puzzlesMissingFromCloud({}).isEmpty());
    EXPECT_EQ(db().markStepsSynced({}), 0);
    // A null hash has nothing to fill in. There is no result to check: an exception would fail the
    // test.
    db().updateSessionPuzzleHash(u"s1"_s, QString());
}

TEST_F(PuzzleDatabaseFailure, AnOperationCalledFromInsideTheQueueIsRefused)
{
    // Starts as false, so the test also fails if the callback is never run.
    std::atomic<bool> refused = false;
    PuzzleDatabase *database = m_database.get();
    // Only registers the callback; it runs during the next statement, which the stepCount() call
    // below brings about. The nested call has to be refused with std::logic_error, and that is
    // caught inside the callback so the outer statement can go on.
    SQLiteFaults::runInsideNextStatement([&] {
        try {
            (void)database->puzzleCount(u"SOURCE-1"_s);
        } catch (const std::logic_error &) {
            refused = true;
        }
    });
    // The outer call must still give its normal answer after the nested one was refused.
    EXPECT_EQ(db().stepCount(u"s1"_s), 3);
    EXPECT_TRUE(refused);
}

TEST_F(PuzzleDatabaseFailure, CallsFromSeveralThreadsAtOnce)
{
    constexpr int threads = 8;
    constexpr int stepsEach = 25;
    std::atomic<int> failures = 0;
    std::vector<std::thread> workers;
    // Each thread works on its own puzzle, with letters c to j, and on its own session, so the
    // expected numbers do not depend on how the threads take turns.
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and lives until after the joins.
        workers.emplace_back([&, t] {
            try {
                const char letter = char('c' + t);
                const QString sessionID = u"thread-%1"_s.arg(t);
                // The order matters: a session needs its puzzle's row, and a step needs its
                // session's row.
                db().insertPuzzleIfAbsent(puzzle(letter));
                db().recordSessionActivity(sessionID, hash(letter), {}, {});
                for (int i = 0; i < stepsEach; ++i) {
                    db().insertStep(step(sessionID, i, i), false);
                    // No other thread writes to this session, so the highest index must be the one
                    // just inserted.
                    if (db().maximumStepIndex(sessionID) != i)
                        ++failures;
                    (void)db().unsyncedSteps(5);
                }
            } catch (...) {
                // An exception leaving a thread's function would end the whole program, so it is
                // counted here and checked after the joins.
                ++failures;
            }
        });
    }
    // The joins come before the checks, since the counts are final only when all workers are done.
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(db().allPuzzles().size(), threads + 1);
    // 8 threads with 25 steps each, plus the fixture's 3 pending steps, make 203. The limit of
    // 10000 is well above that, so nothing is cut off.
    EXPECT_EQ(db().unsyncedSteps(10000).size(), threads * stepsEach + 3);
}

} // namespace
