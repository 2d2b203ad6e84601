#include "ApplicationCloudSync.h"

#include <Vantrel/App/VantrelStrings.h>

#include <KTUIKit/Alerts/KTDefaultAlerts.h>
#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Cloud/VTCloudSyncSettings.h>
#include <VantrelFoundation/Sync/VTCloudSyncBackend.h>
#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>

#include <Platform/Cloud/CouchRecordStore.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace
{
Q_LOGGING_CATEGORY(lcCloudSync, "vantrel.app.cloudsync")
}

ApplicationCloudSync::ApplicationCloudSync(QObject *parent)
    : QObject(parent)
    , m_firstRunQuestion(&ApplicationCloudSync::runFirstRunQuestion)
{
}

void ApplicationCloudSync::installSyncBackend()
{
    platform::CloudContainer::setBackendFactory([](const QString &identifier) -> std::shared_ptr<platform::CloudContainer> {
        if (!VTCloudSyncSettings::isConfigured())
            return nullptr;
        platform::CouchServerConfiguration configuration;
        configuration.address = VTCloudSyncSettings::serverAddress();
        configuration.userName = VTCloudSyncSettings::userName();
        configuration.passwordProvider = VTCloudSyncSettings::passwordReader();
        return std::make_shared<platform::CouchCloudContainer>(identifier, configuration);
    });
    VTCloudCoordinator::installBackend(std::make_shared<VTCloudSyncBackend>());
}

ApplicationCloudSync::~ApplicationCloudSync()
{
    m_quitTimeout.cancel();
    m_quitGrace.cancel();
}

void ApplicationCloudSync::applicationWillFinishLaunching(bool launchBeganWithMigrationPending, const std::shared_ptr<PuzzleArchive> &archive)
{
    VTCloudCoordinator::registerDefaults();
    // The question says the existing puzzles will be uploaded, so it is asked of a library being brought over
    // (the migration was still to run when the launch began; by now it has run) and only where a cloud service
    // exists to upload to: a sync server the user has configured, which is the user's choice to sync.
    if (!VTCloudCoordinator::userHasChosenSyncPreference() && launchBeganWithMigrationPending && VTCloudCoordinator::isBackendInstalled()
        && VTCloudSyncSettings::isConfigured()) {
        const bool enable = m_firstRunQuestion && m_firstRunQuestion();
        VTCloudCoordinator::setSyncEnabled(enable);
        if (enable)
            createCoordinator(archive);
    } else if (VTCloudCoordinator::isSyncEnabled()) {
        createCoordinator(archive);
    }
    m_archive = archive;
    watchSyncSettings();
    if (!m_watchingActivation) {
        m_watchingActivation = true;
        if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            m_lastState = QGuiApplication::applicationState();
            connect(application, &QGuiApplication::applicationStateChanged, this, &ApplicationCloudSync::applicationStateChanged);
        }
    }
}

bool ApplicationCloudSync::runFirstRunQuestion()
{
    const QString message = VantrelLocalizedString(u"Vantrel can sync your puzzles and solving progress across your computers."_s) + u"\n\n"_s
        + VantrelLocalizedString(
            u"Your existing puzzles will be uploaded to your private cloud storage. You can change this setting at any time in Preferences."_s);
    return KTRunSimpleChoicePanel(
               VantrelLocalizedString(u"Enable Syncing?"_s), message, VantrelLocalizedString(u"Enable Syncing"_s), VantrelLocalizedString(u"Not Now"_s))
        == KTAlertFirstButtonReturn;
}

void ApplicationCloudSync::watchSyncSettings()
{
    if (m_accountChangedObservation.isRegistered())
        return;
    // The setting may change on any thread; the coordinator is made on the main thread.
    m_syncEnabledObservation
        = platform::UserDefaults::standard().observe(VTCloudCoordinator::syncEnabledDefaultKey, [guard = QPointer(this)](const QVariant &) {
              platform::MainQueue::async([guard] {
                  if (guard)
                      guard->syncSettingsChanged();
              });
          });
    m_accountChangedObservation = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
        VTCloudCoordinator::accountChangedNotification, nullptr, [guard = QPointer(this)](const platform::Notification &) {
            if (guard)
                guard->syncSettingsChanged();
        });
}

void ApplicationCloudSync::syncSettingsChanged()
{
    // Configuring a server is the choice to sync, so no question is asked here.
    if (m_coordinator || !VTCloudCoordinator::isSyncEnabled() || !VTCloudSyncSettings::isConfigured())
        return;
    if (const auto archive = m_archive.lock())
        createCoordinator(archive);
}

bool ApplicationCloudSync::createCoordinator(const std::shared_ptr<PuzzleArchive> &archive)
{
    if (m_coordinator)
        return true;
    if (!archive)
        return false;
    // A first server configured while the program runs is adopted before anything is sent there.
    VTCloudCoordinator::adoptCloudKitEnvironment(archive->puzzleDatabase());
    m_coordinator = VTCloudCoordinator::make(archive);
    if (!m_coordinator)
        return false;
    archive->setCloudCoordinator(m_coordinator);
    m_coordinator->startListeningForRemoteChanges();
    // Cloud pushes have no counterpart on this desktop: nothing registers for them.
    return true;
}

void ApplicationCloudSync::didReceiveRemoteNotification(const QVariantMap &userInfo)
{
    if (m_coordinator)
        m_coordinator->handleRemoteNotification(userInfo, {});
}

void ApplicationCloudSync::applicationStateChanged(Qt::ApplicationState state)
{
    const Qt::ApplicationState previous = std::exchange(m_lastState, state);
    if (previous == Qt::ApplicationActive && state != Qt::ApplicationActive)
        applicationWillResignActive();
    else if (previous != Qt::ApplicationActive && state == Qt::ApplicationActive)
        applicationDidBecomeActive();
}

void ApplicationCloudSync::applicationWillResignActive()
{
    if (!VTCloudCoordinator::isSyncEnabled() || !m_coordinator)
        return;
    // Steps typed just before switching away go up now rather than half a second later.
    m_backgroundUpload = m_coordinator->flushPendingStepUpload();
}

void ApplicationCloudSync::applicationDidBecomeActive()
{
    if (!m_coordinator)
        return;
    // Off the main thread: the coordinator may be called from any thread. The result is not needed, so nothing
    // waits for it (a fetch that never ends holds no thread).
    const std::weak_ptr<VTCloudCoordinator> weak = m_coordinator;
    platform::WorkerPool::shared().run([weak](std::stop_token) {
        if (const auto coordinator = weak.lock())
            (void)coordinator->fetchRemoteChanges();
    });
}

bool ApplicationCloudSync::holdTermination(std::function<void(bool)> reply)
{
    if (m_quitReply)
        return true;
    if (!VTCloudCoordinator::isSyncEnabled() || !m_coordinator)
        return false;
    m_quitReply = std::move(reply);
    // Two racers: the final upload and the time-out; whichever ends first stops the other.
    m_quitUpload = m_coordinator->flushPendingStepUpload();
    m_quitTimeout = platform::MainQueue::asyncAfter(quitUploadTimeout, [guard = QPointer(this)] {
        if (guard)
            guard->quitTimedOut();
    });
    auto *watcher = new QFutureWatcher<void>(this);
    m_quitUploadWatcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, &ApplicationCloudSync::quitUploadEnded);
    watcher->setFuture(m_quitUpload);
    return true;
}

void ApplicationCloudSync::quitUploadEnded()
{
    if (!m_quitReply)
        return;
    m_quitTimeout.cancel();
    finishQuit();
}

void ApplicationCloudSync::quitTimedOut()
{
    if (!m_quitReply)
        return;
    qCInfo(lcCloudSync) << "The final step upload did not end in" << quitUploadTimeout << "seconds; asking it to stop";
    m_quitUpload.cancel();
    // Its requests are cancelled and its waits end, so it ends at once.
    stopSyncing();
    if (m_quitUpload.isFinished()) {
        finishQuit();
        return;
    }
    // The upload was asked to stop and ends the wait when it does; one that ignores the request does not keep
    // the application from quitting.
    m_quitGrace = platform::MainQueue::asyncAfter(cancelledUploadGrace, [guard = QPointer(this)] {
        if (guard)
            guard->finishQuit();
    });
}

void ApplicationCloudSync::stopSyncing()
{
    // Nothing more goes out: a sleeping retry or a deferral never holds the quit.
    if (const auto coordinator = std::dynamic_pointer_cast<VTCloudSyncCoordinator>(m_coordinator))
        coordinator->stop();
}

void ApplicationCloudSync::finishQuit()
{
    m_quitTimeout.cancel();
    m_quitGrace.cancel();
    stopSyncing();
    if (m_quitUploadWatcher) {
        m_quitUploadWatcher->disconnect(this);
        m_quitUploadWatcher->deleteLater();
    }
    std::function<void(bool)> reply = std::exchange(m_quitReply, {});
    if (reply)
        reply(true);
}
