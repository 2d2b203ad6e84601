/*
 * Counts the reasons for the application to be in front and turns changes of that count into
 * activating it or lowering its windows. Show, hide and close events seen by the application-wide
 * filter only schedule a pass; the pass compares the visible top-level windows with the previous
 * list, adding a reason for each that counts and appeared and dropping one for each that went.
 * Notifications and direct calls change the same count. A persistent activation is a flag on top
 * of its own counted reason and holds off the hand-back while it is set. Nothing is watched until
 * start() has run.
 */
#include "KTBackgroundAppActivation.h"

#include <KTUIKit/Alerts/KTAlertPanel.h>
#include <KTUIKit/Application/KTApplication.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

bool isShownTopLevel(const QWidget *widget)
{
    return widget && widget->isWindow() && widget->isVisible();
}

} // namespace

KTBackgroundAppActivation::Environment KTBackgroundAppActivation::Environment::live()
{
    Environment environment;
    environment.isFrontmost = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    environment.activate = [] {
        QWidget *target = QApplication::activeWindow();
        if (!target) {
            const QList<QWidget *> windows = QApplication::topLevelWidgets();
            for (QWidget *window : windows) {
                if (isShownTopLevel(window) && window->windowType() != Qt::ToolTip && window->windowType() != Qt::Popup)
                    target = window;
            }
        }
        if (target) {
            target->raise();
            target->activateWindow();
        }
    };
    environment.hide = [] {
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (isShownTopLevel(window))
                window->lower();
        }
    };
    environment.isSecureEventInputEnabled = [] { return false; };
    return environment;
}

QString KTBackgroundAppActivation::KTApplicationShouldActivateTransiently()
{
    return u"KTApplicationShouldActivateTransiently"_s;
}

QString KTBackgroundAppActivation::KTApplicationShouldDeactivateTransiently()
{
    return u"KTApplicationShouldDeactivateTransiently"_s;
}

QString KTBackgroundAppActivation::KTApplicationShouldActivatePersistently()
{
    return u"KTApplicationShouldActivatePersistently"_s;
}

QString KTBackgroundAppActivation::KTApplicationShouldDeactivatePersistently()
{
    return u"KTApplicationShouldDeactivatePersistently"_s;
}

KTBackgroundAppActivation &KTBackgroundAppActivation::shared()
{
    // Never deleted, so its destructor does not run during static destruction, when the
    // application object may already be gone.
    static KTBackgroundAppActivation *activation = new KTBackgroundAppActivation(Environment::live());
    return *activation;
}

KTBackgroundAppActivation::KTBackgroundAppActivation(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
}

KTBackgroundAppActivation::~KTBackgroundAppActivation()
{
    if (m_isStarted && qApp)
        qApp->removeEventFilter(this);
}

// Call it once the application object exists: without one only the notifications are observed, and
// the flag set here makes a later call return at once.
void KTBackgroundAppActivation::start()
{
    if (m_isStarted)
        return;
    m_isStarted = true;
    auto &center = platform::NotificationCenter::defaultCenter();
    const std::pair<QString, void (KTBackgroundAppActivation::*)()> handlers[] {
        {KTApplicationShouldActivateTransiently(), &KTBackgroundAppActivation::activateTransiently},
        {KTApplicationShouldDeactivateTransiently(), &KTBackgroundAppActivation::deactivateTransiently},
        {KTApplicationShouldActivatePersistently(), &KTBackgroundAppActivation::activatePersistently},
        {KTApplicationShouldDeactivatePersistently(), &KTBackgroundAppActivation::deactivatePersistently},
    };
    QPointer<KTBackgroundAppActivation> self(this);
    for (const auto &[name, handler] : handlers) {
        // The handler is copied into the lambda because the array is local to start(). The guarded
        // pointer turns a notification delivered after this object's destruction into a no-op.
        m_observers.push_back(center.addMainThreadObserver(name, nullptr, [self, handler = handler](const platform::Notification &) {
            if (self)
                (self.data()->*handler)();
        }));
    }
    if (qApp) {
        // Windows shown, hidden or closed: one pass per turn of the event loop.
        qApp->installEventFilter(this);
        // Linux tells no "another application was activated"; the application losing activation is that sign.
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationInactive)
                userDidActivateAnotherApp();
        });
    }
}

bool KTBackgroundAppActivation::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Close:
        // A filter on the application sees the events of other objects too, so the type check has
        // to come before the cast. The event is passed on in every case.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            scheduleUpdate();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// The filter runs before the widget handles the event, so the comparison is queued rather than
// made at once. A close that the window refuses then leaves it visible and is not reported, and
// several events before the pass cost one pass.
void KTBackgroundAppActivation::scheduleUpdate()
{
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QPointer<KTBackgroundAppActivation> self(this);
    platform::MainQueue::async([self] {
        if (!self)
            return;
        // Cleared before the pass, so a window shown or hidden while it runs can schedule the next
        // one.
        self->m_updateScheduled = false;
        self->updateWindows();
    });
}

void KTBackgroundAppActivation::activateTransiently()
{
    // Counted even when secure input prevents the activation, so that the matching deactivation
    // still balances.
    ++m_activatedTransientlyCount;
    if (m_environment.isSecureEventInputEnabled && m_environment.isSecureEventInputEnabled())
        return;
    if (m_environment.activate)
        m_environment.activate();
}

// Windows are lowered only while the application is in front; if the user has already left, there
// is no focus to give back. Setting the count to zero also absorbs surplus deactivations: a count
// of -1 would otherwise make the next reason bring it to 0 instead of 1.
void KTBackgroundAppActivation::handBack()
{
    if (m_environment.isFrontmost && m_environment.isFrontmost() && m_environment.hide)
        m_environment.hide();
    m_activatedTransientlyCount = 0;
}

void KTBackgroundAppActivation::deactivateTransiently()
{
    --m_activatedTransientlyCount;
    // With two reasons the first call leaves 1 and changes nothing else; the second reaches 0 and
    // hands back, unless a persistent activation is in force.
    if (m_activatedTransientlyCount >= 1 || m_isActivatedPersistently)
        return;
    handBack();
}

// Adds a reason of its own, which deactivatePersistently() takes away again. The second activation
// below also takes place when secure input made activateTransiently() only count.
void KTBackgroundAppActivation::activatePersistently()
{
    activateTransiently();
    m_isActivatedPersistently = true;
    if (m_environment.activate)
        m_environment.activate();
}

void KTBackgroundAppActivation::deactivatePersistently()
{
    m_isActivatedPersistently = false;
    m_persistentlyActiveWindow = nullptr;
    --m_activatedTransientlyCount;
    // Other reasons may remain: with one titled window open the count goes from 2 to 1 and the
    // application stays in front.
    if (m_activatedTransientlyCount <= 0)
        handBack();
}

void KTBackgroundAppActivation::userDidActivateAnotherApp()
{
    if (m_isActivatedPersistently)
        deactivatePersistently();
}

void KTBackgroundAppActivation::releaseModalReason()
{
    --m_activatedTransientlyCount;
    if (m_activatedTransientlyCount <= 0 && !m_isActivatedPersistently)
        handBack();
}

// Decides which windows count as a reason. The order matters: the alert is accepted before the
// level and frame tests, which could otherwise reject it. A null window is ignored, so it neither
// adds nor subtracts a reason.
bool KTBackgroundAppActivation::isIgnoredWindow(const QWidget *window) const
{
    if (!window)
        return true;
    // The kit's alert counts wherever it is kept.
    if (qobject_cast<const KTAlertPanel *>(window))
        return false;
    if (platform::windowLevel(window) >= platform::WindowLevel::MainMenu)
        return true;
    // Qt's own top-levels: tool tips, pop-up menus and lists.
    const Qt::WindowType type = window->windowType();
    if (type == Qt::ToolTip || type == Qt::Popup)
        return true;
    // No title bar.
    return window->windowFlags().testFlag(Qt::FramelessWindowHint) || type == Qt::SplashScreen;
}

void KTBackgroundAppActivation::windowDidAppear(QWidget *window)
{
    if (isIgnoredWindow(window))
        return;
    activateTransiently();
    platform::NotificationCenter::defaultCenter().post(KTApplication::KTScriptingAppWindowWasDisplayedNotification(), window);
}

void KTBackgroundAppActivation::windowWillClose(QWidget *window)
{
    windowClosed(window, isIgnoredWindow(window));
}

void KTBackgroundAppActivation::windowClosed(QWidget *identity, bool ignored)
{
    if (ignored)
        return;
    platform::NotificationCenter::defaultCenter().post(KTApplication::KTScriptingAppWindowWillCloseNotification(), identity);
    // The persistent window holds two reasons, one for appearing and one for the persistent
    // activation. Closing it takes the count from 2 to 1 here and to 0 in the call below, which
    // hands back.
    if (identity && identity == m_persistentlyActiveWindow.data())
        deactivatePersistently();
    deactivateTransiently();
}

QList<QWidget *> KTBackgroundAppActivation::previouslyVisibleWindows() const
{
    QList<QWidget *> windows;
    for (const SeenWindow &seen : m_previouslyVisibleWindows)
        windows.append(seen.identity);
    return windows;
}

void KTBackgroundAppActivation::updateWindows()
{
    QList<QWidget *> appeared;
    QList<QWidget *> visible;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (isShownTopLevel(window))
            visible.append(window);
    }
    QList<SeenWindow> kept;
    QList<SeenWindow> disappeared;
    for (const SeenWindow &seen : std::as_const(m_previouslyVisibleWindows)) {
        // The guarded pointer is tested first, since a destroyed window's address may already
        // belong to a new one. The old window is then reported as gone and the new one as
        // appeared.
        if (seen.window && visible.contains(seen.window.data()))
            kept.append(seen);
        else
            disappeared.append(seen);
    }
    for (QWidget *window : std::as_const(visible)) {
        const bool known = std::any_of(kept.cbegin(), kept.cend(), [window](const SeenWindow &seen) { return seen.identity == window; });
        if (!known)
            appeared.append(window);
    }
    // The new list is in place before anything is reported, so a notification handler that leads
    // to another pass does not see the same changes again.
    m_previouslyVisibleWindows = kept;
    for (QWidget *window : std::as_const(appeared))
        m_previouslyVisibleWindows.append({window, window, isIgnoredWindow(window)});
    // Arrivals are reported before departures. When one window replaces another the count goes 1,
    // 2, 1; the other way round it would touch 0 and lower the windows in between.
    for (QWidget *window : std::as_const(appeared))
        windowDidAppear(window);
    for (const SeenWindow &seen : std::as_const(disappeared)) {
        // A window still there is judged as it is now; a destroyed one as it was when it appeared.
        windowClosed(seen.identity, seen.window ? isIgnoredWindow(seen.window) : seen.ignored);
    }
}
