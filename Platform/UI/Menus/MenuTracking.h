#pragma once

#include <PlatformUI/platformui_export.h>

#include <QString>
#include <Qt>

#include <functional>
#include <memory>

namespace platform
{

/**
 * Menu tracking: the span during which any menu (a QMenu pop-up, the menu bar's or a context menu) is shown.
 * Once installed, MenuDidBeginTrackingNotification is posted on the default centre, with the menu as sender,
 * when the first menu shows, and MenuDidEndTrackingNotification, with the last menu as sender, when no menu
 * shows any more. Main thread only.
 */
PLATFORMUI_EXPORT extern const QString MenuDidBeginTrackingNotification;
PLATFORMUI_EXPORT extern const QString MenuDidEndTrackingNotification;

/** Starts posting the two notifications; later calls do nothing. Needs the QApplication. */
PLATFORMUI_EXPORT void installMenuTrackingNotifications();

/** The keyboard modifiers held now: shift, control, alt and meta only. */
PLATFORMUI_EXPORT Qt::KeyboardModifiers currentModifierFlags();

/**
 * Calls its handler with the new keyboard modifiers (shift, control, alt, meta) each time a modifier key is
 * pressed or released in the application, whichever widget has the keyboard (an open menu included). Only
 * real changes are reported. At the event loop's first turn after installation it also reports the current
 * event's modifiers when they differ from those at installation; after that, only modifier keys count (a
 * letter typed with new modifiers is no change). Stops when destroyed. Main thread only.
 */
class PLATFORMUI_EXPORT ModifierFlagsObserver
{
public:
    using Handler = std::function<void(Qt::KeyboardModifiers flags)>;
    explicit ModifierFlagsObserver(Handler handler);
    ~ModifierFlagsObserver();
    ModifierFlagsObserver(const ModifierFlagsObserver &) = delete;
    ModifierFlagsObserver &operator=(const ModifierFlagsObserver &) = delete;

    /** The modifiers seen last. */
    Qt::KeyboardModifiers flags() const;

private:
    class Filter;
    std::unique_ptr<Filter> m_filter;
};

} // namespace platform
