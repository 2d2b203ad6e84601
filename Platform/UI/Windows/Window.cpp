/*
 * A top-level window whose delegate and panel settings live in the WindowAttributes that plain
 * QWidget windows use too, so the constructor and setDelegate() write there and not into members.
 */
#include "Window.h"

#include "WindowAttributes_p.h"
#include "WindowController.h"

#include <Platform/UI/Responders/ResponderChain.h>

namespace platform
{

Window::Window(QWidget *parent, Kind kind)
    : QWidget(parent, Qt::Window)
    , m_kind(kind)
{
    auto *attributes = detail::WindowAttributes::of(this);
    attributes->isPanel = kind == Kind::Panel;
    // Panels are utility windows: they belong to the active application only.
    attributes->hidesOnDeactivate = kind == Kind::Panel;
}

Window::~Window() = default;

QObject *Window::delegate() const
{
    return windowDelegate(this);
}

void Window::setDelegate(QObject *delegate)
{
    // Held through a QPointer, so a deleted delegate reads as null.
    detail::WindowAttributes::of(this)->delegate = delegate;
}

QWidget *Window::firstResponder() const
{
    // Unqualified, the name would find this member and not the free function.
    return platform::firstResponder(this);
}

bool Window::makeFirstResponder(QWidget *responder)
{
    return platform::makeFirstResponder(this, responder);
}

WindowController *Window::windowController() const
{
    return WindowController::forWindow(this);
}

} // namespace platform
