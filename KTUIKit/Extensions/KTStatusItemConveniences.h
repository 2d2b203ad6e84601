#pragma once

#include <KTUIKit/ktuikit_export.h>

class QMenu;
class QSystemTrayIcon;
class QWidget;

/*
 * Status items are tray icons here. A tray icon cannot show a custom view, so the view wrappers answer none
 * and ignore a view they are given.
 */

/** The status item's custom view: always none. */
KTUIKIT_EXPORT QWidget *deprecatedView_kt(const QSystemTrayIcon *item);
/** Does nothing: a tray icon has no custom view. */
KTUIKIT_EXPORT void setDeprecatedView_kt(QSystemTrayIcon *item, QWidget *view);
/** Pops \a menu up from the status item (below its icon when the desktop tells where it is, else at the pointer). */
KTUIKIT_EXPORT void ktPopUpStatusItemMenu(QSystemTrayIcon *item, QMenu *menu);
