/*
 * Moves child widgets between parents while keeping their shown or hidden state, and reports
 * whether a controller's window is on screen.
 */
#include "KTViewConveniences.h"

#include <Platform/UI/Windows/WindowController.h>

void ktTakeSubviewsFromView(QWidget *receiver, QWidget *other)
{
    if (!receiver || !other || receiver == other)
        return;
    const auto subviews = other->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *subview : subviews) {
        // Dialogs and other top-level children stay with their owner.
        if (subview->isWindow())
            continue;
        const QRect geometry = subview->geometry();
        // setParent() hides the widget and moves it to (0, 0), so both are saved first. isHidden()
        // ignores a hidden ancestor, which isVisible() would not.
        const bool hidden = subview->isHidden();
        subview->setParent(receiver);
        subview->setGeometry(geometry);
        subview->setVisible(!hidden);
    }
}

void takeSubviewsFromView(QWidget *receiver, QWidget *other)
{
    ktTakeSubviewsFromView(receiver, other);
}

void ktTransplantView(QWidget *receiver, QWidget *view)
{
    if (!receiver || !view || receiver == view)
        return;
    const bool hidden = view->isHidden();
    view->setParent(receiver);
    // Only visibility is restored; the view stays at the new parent's origin.
    view->setVisible(!hidden);
}

bool ktWindowIsVisible(const platform::WindowController &controller)
{
    if (!controller.isWindowLoaded())
        return false;
    return const_cast<platform::WindowController &>(controller).window()->isVisible();
}
