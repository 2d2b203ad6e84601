/*
 * Installs one event filter on the QApplication object and routes what passes through it to the
 * rest of the interface layer. Key events go to the key monitors, which can swallow them; the
 * other events handled here are only observed and carry on to their receiver. Signals of the
 * application cover focus, focus window and state changes, which arrive beside the filtered
 * events. Installation happens at application start-up or on a later
 * ensureApplicationEventFilter() call, and an existing filter is kept.
 */
#include "ApplicationEventFilter_p.h"

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Accessibility/AccessibilityInterfaces_p.h>
#include <Platform/UI/Appearance/Appearance_p.h>
#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Events/CurrentEvent_p.h>
#include <Platform/UI/Events/EventMonitor_p.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Responders/ActionBinding_p.h>
#include <Platform/UI/Windows/ModalSession_p.h>
#include <Platform/UI/Windows/WindowAttributes_p.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace platform::detail
{

namespace
{

// The filter is a child of the application object and dies with it; the weak pointer then reads
// null, so a later application object gets a filter of its own.
QPointer<ApplicationEventFilter> s_filter;

void install()
{
    // Without a QApplication, as in a console program with a plain QCoreApplication, nothing is
    // installed.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || s_filter)
        return;
    s_filter = new ApplicationEventFilter(app);
    app->installEventFilter(s_filter);
    QObject::connect(app, &QApplication::focusChanged, s_filter, [](QWidget *old, QWidget *now) {
        noteFocusChange(old, now);
        validateToolbarItems();
    });
    QObject::connect(app, &QGuiApplication::focusWindowChanged, s_filter, [] {
        activeWindowChanged();
        validateToolbarItems();
    });
    QObject::connect(app, &QGuiApplication::applicationStateChanged, s_filter, [](Qt::ApplicationState state) {
        applicationStateChanged(state);
        if (state == Qt::ApplicationActive)
            NotificationCenter::defaultCenter().post(Application::DidBecomeActiveNotification, QCoreApplication::instance());
    });
    // While the application object is still being built this waits for the first turn of the event loop.
    if (QCoreApplication::startingUp())
        QTimer::singleShot(0, s_filter, [] { installAccessibilityFactory(); });
    else
        installAccessibilityFactory();
}

} // namespace

ApplicationEventFilter::ApplicationEventFilter(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("_platform_applicationEventFilter"));
}

bool ApplicationEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        recordCurrentEvent(watched, event);
        // The event is recorded first, so it is already the current event when the monitors run.
        // Returning true stops Qt from delivering it to the watched object.
        if (runKeyMonitors(watched, *static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        recordCurrentEvent(watched, event);
        break;
    case QEvent::ShortcutOverride:
        // Qt sends ShortcutOverride before it matches shortcuts, so validating here is early
        // enough to affect this very key. The monitors run for this event as well as for KeyPress,
        // so one keystroke can reach them twice.
        if (runKeyMonitors(watched, *static_cast<QKeyEvent *>(event)))
            return true;
        validateItemsForShortcut(static_cast<QKeyEvent *>(event));
        break;
    case QEvent::Show:
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            // The filter sees the Show event before the menu does, so the items are validated
            // before the menu handles it. Spontaneous shows, which come from the window system,
            // are left out for other windows below.
            validateMenu(menu);
        } else if (watched->isWidgetType() && !event->spontaneous()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                topLevelShown(widget);
        }
        break;
    case QEvent::Hide:
        if (watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow()) {
                topLevelHidden(widget);
                modalWindowHidden(widget);
            }
        }
        break;
    case QEvent::Move:
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            topLevelMoved(static_cast<QWidget *>(watched));
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // QApplication may change its active window without the window system's focus window changing (a hidden
        // window, a program's own activation); the key and main windows follow it either way.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            activeWindowChanged();
        break;
    case QEvent::ApplicationPaletteChange:
        // Other objects can receive this event type too; reacting to the application object alone
        // avoids repeating the work for each of them.
        if (watched == QCoreApplication::instance())
            applicationPaletteChanged();
        break;
    default:
        break;
    }
    return false;
}

void ensureApplicationEventFilter()
{
    // With the filter in place, the accessibility factory is still requested at once, even if the
    // zero timer started by install() has not fired yet.
    if (!s_filter)
        install();
    else
        installAccessibilityFactory();
}

} // namespace platform::detail

namespace
{

void installPlatformEventFilter()
{
    platform::detail::ensureApplicationEventFilter();
}

} // namespace

// Installed as the application object is created, so plain QApplication programs and tests get it too.
Q_COREAPP_STARTUP_FUNCTION(installPlatformEventFilter)
