#pragma once

#include <PlatformUI/platformui_export.h>

#include <QString>

class QAction;
class QMenu;
class QObject;

namespace platform
{

/*
 * Menu items and toolbar items are QActions. An item given an action name sends it when triggered, to its
 * target or (without one) through the responder chain, and is enabled or disabled by validation through the
 * same chain: when its menu is about to show, before its shortcut fires, and for toolbar items whenever the
 * focus or the active window changes and after any action was sent. Main thread only.
 */

/** Makes \a item send \a action (to \a target when given, else to the first responder that handles it). */
PLATFORMUI_EXPORT void setItemAction(QAction *item, const QString &action, QObject *target = nullptr);
/** The item's action name, or empty. */
PLATFORMUI_EXPORT QString itemAction(const QAction *item);
/** The item's target (weakly held), or null. */
PLATFORMUI_EXPORT QObject *itemTarget(const QAction *item);
PLATFORMUI_EXPORT void setItemTarget(QAction *item, QObject *target);
/** The item's integer tag (0 by default). */
PLATFORMUI_EXPORT int itemTag(const QAction *item);
PLATFORMUI_EXPORT void setItemTag(QAction *item, int tag);
/** The tag of whatever sent an action: a menu or toolbar item, a Control; 0 for anything else. */
PLATFORMUI_EXPORT int tagOfSender(const QObject *sender);

/** Validates \a item now (enabling or disabling it) and answers the result; items without an action keep their state. */
PLATFORMUI_EXPORT bool validateItem(QAction *item);
/** Validates every item of \a menu that has an action. */
PLATFORMUI_EXPORT void validateMenu(QMenu *menu);
/** Validates every item that sits in a toolbar: ToolbarItem through its validate(), other items with an action here. */
PLATFORMUI_EXPORT void validateToolbarItems();

} // namespace platform
