#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/Core/Dispatch/WorkItem.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Menus/MenuTracking.h>

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;

/**
 * Calls registered handlers with the open menu and the new modifier flags each time a modifier key is pressed
 * or released while a menu tracks; opening a menu alone calls nothing. The application delegate owns one.
 *
 * The modifier observer is installed on the main queue's next turn after tracking begins and removed when it
 * ends; an end that arrives before the installation has run cancels it, so no observer outlives its menu.
 * Main thread only.
 */
class KTUIKIT_EXPORT KTMenuTrackingObserver
{
public:
    using Handler = std::function<void(QMenu *menu, Qt::KeyboardModifiers flags)>;

    KTMenuTrackingObserver();
    ~KTMenuTrackingObserver();
    KTMenuTrackingObserver(const KTMenuTrackingObserver &) = delete;
    KTMenuTrackingObserver &operator=(const KTMenuTrackingObserver &) = delete;

    /** Appends \a handler; handlers stay for the life of the observer. */
    void registerMenuTrackingModifierKeyObserver(Handler handler);
    /** Whether the modifier observer is installed (a menu tracks). */
    bool isObservingModifiers() const { return m_modifierObserver != nullptr; }

private:
    void menuDidBeginTracking(QMenu *menu);
    void menuDidEndTracking();

    QList<Handler> m_handlers;
    platform::ObserverToken m_beginObservation;
    platform::ObserverToken m_endObservation;
    std::unique_ptr<platform::ModifierFlagsObserver> m_modifierObserver;
    platform::WorkItem m_pendingInstallation;
    QPointer<QMenu> m_menu;
};
