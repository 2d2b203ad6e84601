/*
 * Runs the application object: events pass through notify(), which contains exceptions and feeds
 * the idle clock, and actions pass through sendAction(), which records their sender while the
 * platform dispatches them. The constructor sets up logging and the terminate handler, then
 * installs process-wide hooks for action targets and for launching an editor. m_dispatchDepth and
 * m_lastEventDate are the state that notify() shares with idleTime().
 */
#include "KTApplication.h"

#include "KTConsoleLog.h"
#include "KTShellFolders.h"
#include "KTTargetActionOverrideHandler.h"
#include "KTUserInterfaceApplicationDelegate.h"

#include <KTUIKit/Workspace/KTEditorLauncher.h>

#include <KTFoundation/Scripting/ODBEditor.h>

#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Responders/ResponderChain.h>
#include <Platform/UI/Windows/ModalSession.h>

#include <QEvent>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace
{

// Only what the person does (input from the window system) and the application's own events count as
// activity: timers, paints and posted Qt housekeeping must not reset the idle time.
bool countsAsActivity(const QEvent *event)
{
    // QEvent::User is 1000 and MaxUser 65535, so an event of type 1001 counts even when code
    // posted it.
    return event->spontaneous() || (event->type() >= QEvent::User && event->type() <= QEvent::MaxUser);
}

// Falls back from the key window to the main window and then to the first visible top-level
// widget; null when none is visible.
QWidget *attentionWindow()
{
    if (QWidget *window = platform::Application::keyWindow())
        return window;
    if (QWidget *window = platform::Application::mainWindow())
        return window;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

QString KTApplication::KTScriptingAppWindowWasDisplayedNotification()
{
    return u"KTScriptingAppWindowWasDisplayedNotification"_s;
}

QString KTApplication::KTScriptingAppWindowWillCloseNotification()
{
    return u"KTScriptingAppWindowWillCloseNotification"_s;
}

KTApplication::KTApplication(int &argc, char **argv)
    : KTUserInterfaceApplication(argc, argv)
{
    // Comes first, so that what the later steps write to standard error can reach the log.
    enableConsoleLoggingToAppSupportFolder();
    ktInstallTerminateHandler();
    KTInstallRemoteViewPatches();
    resetIdleTimeCounter();
    platform::setActionTargetOverride(&ktEffectiveActionTarget);
    ODBEditor::setLauncher(&ktLaunchEditor);
}

KTApplication::~KTApplication()
{
    // The platform holds this hook, so it would outlast the application if it were not cleared
    // here.
    platform::setActionTargetOverride({});
}

KTApplication *KTApplication::ktSharedApplication()
{
    return qobject_cast<KTApplication *>(QCoreApplication::instance());
}

int KTApplication::runModalForWindow(QWidget *window)
{
    return platform::runModal(window);
}

int KTApplication::runModal(QWidget *window)
{
    if (KTApplication *application = ktSharedApplication())
        return application->runModalForWindow(window);
    return platform::runModal(window);
}

bool KTApplication::supportsFullScreenMode() const
{
    return false;
}

int KTApplication::requestUserAttention(AttentionRequestType type)
{
    if (m_suppressUserAttentionRequests)
        return 0;
    return platformRequestUserAttention(type);
}

void KTApplication::cancelUserAttentionRequest(int identifier)
{
    if (identifier != 0)
        platformCancelUserAttentionRequest(identifier);
}

int KTApplication::platformRequestUserAttention(AttentionRequestType type)
{
    // A duration of 0 keeps the alert until the window becomes active; an informational one ends
    // after 3000 ms.
    if (QWidget *window = attentionWindow())
        QApplication::alert(window, type == AttentionRequestType::Critical ? 0 : 3000);
    // Incremented before use, so the first request is 1 and 0 stays free to mean "not asked". A
    // number is given even when there was no window to alert.
    return ++m_lastAttentionRequest;
}

void KTApplication::platformCancelUserAttentionRequest(int) { }

double KTApplication::idleTime() const
{
    if (isDispatchingMostRecentEvent())
        return 0;
    return platform::Date::now().secondsSince(m_lastEventDate);
}

void KTApplication::resetIdleTimeCounter()
{
    m_lastEventDate = platform::Date::now();
}

void KTApplication::enableConsoleLoggingToAppSupportFolder()
{
    m_consoleLogPath = ktEnableConsoleLoggingInFolder(ktShellApplicationSupportFolderPath(u"Logs"_s));
}

bool KTApplication::ktShouldIgnoreException(const KTExceptionInfo &exception) const
{
    return ::ktShouldIgnoreException(exception);
}

void KTApplication::reportException(const KTExceptionInfo &exception)
{
    ktReportException(exception);
}

QObject *KTApplication::targetForAction(const QString &action, QObject *target, QObject *sender)
{
    // The platform's chain applies the key window's and its document's overrides (installed above).
    return platform::targetForAction(action, target, sender);
}

bool KTApplication::sendAction(const QString &action, QObject *target, QObject *sender)
{
    m_senderOfCurrentAction = sender;
    const bool sent = platform::sendAction(action, target, sender);
    m_senderOfCurrentAction = nullptr;
    return sent;
}

void KTApplication::finishLaunching()
{
    KTUserInterfaceApplicationDelegate *delegate = ktDelegate();
    if (!delegate)
        return;
    delegate->applicationWillFinishLaunching();
    // Loaded between the two calls, so did-finish-launching runs with the plug-ins already in
    // place.
    delegate->ktLoadPlugIns();
    delegate->applicationDidFinishLaunching();
}

bool KTApplication::notify(QObject *receiver, QEvent *event)
{
    // Decided once before dispatch, so the increment and the decrement below pair up whatever the
    // handler does to the event.
    const bool activity = countsAsActivity(event);
    if (activity) {
        resetIdleTimeCounter();
        // A counter, not a flag, because a handler can run a nested event loop: an inner key press
        // takes it from 1 to 2 and back to 1, and the outer event still counts as running.
        ++m_dispatchDepth;
    }
    bool result = false;
    try {
        result = KTUserInterfaceApplication::notify(receiver, event);
    } catch (...) {
        // No exception may cross the event loop: report it here and carry on with the next event.
        try {
            // An override may throw too; the inner handler drops that exception so that it cannot
            // leave notify() either.
            reportException(KTExceptionInfo::fromCurrentException());
        } catch (...) {
        }
    }
    if (activity) {
        --m_dispatchDepth;
        // Idle time starts when the handler ends: after an event that took 10 seconds to handle it
        // is near 0, not 10.
        resetIdleTimeCounter();
    }
    return result;
}
