#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/WorkItem.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class PuzzleArchive;
template<typename T>
class QFutureWatcher;

/**
 * The application's side of cloud sync: the sync setting at launch (the first-run question, the coordinator),
 * the upload of pending solving steps when the application stops being the active one, a fetch of remote changes
 * when it becomes active again, and holding a quit until the last steps are uploaded or quitUploadTimeout seconds
 * have passed (on platform::Clock, so tests move it). Without an installed cloud backend nothing is asked and no
 * coordinator is made; once sync is turned on or the account changes (a server connected) while none exists, one is
 * made at once. Main thread only.
 */
class VANTRELAPP_EXPORT ApplicationCloudSync : public QObject
{
    Q_OBJECT
public:
    /** How long a quit waits for the final step upload. */
    static constexpr double quitUploadTimeout = 8.0;
    /** How long an upload asked to stop at the time-out may take to end before the quit goes on without it. */
    static constexpr double cancelledUploadGrace = 1.0;

    /** Asks whether to turn syncing on; true enables it. */
    using FirstRunQuestion = std::function<bool()>;

    explicit ApplicationCloudSync(QObject *parent = nullptr);
    ~ApplicationCloudSync() override;

    /**
     * Installs the record store on the CouchDB server of VTCloudSyncSettings (a container made afresh from the
     * settings each time one is asked for, none while no server is set) and the sync backend. Once, at start-up.
     */
    static void installSyncBackend();

    /**
     * At will-finish-launching: registers the sync default; when a cloud backend is installed, no choice is
     * stored and \a launchBeganWithMigrationPending (the library still had its one-time migration to run when
     * the launch began), asks the first-run question and stores the answer; otherwise, with syncing on, makes
     * the coordinator for \a archive. Then watches the application's activation.
     */
    void applicationWillFinishLaunching(bool launchBeganWithMigrationPending, const std::shared_ptr<PuzzleArchive> &archive);

    /** Replaces the first-run question (the alert by default). */
    void setFirstRunQuestion(FirstRunQuestion question) { m_firstRunQuestion = std::move(question); }
    /** The first-run alert, run application-modally: "Enable Syncing" answers true, "Not Now" false. */
    static bool runFirstRunQuestion();

    /**
     * Makes the coordinator for \a archive (once), hands it to the archive, has it start listening and fetches
     * remote changes at each activation from then on. The archive's database first adopts the configured sync
     * target, so a server set up while the program runs gets everything. False when no coordinator could be made.
     */
    bool createCoordinator(const std::shared_ptr<PuzzleArchive> &archive);
    std::shared_ptr<VTCloudCoordinator> cloudCoordinator() const { return m_coordinator; }

    /** Passes a cloud push to the coordinator; dropped while there is none. */
    void didReceiveRemoteNotification(const QVariantMap &userInfo);

    /**
     * Whether a quit has to wait: with syncing on and a coordinator, starts the final upload and the time-out and
     * answers true; \a reply then runs exactly once with true, when the upload has ended or the time-out has passed
     * (the upload asked to stop, and given cancelledUploadGrace to do so). Asked again while waiting, answers true
     * and the first reply stands. False: quit now.
     */
    bool holdTermination(std::function<void(bool)> reply);
    bool isHoldingTermination() const { return bool(m_quitReply); }

private:
    void watchSyncSettings();
    void syncSettingsChanged();
    void applicationStateChanged(Qt::ApplicationState state);
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void quitUploadEnded();
    void quitTimedOut();
    void finishQuit();
    void stopSyncing();

    FirstRunQuestion m_firstRunQuestion;
    std::shared_ptr<VTCloudCoordinator> m_coordinator;
    // Turning sync on or connecting a server while the program runs makes the coordinator at once.
    std::weak_ptr<PuzzleArchive> m_archive;
    platform::UserDefaults::Observation m_syncEnabledObservation;
    platform::ObserverToken m_accountChangedObservation;
    bool m_watchingActivation = false;
    Qt::ApplicationState m_lastState = Qt::ApplicationInactive;
    QFuture<void> m_backgroundUpload;

    std::function<void(bool)> m_quitReply;
    QFuture<void> m_quitUpload;
    QPointer<QFutureWatcher<void>> m_quitUploadWatcher;
    platform::WorkItem m_quitTimeout;
    platform::WorkItem m_quitGrace;
};
