#include "KTSearchMenuView.h"

#include <KTUIKit/Layout/KTLayoutConstraintUtilities.h>

#include <Platform/UI/Layout/ConstraintLayout.h>
#include <Platform/UI/Responders/ResponderChain.h>

#include <QEvent>
#include <QLineEdit>
#include <QMenu>

KTSearchMenuView::KTSearchMenuView(QWidget *parent)
    : platform::View(parent)
{
}

KTSearchMenuView::~KTSearchMenuView() = default;

bool KTSearchMenuView::event(QEvent *event)
{
    const bool handled = platform::View::event(event);
    switch (event->type()) {
    case QEvent::Show:
        // Shown as part of its window (a menu shows its items' widgets just before it opens): the field takes the
        // keyboard, which a menu hands to its focus widget as it opens.
        if (parentWidget() && m_searchField) {
            QWidget *window = this->window();
            platform::makeFirstResponder(window, m_searchField);
            if (!(window->windowType() == Qt::Popup)) {
                window->activateWindow();
                window->raise();
            }
        }
        break;
    case QEvent::ParentChange: {
        // A menu, or a container with a Qt layout of its own, places the view itself.
        QWidget *superview = parentWidget();
        if (superview && !qobject_cast<QMenu *>(superview) && (!superview->layout() || qobject_cast<platform::ConstraintLayout *>(superview->layout())))
            ktConstrainToFillSuperview(this);
        break;
    }
    default:
        break;
    }
    return handled;
}
