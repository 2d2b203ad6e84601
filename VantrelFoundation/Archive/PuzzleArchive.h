#pragma once

#include <VantrelFoundation/Archive/MissingPuzzleInfo.h>
#include <VantrelFoundation/Archive/PuzzleIndex.h>
#include <VantrelFoundation/Archive/PuzzleInfo.h>
#include <VantrelFoundation/Archive/SourceFolderMetadata.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Dispatch/SerialQueue.h>
#include <Platform/Core/Files/FileCoordinator.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

class CrosswordPuzzle;
class PuzzleDatabase;
class PuzzleSource;
class VTCloudCoordinator;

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

    const QUrl &localSolvingFolder() const { return m_localSolvingFolder; }
    /** "Puzzles.db" in the folder above the library folder. */
    QUrl databaseURL() const;
    /** The database once activation opened it, else null. */
    std::shared_ptr<PuzzleDatabase> puzzleDatabase() const;
    std::shared_ptr<VTCloudCoordinator> cloudCoordinator() const;
    void setCloudCoordinator(std::shared_ptr<VTCloudCoordinator> coordinator);

    /**
     * Opens (or, for an interrupted import of the earlier library, recreates) the database, imports the
     * earlier library once, adopts the build's CloudKit environment, repairs source identifiers and starts
     * the background repairs. A database that cannot be opened is logged and the archive goes on without
     * one. Call once, on the main thread; throws nothing.
     */
    void activateDatabase(const MigrationProgress &migrationProgress = {});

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
    /** @} */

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
    /** Imports the earlier file-based library into the new database, reporting progress, and logs the result. */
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
    std::shared_ptr<PuzzleDatabase> reopenDatabaseOfFinishedImport() const;
    void deleteDatabaseFiles() const;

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

    // Read and written on the state queue only. The caches and flags not used yet belong to the index,
    // maintenance and repair passes.
    std::unique_ptr<platform::SerialQueue> m_exclusiveAccessQueue;
    QHash<QString, std::shared_ptr<PuzzleSource>> m_puzzleSources;
    [[maybe_unused]] QHash<QString, PuzzleIndex> m_cachedPuzzleInfos;
    QHash<QString, MissingPuzzleInfos> m_cachedMissingPuzzleInfos;
    std::shared_ptr<PuzzleDatabase> m_database;
    QHash<QString, qint64> m_cachedMaintenanceVersions;
    [[maybe_unused]] bool m_backgroundIndexTaskIsRunning = false;
    std::shared_ptr<platform::Timer> m_backgroundIndexingTimer;
    [[maybe_unused]] bool m_completionRepairIsRunning = false;
    [[maybe_unused]] bool m_publishDateRepairIsRunning = false;
    [[maybe_unused]] bool m_replayedFileRepairIsRunning = false;

    // Set by the application, read by filing and step persistence from any thread.
    mutable std::mutex m_cloudCoordinatorMutex;
    std::shared_ptr<VTCloudCoordinator> m_cloudCoordinator;

    // Removes the observer when the archive goes.
    platform::ObserverToken m_solvingStepObserver;
};
