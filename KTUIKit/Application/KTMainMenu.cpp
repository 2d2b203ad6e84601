/*
 * Keeps one QMenu as the model of the main menu and mirrors its top-level items in each
 * KTMainMenuBar. A bar fills itself when built, then watches the model as an event filter and
 * refills when an item is added or removed. The Help menu is found by a dynamic property set on
 * the submenu.
 */
#include "KTMainMenu.h"

#include <QActionEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

namespace
{
const char *const HelpMenuProperty = "ktIsHelpMenu";
}

QMenu *ktMainMenu()
{
    static QPointer<QMenu> mainMenu;
    if (!mainMenu) {
        mainMenu = new QMenu;
        // The model lives as long as the application object.
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QObject::destroyed, mainMenu, [] { delete mainMenu.data(); });
    }
    return mainMenu;
}

QMenu *ktHelpMenu()
{
    const QList<QAction *> items = ktMainMenu()->actions();
    // Searched from the end, so the last marked submenu wins.
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if ((*it)->menu() && (*it)->menu()->property(HelpMenuProperty).toBool())
            return (*it)->menu();
    }
    return nullptr;
}

void ktMarkAsHelpMenu(QMenu *menu)
{
    if (menu)
        menu->setProperty(HelpMenuProperty, true);
}

KTMainMenuBar::KTMainMenuBar(QWidget *parent)
    : QMenuBar(parent)
{
    ktMainMenu()->installEventFilter(this);
    rebuild();
}

KTMainMenuBar::~KTMainMenuBar() = default;

bool KTMainMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ktMainMenu() && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved))
        rebuild();
    return QMenuBar::eventFilter(watched, event);
}

// clear() detaches the shared actions without deleting them, so the model and other bars keep
// theirs.
void KTMainMenuBar::rebuild()
{
    // The bar shares the model's actions, so renamed or disabled items follow without more work.
    clear();
    addActions(ktMainMenu()->actions());
}
