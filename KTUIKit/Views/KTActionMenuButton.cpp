/*
 * Opens a tool button's menu on a press, choosing it anew each time: both press handlers attach
 * the result of effectiveMenu() before the base class acts, because an instant pop-up opens
 * whatever menu is attached at that moment.
 */
#include "KTActionMenuButton.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>

KTActionMenuButtonDelegate::~KTActionMenuButtonDelegate() = default;

KTActionMenuButton::KTActionMenuButton(QWidget *parent)
    : QToolButton(parent)
{
    // During construction this call runs this class's version even if a subclass overrides it.
    performPostInstantiationConfiguration();
}

KTActionMenuButton::~KTActionMenuButton() = default;

void KTActionMenuButton::performPostInstantiationConfiguration()
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
    // The menu arrow would make it a pop-up button; this one is its image alone.
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; } QToolButton::menu-indicator { image: none; width: 0px; }"));
}

QMenu *KTActionMenuButton::effectiveMenu()
{
    // The cast gives null for a missing or destroyed delegate as well as for one without the
    // interface.
    if (auto *delegate = dynamic_cast<KTActionMenuButtonDelegate *>(m_delegate.data())) {
        if (QMenu *menu = delegate->menuForActionButton(this))
            return menu;
    }
    return m_ownMenu;
}

void KTActionMenuButton::mousePressEvent(QMouseEvent *event)
{
    setMenu(effectiveMenu());
    QToolButton::mousePressEvent(event);
}

void KTActionMenuButton::keyPressEvent(QKeyEvent *event)
{
    setMenu(effectiveMenu());
    QToolButton::keyPressEvent(event);
}
