// Missing puzzles, selections, the cloud-sync state and the diagnostics counts.

#include "PuzzleDatabase.h"

#include "PuzzleDatabase_p.h"

#include <map>

using namespace Qt::StringLiterals;
using namespace PuzzleDatabaseSQL;

namespace
{

// Gives the enumerator's number as decimal text, for SQL that is put together as a string instead
// of being bound. The same numbers are stored in Step.uploadState, so renumbering the enum would
// change what existing rows mean.
QString code(StepUploadState state)
{
    return QString::number(int(state));
}

// A missing row and a row holding NULL both come back as absent. There is no onQueue() here, so
// callers must already be inside one. The value column holds text, blobs or dates depending on the
// key, so this suits keys that were written with bindText().
std::optional<QString> readSyncStateText(sqlite3 *connection, const QString &key)
{
    Statement statement(connection, u"SELECT value FROM SyncState WHERE key = ?"_s);
    statement.bindText(1, key);
    if (!statement.step())
        return std::nullopt;
    return statement.optionalText(0);
}

} // namespace

void PuzzleDatabase::insertMissingPuzzle(const MissingPuzzleRecord &record)
{
    onQueue([&] {
        // OR REPLACE deletes a row that collides on a unique key before inserting, so recording
        // the same puzzle again updates it instead of throwing.
        Statement statement(connection(), u"INSERT OR REPLACE INTO MissingPuzzle (sourceID, dayOfCommonEra, statusCode, recordedDate) VALUES (?, ?, ?, ?)"_s);
        statement.bindText(1, record.sourceID);
        statement.bindInt(2, int(record.dayOfCommonEra));
        statement.bindInt(3, int(record.statusCode));
        statement.bindDate(4, record.recordedDate);
        statement.run();
    });
}

bool PuzzleDatabase::isMissingPuzzle(const QString &sourceID, qint64 dayOfCommonEra)
{
    return onQueue([&] {
        Statement statement(connection(), u"SELECT 1 FROM MissingPuzzle WHERE sourceID = ? AND dayOfCommonEra = ?"_s);
        statement.bindText(1, sourceID);
        statement.bindInt(2, int(dayOfCommonEra));
        // The selected 1 is never read: whether a row exists is the whole answer.
        return statement.step();
    });
}

std::optional<MissingPuzzleRecord> PuzzleDatabase::missingPuzzle(const QString &sourceID, qint64 dayOfCommonEra)
{
    // The return type is spelled out because std::nullopt and the record would otherwise be
    // deduced as two different types.
    return onQueue([&]() -> std::optional<MissingPuzzleRecord> {
        Statement statement(connection(), u"SELECT statusCode, recordedDate FROM MissingPuzzle WHERE sourceID = ? AND dayOfCommonEra = ?"_s);
        statement.bindText(1, sourceID);
        statement.bindInt(2, int(dayOfCommonEra));
        if (!statement.step())
            return std::nullopt;
        // The source and the day are taken from the arguments, so column 0 here is the status
        // code, unlike in getMissingPuzzles().
        return MissingPuzzleRecord {sourceID, dayOfCommonEra, statement.int32(0), statement.date(1)};
    });
}

QList<MissingPuzzleRecord> PuzzleDatabase::getMissingPuzzles(const QString &sourceID)
{
    return onQueue([&] {
        Statement statement(connection(), u"SELECT sourceID, dayOfCommonEra, statusCode, recordedDate FROM MissingPuzzle WHERE sourceID = ?"_s);
        statement.bindText(1, sourceID);
        QList<MissingPuzzleRecord> records;
        // Without an ORDER BY the order of the records is unspecified, so callers must not rely on
        // it.
        while (statement.step())
            records.append(MissingPuzzleRecord {statement.text(0), statement.int32(1), statement.int32(2), statement.date(3)});
        return records;
    });
}

// Both ends are included: 10 to 12 covers days 10, 11 and 12. A fromDay after toDay matches
// nothing and gives an empty list.
QList<MissingPuzzleRecord> PuzzleDatabase::missingPuzzlesInDateRange(const QString &sourceID, qint64 fromDay, qint64 toDay)
{
    return onQueue([&] {
        Statement statement(connection(),
            u"SELECT dayOfCommonEra, statusCode, recordedDate FROM MissingPuzzle WHERE sourceID = ? AND dayOfCommonEra >= ? AND dayOfCommonEra <= ?"_s);
        statement.bindText(1, sourceID);
        statement.bindInt64(2, fromDay);
        statement.bindInt64(3, toDay);
        QList<MissingPuzzleRecord> records;
        while (statement.step())
            records.append(MissingPuzzleRecord {sourceID, statement.int64(0), statement.int32(1), statement.date(2)});
        return records;
    });
}

void PuzzleDatabase::deleteMissingPuzzle(const QString &sourceID, qint64 dayOfCommonEra)
{
    onQueue([&] {
        Statement statement(connection(), u"DELETE FROM MissingPuzzle WHERE sourceID = ? AND dayOfCommonEra = ?"_s);
        statement.bindText(1, sourceID);
        statement.bindInt(2, int(dayOfCommonEra));
        // Deleting a day that was not recorded is no error, since the statement still ends with
        // SQLITE_DONE.
        statement.run();
    });
}

void PuzzleDatabase::reassignSourceIDs(const QMap<QString, QString> &newIDsByOldID)
{
    onQueue([&] {
        // One transaction spans the whole map, so a failure on a later pair also undoes the
        // earlier ones and no library is left half renamed.
        transaction(connection(), [&] {
            for (auto it = newIDsByOldID.cbegin(); it != newIDsByOldID.cend(); ++it) {
                const QString &oldID = it.key();
                const QString &newID = it.value();
                // Both statements take the new identifier first and the old one second, so they
                // share the bindings below. OR IGNORE skips a row that would break a uniqueness
                // rule. If the old source has days 5 and 6 and the new one has day 6, day 5 moves
                // and the old day 6 stays behind for the DELETE.
                for (const QString &sql :
                    {u"UPDATE Puzzle SET sourceID = ? WHERE sourceID = ?"_s, u"UPDATE OR IGNORE MissingPuzzle SET sourceID = ? WHERE sourceID = ?"_s}) {
                    Statement statement(connection(), sql);
                    statement.bindText(1, newID);
                    statement.bindText(2, oldID);
                    statement.run();
                }
                // What stayed under the old identifier is a day the new one has already; the new one's record wins.
                Statement leftovers(connection(), u"DELETE FROM MissingPuzzle WHERE sourceID = ?"_s);
                leftovers.bindText(1, oldID);
                leftovers.run();
            }
        });
    });
}

void PuzzleDatabase::saveSelection(GridPosition square, PuzzleFocusDirection direction, const QString &puzzleContentHash)
{
    onQueue([&] {
        Statement statement(connection(),
            u"INSERT OR REPLACE INTO PuzzleSelection (puzzleContentHash, selectedColumn, selectedRow, direction, lastModifiedDate) VALUES (?, ?, ?, ?, ?)"_s);
        statement.bindText(1, puzzleContentHash);
        statement.bindInt(2, int(square.column));
        statement.bindInt(3, int(square.row));
        // The direction is stored as a word, and selection() accepts exactly these two spellings;
        // a new direction has to be added in both places.
        statement.bindText(4, direction == PuzzleFocusDirection::down ? u"down"_s : u"across"_s);
        statement.bindDate(5, platform::Date::now());
        statement.run();
    });
}

std::optional<PuzzleDatabase::Selection> PuzzleDatabase::selection(const QString &puzzleContentHash)
{
    return onQueue([&]() -> std::optional<Selection> {
        Statement statement(connection(), u"SELECT selectedColumn, selectedRow, direction FROM PuzzleSelection WHERE puzzleContentHash = ?"_s);
        statement.bindText(1, puzzleContentHash);
        // The order matters: column 2 may be read only after step() has returned a row.
        if (!statement.step() || statement.isNull(2))
            return std::nullopt;
        const QString direction = statement.text(2);
        // An unknown word counts as no selection instead of falling through to across below. The
        // comparison is case-sensitive, so "Down" is rejected.
        if (direction != u"across"_s && direction != u"down"_s)
            return std::nullopt;
        return Selection {
            GridPosition {statement.int32(0), statement.int32(1)}, direction == u"down"_s ? PuzzleFocusDirection::down : PuzzleFocusDirection::across};
    });
}

// An absent token keeps its row with a NULL value, which loadServerChangeToken() reads the same
// way as no row. The key alone decides what is stored, and setOutsideFilePath() uses this method
// for file paths as well.
void PuzzleDatabase::saveServerChangeToken(const std::optional<QByteArray> &token, const QString &key)
{
    onQueue([&] {
        Statement statement(connection(), u"INSERT OR REPLACE INTO SyncState (key, value) VALUES (?, ?)"_s);
        statement.bindText(1, key);
        if (token)
            statement.bindBlob(2, *token);
        else
            statement.bindNull(2);
        statement.run();
    });
}

std::optional<QByteArray> PuzzleDatabase::loadServerChangeToken(const QString &key)
{
    return onQueue([&]() -> std::optional<QByteArray> {
        Statement statement(connection(), u"SELECT value FROM SyncState WHERE key = ?"_s);
        statement.bindText(1, key);
        if (!statement.step() || statement.isNull(0))
            return std::nullopt;
        QByteArray bytes = statement.blob(0);
        // An empty blob also counts as no token, so callers never receive an empty array.
        if (bytes.isEmpty())
            return std::nullopt;
        return bytes;
    });
}

namespace
{

// The prefix keeps file paths apart from the other SyncState entries: hash "ab12" is stored under
// "outsideFile.ab12".
QString outsideFileKey(const QString &contentHash)
{
    return u"outsideFile."_s + contentHash;
}

} // namespace

void PuzzleDatabase::setOutsideFilePath(const QString &contentHash, const QString &path)
{
    // An empty path clears the entry, because it is saved as NULL and outsideFilePath() then finds
    // nothing.
    saveServerChangeToken(path.isEmpty() ? std::nullopt : std::optional<QByteArray>(path.toUtf8()), outsideFileKey(contentHash));
}

std::optional<QString> PuzzleDatabase::outsideFilePath(const QString &contentHash)
{
    const std::optional<QByteArray> bytes = loadServerChangeToken(outsideFileKey(contentHash));
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

// Returns true only when a different environment was recorded before and its sync marks were
// reset. With nothing recorded, the name is stored and the result is false; with the same name,
// nothing is written.
bool PuzzleDatabase::adoptCloudEnvironment(const QString &environment, const QString &tokenKey)
{
    return onQueue([&] {
        const std::optional<QString> recorded = readSyncStateText(connection(), cloudKitEnvironmentKey);
        if (recorded == environment)
            return false;
        // The reset and the new name are committed together. After a rollback the old name is
        // still recorded, so the next call does the whole reset again.
        transaction(connection(), [&] {
            if (recorded) {
                // Excluded steps keep their state. Only puzzles with a change tag lose their sync
                // date and so count as awaiting upload again; one with a date but no tag stays
                // local-only, as syncDiagnosticSummary() counts it.
                execute(connection(),
                    u"UPDATE Step SET uploadState = "_s + code(StepUploadState::pending) + u" WHERE uploadState = "_s + code(StepUploadState::uploaded)
                        + u";\nUPDATE Puzzle SET lastSyncDate = NULL, cloudRecordChangeTag = NULL WHERE cloudRecordChangeTag IS NOT NULL;"_s);
                // The token belongs to the previous environment; without it
                // loadServerChangeToken() reports none for this key.
                Statement forget(connection(), u"DELETE FROM SyncState WHERE key = ?"_s);
                forget.bindText(1, tokenKey);
                forget.run();
            }
            Statement record(connection(), u"INSERT OR REPLACE INTO SyncState (key, value) VALUES (?, ?)"_s);
            record.bindText(1, cloudKitEnvironmentKey);
            record.bindText(2, environment);
            record.run();
        });
        // This was read before the transaction, so it still tells whether there was an earlier
        // environment.
        return recorded.has_value();
    });
}

PuzzleDatabase::SyncDiagnosticSummary PuzzleDatabase::syncDiagnosticSummary(const QString &changeTokenKey, qint64 recentPuzzleLimit)
{
    SyncDiagnosticSummary summary;
    // loadServerChangeToken() makes its own onQueue() call, so it comes before the block below
    // instead of inside it.
    summary.hasServerChangeToken = loadServerChangeToken(changeTokenKey).has_value();
    onQueue([&] {
        sqlite3 *db = connection();
        summary.recordedEnvironment = readSyncStateText(db, cloudKitEnvironmentKey);
        {
            // Each IS NULL test yields 0 or 1, so SUM counts the matching rows; on an empty table
            // SUM is NULL, which COALESCE turns into 0. The groups can overlap: a puzzle with a
            // tag but no sync date counts as both known to the cloud and awaiting upload, so they
            // need not add up to the total.
            Statement puzzles(db,
                u"SELECT COUNT(*), COALESCE(SUM(cloudRecordChangeTag IS NOT NULL), 0), COALESCE(SUM(lastSyncDate IS NULL), 0),\n"
                "       COALESCE(SUM(cloudRecordChangeTag IS NULL AND lastSyncDate IS NOT NULL), 0)\n"
                "FROM Puzzle"_s);
            if (puzzles.step()) {
                summary.puzzleCount = puzzles.int64(0);
                summary.puzzlesKnownToCloudCount = puzzles.int64(1);
                summary.puzzlesAwaitingUploadCount = puzzles.int64(2);
                summary.puzzlesLocalOnlyCount = puzzles.int64(3);
            }
        }
        {
            Statement sessions(db, u"SELECT COUNT(*) FROM Session"_s);
            summary.sessionCount = sessions.step() ? sessions.int64(0) : 0;
        }
        {
            std::map<int, qint64> counts;
            Statement steps(db, u"SELECT uploadState, COUNT(*) FROM Step GROUP BY uploadState"_s);
            while (steps.step())
                counts[steps.int32(0)] = steps.int64(1);
            // GROUP BY returns no row for a state without steps; operator[] then inserts and
            // returns 0.
            summary.pendingStepCount = counts[int(StepUploadState::pending)];
            summary.uploadedStepCount = counts[int(StepUploadState::uploaded)];
            summary.excludedStepCount = counts[int(StepUploadState::excluded)];
        }
        // The LEFT JOIN keeps sessions without steps, while the inner JOIN drops sessions whose
        // puzzle has no row. A puzzle with one session of 3 pending steps and one empty session
        // gives four joined rows and the counts 3, 0, 0. Its last activity is the newest step's
        // time; the session dates are used only when none of its sessions has a step.
        Statement recent(db,
            u"SELECT Session.puzzleContentHash, Puzzle.cloudRecordChangeTag IS NOT NULL,\n"
            "       COALESCE(SUM(Step.uploadState = "_s
                + code(StepUploadState::pending) + u"), 0),\n       COALESCE(SUM(Step.uploadState = "_s + code(StepUploadState::uploaded)
                + u"), 0),\n       COALESCE(SUM(Step.uploadState = "_s + code(StepUploadState::excluded)
                + u"), 0),\n"
                  "       COALESCE(MAX(Step.timestamp), MAX(Session.lastModifiedDate)) AS lastActivity\n"
                  "FROM Session\n"
                  "JOIN Puzzle ON Puzzle.contentHash = Session.puzzleContentHash\n"
                  "LEFT JOIN Step ON Step.sessionID = Session.sessionID\n"
                  "GROUP BY Session.puzzleContentHash\n"
                  "ORDER BY lastActivity DESC\n"
                  "LIMIT ?"_s);
        // SQLite treats a negative LIMIT as no limit, and 0 returns no puzzles.
        recent.bindInt64(1, recentPuzzleLimit);
        while (recent.step()) {
            summary.recentPuzzles.append(
                SyncDiagnosticPuzzle {recent.text(0), recent.int64(1) != 0, recent.int64(2), recent.int64(3), recent.int64(4), recent.date(5)});
        }
    });
    return summary;
}

bool PuzzleDatabase::hasRecordedLibraryImport()
{
    return onQueue([&] {
        // A row with a NULL value does not count as an import.
        Statement statement(connection(), u"SELECT 1 FROM SyncState WHERE key = ? AND value IS NOT NULL"_s);
        statement.bindText(1, libraryImportCompletedKey);
        return statement.step();
    });
}

void PuzzleDatabase::recordLibraryImport()
{
    onQueue([&] {
        Statement statement(connection(), u"INSERT OR REPLACE INTO SyncState (key, value) VALUES (?, ?)"_s);
        statement.bindText(1, libraryImportCompletedKey);
        // The date is there to make the value non-NULL, which is all hasRecordedLibraryImport()
        // tests; recording again replaces it with the newer time.
        statement.bindDate(2, platform::Date::now());
        statement.run();
    });
}
