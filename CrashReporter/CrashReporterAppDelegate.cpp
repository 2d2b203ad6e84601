/*
 * Watches one process until it ends, then either quits silently or has a crash report shown and
 * quits afterwards. The launch arguments pick the channel: a termination monitor whose notices are
 * judged by a policy, or two message ports, where a clean-quit message sets a flag that is read
 * once the application's port ends. Both channels lead to the same exits,
 * handleHostAppTerminatedUnexpectedly() and decideToQuit(). Only decideToQuit() sets m_shouldQuit,
 * and until then Quit events are swallowed and terminate() has no effect.
 */
#include "CrashReporterAppDelegate.h"

#include <KTCrashReporter/Capture/KTCrashCapture.h>
#include <KTCrashReporter/Ports/KTMessagePort.h>
#include <KTCrashReporter/Ports/KTProcessTerminationMonitor.h>
#include <KTCrashReporter/Ports/KTWatchdogTerminationPolicy.h>
#include <KTCrashReporter/Report/KTCrashReportPresenter.h>

#include <KTFoundation/Errors/KTException.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Application/Application.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QThread>

using namespace Qt::StringLiterals;

namespace
{
Q_LOGGING_CATEGORY(lcCrashReporter, "vantrel.crashreporter")

void queueQuit()
{
    // quit() does nothing before the event loop runs: a quit decided while launching waits for the loop.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}
} // namespace

CrashReporterAppDelegate::CrashReporterAppDelegate(QObject *parent)
    : KTApplicationDelegate(parent)
    , m_quitHandler(queueQuit)
{
    platform::Application::setDelegate(this);
    // Qt delivers Quit events to the application object, so the filter has to sit there for
    // eventFilter() to hold them back.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
    // Qt's default is to quit with the last window; decideToQuit() turns that back on.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

CrashReporterAppDelegate::~CrashReporterAppDelegate()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
    // A delegate created later may have registered itself in the meantime; its registration must
    // survive this one's end.
    if (platform::Application::delegate() == this)
        platform::Application::setDelegate(nullptr);
}

void CrashReporterAppDelegate::applicationDidFinishLaunching()
{
    // Taken before the first early return, so the launch date is set even when there is nothing to
    // watch.
    m_launchDate = platform::Date::now();
    const platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // Presence is tested before the number is read, so a missing argument ends the launch here
    // instead of turning into a pid.
    if (!defaults.objectForKey(u"pidToWatch"_s).isValid()) {
        qCWarning(lcCrashReporter).noquote() << "Fenwary Crash Reporter launched without required target process argument. Quitting...";
        decideToQuit();
        return;
    }
    m_watchedPID = defaults.integerForKey(u"pidToWatch"_s);
    m_companyName = defaults.stringForKey(u"company"_s).value_or(QString());
    // The address and the user info stay nullopt without their argument, whereas the company name
    // and both paths become empty strings.
    if (const auto address = defaults.stringForKey(u"serverPostURL"_s))
        m_submissionURL = QUrl(*address);
    m_targetBundlePath = defaults.stringForKey(u"targetBundlePath"_s).value_or(QString());
    m_pathToWatchedProcessLogFile = defaults.stringForKey(u"targetConsoleLogFile"_s).value_or(QString());
    m_userInfo = defaults.stringForKey(u"userInfo"_s);
    m_useMachMessageMonitoring = defaults.boolForKey(u"useMachMessageMonitoring"_s);
    KTCrashReportPresenter::noteWatchedProcess(m_watchedPID, m_pathToWatchedProcessLogFile);

    if (m_useMachMessageMonitoring) {
        startMessagePortWatch();
        return;
    }
    m_terminationMonitor = std::make_unique<KTProcessTerminationMonitor>(m_watchedPID, [this](const QVariantMap &userInfo) { appTerminated(userInfo); });
}

void CrashReporterAppDelegate::startMessagePortWatch()
{
    // The own port comes first: a clean quit announced while the application's port is being looked up must
    // find somewhere to go.
    m_localMessagePort = KTLocalMessagePort::create(
        KTMessagePort::watchdogPortName(m_watchedPID), m_watchedPID, [this](qint32 identifier, const QByteArray &) { messageReceived(identifier); });
    if (!m_localMessagePort) {
        qCWarning(lcCrashReporter).noquote()
            << "Crash reporter could not create its own port, so it could not tell a clean quit from a crash; not watching process" << m_watchedPID
            << ". Quitting...";
        decideToQuit();
        return;
    }
    m_remoteMessagePort = KTCrashCapturer::lookUpApplicationPort(m_watchedPID);
    if (!m_remoteMessagePort) {
        // Raised and caught on the spot: the exception only supplies the name and reason for the
        // log line, and the function goes on to quit.
        try {
            ktRaiseProgrammerErrorExceptionWithDescription(
                u"Crash reporter failed to connect to host. Did you forget to vend a CFMessagePort from the host?"_s);
        } catch (const KTException &exception) {
            qCCritical(lcCrashReporter).noquote() << exception.name() + u": "_s + exception.reason();
        }
        // The quit is queued and this object lives on until it is handled, so the port is given up
        // now rather than in the destructor.
        m_localMessagePort.reset();
        decideToQuit();
        return;
    }
    m_remoteMessagePort->setInvalidationCallback([this] { applicationPortInvalidated(); });
}

void CrashReporterAppDelegate::messageReceived(qint32 identifier)
{
    // The identifier must be the watched pid and the payload is ignored: when watching 4321, a
    // message 4321 sets the flag and 4322 changes nothing.
    if (identifier == m_watchedPID)
        m_appQuitCleanly = true;
}

void CrashReporterAppDelegate::applicationPortInvalidated()
{
    // The quit message and the port's end come on two channels: whatever was sent before the end is read
    // before judging.
    if (m_localMessagePort)
        m_localMessagePort->receivePendingMessages();
    if (m_appQuitCleanly) {
        decideToQuit();
        return;
    }
    handleHostAppTerminatedUnexpectedly();
}

void CrashReporterAppDelegate::appTerminated(const QVariantMap &userInfo)
{
    // A key missing from the notice reads as 0, so a notice without an exit status reaches the
    // policy as status 0.
    const qint64 pid = userInfo.value(KTProcessTerminationMonitor::ProcessIdentifierKey).toLongLong();
    const int status = userInfo.value(KTProcessTerminationMonitor::ExitStatusKey).toInt();
    switch (KTWatchdogTerminationPolicy::actionWithTerminatedProcessID(pid, m_watchedPID, status)) {
    case KTWatchdogTerminationPolicy::ActionTerminatedUnexpectedly:
        // The notice's path replaces the one from the arguments, even when the notice has none and
        // the path becomes empty.
        m_targetBundlePath = userInfo.value(KTProcessTerminationMonitor::ApplicationPathKey).toString();
        handleHostAppTerminatedUnexpectedly();
        break;
    case KTWatchdogTerminationPolicy::ActionQuitNormally:
        decideToQuit();
        break;
    // A notice about another process ends up here, and the watch goes on.
    default:
        break;
    }
}

void CrashReporterAppDelegate::handleHostAppTerminatedUnexpectedly()
{
    Q_ASSERT(QCoreApplication::instance() && QCoreApplication::instance()->thread() == QThread::currentThread());
    m_presenter = KTCrashReportPresenter::make(m_targetBundlePath, m_watchedPID, m_companyName, m_launchDate.value_or(platform::Date::now()),
        m_pathToWatchedProcessLogFile, m_submissionURL, m_userInfo, QImage());
    if (!m_presenter) {
        qCWarning(lcCrashReporter).noquote() << u"Could not prepare a crash report for the app at %1. Quitting\u2026"_s.arg(m_targetBundlePath);
        decideToQuit();
        return;
    }
    // The quit waits for the presenter's completion; while the report is open m_shouldQuit is
    // still false and other quits stay refused.
    m_presenter->presentCrashReport([this] { decideToQuit(); });
}

void CrashReporterAppDelegate::decideToQuit()
{
    // The flag comes first: terminate() checks it right away, and the event filter checks it again
    // when the queued quit arrives.
    m_shouldQuit = true;
    QGuiApplication::setQuitOnLastWindowClosed(true);
    terminate();
}

CrashReporterAppDelegate::TerminateReply CrashReporterAppDelegate::applicationShouldTerminate() const
{
    return m_shouldQuit ? TerminateReply::TerminateNow : TerminateReply::TerminateCancel;
}

void CrashReporterAppDelegate::terminate()
{
    // Calling an empty std::function throws, and setQuitHandler() accepts an empty one, hence the
    // second check.
    if (applicationShouldTerminate() == TerminateReply::TerminateNow && m_quitHandler)
        m_quitHandler();
}

bool CrashReporterAppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Every quit of Qt's (the session's, the last window's) waits until the watchdog has decided to quit.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && applicationShouldTerminate() == TerminateReply::TerminateCancel)
        return true;
    return KTApplicationDelegate::eventFilter(watched, event);
}
