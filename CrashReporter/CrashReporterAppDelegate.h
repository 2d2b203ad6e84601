#pragma once

#include <CrashReporterDelegate/crashreporterdelegate_export.h>

#include <KTUIKit/Application/KTApplicationDelegate.h>
#include <Platform/Core/Dates/Date.h>

#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KTCrashReportPresenter;
class KTLocalMessagePort;
class KTProcessTerminationMonitor;
class KTRemoteMessagePort;

/**
 * The watchdog's application delegate: watches the one process its arguments name until it ends, quits
 * silently after a clean quit and shows a crash report otherwise. It refuses every quit it did not decide:
 * shouldQuit() gates the application's quit events and the quit on the last window closed. Main thread only.
 */
class CRASHREPORTERDELEGATE_EXPORT CrashReporterAppDelegate : public KTApplicationDelegate
{
public:
    enum class TerminateReply { TerminateCancel, TerminateNow };

    explicit CrashReporterAppDelegate(QObject *parent = nullptr);
    ~CrashReporterAppDelegate() override;

    /** Reads the arguments and starts watching; the kit's launch steps do not run in the watchdog. */
    void applicationDidFinishLaunching() override;
    /** The watchdog has no about box. */
    void createAboutBox() override { }

    TerminateReply applicationShouldTerminate() const;
    bool applicationShouldTerminateAfterLastWindowClosed() const { return m_shouldQuit; }

    /** A terminated application's notice (workspace mode). */
    void appTerminated(const QVariantMap &userInfo);
    /** The watched process ended without a clean quit: the report, then the quit. */
    void handleHostAppTerminatedUnexpectedly();

    /** Asks the application to quit, which it does once the event loop runs and only while shouldQuit() holds. */
    void terminate();
    /** Replaces what terminate() does once the quit is allowed (the queued QCoreApplication::quit()); for tests. */
    void setQuitHandler(std::function<void()> handler) { m_quitHandler = std::move(handler); }

    QString targetBundlePath() const { return m_targetBundlePath; }
    QString companyName() const { return m_companyName; }
    std::optional<QUrl> submissionURL() const { return m_submissionURL; }
    std::optional<QString> userInfo() const { return m_userInfo; }
    std::optional<platform::Date> launchDate() const { return m_launchDate; }
    qint64 watchedPID() const { return m_watchedPID; }
    bool shouldQuit() const { return m_shouldQuit; }
    QString pathToWatchedProcessLogFile() const { return m_pathToWatchedProcessLogFile; }
    bool useMachMessageMonitoring() const { return m_useMachMessageMonitoring; }
    bool appQuitCleanly() const { return m_appQuitCleanly; }
    KTLocalMessagePort *localMessagePort() const { return m_localMessagePort.get(); }
    KTRemoteMessagePort *remoteMessagePort() const { return m_remoteMessagePort.get(); }
    KTCrashReportPresenter *presenter() const { return m_presenter.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startMessagePortWatch();
    void messageReceived(qint32 identifier);
    void applicationPortInvalidated();
    void decideToQuit();

    QString m_targetBundlePath;
    QString m_companyName;
    std::optional<QUrl> m_submissionURL;
    std::optional<QString> m_userInfo;
    std::optional<platform::Date> m_launchDate;
    qint64 m_watchedPID = 0;
    bool m_shouldQuit = false;
    QString m_pathToWatchedProcessLogFile;
    bool m_useMachMessageMonitoring = false;
    std::unique_ptr<KTLocalMessagePort> m_localMessagePort;
    std::unique_ptr<KTRemoteMessagePort> m_remoteMessagePort;
    bool m_appQuitCleanly = false;
    std::unique_ptr<KTProcessTerminationMonitor> m_terminationMonitor;
    std::unique_ptr<KTCrashReportPresenter> m_presenter;
    std::function<void()> m_quitHandler;
};
