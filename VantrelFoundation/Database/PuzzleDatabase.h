#pragma once

#include <VantrelFoundation/Database/MissingPuzzleRecord.h>
#include <VantrelFoundation/Database/PuzzleDatabaseError.h>
#include <VantrelFoundation/Database/PuzzleRecord.h>
#include <VantrelFoundation/Database/SessionRecord.h>
#include <VantrelFoundation/Database/StepUploadState.h>
#include <VantrelFoundation/Database/SyncDiagnostics.h>
#include <VantrelFoundation/Model/GridPosition.h>
#include <VantrelFoundation/Model/PuzzleFocusDirection.h>
#include <VantrelFoundation/Model/StepRecord.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Dispatch/SerialQueue.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>

struct sqlite3;

/**
 * The SQLite store beside the puzzle library: the puzzles the library knows, their solving sessions and
 * steps, the days a source had no puzzle, each puzzle's last selection and the cloud-sync state.
 *
 * One connection per object, in write-ahead-log mode with foreign keys enforced. The file is opened and its
 * schema brought to version 6 by open(), on the calling thread; afterwards every operation runs whole and
 * synchronously on the object's serial queue ("com.fenwary.vantrel.puzzledb"), so statements of different
 * callers never interleave and a multi-statement operation is seen whole by every other caller. Any thread
 * may call an operation; calling one from inside the queue (from another operation's body) is refused with
 * std::logic_error instead of waiting forever.
 *
 * Every operation throws PuzzleDatabaseError (sqlError with SQLite's message and result code) when a
 * statement fails to prepare, bind or run. A read ends only when SQLite says it is done: a busy, interrupted
 * or failing database throws rather than reading as "nothing there".
 *
 * Stored values: dates are REAL seconds since 2001-01-01 UTC, publication days INTEGER days of the common
 * era, Booleans 0 or 1, step upload states the codes of StepUploadState.
 *
 * Durability: synchronous=NORMAL under the write-ahead log. A crash of the application loses nothing; a
 * power cut may lose the last transactions, which the puzzle files' own solving histories cover.
 */
class VANTRELFOUNDATION_EXPORT PuzzleDatabase
{
public:
    using SyncDiagnosticSummary = ::SyncDiagnosticSummary;
    using SyncDiagnosticPuzzle = ::SyncDiagnosticPuzzle;

    /** The last selection of a puzzle. */
    struct Selection
    {
        GridPosition square;
        PuzzleFocusDirection direction = PuzzleFocusDirection::across;
        bool operator==(const Selection &) const = default;
    };

    /** One puzzle of puzzlesInDateRange(): its publication day and completion. */
    struct DayCompletion
    {
        qint64 dayOfCommonEra = 0;
        double percentComplete = 0.0;
        bool operator==(const DayCompletion &) const = default;
    };

    /** The schema version this code writes. */
    static constexpr int schemaVersion = 6;
    /** The SyncState key of the CloudKit environment last adopted. */
    static inline const QString cloudKitEnvironmentKey = QStringLiteral("cloudKitEnvironment");
    /** The SyncState key under which the finished import of the earlier library is recorded. */
    static inline const QString libraryImportCompletedKey = QStringLiteral("legacyLibraryImportCompleted");

    /** How long a statement waits for another connection's lock by default, in seconds. */
    static constexpr double defaultBusyTimeout = 10.0;

    /** Whether opening reads the whole file for damage first, or leaves that to integrityCheck() later. */
    enum class OpeningCheck { wholeFile, deferred };
    /**
     * Opens (creating when missing) the database file at `databaseURL`, sets its pragmas, checks the file's
     * integrity (SQLite's quick check, unless `check` defers it) and upgrades its schema to version 6. A file of
     * a later version is opened as it is. Every statement, these included, waits up to `busyTimeout` seconds for
     * a lock another connection holds.
     * \throws PuzzleDatabaseError failedToOpen with the path, or sqlError: SQLITE_BUSY or SQLITE_LOCKED when
     * the file stayed locked, SQLITE_NOTADB or SQLITE_CORRUPT when it is not a sound database,
     * SQLITE_READONLY when it can only be read.
     */
    [[nodiscard]] static std::shared_ptr<PuzzleDatabase> open(
        const QUrl &databaseURL, double busyTimeout = defaultBusyTimeout, OpeningCheck check = OpeningCheck::wholeFile);

    /** What integrityCheck() found. */
    enum class Integrity { sound, damaged, unknown };
    /**
     * SQLite's quick check of the database file at `databaseURL` over a read-only connection of its own, so the
     * database's queue and its writers go on meanwhile. `unknown` when the check could not run or was stopped:
     * `stop` is looked at every few thousand instructions. Runs on the calling thread; for a worker.
     */
    [[nodiscard]] static Integrity integrityCheck(const QUrl &databaseURL, const std::stop_token &stop = {});
    /**
     * Opens the existing database file at `databaseURL` for reading only: nothing is created, checked or upgraded,
     * and every write fails. For looking at a library without changing it.
     * \throws PuzzleDatabaseError failedToOpen with the path (also when the file does not exist).
     */
    [[nodiscard]] static std::shared_ptr<PuzzleDatabase> openReadOnly(const QUrl &databaseURL, double busyTimeout = defaultBusyTimeout);
    /** Closes the connection. */
    ~PuzzleDatabase();
    PuzzleDatabase(const PuzzleDatabase &) = delete;
    PuzzleDatabase &operator=(const PuzzleDatabase &) = delete;

    const QUrl &databaseURL() const { return m_databaseURL; }

    /** @name Puzzle rows
     * @{ */
    /** Inserts or replaces the whole row; a replaced row counts as awaiting upload and unknown to the cloud again. */
    void insertPuzzle(const PuzzleRecord &record);
    /** Inserts unless the content hash is stored; true when a row was inserted. */
    bool insertPuzzleIfAbsent(const PuzzleRecord &record);
    /**
     * The rows of a batch of filed puzzles, in one transaction: each of `filed` inserted or replaced as
     * insertPuzzle() does; each of `kept` (a puzzle whose file the library held already) inserted unless its
     * content hash is stored, and its file location filled in as updatePuzzleFileLocation() does; and the
     * missing-puzzle record of each (source identifier, day) of `foundDays` deleted. Nothing is stored when
     * it throws.
     */
    void recordFiledPuzzles(const QList<PuzzleRecord> &filed, const QList<PuzzleRecord> &kept, const QList<std::pair<QString, qint64>> &foundDays);
    std::optional<PuzzleRecord> getPuzzle(const QString &contentHash);
    /** Sets the completion and stamps the row modified now; no row, no change. */
    void updatePuzzleCompletion(const QString &contentHash, double percentComplete, bool isCompleted);
    void updatePuzzlePublishDate(const QString &contentHash, qint64 publishDate);
    /** Fills blanks only: the source where it is NULL or empty, the file name where it is empty. */
    void updatePuzzleFileLocation(const QString &contentHash, const std::optional<QString> &sourceID, const QString &localFileName);
    /** Names another file of the puzzle in its source's folder (the puzzle moved to it); no row, no change. */
    void setPuzzleFileName(const QString &contentHash, const QString &localFileName);
    /** Deletes the puzzle's steps, sessions, selection and row in one transaction; missing-puzzle records stay. */
    void deletePuzzle(const QString &contentHash);
    /** Every row, newest addition first. */
    QList<PuzzleRecord> allPuzzles();
    QList<PuzzleRecord> allPuzzles(const QString &sourceID);
    /** The highest completion among the source's puzzles of the day; absent when there is none. */
    std::optional<double> completionProgress(const QString &sourceID, qint64 publishDate);
    /** Every puzzle of the source published between the two days inclusive, by day. */
    QList<DayCompletion> puzzlesInDateRange(const QString &sourceID, qint64 fromDay, qint64 toDay);
    /**
     * completionProgress() of every day between the two days inclusive that has a puzzle of the source, in
     * one query: a day with a row is a day puzzleExists() answers true for.
     */
    QHash<qint64, double> completionProgressByDay(const QString &sourceID, qint64 fromDay, qint64 toDay);
    /** Days of the source's unfinished puzzles on or before `beforeDay`, newest first, at most `limit`. */
    QList<qint64> nextUnsolvedDate(const QString &sourceID, qint64 beforeDay, int limit);
    bool puzzleExists(const QString &sourceID, qint64 publishDate);
    qint64 puzzleCount(const QString &sourceID);
    /** @} */

    /** @name Cloud-sync columns of puzzle rows
     * @{ */
    /** Rows awaiting upload (no last sync date), oldest change first. */
    QList<PuzzleRecord> unsyncedPuzzles();
    /** Rows unknown to the cloud that are the puzzles of the given sessions, in no defined order. */
    QList<PuzzleRecord> puzzlesMissingFromCloud(const QSet<QString> &sessionIDs);
    /** Stamps the row synchronised now with the record's change tag (NULL when absent). */
    void updateSyncStatus(const QString &contentHash, const std::optional<QString> &changeTag);
    /** Marks every row awaiting upload as synchronised at its own modification date, without a tag. */
    void markAllPuzzlesSynced();
    /** Marks those of the given rows that await upload as synchronised at their own modification date, without a tag. */
    void markPuzzlesSynced(const QSet<QString> &contentHashes);
    /** @} */

    /** @name Sessions
     * @{ */
    void insertSession(const SessionRecord &record);
    /** Creates the session or updates its puzzle and last activity; an existing start date and elapsed time stay. */
    void recordSessionActivity(const QString &sessionID, const QString &puzzleContentHash, platform::Date startDate, platform::Date activityDate);
    std::optional<SessionRecord> getSession(const QString &sessionID);
    /** The puzzle's sessions, earliest start first. */
    QList<SessionRecord> getSessions(const QString &puzzleContentHash);
    /** Names the session's puzzle where it names none yet; an empty hash changes nothing. */
    void updateSessionPuzzleHash(const QString &sessionID, const QString &puzzleContentHash);
    /** @} */

    /** @name Steps
     * @{ */
    /** Inserts the step (uploaded when `isSynced`, else pending); false when its session already has that index. */
    bool insertStep(const StepRecord &record, bool isSynced);
    /** Inserts the new steps of the batch as pending, all or none; duplicates are skipped. */
    void insertSteps(const QList<StepRecord> &records);
    /** What insertUploadedSteps() did with one step. */
    enum class StepInsertion {
        inserted,
        /** Its session already had that index: the stored step stays. */
        alreadyStored,
        /** Its row could not be written (its session is not stored, for one); the others were still inserted. */
        failed,
    };
    /**
     * Inserts steps that are on the server already (uploaded) in one transaction, answering for each, in order, as
     * insertStep() would: a step that cannot be written fails alone.
     * \throws PuzzleDatabaseError when the transaction itself failed: then none of them was stored.
     */
    QList<StepInsertion> insertUploadedSteps(const QList<StepRecord> &records);
    std::optional<qint64> maximumStepIndex(const QString &sessionID);
    /** The session's steps in index order, each with its step identifier. */
    QList<StepRecord> getSteps(const QString &sessionID);
    qint64 stepCount(const QString &sessionID);
    /**
     * At most `limit` pending steps: the steps of the puzzle most recently worked on first, all of one puzzle
     * together, each puzzle's steps oldest first. Puzzles whose latest steps came at one time go in the order of
     * their hashes, steps of one time in the order they were stored. Reads only pending rows, so a page costs the
     * same however long the history is. The steps of the puzzles `passedOver` (content hashes) are left out.
     */
    QList<StepRecord> unsyncedSteps(int limit, const QSet<QString> &passedOver = {});
    /** Marks the steps uploaded; returns how many rows changed. */
    qint64 markStepsSynced(const QList<qint64> &stepIDs);
    /** Marks every pending step excluded from upload. */
    void excludeAllPendingStepsFromSync();
    /** Marks the pending steps stored after the step `lastStepID` (see lastStepID()) excluded from upload. */
    void excludePendingStepsFromSync(qint64 afterStepID);
    /** The highest step identifier stored so far, 0 with none; every step stored later has a higher one. */
    qint64 lastStepID();
    /**
     * Deletes the steps with the identifiers `stepIDs`, and the sessions `sessionIDs` with all their steps, in one
     * transaction: history the user discarded (Revert to Saved), so that no later reconciling brings it back.
     */
    void deleteHistory(const QList<qint64> &stepIDs, const QStringList &sessionIDs);
    /**
     * Stores one step applied while solving, in one transaction: records the session's activity (creating it
     * with `startDate`), inserts the step as pending under the larger of `stepIndex` and the session's highest
     * stored index plus 1 (ignored when that index is taken), and sets the puzzle's completion. A statement
     * that fails is logged and the others still run; returns whether the step row was inserted. Throws nothing.
     */
    bool recordSolvingStep(const QString &sessionID, const QString &puzzleContentHash, platform::Date startDate, qint64 stepIndex, const QString &stepData,
        double percentComplete, bool isCompleted) noexcept;
    /** @} */

    /** @name Missing puzzles
     * @{ */
    /** Inserts or replaces the record of the source and day. */
    void insertMissingPuzzle(const MissingPuzzleRecord &record);
    bool isMissingPuzzle(const QString &sourceID, qint64 dayOfCommonEra);
    std::optional<MissingPuzzleRecord> missingPuzzle(const QString &sourceID, qint64 dayOfCommonEra);
    QList<MissingPuzzleRecord> getMissingPuzzles(const QString &sourceID);
    /** The source's records of the days between the two days inclusive, as missingPuzzle() answers each. */
    QList<MissingPuzzleRecord> missingPuzzlesInDateRange(const QString &sourceID, qint64 fromDay, qint64 toDay);
    void deleteMissingPuzzle(const QString &sourceID, qint64 dayOfCommonEra);
    /**
     * Renames source identifiers (old to new) in puzzle rows and missing-puzzle records, all or nothing; where
     * both identifiers have a record of one day, the new identifier's record stays. Entries are taken in key
     * order.
     */
    void reassignSourceIDs(const QMap<QString, QString> &newIDsByOldID);
    /** @} */

    /** @name Selections
     * @{ */
    void saveSelection(GridPosition square, PuzzleFocusDirection direction, const QString &puzzleContentHash);
    /** Absent when none is stored or the stored direction is not exactly "across" or "down". */
    std::optional<Selection> selection(const QString &puzzleContentHash);
    /** @} */

    /** @name Sync state
     * @{ */
    /** Stores the token under `key`, NULL when absent. */
    void saveServerChangeToken(const std::optional<QByteArray> &token, const QString &key);
    /** Absent when nothing, NULL or no bytes are stored under `key`. */
    std::optional<QByteArray> loadServerChangeToken(const QString &key);
    /**
     * Records `environment` as the adopted CloudKit environment. When a different one was recorded, everything
     * uploaded to it is queued for upload again and the change token under `tokenKey` is forgotten, and the
     * answer is true; otherwise false. All or nothing.
     */
    bool adoptCloudEnvironment(const QString &environment, const QString &tokenKey);
    /** The counts of the sync diagnostics report, with the `recentPuzzleLimit` most recently active puzzles. */
    SyncDiagnosticSummary syncDiagnosticSummary(const QString &changeTokenKey, qint64 recentPuzzleLimit);
    /**
     * Remembers where the file of a puzzle that is not in the library was opened from (nothing forgets it), so that
     * sync can send the puzzle from there. An empty path forgets it.
     */
    void setOutsideFilePath(const QString &contentHash, const QString &path);
    /** The path setOutsideFilePath() last stored for the puzzle; absent when none. */
    std::optional<QString> outsideFilePath(const QString &contentHash);
    /** Whether the finished import of the earlier library is recorded. */
    bool hasRecordedLibraryImport();
    /** Records that the import of the earlier library finished, now. */
    void recordLibraryImport();
    /** @} */

private:
    explicit PuzzleDatabase(const QUrl &databaseURL);
    void openConnection(double busyTimeout, bool readOnly = false);
    void checkIntegrity();
    void upgradeSchema();
    int readSchemaVersion();
    /** Runs one upgrade step and stamps the version it reaches, in one transaction. */
    void upgradeStep(int reachedVersion, const std::function<void()> &step);
    /** Makes the indexes of pending steps where they are missing; a failure is logged, not thrown. */
    void createPendingStepIndexes();
    /** Appends at most `count` pending steps of the puzzle's sessions, oldest first. On the queue. */
    void appendPendingSteps(const QString &puzzleContentHash, qsizetype count, QList<StepRecord> &steps);

    // Runs `body` on the queue and hands back its result or error.
    template<typename Body>
    auto onQueue(Body &&body) -> decltype(body())
    {
        using Result = decltype(body());
        if constexpr (std::is_void_v<Result>) {
            m_queue.sync([&] { body(); });
        } else {
            std::optional<Result> result;
            m_queue.sync([&] { result.emplace(body()); });
            return std::move(*result);
        }
    }

    sqlite3 *connection() const;

    struct Connection;
    std::unique_ptr<Connection> m_connection;
    platform::SerialQueue m_queue;
    const QUrl m_databaseURL;
};
