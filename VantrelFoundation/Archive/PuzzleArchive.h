#pragma once

#include <VantrelFoundation/Archive/MissingPuzzleInfo.h>
#include <VantrelFoundation/Archive/PuzzleIndex.h>
#include <VantrelFoundation/Archive/PuzzleInfo.h>
#include <VantrelFoundation/Archive/SourceFolderMetadata.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <KTFoundation/Dates/KTCalendarDate.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Dates/TimeZone.h>
#include <Platform/Core/Dispatch/SerialQueue.h>
#include <Platform/Core/Files/FileCoordinator.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

class CrosswordPuzzle;
class PuzzleDatabase;
class PuzzleSource;
class VTCloudCoordinator;
struct PuzzleData;
struct PuzzleRecord;
struct SessionRecord;

namespace platform
{
class Timer;
}

/**
 * The puzzle library: a folder with one sub-folder per puzzle source holding the puzzle documents and the
 * folder's cache files, and the SQLite puzzle database "Puzzles.db" beside that folder.
 *
 * Made once by the source aggregator with make() and published as shared(); the application activates its
 * database once at start-up (activateDatabase(), on the main thread) and hands it the cloud coordinator. The
 * archive persists every solving step a puzzle posts ("SolvingStepDidApplyNotification").
 *
 * Mutable state lives behind the state queue ("com.fenwary.PuzzleArchive.state"); every operation may be
 * called from any thread unless it says otherwise. Whole-library file work runs inside
 * performWithExclusiveAccess(). The archive is the file presenter of the library folder, so its own
 * coordinated writes never come back to it.
 */
class VANTRELFOUNDATION_EXPORT PuzzleArchive : public platform::FilePresenter, public std::enable_shared_from_this<PuzzleArchive>
{
public:
    using PuzzleInfo = ::PuzzleInfo;
    using MissingPuzzleInfo = ::MissingPuzzleInfo;
    /** Called with (files done, files total) by the import of the earlier library, on the activating thread. */
    using MigrationProgress = std::function<void(qint64 done, qint64 total)>;
    using ExclusiveAccessHandler = std::function<void(const QUrl &readingURL, const QUrl &writingURL)>;

    /** The user default set once the earlier library was imported. */
    static inline const QString legacyMigrationCompleteDefaultKey = QStringLiteral("LegacyPuzzleMigrationCompleteV3");
    static inline const QString databaseFileName = QStringLiteral("Puzzles.db");
    static inline const QString stateQueueLabel = QStringLiteral("com.fenwary.PuzzleArchive.state");
    /** Followed by the archive's identity: the thread-local key of the coordinated URL pair. */
    static inline const QString coordinatedURLsKeyPrefix = QStringLiteral("com.fenwary.PuzzleArchive.coordinatedURLs.");
    /** The time-out every whole-library operation gives exclusive access, in seconds. */
    static constexpr double exclusiveAccessTimeout = 10.0;
    /** The interval of the background indexing timer, in seconds. */
    static constexpr double backgroundIndexingInterval = 60.0;

    /**
     * Creates the archive of the library folder `localSolvingFolder` (created when missing) with the
     * configured sources (group sources are left out; of two sources with one identifier the later wins),
     * registers it as the folder's file presenter, starts its maintenance and indexing and observes solving
     * steps. `Archive` is PuzzleArchive or a subclass with a public constructor of the same arguments.
     */
    template<typename Archive = PuzzleArchive>
    [[nodiscard]] static std::shared_ptr<Archive> make(const QUrl &localSolvingFolder, const QList<std::shared_ptr<PuzzleSource>> &sources)
    {
        std::shared_ptr<Archive> archive(new Archive(localSolvingFolder, sources));
        archive->start();
        return archive;
    }
    ~PuzzleArchive() override;
    PuzzleArchive(const PuzzleArchive &) = delete;
    PuzzleArchive &operator=(const PuzzleArchive &) = delete;

    /** The archive the aggregator published, or null once it is gone. Thread-safe. */
    static std::shared_ptr<PuzzleArchive> shared();
    /** Publishes `archive` (held weakly). */
    static void setShared(const std::shared_ptr<PuzzleArchive> &archive);
    /** True while the earlier library has not been imported (the user default is unset). */
    static bool needsMigration();

    /**
     * For the end of the program: the background passes (indexing, folder maintenance, the one-time repairs)
     * stop at their next folder or record and no new one starts. What they leave is done at the next launch.
     * Thread-safe; wait for the worker pool afterwards to know they have ended.
     */
    void stopBackgroundWork();

    const QUrl &localSolvingFolder() const { return m_localSolvingFolder; }
    /** "Puzzles.db" in the folder above the library folder. */
    QUrl databaseURL() const;
    /** The database once activation opened it, else null. */
    std::shared_ptr<PuzzleDatabase> puzzleDatabase() const;
    std::shared_ptr<VTCloudCoordinator> cloudCoordinator() const;
    void setCloudCoordinator(std::shared_ptr<VTCloudCoordinator> coordinator);

    /**
     * Opens the database, imports the earlier library once (and again into a database made anew after a
     * damaged one was moved aside), adopts the build's CloudKit environment, repairs
     * source identifiers and starts the background repairs. No database file is ever deleted: a damaged
     * one is renamed "Puzzles (damaged <date>).db" beside it and a new one made; one another process keeps
     * locked past the busy time-out, or that cannot be opened at all, is left alone and the archive goes on
     * without a database. Each of these leaves a problem for takeDatabaseProblem(). Call once, on the main
     * thread; throws nothing.
     */
    void activateDatabase(const MigrationProgress &migrationProgress = {});

    /**
     * The file beside the database that a clean quit leaves once the database passed its check during the run
     * ("Puzzles.db-clean-quit"). Activation takes it away: with it there, the database is opened without reading
     * the whole file first, and checkDatabaseInBackground() checks it later; without it (the first launch of
     * this version, a crash, a kill, a quit before the check) the whole file is checked before it is used.
     */
    QString cleanQuitMarkerPath() const;
    /** Whether activation left the check of the whole file for checkDatabaseInBackground(). Thread-safe. */
    bool isDatabaseCheckPending() const;
    /**
     * When activation left the check for later: checks the whole file on a worker, over a connection of its own,
     * while the database stays in use. A damaged file is then replaced on the main thread as activation replaces
     * one (moved aside, a new database filled from the library's files, reporting `migrationProgress`), leaving
     * its problem for takeDatabaseProblem(). `finished` runs on the main thread once the check has ended, also
     * when nothing was found; it does not run when the check was stopped by stopBackgroundWork(). Main thread.
     */
    void checkDatabaseInBackground(std::function<void()> finished = {}, MigrationProgress migrationProgress = {});
    /**
     * For a clean quit, after stopBackgroundWork(): leaves the marker of cleanQuitMarkerPath() when the database
     * was checked during the run and is in use, so that the next launch opens it without the check.
     */
    void recordCleanQuit();

    /** The domain of the problems takeDatabaseProblem() hands out, and their codes. */
    static inline const QString databaseProblemDomain = QStringLiteral("VantrelFoundation.PuzzleDatabaseProblem");
    enum DatabaseProblemCode : long { DatabaseSetAside = 1, DatabaseInUse = 2, DatabaseUnusable = 3 };
    /**
     * What activation met with the database that the user must hear of, once: the headline as the localized
     * description, what happened and what it means as the recovery suggestion, the path concerned (for a
     * damaged file, where it was kept) as the file path. Cleared by the call. Thread-safe.
     */
    std::optional<platform::Error> takeDatabaseProblem();
    /** How long opening waits for a database another process keeps locked, in seconds (tests shorten it). */
    void setDatabaseBusyTimeout(double seconds);

    /** The configured (non-group) sources by unique identifier. */
    QHash<QString, std::shared_ptr<PuzzleSource>> puzzleSources() const;
    /** Source names held by exactly one configured source, each with that source's unique identifier. */
    QHash<QString, QString> uniqueSourceIDsByFolderName() const;
    /** The identifier of the one configured source named `sourceID`, else `sourceID` itself. */
    QString canonicalSourceID(const QString &sourceID) const;

    /** @name Exclusive access
     * @{ */
    /**
     * Runs `handler` with the reading and writing URLs of the library folder under one coordinated claim on
     * the whole folder, waiting at most the whole seconds of `timeout` for it. A call nested inside a handler
     * of this archive on the same thread runs at once with the claim already held.
     * \throws whatever the handler throws; platform::ErrorException with the user-cancelled error
     * (KTCocoaErrorDomain, KTUserCancelledErrorCode) after the time-out or with the coordinator's error;
     * PuzzleArchiveError::fileSystemTimeout when coordination ran nothing and reported nothing.
     */
    void performWithExclusiveAccess(double timeout, const ExclusiveAccessHandler &handler);
    /** "com.fenwary.PuzzleArchive.coordinatedURLs." and the archive's identity in decimal. */
    QString coordinatedURLsKey() const;
    /** The pair of the handler running on this thread, if any. */
    std::optional<std::pair<QUrl, QUrl>> coordinatedURLs() const;
    /** @} */

    /** @name File presenter
     * @{ */
    std::optional<QUrl> presentedItemURL() const override;
    /** The archive's one serial presenter queue, made on first request and kept. */
    platform::SerialQueue &presentedItemOperationQueue() override;
    /** @} */

    /** @name Library layout (called inside exclusive access, with the library folder handed over)
     * @{ */
    /**
     * The folder of the source named `folderName` (made safe as a path component) below `libraryFolder`,
     * created with its parents when `create`.
     * \throws PuzzleArchiveError::invalidConfiguration when it cannot be provided.
     */
    QUrl sourceFolderURL(const QString &folderName, const QUrl &libraryFolder, bool create) const;
    /**
     * The source's puzzle file for `date`: for the user's short date pattern (while it may apply) and then
     * "M/d/yy", the native file when it holds a byte, else its Across Lite twin when it looks like one.
     * Nothing when none is found. \throws PuzzleArchiveError when the source folder cannot be provided.
     */
    std::optional<QUrl> findPuzzleFile(const PuzzleSource &source, platform::Date date, const QUrl &libraryFolder) const;
    /** Writes the folder's "Metadata.json" with its cached maintenance number and `index`. \throws on failure. */
    void writeMetadataFile(const QString &folderName, const PuzzleIndex &index, const QUrl &libraryFolder) const;
    /** Reads the folder's "Metadata.json". \throws KTDecodingError, platform::ErrorException or PuzzleArchiveError. */
    SourceFolderMetadata readMetadataFile(const QString &folderName, const QUrl &libraryFolder) const;
    /** Reads the folder's earlier "Puzzles.json". \throws as readMetadataFile(). */
    PuzzleIndex readLegacyIndexFile(const QString &folderName, const QUrl &libraryFolder) const;
    /** Writes the source folder's "MissingPuzzles.json" (the folder is created when missing). \throws on failure. */
    void writeMissingPuzzleFile(const PuzzleSource &source, const MissingPuzzleInfos &infos, const QUrl &libraryFolder) const;
    /**
     * Reads the source folder's "MissingPuzzles.json" and on success keeps it as the source's cached records.
     * \throws when the file is missing or does not decode; the cache is then unchanged.
     */
    MissingPuzzleInfos readMissingPuzzleFile(const PuzzleSource &source, const QUrl &libraryFolder);
    /** The source's cached missing-puzzle records. */
    std::optional<MissingPuzzleInfos> cachedMissingPuzzleInfos(const QString &sourceID) const;
    /** Sets the folder's cached maintenance number. */
    void setCachedMaintenanceVersion(const QString &folderName, qint64 version);
    /** The folder's cached maintenance number (0 when none is cached). */
    qint64 cachedMaintenanceVersion(const QString &folderName) const;
    /** Whether writeLibraryFile() may replace what is already at its URL. */
    enum class ExistingFile {
        replace,
        keep,
    };
    /**
     * Writes a library file the one way every library file is written: under a coordinated write claim on
     * the file (or inside this thread's exclusive access), through a temporary beside it renamed over it,
     * keeping the old file's creation date. Returns the error, already logged, when nothing was written.
     * With ExistingFile::keep anything already at the URL (a file, a folder, a link) stays as it is: the look
     * and the write happen under the one claim, and an occupied URL answers the error (POSIXErrorDomain,
     * EEXIST), which is not logged.
     */
    std::optional<platform::Error> writeLibraryFile(const QUrl &url, const QByteArray &bytes, ExistingFile existing = ExistingFile::replace) const;
    /** @} */

    /**
     * How long a puzzle file rewrite asked for by a solving step waits, in seconds on platform::Clock. The
     * steps applied meanwhile ride along, so a typing solver costs one encoding and one write of the file
     * per interval instead of one per key; the database rows of every step are written at once.
     */
    static constexpr double puzzleFileRewriteDelay = 1.0;
    /**
     * How long a folder's "Metadata.json" waits after a puzzle was filed into it, in seconds on
     * platform::Clock. The puzzles filed meanwhile ride along, so filing thousands of puzzles into one folder
     * writes its index a few times instead of once per puzzle.
     */
    static constexpr double metadataWriteDelay = 1.0;
    /**
     * Writes now what step persistence and filing left waiting: on the main thread the puzzles whose rewrite
     * waits for the delay are encoded first; then it waits until every queued rewrite and every folder index
     * waiting for its delay is written. Call outside
     * exclusive access (for example when a puzzle closes); the archive's destructor calls it too.
     */
    void flushPendingFileWrites();
    /** The puzzle files whose rewrite waits for the delay (main thread). */
    qsizetype pendingFileRewriteCount() const;

    /** "PuzzleArchiveDidChange": posted after the library's content changed. */
    static inline const QString archiveDidChangeNotification = QStringLiteral("PuzzleArchiveDidChange");
    /** Posts "PuzzleArchiveDidChange" (no object) on the main queue, later; returns at once. */
    static void postArchiveDidChange();

    /** @name Source folder indexes
     * @{ */
    /** The source's index: the cached one, else the one stored in its folder; nothing when loading fails. */
    std::optional<PuzzleIndex> cachedPuzzleIndex(const PuzzleSource &source);
    /** Adds the source unless its identifier is known. */
    void registerSource(const std::shared_ptr<PuzzleSource> &source);
    /** Stores the source and its index in the cache. */
    void registerSource(const std::shared_ptr<PuzzleSource> &source, const PuzzleIndex &index);
    /** The cached index of a source identifier, if any. */
    std::optional<PuzzleIndex> cachedIndex(const QString &sourceID) const;
    /**
     * The index of the folder of `sourceName` made from its files, reusing the entries of `previous` whose
     * files' modification dates are unchanged. Returns `previous` itself when nothing changed.
     */
    PuzzleIndex rebuildPuzzleIndex(const QString &sourceName, const std::optional<platform::TimeZone> &timeZone, const std::optional<PuzzleIndex> &previous);
    /**
     * The info of one puzzle file: nothing for a file that is not a native or Across Lite file, has no
     * creation date or does not read. `previous` is reused when the file's modification date is its.
     */
    std::optional<PuzzleInfo> makePuzzleInfo(const QUrl &fileURL, const PuzzleInfo *previous, const std::optional<platform::TimeZone> &timeZone);
    /**
     * Puts a newly written library file into its folder's index and cache, updates its completion in the
     * database and posts "PuzzleArchiveDidChange" with the file's URL, on this thread. The folder's
     * "Metadata.json" is written from the cache on the writer a moment later, with whatever else was filed
     * meanwhile (flushPendingFileWrites() waits for it); loading an index that lacks files of its folder
     * indexes them, so a process ended before the write loses no entry.
     * \throws the errors of making the file's info and of creating its source folder.
     */
    void updatePuzzleIndex(const QUrl &fileURL, const QUrl &libraryFolder);
    /** `updated`, plus the entries of `current` that neither `updated` nor `base` names, in index order. */
    static PuzzleIndex mergePuzzleIndex(const PuzzleIndex &updated, const std::optional<PuzzleIndex> &base, const PuzzleIndex &current);
    /** The index order: download date newest first, then file name. */
    static void sortPuzzleIndex(PuzzleIndex &index);
    /** Runs between the base read and the merge of updatePuzzleIndex(); for tests of that race. */
    void setIndexMergeHookForTesting(std::function<void()> hook);
    /** One background indexing pass, on the calling thread. */
    void runBackgroundIndexingPass();
    /** The maintenance number of a source folder whose one-time repairs have all run. */
    static constexpr qint64 latestMaintenanceVersion = 2;
    /** The one-time maintenance pass over every source folder, on the calling thread. */
    void runMaintenancePass();
    /**
     * Runs the one-time repairs of the source's folder that its maintenance number says are due, inside one
     * exclusive access, and records the new number. \throws the errors of exclusive access.
     */
    void maintainSourceFolder(const PuzzleSource &source);
    /** maintainSourceFolder() unless the cached number says the folder is up to date; filing calls it first. */
    void maintainSourceFolderIfNeeded(const PuzzleSource &source);
    /** Renames the folder's files whose publication date is written wrongly into their names; returns how many moved. */
    int applyPublishDateCorrections(const QString &folderName);
    /** Renames user puzzles named in the earlier day-first form; returns how many moved. */
    int renameLegacyUserPuzzleFiles(const QString &folderName, const QString &pattern);
    /** Moves Across Lite files with a native twin into "Archived Across Lite Puzzles"; true when one moved. */
    bool retireAcrossLiteTwins(const QString &folderName, const std::optional<platform::TimeZone> &timeZone);
    /** The folder holds a native or Across Lite file. */
    bool folderHoldsPuzzleFiles(const QString &folderName);
    /** Writes "Metadata.json" of the folder with `version` and its current index. \throws on failure. */
    void recordMaintenanceVersion(qint64 version, const QString &folderName);
    /** @} */

    /** @name Queries
     * @{ */
    /** The name of the configured source of `sourceID`, or nothing. */
    std::optional<QString> sourceFolderName(const QString &sourceID) const;
    /** The record's puzzle file when a regular file of a non-empty name is there, else nothing. */
    std::optional<QUrl> localFileURL(const PuzzleRecord &record) const;
    /**
     * For a puzzle the library holds no file of: the file outside the library it was last opened from, when that file
     * still holds this puzzle. Nothing otherwise. Reads the file.
     */
    std::optional<QUrl> outsideFileURL(const PuzzleRecord &record) const;
    /** The source's puzzle file for the date. \throws the errors of exclusive access and of the search. */
    std::optional<QUrl> puzzleURL(const PuzzleSource &source, const KTCalendarDate &date);
    bool puzzleExists(const PuzzleSource &source, const KTCalendarDate &date);
    /** A fresh record says the source had no puzzle that day. */
    bool isKnownMissingPuzzle(const PuzzleSource &source, const KTCalendarDate &date);
    void recordMissingPuzzle(const std::shared_ptr<PuzzleSource> &source, const KTCalendarDate &date, qint64 statusCode);
    void clearMissingPuzzle(const PuzzleSource &source, const KTCalendarDate &date);
    /** The source's puzzles in index order. \throws the errors of exclusive access and of the rebuild. */
    QList<PuzzleInfo> puzzleInfos(const std::shared_ptr<PuzzleSource> &source);
    /** The library holds no puzzle of the day and the day is not known to be missing. */
    bool isUnsolved(const PuzzleSource &source, const KTCalendarDate &date);
    std::optional<double> completionProgress(const std::shared_ptr<PuzzleSource> &source, const KTCalendarDate &date);
    std::optional<KTCalendarDate> nextUnsolvedDate(
        const PuzzleSource &source, const std::optional<KTCalendarDate> &from, const std::optional<KTCalendarDate> &to);
    std::optional<KTCalendarDate> nextIncompleteDate(
        const std::shared_ptr<PuzzleSource> &source, const std::optional<KTCalendarDate> &from, const std::optional<KTCalendarDate> &to);
    std::optional<KTCalendarDate> latestUnsolvedDate(const PuzzleSource &source);
    /** Whether a missing-puzzle record of `day` made at `recordedDate` still holds now. */
    static bool isFreshMissingRecord(qint64 day, platform::Date recordedDate);

    /** What the calendar shows for one day of one source. */
    struct CalendarDayFacts
    {
        bool isUnsolved = false;
        bool isKnownMissingPuzzle = false;
        std::optional<double> completionProgress;
        bool operator==(const CalendarDayFacts &) const = default;
    };
    /**
     * The answers of isUnsolved(), isKnownMissingPuzzle() and completionProgress() for each of `days`, in
     * order, from a few queries over the span of the days instead of several per day (what a calendar of
     * a month asks). Nothing for a null source.
     */
    QList<CalendarDayFacts> calendarFacts(const std::shared_ptr<PuzzleSource> &source, const QList<KTCalendarDate> &days);
    /** @} */

    /** @name Filing
     * @{ */
    /**
     * Files the puzzle as a native document in its source's folder, records it, updates the index and clears
     * a missing record of its day. Never replaces a file holding another puzzle.
     * \throws CrosswordPuzzleError, PuzzleArchiveError, platform::ErrorException.
     */
    virtual std::optional<QUrl> savePuzzle(const PuzzleData &puzzleData);
    /** Files bytes of unstated format: as Across Lite (which reads native bytes too), else as native bytes. */
    std::optional<QUrl> savePuzzle(const QByteArray &data, const std::shared_ptr<PuzzleSource> &source, platform::Date date);
    std::optional<QUrl> savePuzzle(const QUrl &fileURL, const std::shared_ptr<PuzzleSource> &source, platform::Date date);
    /** What filing one puzzle of a batch came to. */
    struct FilingResult
    {
        /** The puzzle's library file: the one written, or one of its name that held the puzzle already. */
        std::optional<QUrl> url;
        /** Why it was not filed: what savePuzzle() throws for it. */
        std::exception_ptr error;
    };
    /**
     * Files puzzles as savePuzzle() files each, answering for each in their order, as one piece of work: one
     * claim on the library, each puzzle read once, the files' bytes flushed to disk together before any gets its
     * name and each folder flushed once after that, the rows (and the missing-day records cleared) in one
     * transaction after that, each folder's index updated
     * once and one "PuzzleArchiveDidChange" for the batch. A puzzle that fails (bytes that do not read, a write
     * that fails) is left out with its error; the others are filed. A file of the standard name that holds the
     * same puzzle is kept as savePuzzle() keeps it; a name taken on disk or earlier in the batch by another puzzle
     * gives a numbered name; the same puzzle twice in one folder is filed once and both answer its file.
     *
     * When it returns, every file, its folder entry and its row are on disk. A process killed part-way leaves
     * only whole files, each recorded or found when its folder's index is next loaded.
     * \throws the errors of exclusive access; nothing is filed then.
     */
    QList<FilingResult> savePuzzles(const QList<PuzzleData> &puzzles);
    std::optional<QUrl> existingPuzzleURL(const QUrl &fileURL, const std::shared_ptr<PuzzleSource> &source);
    std::optional<QUrl> existingPuzzleURL(const QByteArray &data, const CrosswordPuzzle &importedPuzzle, const std::shared_ptr<PuzzleSource> &source);
    /** @} */

    /** @name Reconciling files with the solving history
     * @{ */
    qint64 reconcileSteps(CrosswordPuzzle &puzzle, const std::optional<QUrl> &fileURL);
    /**
     * The other way round from reconcileSteps(), for a puzzle read again by Revert to Saved: the library's history
     * of the puzzle becomes the file's. Stored steps the puzzle's sessions lack, and sessions it lacks, are deleted
     * (so the next opening does not bring them back); steps it holds that the library lacks are stored. Returns how
     * many stored steps were deleted.
     */
    qint64 discardStepsMissingFrom(const CrosswordPuzzle &puzzle, const std::optional<QUrl> &fileURL);
    bool reconcileStepTimes(CrosswordPuzzle &puzzle);
    std::pair<qint64, qint64> reconcileEntries(CrosswordPuzzle &puzzle, const std::optional<QUrl> &fileURL);
    qint64 replayDatabaseSteps(CrosswordPuzzle &puzzle, const QList<SessionRecord> &sessions, PuzzleDatabase &database);
    void storeFileHistory(const CrosswordPuzzle &puzzle, PuzzleDatabase &database);
    bool ensurePuzzleRow(const CrosswordPuzzle &puzzle, const std::optional<QUrl> &fileURL, PuzzleDatabase &database);
    /** The database with the puzzle's row made sure of, and the puzzle's stored sessions; nothing without a database or when they cannot be read. */
    std::optional<std::pair<std::shared_ptr<PuzzleDatabase>, QList<SessionRecord>>> storedSessions(
        const CrosswordPuzzle &puzzle, const std::optional<QUrl> &fileURL);
    /** (source ID, file name) of a file directly inside a source folder of the library. */
    std::optional<std::pair<QString, QString>> libraryLocation(const QUrl &fileURL) const;
    void healMissingDatabaseRow(const QUrl &fileURL, const PuzzleSource &source, qint64 dayOfCommonEra, PuzzleDatabase &database);
    /** @} */

    /** What updatePuzzleFile() did with the file. */
    struct PuzzleFileUpdate
    {
        enum class Outcome {
            /** The updated puzzle was written back. */
            written,
            /** The update asked for no write. */
            unchanged,
            /** No claim on the file was granted. */
            notCoordinated,
            /** The file could not be read or holds no puzzle. */
            unreadable,
            /** The file's format has no writer here (NYT JSON, Uclick XML, unknown): it stays as it is. */
            unwritableFormat,
            /** Encoding or writing failed. */
            notSaved,
        };
        Outcome outcome = Outcome::unchanged;
        /** What went wrong, for notCoordinated and notSaved. */
        QString failure;
    };
    /**
     * Reads the puzzle file under a coordinated write claim, builds its puzzle with notifications off, runs
     * `update` and, when it answers true, writes the puzzle back in the file's own format: native bytes into a
     * native file or into one whose bytes are a native document, Across Lite into the other Across Lite files.
     * A file of a format without a writer is never written. Failures are logged.
     */
    PuzzleFileUpdate updatePuzzleFile(const QUrl &fileURL, const std::function<bool(CrosswordPuzzle &)> &update) const;

protected:
    PuzzleArchive(const QUrl &localSolvingFolder, const QList<std::shared_ptr<PuzzleSource>> &sources);

    /**
     * Persists one applied solving step (session activity, the step, the completion, the puzzle's file, the
     * upload). Called on the thread that applied the step.
     */
    virtual void persistSolvingChange(
        CrosswordPuzzle &puzzle, const QString &contentHash, const QString &sessionID, qint64 stepIndex, const QString &stepData, double completionProgress);

    /** @name Work that creation and activation start; each does nothing yet.
     * @{ */
    /** Starts the one-time maintenance pass over the source folders as a background task. */
    virtual void startMaintenancePass();
    /** Starts a background indexing pass while the archive has no database. */
    virtual void startBackgroundIndexingIfNeeded();
    /** The 60-second indexing timer fired (on the main thread). */
    virtual void backgroundIndexingTimerFired();
    /** @name One-time repairs; each returns false when the records could not be read or the repair was stopped (it then runs again next launch).
     * @{ */
    bool repairCompletionProgress(PuzzleDatabase &database);
    bool repairPublishDates(PuzzleDatabase &database);
    bool repairReplayedPuzzleFiles(PuzzleDatabase &database);
    /** @} */

public:
    static inline const QString folderNameRepairDefaultKey = QStringLiteral("PuzzleFolderNameSourceIDRepairComplete");
    static inline const QString completionRepairDefaultKey = QStringLiteral("PuzzleCompletionRepairComplete");
    static inline const QString publishDateRepairDefaultKey = QStringLiteral("PuzzlePublishDateRepairComplete");
    static inline const QString replayedFileRepairDefaultKey = QStringLiteral("ReplayedPuzzleFileRepair2Complete");

protected:
    /** Imports the earlier file-based library into the database, reporting progress, and logs the result. */
    virtual void importLegacyLibrary(const std::shared_ptr<PuzzleDatabase> &database, const MigrationProgress &migrationProgress);
    /** Renames source identifiers that are folder names to the identifiers of their sources. */
    virtual void repairFolderNameSourceIDs(const std::shared_ptr<PuzzleDatabase> &database);
    /** Starts the completion, publication-date and replayed-file repairs as background tasks. */
    virtual void startBackgroundRepairs();
    /** @} */

private:
    void start();
    void scheduleBackgroundIndexingTimer();
    void handleSolvingStepDidApply(const platform::Notification &notification);
    void setCoordinatedURLs(const std::optional<std::pair<QUrl, QUrl>> &pair) const;
    std::shared_ptr<PuzzleDatabase> openDatabase(bool &replacedDamagedFile, bool checkWholeFile);
    std::shared_ptr<PuzzleDatabase> replaceDamagedDatabase(double busyTimeout);
    void adoptDatabase(const std::shared_ptr<PuzzleDatabase> &database, bool replacedDamagedFile, const MigrationProgress &migrationProgress);
    std::optional<QString> setDamagedDatabaseAside() const;
    void setDatabaseProblem(const platform::Error &problem);

    template<typename Body>
    auto onStateQueue(Body &&body) const -> decltype(body())
    {
        using Result = decltype(body());
        if constexpr (std::is_void_v<Result>) {
            m_stateQueue.sync([&] { body(); });
        } else {
            std::optional<Result> result;
            m_stateQueue.sync([&] { result.emplace(body()); });
            return std::move(*result);
        }
    }

    const QUrl m_localSolvingFolder;
    mutable platform::SerialQueue m_stateQueue;

    class DayFacts;

    std::optional<SourceFolderMetadata> readMetadataQuietly(const QString &folderName);
    std::optional<MissingPuzzleInfos> missingPuzzleInfos(const PuzzleSource &source);
    std::optional<QUrl> searchPuzzleFile(const PuzzleSource &source, const KTCalendarDate &date);
    QUrl fileSaveBody(const PuzzleData &puzzleData, const QUrl &libraryFolder);
    void fileBatchBody(const QList<PuzzleData> &puzzles, QList<FilingResult> &results, const QUrl &libraryFolder);
    /** The index entry of `puzzle`, read from the file `fileName` with `attributes`; nothing without a creation date. */
    static std::optional<PuzzleInfo> puzzleInfoOf(const CrosswordPuzzle &puzzle, const QString &fileName, const QVariantMap &attributes);
    /** Forgets `days` in the folder's missing-day records (the database's rows are the caller's). */
    void forgetMissingDays(const PuzzleSource &source, const QList<KTCalendarDate> &days);
    /** Puts the files of one folder (name, info; no info removes the name) into its index and cache, and queues its write. */
    void updateFolderIndex(const QString &fileFolder, const QList<std::pair<QString, std::optional<PuzzleInfo>>> &files, const QUrl &libraryFolder);
    std::optional<QString> sourceIDForFolderName(const QString &folderName) const;
    void startRepair(const QString &flag, bool PuzzleArchive::*running, bool (*body)(PuzzleArchive &, PuzzleDatabase &));

    // Read and written on the state queue only. The flags not used yet belong to the repair passes.
    std::unique_ptr<platform::SerialQueue> m_exclusiveAccessQueue;
    QHash<QString, std::shared_ptr<PuzzleSource>> m_puzzleSources;
    QHash<QString, PuzzleIndex> m_cachedPuzzleInfos;
    std::function<void()> m_indexMergeHook;
    QHash<QString, MissingPuzzleInfos> m_cachedMissingPuzzleInfos;
    QHash<QString, qint64> m_cachedMaintenanceVersions;
    bool m_backgroundIndexTaskIsRunning = false;
    // Asked by stopBackgroundWork(); the passes read it between folders and records, without the state queue.
    std::stop_source m_backgroundWorkStop;
    std::shared_ptr<platform::Timer> m_backgroundIndexingTimer;
    bool m_completionRepairIsRunning = false;
    bool m_publishDateRepairIsRunning = false;
    bool m_replayedFileRepairIsRunning = false;
    double m_databaseBusyTimeout = exclusiveAccessTimeout;
    std::optional<platform::Error> m_databaseProblem;
    // Whether the database in use has had its whole file checked in this run: at its opening, or in the background.
    enum class DatabaseCheck { pending, running, done };
    DatabaseCheck m_databaseCheck = DatabaseCheck::done;

    // Puzzle file rewrites after solving steps. A step applied on the main thread to a puzzle held by a
    // shared pointer leaves the puzzle here (main thread only; the newest puzzle per file wins, and it is
    // kept alive until written, so closing it loses nothing); once the delay has passed its bytes are
    // taken on the main thread and handed to the writer. Steps applied elsewhere hand their bytes over at
    // once. The writer keeps the newest bytes per file and writes them in order off the main thread.
    struct PendingEncode
    {
        std::shared_ptr<CrosswordPuzzle> puzzle;
        QUrl url;
    };
    QHash<QString, PendingEncode> m_pendingEncodes;
    std::optional<platform::WorkItem> m_pendingEncodeTimer;
    std::mutex m_pendingWritesMutex;
    QHash<QString, QByteArray> m_pendingWrites;
    platform::SerialQueue m_fileWriterQueue {QStringLiteral("com.fenwary.PuzzleArchive.fileWriter")};
    void scheduleFileRewrite(const std::shared_ptr<CrosswordPuzzle> &puzzle, const QUrl &url);
    void encodePendingRewrites();
    void encodeAndQueueFileRewrite(const CrosswordPuzzle &puzzle, const QUrl &url);
    void queueFileRewrite(const QUrl &url, QByteArray bytes);
    // A folder's "Metadata.json" is written from its cached index on the writer queue once the delay has
    // passed; the sources waiting, each with the timer of its write.
    struct PendingMetadataWrite
    {
        QString sourceName;
        QUrl libraryFolder;
        platform::WorkItem timer;
    };
    QHash<QString, PendingMetadataWrite> m_pendingMetadataWrites;
    void queueMetadataWrite(const QString &sourceID, const QString &sourceName, const QUrl &libraryFolder);
    /** Writes the source's index if its write still waits (on the writer queue). */
    void writePendingMetadata(const QString &sourceID);
    /** Writes every index whose write still waits (on the writer queue). */
    void writeAllPendingMetadata();
    static void placeInIndex(PuzzleIndex &index, const QString &fileName, const PuzzleInfo &info);
    bool namesUnindexedFiles(const QString &folderName, const PuzzleIndex &index) const;

    // Set once by activation, read by nearly every operation from any thread: a lock, not a queue hop.
    mutable std::mutex m_databaseMutex;
    std::shared_ptr<PuzzleDatabase> m_database;

    // Set by the application, read by filing and step persistence from any thread.
    mutable std::mutex m_cloudCoordinatorMutex;
    std::shared_ptr<VTCloudCoordinator> m_cloudCoordinator;

    // Removes the observer when the archive goes.
    platform::ObserverToken m_solvingStepObserver;
};
