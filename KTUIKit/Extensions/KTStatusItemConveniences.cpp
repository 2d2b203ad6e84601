#include "KTStatusItemConveniences.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

QWidget *deprecatedView_kt(const QSystemTrayIcon *)
{
    return nullptr;
}

void setDeprecatedView_kt(QSystemTrayIcon *, QWidget *) { }

void ktPopUpStatusItemMenu(QSystemTrayIcon *item, QMenu *menu)
{
    if (!menu)
        return;
    const QRect icon = item ? item->geometry() : QRect();
    // popup() returns at once, so the menu must outlive this call.
    menu->popup(icon.isValid() && !icon.isEmpty() ? icon.bottomLeft() : QCursor::pos());
}
