#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <QWebEnginePage>

#include <optional>

class QAction;

/**
 * The numbers of context-menu items the kit filters by (0 to 94); each engine action of the menu is given
 * the number of the same item. Only the values used by the filters have names.
 */
enum class KTWebKitContextMenuItemTag : int {
    noAction = 0,
    openLinkInNewWindow = 1,
    downloadLinkToDisk = 2,
    copyLinkToClipboard = 3,
    openImageInNewWindow = 4,
    downloadImageToDisk = 5,
    copyImageToClipboard = 6,
    openFrameInNewWindow = 7,
    copy = 8,
    goBack = 9,
    goForward = 10,
    stop = 11,
    reload = 12,
    cut = 13,
    paste = 14,
    openMediaInNewWindow = 33,
    inspectElement = 57,
    downloadMediaToDisk = 75,
    copyMediaLinkToClipboard = 76,
    lastTag = 94,
};

/** The tag of an integer, when it is one of 0 to 94. */
KTUIKITWEB_EXPORT std::optional<KTWebKitContextMenuItemTag> ktWebKitContextMenuItemTag(int rawValue);
/** The tag of an engine action; none for actions without an equivalent item. */
KTUIKITWEB_EXPORT std::optional<int> ktWebKitContextMenuItemTagForAction(QWebEnginePage::WebAction action);
/** The number stored on a menu item (-1 for items without one). */
KTUIKITWEB_EXPORT int ktContextMenuItemTag(const QAction *action);
KTUIKITWEB_EXPORT void ktSetContextMenuItemTag(QAction *action, int tag);
