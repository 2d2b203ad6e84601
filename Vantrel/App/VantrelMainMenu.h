#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <QString>

class QAction;
class QMenu;
class QWidget;

/**
 * Fills the kit's main-menu model with Vantrel's menus (application, File, Edit, Puzzle, View, Sources, Window,
 * Help). Every item sends its action through the responder chain and is validated through it. Once.
 */
VANTRELAPP_EXPORT void buildVantrelMainMenu();
/**
 * The Sources menu of the main menu, or null before it is built. It holds only its own last three items (a
 * separator, "Show Welcome Window" and "Edit Sources…") until the application builds the source items above
 * them (SourcesMenu.h).
 */
VANTRELAPP_EXPORT QMenu *vantrelSourcesMenu();
/** Gives \a window the main menu as its menu bar (once; windows without a layout are left alone). */
VANTRELAPP_EXPORT void installMainMenuBar(QWidget *window);
/** The top-level menu of the main menu titled \a title (without the & marks), or null. */
VANTRELAPP_EXPORT QMenu *vantrelTopLevelMenu(const QString &title);
/** The item of \a menu that sends \a action, or null (also for a null menu). */
VANTRELAPP_EXPORT QAction *vantrelMenuItem(QMenu *menu, const QString &action);
/** The item of the top-level menu titled \a title (without the & marks) that sends \a action, or null. */
VANTRELAPP_EXPORT QAction *vantrelMenuItem(const QString &title, const QString &action);
