// Sessions and steps: the solving history of each puzzle.

#include "PuzzleDatabase.h"

#include "PuzzleDatabase_p.h"

#include <VantrelFoundation/Logging.h>

#include <QSet>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace PuzzleDatabaseSQL;

namespace
{

// readSessionRecord() reads these columns by position, so the order here and there must change
// together. The trailing space lets a FROM clause be appended directly.
const QString sessionColumns = u"SELECT sessionID, puzzleContentHash, startDate, lastModifiedDate, elapsedTime "_s;
// The merge in appendPendingSteps() also depends on this order: it reads stepID as column 0 and
// timestamp as column 4.
const QString stepColumns = u"SELECT stepID, sessionID, stepIndex, stepData, timestamp "_s;

SessionRecord readSessionRecord(const Statement &statement)
{
    return SessionRecord {statement.text(0), statement.text(1), statement.date(2), statement.date(3), statement.real(4)};
}

// Gives the state's number as text for splicing into SQL. It comes from an enum, so it needs
// neither quoting nor a bound parameter.
QString code(StepUploadState state)
{
    return QString::number(int(state));
}

/** Inserts one step unless its session has that index already: the answer says which, through sqlite3_changes(). */
const QString insertStepOrIgnore = u"INSERT OR IGNORE INTO Step (sessionID, stepIndex, stepData, timestamp, uploadState) VALUES (?, ?, ?, ?, ?)"_s;

// Fills the five parameters of insertStepOrIgnore in the order of its column list; the two must
// change together.
void bindStep(Statement &statement, const StepRecord &record, StepUploadState state)
{
    statement.bindText(1, record.sessionID);
    statement.bindInt(2, int(record.stepIndex));
    statement.bindText(3, record.stepData);
    statement.bindDate(4, record.timestamp);
    statement.bindInt(5, int(state));
}

} // namespace

// Writes the whole row. If the session exists already, REPLACE deletes the old row and inserts a
// new one, so startDate and elapsedTime are overwritten as well. recordSessionActivity() is the
// call that keeps them.
void PuzzleDatabase::insertSession(const SessionRecord &record)
{
    onQueue([&] {
        Statement statement(
            connection(), u"INSERT OR REPLACE INTO Session (sessionID, puzzleContentHash, startDate, lastModifiedDate, elapsedTime) VALUES (?, ?, ?, ?, ?)"_s);
        statement.bindText(1, record.sessionID);
        statement.bindText(2, record.puzzleContentHash);
        statement.bindDate(3, record.startDate);
        statement.bindDate(4, record.lastModifiedDate);
        statement.bindDouble(5, record.elapsedTime);
        statement.run();
    });
}

// Creates the session on its first activity and afterwards moves only its puzzle hash and last
// modified date. A session begun at 100 that is reported again with startDate 250 and activityDate
// 300 keeps 100 as its start and gets 300 as its last change.
void PuzzleDatabase::recordSessionActivity(const QString &sessionID, const QString &puzzleContentHash, platform::Date startDate, platform::Date activityDate)
{
    onQueue([&] {
        // The conflict clause edits the existing row in place, where excluded stands for the row
        // that could not be inserted. A REPLACE would lose the stored start and elapsed time.
        Statement statement(connection(), uR"sql(INSERT INTO Session (sessionID, puzzleContentHash, startDate, lastModifiedDate) VALUES (?, ?, ?, ?)
ON CONFLICT(sessionID) DO UPDATE SET puzzleContentHash = excluded.puzzleContentHash, lastModifiedDate = excluded.lastModifiedDate)sql"_s);
        statement.bindText(1, sessionID);
        statement.bindText(2, puzzleContentHash);
        statement.bindDate(3, startDate);
        statement.bindDate(4, activityDate);
        statement.run();
    });
}

std::optional<SessionRecord> PuzzleDatabase::getSession(const QString &sessionID)
{
    return onQueue([&]() -> std::optional<SessionRecord> {
        Statement statement(connection(), sessionColumns + u"FROM Session WHERE sessionID = ?"_s);
        statement.bindText(1, sessionID);
        if (!statement.step())
            return std::nullopt;
        return readSessionRecord(statement);
    });
}

// Oldest start first; a puzzle without sessions gives an empty list.
QList<SessionRecord> PuzzleDatabase::getSessions(const QString &puzzleContentHash)
{
    return onQueue([&] {
        Statement statement(connection(), sessionColumns + u"FROM Session WHERE puzzleContentHash = ? ORDER BY startDate ASC"_s);
        statement.bindText(1, puzzleContentHash);
        QList<SessionRecord> sessions;
        while (statement.step())
            sessions.append(readSessionRecord(statement));
        return sessions;
    });
}

// Fills in the hash of a session that was stored without one. The WHERE clause leaves a session
// that already has a hash alone, so a second call with another hash changes nothing.
void PuzzleDatabase::updateSessionPuzzleHash(const QString &sessionID, const QString &puzzleContentHash)
{
    // An empty hash would only replace one blank with another, so the queue is not entered for it.
    if (puzzleContentHash.isEmpty())
        return;
    onQueue([&] {
        Statement statement(
            connection(), u"UPDATE Session SET puzzleContentHash = ? WHERE sessionID = ? AND (puzzleContentHash = '' OR puzzleContentHash IS NULL)"_s);
        statement.bindText(1, puzzleContentHash);
        statement.bindText(2, sessionID);
        statement.run();
    });
}

// Answers true only if the row was stored now. A step whose index the session already holds is
// left as it was and answers false, without an exception.
bool PuzzleDatabase::insertStep(const StepRecord &record, bool isSynced)
{
    return onQueue([&] {
        Statement statement(connection(), insertStepOrIgnore);
        bindStep(statement, record, isSynced ? StepUploadState::uploaded : StepUploadState::pending);
        statement.run();
        // The count belongs to the connection and describes its latest completed insert, update or
        // delete, so it must be read right after run() and inside the same queue call.
        return sqlite3_changes(connection()) > 0;
    });
}

// Stores a batch in one transaction and skips steps whose index is taken without reporting them.
// The SQL leaves uploadState out, so new rows get the column's default, unlike the steps that go
// through bindStep().
void PuzzleDatabase::insertSteps(const QList<StepRecord> &records)
{
    onQueue([&] {
        transaction(connection(), [&] {
            Statement statement(connection(), u"INSERT OR IGNORE INTO Step (sessionID, stepIndex, stepData, timestamp) VALUES (?, ?, ?, ?)"_s);
            for (const StepRecord &record : records) {
                // SQLite refuses new values for a statement that has run until it is reset, so
                // each round starts with this.
                statement.reset();
                statement.bindText(1, record.sessionID);
                statement.bindInt(2, int(record.stepIndex));
                statement.bindText(3, record.stepData);
                statement.bindDate(4, record.timestamp);
                statement.run();
            }
        });
    });
}

// Gives one answer for each record, in the same order. For a new step, one whose index is taken
// and one that SQLite rejects, the list is inserted, alreadyStored, failed, and the first step
// stays stored.
QList<PuzzleDatabase::StepInsertion> PuzzleDatabase::insertUploadedSteps(const QList<StepRecord> &records)
{
    return onQueue([&] {
        QList<StepInsertion> answers;
        answers.reserve(records.size());
        transaction(connection(), [&] {
            Statement statement(connection(), insertStepOrIgnore);
            for (const StepRecord &record : records) {
                // Resetting at the top of the loop, not after run(), also readies the statement
                // after a round in which run() threw.
                statement.reset();
                bindStep(statement, record, StepUploadState::uploaded);
                try {
                    statement.run();
                    answers.append(sqlite3_changes(connection()) > 0 ? StepInsertion::inserted : StepInsertion::alreadyStored);
                } catch (const PuzzleDatabaseError &) {
                    // A failed statement undoes only itself, unless SQLite ended the whole transaction (a full disk, an
                    // I/O error): then the steps inserted so far are gone too, and the batch fails as one.
                    if (sqlite3_get_autocommit(connection()))
                        throw;
                    // The transaction is still open here, so the steps before this one stand and
                    // the loop goes on with the next record.
                    answers.append(StepInsertion::failed);
                }
            }
        });
        return answers;
    });
}

// An answer of 0 means that the highest step has index 0; a session without steps gives nullopt.
std::optional<qint64> PuzzleDatabase::maximumStepIndex(const QString &sessionID)
{
    return onQueue([&]() -> std::optional<qint64> {
        Statement statement(connection(), u"SELECT MAX(stepIndex) FROM Step WHERE sessionID = ?"_s);
        statement.bindText(1, sessionID);
        // MAX over no rows still returns one row, holding NULL. The null test is therefore what
        // recognizes a session without steps, not a failed step().
        if (!statement.step() || statement.isNull(0))
            return std::nullopt;
        return statement.int32(0);
    });
}

// Sorted by index, whatever the order in which the steps were stored.
QList<StepRecord> PuzzleDatabase::getSteps(const QString &sessionID)
{
    return onQueue([&] {
        Statement statement(connection(), stepColumns + u"FROM Step WHERE sessionID = ? ORDER BY stepIndex ASC"_s);
        statement.bindText(1, sessionID);
        QList<StepRecord> steps;
        while (statement.step())
            steps.append(readStepRecord(statement));
        return steps;
    });
}

// Counts the steps in every upload state, not just the pending ones.
qint64 PuzzleDatabase::stepCount(const QString &sessionID)
{
    return onQueue([&]() -> qint64 {
        Statement statement(connection(), u"SELECT COUNT(*) FROM Step WHERE sessionID = ?"_s);
        statement.bindText(1, sessionID);
        return statement.step() ? statement.int64(0) : 0;
    });
}

// Collects up to limit pending steps, puzzle by puzzle: the puzzle with the latest pending step
// comes first, but inside a puzzle the oldest step does. With A pending at 10 and 20, B at 15 and
// 30, and a limit of 3, the result is B15, B30, A10. Puzzles in passedOver are left out entirely.
QList<StepRecord> PuzzleDatabase::unsyncedSteps(int limit, const QSet<QString> &passedOver)
{
    return onQueue([&] {
        // A negative limit, as in SQL, is none.
        const qsizetype wanted = limit < 0 ? std::numeric_limits<qsizetype>::max() : limit;
        QList<StepRecord> steps;
        // Walking the pending steps from the latest back, each puzzle met for the first time is the next one to
        // go; only the rows of puzzles already taken, fewer than one page, are passed over on the way.
        Statement latest(connection(),
            u"SELECT Step.timestamp, Session.puzzleContentHash FROM Step CROSS JOIN Session ON Session.sessionID = Step.sessionID\n"
            "WHERE Step.uploadState = "_s
                + code(StepUploadState::pending) + u" ORDER BY Step.timestamp DESC"_s);
        // A puzzle passed over counts as taken already.
        QSet<QString> taken = passedOver;
        // With a limit of 0 the query is never stepped and the list stays empty.
        bool more = wanted > 0 && latest.step();
        while (more && steps.size() < wanted) {
            // Puzzles whose latest pending steps share one time go in the order of their hashes, as SQLite sorts them.
            const double time = latest.real(0);
            // Kept as UTF-8 because the bytes are what gets compared; QString compares UTF-16
            // units, which sort differently for characters beyond the basic plane.
            QList<QByteArray> tied;
            // Reads all rows of one time before any puzzle is appended, since the order within a
            // tie is known only then. It stops on the first row of an older time and leaves the
            // cursor there for the next round of the outer loop.
            for (; more && latest.real(0) == time; more = latest.step()) {
                const QString contentHash = latest.text(1);
                if (!taken.contains(contentHash)) {
                    taken.insert(contentHash);
                    tied.append(contentHash.toUtf8());
                }
            }
            std::sort(tied.begin(), tied.end());
            for (const QByteArray &contentHash : std::as_const(tied)) {
                // A tie can hold more puzzles than there is room for, so the room is checked again
                // before each one.
                if (steps.size() < wanted)
                    appendPendingSteps(QString::fromUtf8(contentHash), wanted - steps.size(), steps);
            }
        }
        return steps;
    });
}

// Appends at most count pending steps of one puzzle to the end of the list. It uses the connection
// without onQueue(), so it must be called from inside a queue call, as unsyncedSteps() does.
void PuzzleDatabase::appendPendingSteps(const QString &puzzleContentHash, qsizetype count, QList<StepRecord> &steps)
{
    // One cursor per session of the puzzle, each oldest first; merged by time, then by the order of storing.
    std::vector<std::unique_ptr<Statement>> cursors;
    Statement sessions(connection(), u"SELECT sessionID FROM Session WHERE puzzleContentHash = ?"_s);
    sessions.bindText(1, puzzleContentHash);
    while (sessions.step()) {
        auto cursor = std::make_unique<Statement>(connection(),
            stepColumns + u"FROM Step WHERE sessionID = ? AND uploadState = "_s + code(StepUploadState::pending) + u" ORDER BY timestamp, stepID"_s);
        cursor->bindText(1, sessions.text(0));
        // Only cursors that stand on a row are kept, so the merge can read each of them at once.
        // Sessions with nothing pending drop out here.
        if (cursor->step())
            cursors.push_back(std::move(cursor));
    }
    // Compares the rows two cursors stand on: column 4 is the time, column 0 the step identifier.
    // At an equal time of 10, step 7 goes before step 9.
    const auto earlier = [](const Statement &a, const Statement &b) {
        const double timeA = a.real(4);
        const double timeB = b.real(4);
        return timeA < timeB || (timeA == timeB && a.int64(0) < b.int64(0));
    };
    // Each round takes the earliest of the rows the cursors stand on and moves only that cursor
    // forward. With sessions at 10, 40 and at 20, the rounds give 10, 20, 40; a count of 2 ends
    // after 20.
    for (qsizetype added = 0; added < count && !cursors.empty(); ++added) {
        auto next = cursors.begin();
        // Starting at the second cursor is possible because the outer condition guarantees a first
        // one.
        for (auto cursor = cursors.begin() + 1; cursor != cursors.end(); ++cursor) {
            if (earlier(**cursor, **next))
                next = cursor;
        }
        steps.append(readStepRecord(**next));
        // A cursor that has run out must go, or the next round would read a row that is not there.
        // Erasing invalidates iterators, which is harmless because next is found anew in each
        // round.
        if (!(*next)->step())
            cursors.erase(next);
    }
}

void PuzzleDatabase::excludeAllPendingStepsFromSync()
{
    // Step identifiers start at 1.
    excludePendingStepsFromSync(0);
}

// Deletes single steps by identifier and whole sessions with their steps, all in one transaction.
// Either list may be empty, and identifiers that are not stored are passed over without an error.
void PuzzleDatabase::deleteHistory(const QList<qint64> &stepIDs, const QStringList &sessionIDs)
{
    if (stepIDs.isEmpty() && sessionIDs.isEmpty())
        return;
    onQueue([&] {
        transaction(connection(), [&] {
            Statement step(connection(), u"DELETE FROM Step WHERE stepID = ?"_s);
            for (const qint64 stepID : stepIDs) {
                step.reset();
                step.bindInt64(1, stepID);
                step.run();
            }
            Statement sessionSteps(connection(), u"DELETE FROM Step WHERE sessionID = ?"_s);
            Statement session(connection(), u"DELETE FROM Session WHERE sessionID = ?"_s);
            for (const QString &sessionID : sessionIDs) {
                // The steps go before the session they name, so no step is left pointing to a
                // deleted session.
                for (Statement *statement : {&sessionSteps, &session}) {
                    statement->reset();
                    statement->bindText(1, sessionID);
                    statement->run();
                }
            }
        });
    });
}

// Takes pending steps above the given identifier out of the upload; steps already uploaded keep
// their state. If lastStepID() gave 40 and steps 41 to 43 were stored since, passing 40 excludes
// those three and leaves a pending step 38 waiting.
void PuzzleDatabase::excludePendingStepsFromSync(qint64 afterStepID)
{
    onQueue([&] {
        Statement statement(connection(),
            u"UPDATE Step SET uploadState = "_s + code(StepUploadState::excluded) + u" WHERE uploadState = "_s + code(StepUploadState::pending)
                + u" AND stepID > ?"_s);
        statement.bindInt64(1, afterStepID);
        statement.run();
    });
}

// An empty table gives 0, which as a bound for excludePendingStepsFromSync() lets every step
// through.
qint64 PuzzleDatabase::lastStepID()
{
    return onQueue([&]() -> qint64 {
        // AUTOINCREMENT never hands out an identifier again, so a later step is always above this one.
        Statement statement(connection(), u"SELECT MAX(stepID) FROM Step"_s);
        return statement.step() && !statement.isNull(0) ? statement.int64(0) : 0;
    });
}

// Makes three writes in one transaction: the session, the step and the puzzle's completion. Each
// has its own handler, so one that fails is logged and the others are still tried. The result is
// true only if the step's row was inserted and the commit succeeded.
bool PuzzleDatabase::recordSolvingStep(const QString &sessionID, const QString &puzzleContentHash, platform::Date startDate, qint64 stepIndex,
    const QString &stepData, double percentComplete, bool isCompleted) noexcept
{
    const auto logged = [](const char *what, const PuzzleDatabaseError &error) {
        qCWarning(lcVantrelFoundation).noquote() << QString::fromLatin1(what) + error.description();
    };
    try {
        return onQueue([&] {
            // Taken once, so that the session, the step and the puzzle carry the same time.
            const platform::Date now = platform::Date::now();
            bool inserted = false;
            sqlite3 *db = connection();
            try {
                // If this fails, nothing else is tried: without an open transaction each write
                // would commit by itself.
                execute(db, u"BEGIN TRANSACTION"_s);
            } catch (const PuzzleDatabaseError &error) {
                logged("Failed to store a solving step: ", error);
                return false;
            }
            try {
                Statement statement(db, uR"sql(INSERT INTO Session (sessionID, puzzleContentHash, startDate, lastModifiedDate) VALUES (?, ?, ?, ?)
ON CONFLICT(sessionID) DO UPDATE SET puzzleContentHash = excluded.puzzleContentHash, lastModifiedDate = excluded.lastModifiedDate)sql"_s);
                statement.bindText(1, sessionID);
                statement.bindText(2, puzzleContentHash);
                statement.bindDate(3, startDate);
                statement.bindDate(4, now);
                statement.run();
            } catch (const PuzzleDatabaseError &error) {
                logged("Failed to record the session of a solving step: ", error);
            }
            try {
                // The index query and the insert are one statement: a step never takes an index at or below
                // one already stored for its session.
                Statement statement(db, uR"sql(INSERT OR IGNORE INTO Step (sessionID, stepIndex, stepData, timestamp, uploadState)
SELECT ?1, MAX(?2, COALESCE(MAX(stepIndex) + 1, 0)), ?3, ?4, ?5 FROM Step WHERE sessionID = ?1)sql"_s);
                statement.bindText(1, sessionID);
                // The given index is a lower bound. With steps 0 to 4 stored, asking for 3 stores
                // 5 and asking for 9 stores 9. In a session without steps the inner MAX is NULL,
                // COALESCE makes it 0, and asking for 0 stores 0.
                statement.bindInt64(2, stepIndex);
                statement.bindText(3, stepData);
                statement.bindDate(4, now);
                // Pending is the state that unsyncedSteps() looks for.
                statement.bindInt(5, int(StepUploadState::pending));
                statement.run();
                // Must be read before the puzzle update below, which would replace the count.
                inserted = sqlite3_changes(db) > 0;
            } catch (const PuzzleDatabaseError &error) {
                logged("Failed to store a solving step: ", error);
            }
            try {
                Statement statement(db, u"UPDATE Puzzle SET percentComplete = ?, isCompleted = ?, lastModifiedDate = ? WHERE contentHash = ?"_s);
                statement.bindDouble(1, percentComplete);
                statement.bindBool(2, isCompleted);
                statement.bindDate(3, now);
                statement.bindText(4, puzzleContentHash);
                statement.run();
            } catch (const PuzzleDatabaseError &error) {
                logged("Failed to update the completion of a puzzle: ", error);
            }
            try {
                execute(db, u"COMMIT"_s);
            } catch (const PuzzleDatabaseError &error) {
                // A failed commit can leave the transaction open, and the next BEGIN would then
                // fail. The result is ignored because SQLite may have ended the transaction
                // already, in which case there is nothing to roll back.
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                logged("Failed to store a solving step: ", error);
                // False even when the insert had succeeded, since the step did not outlast the
                // transaction.
                return false;
            }
            return inserted;
        });
    } catch (const std::exception &error) {
        // The function is noexcept, so an exception that left it would end the program. Errors
        // that get past the inner handlers are logged here and reported as a step not stored.
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to store a solving step: "_s + QString::fromUtf8(error.what());
        return false;
    }
}
