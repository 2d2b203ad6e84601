// Puzzle rows and their cloud-sync columns.

#include "PuzzleDatabase.h"

#include "PuzzleDatabase_p.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;
using namespace PuzzleDatabaseSQL;

namespace
{

// Far below SQLite's limit of bound parameters in one statement.
constexpr qsizetype ParameterBatch = 500;

// The positions 1 to 11 follow the column list in insertPuzzleSQL(); a column added there needs
// its binding here.
void bindPuzzleRecord(Statement &statement, const PuzzleRecord &record)
{
    statement.bindText(1, record.contentHash);
    statement.bindText(2, record.sourceID);
    statement.bindText(3, record.title);
    statement.bindText(4, record.author);
    statement.bindText(5, record.copyright);
    statement.bindInt64(6, record.publishDate);
    statement.bindDate(7, record.dateAdded);
    statement.bindText(8, record.localFileName);
    statement.bindDouble(9, record.percentComplete);
    statement.bindBool(10, record.isCompleted);
    statement.bindDate(11, record.lastModifiedDate);
}

// The verb decides what happens on a conflict: INSERT OR REPLACE overwrites the old row, INSERT OR
// IGNORE keeps it. The sync columns lastSyncDate and cloudRecordChangeTag are not in the list, so
// a row written by this statement starts with their defaults.
QString insertPuzzleSQL(const QString &verb)
{
    return verb
        + u" INTO Puzzle (contentHash, sourceID, title, author, copyright, publishDate, dateAdded,"
          " localFileName, percentComplete, isCompleted, lastModifiedDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s;
}

// Fills blanks only: the source where it is NULL or empty, the file name where it is empty.
const QString fileLocationSQL = uR"sql(UPDATE Puzzle SET
    sourceID = CASE WHEN sourceID IS NULL OR sourceID = '' THEN ?1 ELSE sourceID END,
    localFileName = CASE WHEN localFileName = '' THEN ?2 ELSE localFileName END
WHERE contentHash = ?3)sql"_s;

// Steps the statement to its end, so its parameters must be bound beforehand. No rows give an
// empty list.
QList<PuzzleRecord> readPuzzleRecords(Statement &statement)
{
    QList<PuzzleRecord> records;
    while (statement.step())
        records.append(readPuzzleRecord(statement));
    return records;
}

// Gives the marks for an IN list: a count of 3 becomes ?,?,? with no comma at the end.
QString placeholders(qsizetype count)
{
    QStringList marks;
    // Given a count, fill() also resizes the list, which is how the empty list gets its marks.
    marks.fill(u"?"_s, count);
    return marks.join(u',');
}

} // namespace

// Replaces a conflicting row as a whole. Because the old row is deleted first, its sync columns
// are lost too, which the narrower update methods below avoid.
void PuzzleDatabase::insertPuzzle(const PuzzleRecord &record)
{
    onQueue([&] {
        Statement statement(connection(), insertPuzzleSQL(u"INSERT OR REPLACE"_s));
        bindPuzzleRecord(statement, record);
        statement.run();
    });
}

// Answers true only if the row was added; an existing one is kept unchanged and answers false.
bool PuzzleDatabase::insertPuzzleIfAbsent(const PuzzleRecord &record)
{
    return onQueue([&] {
        Statement statement(connection(), insertPuzzleSQL(u"INSERT OR IGNORE"_s));
        bindPuzzleRecord(statement, record);
        statement.run();
        // An ignored insert counts as zero changed rows. The count must be read before the
        // connection runs another change.
        return sqlite3_changes(connection()) > 0;
    });
}

// Records a batch in three parts. Rows in filed overwrite what is stored, rows in kept are added
// only if absent and otherwise just fill blanks in the stored row, and the days in foundDays are
// removed from MissingPuzzle.
void PuzzleDatabase::recordFiledPuzzles(const QList<PuzzleRecord> &filed, const QList<PuzzleRecord> &kept, const QList<std::pair<QString, qint64>> &foundDays)
{
    onQueue([&] {
        // One transaction for the whole batch: one commit instead of one per row, and no batch half recorded.
        // Its commit is flushed to disk, unlike the others: the batch is reported filed only once its rows are
        // there, and one flush a batch costs little.
        execute(connection(), u"PRAGMA synchronous=FULL"_s);
        // SQLite does not let this setting change inside a transaction, so it is raised before and
        // restored after. The guard is declared ahead of the transaction and runs once that has
        // ended, also when it throws. It calls sqlite3_exec directly and ignores the result,
        // because an exception must not leave a destructor.
        const auto restore = qScopeGuard([&] { sqlite3_exec(connection(), "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr); });
        transaction(connection(), [&] {
            if (!filed.isEmpty()) {
                Statement insert(connection(), insertPuzzleSQL(u"INSERT OR REPLACE"_s));
                for (const PuzzleRecord &record : filed) {
                    bindPuzzleRecord(insert, record);
                    insert.run();
                    // The statement is prepared once for the whole list, and SQLite needs it reset
                    // before the next record can be bound.
                    insert.reset();
                }
            }
            if (!kept.isEmpty()) {
                // Insert and locate work as a pair. If the row exists, the insert is ignored and
                // locate fills only its blanks: a stored row with source x and no file name, met
                // by a record with source y and file a, ends up with x and a. After a real insert,
                // locate finds the record's own values and leaves them as they are.
                Statement insert(connection(), insertPuzzleSQL(u"INSERT OR IGNORE"_s));
                Statement locate(connection(), fileLocationSQL);
                for (const PuzzleRecord &record : kept) {
                    bindPuzzleRecord(insert, record);
                    insert.run();
                    insert.reset();
                    locate.bindText(1, record.sourceID);
                    locate.bindText(2, record.localFileName);
                    locate.bindText(3, record.contentHash);
                    locate.run();
                    locate.reset();
                }
            }
            if (!foundDays.isEmpty()) {
                // A day without an entry in the table matches nothing and is no error.
                Statement remove(connection(), u"DELETE FROM MissingPuzzle WHERE sourceID = ? AND dayOfCommonEra = ?"_s);
                for (const auto &[sourceID, day] : foundDays) {
                    remove.bindText(1, sourceID);
                    remove.bindInt(2, int(day));
                    remove.run();
                    remove.reset();
                }
            }
        });
    });
}

// A hash that is not stored gives nullopt.
std::optional<PuzzleRecord> PuzzleDatabase::getPuzzle(const QString &contentHash)
{
    return onQueue([&]() -> std::optional<PuzzleRecord> {
        Statement statement(connection(), puzzleColumns + u"FROM Puzzle WHERE contentHash = ?"_s);
        statement.bindText(1, contentHash);
        if (!statement.step())
            return std::nullopt;
        return readPuzzleRecord(statement);
    });
}

// Also stamps the row as modified now. An unknown hash matches no row and is passed over without
// an error.
void PuzzleDatabase::updatePuzzleCompletion(const QString &contentHash, double percentComplete, bool isCompleted)
{
    onQueue([&] {
        Statement statement(connection(), u"UPDATE Puzzle SET percentComplete = ?, isCompleted = ?, lastModifiedDate = ? WHERE contentHash = ?"_s);
        statement.bindDouble(1, percentComplete);
        statement.bindBool(2, isCompleted);
        statement.bindDate(3, platform::Date::now());
        statement.bindText(4, contentHash);
        statement.run();
    });
}

// Counts as a modification and moves lastModifiedDate, unlike the two methods for the file
// location below.
void PuzzleDatabase::updatePuzzlePublishDate(const QString &contentHash, qint64 publishDate)
{
    onQueue([&] {
        Statement statement(connection(), u"UPDATE Puzzle SET publishDate = ?, lastModifiedDate = ? WHERE contentHash = ?"_s);
        statement.bindInt64(1, publishDate);
        statement.bindDate(2, platform::Date::now());
        statement.bindText(3, contentHash);
        statement.run();
    });
}

// Never overwrites a source or file name that is already set, so repeating the call with other
// values has no effect. setPuzzleFileName() is the one that replaces a name.
void PuzzleDatabase::updatePuzzleFileLocation(const QString &contentHash, const std::optional<QString> &sourceID, const QString &localFileName)
{
    onQueue([&] {
        Statement statement(connection(), fileLocationSQL);
        statement.bindText(1, sourceID);
        statement.bindText(2, localFileName);
        statement.bindText(3, contentHash);
        statement.run();
    });
}

// Overwrites the name unconditionally and leaves lastModifiedDate alone.
void PuzzleDatabase::setPuzzleFileName(const QString &contentHash, const QString &localFileName)
{
    onQueue([&] {
        Statement statement(connection(), u"UPDATE Puzzle SET localFileName = ? WHERE contentHash = ?"_s);
        statement.bindText(1, localFileName);
        statement.bindText(2, contentHash);
        statement.run();
    });
}

void PuzzleDatabase::deletePuzzle(const QString &contentHash)
{
    onQueue([&] {
        // One transaction, so a failure half-way never leaves a puzzle without part of its history.
        transaction(connection(), [&] {
            // The order matters: the steps are found through their sessions, so deleting the
            // sessions first would leave the subquery empty and the steps behind. Each of the four
            // statements takes the hash as its only parameter.
            for (const QString &sql : {u"DELETE FROM Step WHERE sessionID IN (SELECT sessionID FROM Session WHERE puzzleContentHash = ?)"_s,
                     u"DELETE FROM Session WHERE puzzleContentHash = ?"_s, u"DELETE FROM PuzzleSelection WHERE puzzleContentHash = ?"_s,
                     u"DELETE FROM Puzzle WHERE contentHash = ?"_s}) {
                Statement statement(connection(), sql);
                statement.bindText(1, contentHash);
                statement.run();
            }
        });
    });
}

// The most recently added puzzle comes first.
QList<PuzzleRecord> PuzzleDatabase::allPuzzles()
{
    return onQueue([&] {
        Statement statement(connection(), puzzleColumns + u"FROM Puzzle ORDER BY dateAdded DESC"_s);
        return readPuzzleRecords(statement);
    });
}

// Puzzles whose source is NULL are not found by any sourceID, since an SQL comparison with NULL is
// never true.
QList<PuzzleRecord> PuzzleDatabase::allPuzzles(const QString &sourceID)
{
    return onQueue([&] {
        Statement statement(connection(), puzzleColumns + u"FROM Puzzle WHERE sourceID = ? ORDER BY dateAdded DESC"_s);
        statement.bindText(1, sourceID);
        return readPuzzleRecords(statement);
    });
}

// A source can have several puzzles for one day; the one furthest along counts. nullopt means that
// there is no puzzle for the day, while 0 is a stored puzzle without progress.
std::optional<double> PuzzleDatabase::completionProgress(const QString &sourceID, qint64 publishDate)
{
    return onQueue([&]() -> std::optional<double> {
        Statement statement(connection(), u"SELECT percentComplete FROM Puzzle WHERE sourceID = ? AND publishDate = ? ORDER BY percentComplete DESC"_s);
        statement.bindText(1, sourceID);
        statement.bindInt(2, int(publishDate));
        if (!statement.step())
            return std::nullopt;
        return statement.real(0);
    });
}

// Both ends are included. A day with two puzzles appears twice in the list, which
// completionProgressByDay() avoids, and a range whose start lies after its end gives an empty
// list.
QList<PuzzleDatabase::DayCompletion> PuzzleDatabase::puzzlesInDateRange(const QString &sourceID, qint64 fromDay, qint64 toDay)
{
    return onQueue([&] {
        Statement statement(connection(),
            u"SELECT publishDate, percentComplete FROM Puzzle WHERE sourceID = ? AND publishDate >= ? AND publishDate <= ? ORDER BY publishDate ASC"_s);
        statement.bindText(1, sourceID);
        statement.bindInt(2, int(fromDay));
        statement.bindInt(3, int(toDay));
        QList<DayCompletion> days;
        while (statement.step())
            days.append(DayCompletion {statement.int32(0), statement.real(1)});
        return days;
    });
}

// Answers for a whole range in one query what completionProgress() answers for one day. Days
// without a puzzle are absent from the hash instead of being listed with 0.
QHash<qint64, double> PuzzleDatabase::completionProgressByDay(const QString &sourceID, qint64 fromDay, qint64 toDay)
{
    return onQueue([&] {
        // Per day the first row in the order completionProgress() reads them: the highest completion, NULL last.
        Statement statement(connection(),
            u"SELECT publishDate, percentComplete FROM Puzzle WHERE sourceID = ? AND publishDate >= ? AND publishDate <= ?"
            " ORDER BY publishDate ASC, percentComplete DESC"_s);
        statement.bindText(1, sourceID);
        statement.bindInt64(2, fromDay);
        statement.bindInt64(3, toDay);
        QHash<qint64, double> days;
        while (statement.step()) {
            const qint64 day = statement.int64(0);
            // The first row of a day is the one to keep, and insert() would overwrite it. With 0.8
            // and 0.3 on day 10, 0.8 is read first and 0.3 is skipped.
            if (!days.contains(day))
                days.insert(day, statement.real(1));
        }
        return days;
    });
}

// Despite its name, beforeDay is itself included. The latest day comes first: with unsolved
// puzzles on days 5, 7 and 9, a beforeDay of 7 and a limit of 2 give 7, 5. A day with two unsolved
// puzzles is listed twice and uses up two places of the limit.
QList<qint64> PuzzleDatabase::nextUnsolvedDate(const QString &sourceID, qint64 beforeDay, int limit)
{
    return onQueue([&] {
        Statement statement(
            connection(), u"SELECT publishDate FROM Puzzle WHERE sourceID = ? AND publishDate <= ? AND isCompleted = 0 ORDER BY publishDate DESC LIMIT ?"_s);
        statement.bindText(1, sourceID);
        statement.bindInt(2, int(beforeDay));
        // SQLite takes a negative LIMIT as no limit.
        statement.bindInt(3, limit);
        QList<qint64> days;
        while (statement.step())
            days.append(statement.int32(0));
        return days;
    });
}

// Whether a row comes back is the whole answer; the selected 1 is never read, and LIMIT 1 ends the
// search at the first match.
bool PuzzleDatabase::puzzleExists(const QString &sourceID, qint64 publishDate)
{
    return onQueue([&] {
        Statement statement(connection(), u"SELECT 1 FROM Puzzle WHERE sourceID = ? AND publishDate = ? LIMIT 1"_s);
        statement.bindText(1, sourceID);
        statement.bindInt(2, int(publishDate));
        return statement.step();
    });
}

qint64 PuzzleDatabase::puzzleCount(const QString &sourceID)
{
    return onQueue([&]() -> qint64 {
        Statement statement(connection(), u"SELECT COUNT(*) FROM Puzzle WHERE sourceID = ?"_s);
        statement.bindText(1, sourceID);
        return statement.step() ? statement.int64(0) : 0;
    });
}

// Goes by a missing lastSyncDate alone, so an update that only moves lastModifiedDate does not
// bring a synced puzzle back into this list. The longest unchanged puzzle comes first.
QList<PuzzleRecord> PuzzleDatabase::unsyncedPuzzles()
{
    return onQueue([&] {
        Statement statement(connection(), puzzleColumns + u"FROM Puzzle WHERE lastSyncDate IS NULL ORDER BY lastModifiedDate ASC"_s);
        return readPuzzleRecords(statement);
    });
}

// Finds the puzzles that have at least one of the given sessions but no cloud change tag. Sessions
// that are not stored add nothing.
QList<PuzzleRecord> PuzzleDatabase::puzzlesMissingFromCloud(const QSet<QString> &sessionIDs)
{
    if (sessionIDs.isEmpty())
        return {};
    // A set cannot be sliced, so its identifiers are copied into a list that mid() can cut into
    // batches.
    const QStringList identifiers(sessionIDs.cbegin(), sessionIDs.cend());
    return onQueue([&] {
        QList<PuzzleRecord> records;
        // Batches of identifiers; a puzzle whose sessions fall into two batches is listed once.
        QSet<QString> listed;
        // For 1200 identifiers the batches start at 0, 500 and 1000 and hold 500, 500 and 200, as
        // mid() stops at the end of the list.
        for (qsizetype start = 0; start < identifiers.size(); start += ParameterBatch) {
            const QStringList batch = identifiers.mid(start, ParameterBatch);
            // Prepared anew for each batch because the number of marks must match the batch, and
            // the last one is usually shorter.
            Statement statement(connection(),
                puzzleColumns
                    + u"FROM Puzzle WHERE cloudRecordChangeTag IS NULL AND contentHash IN (\n"
                      "SELECT puzzleContentHash FROM Session WHERE sessionID IN ("_s
                    + placeholders(batch.size()) + u")\n)"_s);
            // SQL parameters count from 1 and the list from 0, hence the shift by one.
            for (qsizetype i = 0; i < batch.size(); ++i)
                statement.bindText(int(i + 1), batch[i]);
            while (statement.step()) {
                PuzzleRecord record = readPuzzleRecord(statement);
                // Inside one batch the IN clause already yields a puzzle once, however many of its
                // sessions match; this check is for repeats between batches.
                if (!listed.contains(record.contentHash)) {
                    listed.insert(record.contentHash);
                    records.append(std::move(record));
                }
            }
        }
        return records;
    });
}

// Sets both sync columns: the date takes the puzzle off unsyncedPuzzles(), and the tag is what
// puzzlesMissingFromCloud() tests.
void PuzzleDatabase::updateSyncStatus(const QString &contentHash, const std::optional<QString> &changeTag)
{
    onQueue([&] {
        Statement statement(connection(), u"UPDATE Puzzle SET lastSyncDate = ?, cloudRecordChangeTag = ? WHERE contentHash = ?"_s);
        statement.bindDate(1, platform::Date::now());
        statement.bindText(2, changeTag);
        statement.bindText(3, contentHash);
        statement.run();
    });
}

// Uses the row's own modification date as its sync date, not the present time. The change tag is
// not touched, so puzzlesMissingFromCloud() can still list these puzzles.
void PuzzleDatabase::markAllPuzzlesSynced()
{
    onQueue([&] { execute(connection(), u"UPDATE Puzzle SET lastSyncDate = lastModifiedDate WHERE lastSyncDate IS NULL"_s); });
}

// Does the same as markAllPuzzlesSynced() for the given puzzles only. One that already has a sync
// date keeps it.
void PuzzleDatabase::markPuzzlesSynced(const QSet<QString> &contentHashes)
{
    if (contentHashes.isEmpty())
        return;
    const QStringList hashes(contentHashes.cbegin(), contentHashes.cend());
    onQueue([&] {
        // Joins the batches into one change, so a failure in a later batch does not leave the
        // earlier ones marked.
        transaction(connection(), [&] {
            for (qsizetype start = 0; start < hashes.size(); start += ParameterBatch) {
                const QStringList batch = hashes.mid(start, ParameterBatch);
                Statement statement(connection(),
                    u"UPDATE Puzzle SET lastSyncDate = lastModifiedDate WHERE lastSyncDate IS NULL AND contentHash IN ("_s + placeholders(batch.size())
                        + u")"_s);
                for (qsizetype i = 0; i < batch.size(); ++i)
                    statement.bindText(int(i + 1), batch[i]);
                statement.run();
            }
        });
    });
}

// Marks the steps as uploaded whatever state they were in, so an excluded step changes too. The
// result counts the rows updated: for 4, 5 and 99, with 99 no longer stored, it is 2. A step that
// was uploaded already still counts, as SQLite counts matched rows and not changed values.
qint64 PuzzleDatabase::markStepsSynced(const QList<qint64> &stepIDs)
{
    if (stepIDs.isEmpty())
        return 0;
    return onQueue([&] {
        qint64 changed = 0;
        // Handles the batch that begins at start and adds to changed, which it shares with the
        // code below. It uses the connection directly, so it has to stay inside the queue call.
        const auto markBatch = [&](qsizetype start) {
            const QList<qint64> batch = stepIDs.mid(start, ParameterBatch);
            Statement statement(connection(),
                u"UPDATE Step SET uploadState = "_s + QString::number(int(StepUploadState::uploaded)) + u" WHERE stepID IN ("_s + placeholders(batch.size())
                    + u")"_s);
            for (qsizetype i = 0; i < batch.size(); ++i)
                statement.bindInt64(int(i + 1), batch[i]);
            statement.run();
            // Added up per batch, because each update replaces the connection's count.
            changed += sqlite3_changes(connection());
        };
        // A single batch is one statement, which SQLite applies as a whole or not at all, so it
        // needs no transaction of its own. With 501 identifiers there are two statements, and the
        // transaction makes them succeed or fail together.
        if (stepIDs.size() <= ParameterBatch) {
            markBatch(0);
        } else {
            transaction(connection(), [&] {
                for (qsizetype start = 0; start < stepIDs.size(); start += ParameterBatch)
                    markBatch(start);
            });
        }
        return changed;
    });
}
