/*
 * Holds the application-wide interface state in one struct created on first use, and works out the
 * key and main windows from QApplication's active window. The key window is read afresh on each
 * request, while the main window is remembered, because it has to outlast the activation of a
 * panel or dialog. activeWindowChanged() updates that memory, compares both windows with the ones
 * last announced and posts the differences. Hiding works through a mark on each window, which
 * unhide() reads back.
 */
#include "Application.h"
#include "ApplicationEventFilter_p.h"

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Windows/Window.h>
#include <Platform/UI/Windows/WindowAttributes_p.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace platform
{

namespace
{

struct ApplicationObjects
{
    // Weak pointers: an object destroyed elsewhere reads as null here, so the getters cannot hand
    // out a dangling pointer.
    QPointer<QObject> delegate;
    QPointer<QObject> documentController;
    QPointer<QWidget> mainWindow;
    // The key and main windows last announced, so each change is posted once.
    QPointer<QWidget> announcedKeyWindow;
    QPointer<QWidget> announcedMainWindow;
    bool hidden = false;
};

ApplicationObjects &objects()
{
    static ApplicationObjects o;
    return o;
}

} // namespace

QObject *Application::delegate()
{
    return objects().delegate;
}

void Application::setDelegate(QObject *delegate)
{
    checkMainThread("Application::setDelegate");
    objects().delegate = delegate;
}

QObject *Application::documentController()
{
    return objects().documentController;
}

void Application::setDocumentController(QObject *controller)
{
    checkMainThread("Application::setDocumentController");
    objects().documentController = controller;
}

QWidget *Application::keyWindow()
{
    detail::ensureApplicationEventFilter();
    return QApplication::activeWindow();
}

bool Application::canBecomeMainWindow(const QWidget *window)
{
    // The comparison is with the exact window type, so dialogs, tools and popups fail it although
    // they are windows too.
    if (!window || !window->isWindow() || window->windowType() != Qt::Window)
        return false;
    if (const auto *attributes = detail::WindowAttributes::of(window, false)) {
        if (attributes->isPanel || attributes->sheetParent)
            return false;
    }
    if (const auto *platformWindow = qobject_cast<const Window *>(window))
        return platformWindow->canBecomeMainWindow();
    return true;
}

QWidget *Application::mainWindow()
{
    detail::ensureApplicationEventFilter();
    ApplicationObjects &o = objects();
    // A hidden main window is passed over but not forgotten: it counts again once shown, unless
    // another has taken its place.
    if (o.mainWindow && o.mainWindow->isVisible())
        return o.mainWindow;
    QWidget *active = QApplication::activeWindow();
    return canBecomeMainWindow(active) ? active : nullptr;
}

bool Application::isActive()
{
    return QApplication::activeWindow() != nullptr;
}

void Application::hide()
{
    checkMainThread("Application::hide");
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible() || !canHide(window) || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            continue;
        // Only windows hidden here get the mark, so unhide() leaves alone those that were hidden
        // already.
        detail::WindowAttributes::of(window)->hiddenByApplication = true;
        window->hide();
    }
    objects().hidden = true;
}

void Application::unhide()
{
    checkMainThread("Application::unhide");
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        auto *attributes = detail::WindowAttributes::of(window, false);
        if (attributes && attributes->hiddenByApplication) {
            attributes->hiddenByApplication = false;
            window->show();
        }
    }
    objects().hidden = false;
}

bool Application::isHidden()
{
    return objects().hidden;
}

namespace detail
{

void activeWindowChanged()
{
    ApplicationObjects &o = objects();
    QWidget *active = QApplication::activeWindow();
    // A window that cannot be main leaves the remembered one in place. With document A visible,
    // activating panel P gives key P and main A, so only A's resign-key and P's become-key are
    // posted.
    if (Application::canBecomeMainWindow(active))
        o.mainWindow = active;

    QWidget *key = Application::keyWindow();
    QWidget *main = Application::mainWindow();
    // Weak copies: a window destroyed since it was announced, or by an observer during the posts
    // below, reads as null and gets no resign notification.
    const QPointer<QWidget> oldKey = o.announcedKeyWindow;
    const QPointer<QWidget> oldMain = o.announcedMainWindow;
    // Recorded before posting, so an observer that changes the active window again sees a consistent state.
    o.announcedKeyWindow = key;
    o.announcedMainWindow = main;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (oldKey != key && oldKey)
        center.post(WindowDidResignKeyNotification, oldKey.data());
    if (oldMain != main && oldMain)
        center.post(WindowDidResignMainNotification, oldMain.data());
    if (oldMain != main && main)
        center.post(WindowDidBecomeMainNotification, main);
    if (oldKey != key && key)
        center.post(WindowDidBecomeKeyNotification, key);
}

} // namespace detail

} // namespace platform
