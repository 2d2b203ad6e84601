/*
 * Owns one top-level window and builds it lazily: window() runs windowWillLoad(), loadWindow() and
 * windowDidLoad() the first time it is asked. A window given from outside or loaded from a layout
 * goes through adoptWindow(), which stores it and links it back to the controller for forWindow().
 */
#include "WindowController.h"

#include "WindowAttributes_p.h"
#include "WindowFunctions.h"

#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QWidget>

namespace platform
{

WindowController::WindowController(QObject *parent)
    : QObject(parent)
{
}

WindowController::WindowController(QWidget *window, QObject *parent)
    : QObject(parent)
{
    if (window)
        adoptWindow(window);
}

WindowController::WindowController(const QString &windowNibName, QObject *parent)
    : QObject(parent)
    , m_windowNibName(windowNibName)
{
}

WindowController::~WindowController()
{
    if (m_window) {
        // Unlinked first, so forWindow() no longer finds this controller while the window is being
        // destroyed.
        if (auto *attributes = detail::WindowAttributes::of(m_window, false))
            attributes->windowController = nullptr;
        delete m_window.data();
    }
}

QWidget *WindowController::window()
{
    checkMainThread("WindowController::window");
    // The flag keeps a load hook that calls window() from starting a second load. A load that
    // yields no window is tried again on the next call.
    if (!m_window && !m_loading) {
        m_loading = true;
        windowWillLoad();
        loadWindow();
        m_loading = false;
        if (m_window)
            windowDidLoad();
    }
    return m_window;
}

void WindowController::setWindow(QWidget *window)
{
    checkMainThread("WindowController::setWindow");
    if (window == m_window)
        return;
    if (m_window) {
        if (auto *attributes = detail::WindowAttributes::of(m_window, false))
            attributes->windowController = nullptr;
        // Deferred, so a window replaced from one of its own event handlers can still return from
        // it.
        m_window->deleteLater();
        m_window = nullptr;
    }
    if (window)
        adoptWindow(window);
}

QString WindowController::windowNibLibrary() const
{
    // metaObject() is virtual, so a subclass gets the library registered for its own class.
    return LayoutRegistry::libraryForClass(*metaObject());
}

void WindowController::showWindow()
{
    checkMainThread("WindowController::showWindow");
    if (QWidget *w = window())
        makeKeyAndOrderFront(w);
}

void WindowController::close()
{
    checkMainThread("WindowController::close");
    // Reads the member, as window() would build a window just to hide it.
    if (m_window)
        m_window->hide();
}

void WindowController::setDocument(QObject *document)
{
    m_document = document;
}

WindowController *WindowController::forWindow(const QWidget *window)
{
    const auto *attributes = detail::WindowAttributes::of(window, false);
    return attributes ? qobject_cast<WindowController *>(attributes->windowController.data()) : nullptr;
}

void WindowController::loadWindow()
{
    const QString name = windowNibName();
    if (name.isEmpty())
        return;
    if (QWidget *loaded = LayoutRegistry::load(windowNibLibrary(), name, this)) {
        // A window set during the load is kept. Otherwise the top-level widget around the loaded
        // one is adopted.
        if (!m_window)
            adoptWindow(loaded->window());
    }
}

void WindowController::adoptWindow(QWidget *window)
{
    // Stored and linked before the signal, so receivers already see the window through this
    // controller.
    m_window = window;
    detail::WindowAttributes::of(window)->windowController = this;
    Q_EMIT windowLoaded(window);
}

} // namespace platform
