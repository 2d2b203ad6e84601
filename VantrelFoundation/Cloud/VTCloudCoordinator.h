#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QFuture>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class PuzzleArchive;
class PuzzleDatabase;
class VTCloudCoordinatorBackend;
struct PuzzleRecord;

namespace platform
{
class Bundle;
}

/**
 * The cloud-sync coordinator as the rest of the application sees it.
 *
 * What does not need the cloud service is real here: the sync setting in the user defaults, the process-wide
 * registry of open puzzles and the adoption of the build's CloudKit environment by the puzzle database. A
 * coordinator itself comes from the installed backend (VTCloudCoordinatorBackend); without one, make()
 * gives none and accountAvailability() answers unavailable, and nothing pretends to reach a service.
 *
 * The instance operations return at once and never throw; their outcomes are not reported to the caller
 * except through the futures and completions named.
 */
class VANTRELFOUNDATION_EXPORT VTCloudCoordinator
{
public:
    enum class AccountAvailability {
        available,
        notSignedIn,
        unavailable,
    };

    enum class RemoteFetchResult {
        newData,
        noData,
        failed,
    };

    /** The user default holding whether syncing is on. */
    static inline const QString syncEnabledDefaultKey = QStringLiteral("CloudKitSyncingEnabled");
    /** Posted (no sender) when a puzzle opens; user info {"contentHash": hash}. */
    static inline const QString puzzleDidOpenNotification = QStringLiteral("VTCloudCoordinatorPuzzleDidOpen");
    static inline const QString contentHashKey = QStringLiteral("contentHash");
    /** The bundle information key naming the build's CloudKit environment. */
    static inline const QString cloudKitEnvironmentInfoKey = QStringLiteral("VTCloudKitEnvironment");
    /** The SyncState key of the record zone's change token. */
    static inline const QString puzzleZoneChangeTokenKey = QStringLiteral("puzzleZoneChangeToken");
    /** Posted (no sender) by a backend when the cloud account signed in, out or changed; ask accountAvailability() again. */
    static inline const QString accountChangedNotification = QStringLiteral("CKAccountChangedNotification");

    /** @name The sync setting
     * @{ */
    /** Registers "CloudKitSyncingEnabled" = YES in the registration domain. */
    static void registerDefaults();
    /** The setting's value; the registered default counts while nothing is stored. */
    static bool isSyncEnabled();
    /** Whether the user's own choice is stored (the registered default does not count). */
    static bool userHasChosenSyncPreference();
    static void setSyncEnabled(bool enabled);
    /** The cloud account's state as the backend reports it; unavailable without a backend. */
    static QFuture<AccountAvailability> accountAvailability();
    /** @} */

    /** @name Open puzzles
     * @{ */
    /**
     * Counts one more open of the puzzle in the registry of open puzzles, then posts puzzleDidOpenNotification
     * (also for a puzzle open already). Any thread.
     */
    static void puzzleDidOpen(const QString &contentHash);
    /** Counts one open of the puzzle less; the puzzle leaves the registry when its last open closes. Any thread. */
    static void puzzleDidClose(const QString &contentHash);
    static bool isPuzzleOpen(const QString &contentHash);
    static QSet<QString> openPuzzleContentHashes();
    /** @} */

    /**
     * Has the database adopt the sync target of the settings (VTCloudSyncSettings::syncTarget(): nothing happens
     * while no server is configured) as its CloudKit environment, and logs a failure or a change. A new target
     * requeues every synchronised puzzle and step for upload. Never throws.
     */
    static void adoptCloudKitEnvironment(const std::shared_ptr<PuzzleDatabase> &database);
    /** The same with the environment named by `bundle` under "VTCloudKitEnvironment". */
    static void adoptCloudKitEnvironment(const std::shared_ptr<PuzzleDatabase> &database, const platform::Bundle &bundle);
    /** The same with `environment` (nothing happens when it is empty). */
    static void adoptCloudKitEnvironment(const std::shared_ptr<PuzzleDatabase> &database, const QString &environment);

    /** @name The coordinator
     * @{ */
    /** Installs the backend that makes coordinators (null removes it). Call once at start-up. */
    static void installBackend(std::shared_ptr<VTCloudCoordinatorBackend> backend);
    /** Whether a backend is installed, that is whether this build can sync at all. */
    static bool isBackendInstalled();
    /** A coordinator for the archive from the installed backend; null without a backend. Main thread. */
    [[nodiscard]] static std::shared_ptr<VTCloudCoordinator> make(const std::shared_ptr<PuzzleArchive> &localPuzzleArchive);

    virtual ~VTCloudCoordinator();

    /** With syncing on, starts listening for and fetching remote changes and uploading pending work. */
    virtual void startListeningForRemoteChanges() = 0;
    /** One fetch of the record zone's changes since the stored change token. */
    virtual QFuture<RemoteFetchResult> fetchRemoteChanges() = 0;
    /** Fetches for a push of the zone's subscription; answers noData for other pushes. */
    virtual void handleRemoteNotification(const QVariantMap &userInfo, std::function<void(RemoteFetchResult)> completion) = 0;
    /** With syncing on, uploads every pending step at once; finishes when that upload has ended. */
    virtual QFuture<void> flushPendingStepUpload() = 0;
    /** With syncing on, (re)schedules the upload of pending steps 0.5 seconds from now. */
    virtual void scheduleStepUpload() = 0;
    /** With syncing on, starts the upload of one puzzle's row and file. */
    virtual void uploadPuzzleIfEnabled(const PuzzleRecord &puzzleRecord, const QUrl &puzzleFileURL) = 0;
    /** @} */
};
