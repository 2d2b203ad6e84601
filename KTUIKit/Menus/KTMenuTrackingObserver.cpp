/*
 * Connects the platform's menu tracking notifications to a modifier key observer that exists only
 * while a menu tracks. A begin notification stores the menu and queues the installation; an end
 * notification undoes both, whichever stage they have reached.
 */
#include "KTMenuTrackingObserver.h"

#include <Platform/Core/Dispatch/MainQueue.h>

#include <QMenu>

KTMenuTrackingObserver::KTMenuTrackingObserver()
{
    platform::installMenuTrackingNotifications();
    auto &center = platform::NotificationCenter::defaultCenter();
    m_beginObservation = center.addMainThreadObserver(platform::MenuDidBeginTrackingNotification, nullptr, [this](const platform::Notification &note) {
        // The sender is a QMenu by the platform's contract; the QObject cast checks it.
        menuDidBeginTracking(qobject_cast<QMenu *>(static_cast<QObject *>(const_cast<void *>(note.sender))));
    });
    m_endObservation
        = center.addMainThreadObserver(platform::MenuDidEndTrackingNotification, nullptr, [this](const platform::Notification &) { menuDidEndTracking(); });
}

KTMenuTrackingObserver::~KTMenuTrackingObserver()
{
    // The queued work captures this, so it is cancelled before the members go away.
    m_pendingInstallation.cancel();
}

void KTMenuTrackingObserver::registerMenuTrackingModifierKeyObserver(Handler handler)
{
    m_handlers << std::move(handler);
}

void KTMenuTrackingObserver::menuDidBeginTracking(QMenu *menu)
{
    // A begin that arrives while the observer is installed is ignored, and handlers keep receiving
    // the first menu.
    if (!menu || m_modifierObserver)
        return;
    // A second begin before the first installation has run replaces it, so only one observer gets
    // installed.
    m_pendingInstallation.cancel();
    m_menu = menu;
    m_pendingInstallation = platform::WorkItem([this] {
        m_modifierObserver = std::make_unique<platform::ModifierFlagsObserver>([this](Qt::KeyboardModifiers flags) {
            // Iterates over a copy because a handler may register another one, which would change
            // the list during the loop.
            const QList<Handler> handlers = m_handlers;
            for (const Handler &handler : handlers)
                handler(m_menu, flags);
        });
    });
    platform::MainQueue::async([item = m_pendingInstallation] { item.perform(); });
}

void KTMenuTrackingObserver::menuDidEndTracking()
{
    // An end before the deferred installation ran must cancel it, or an observer would stay with no menu open.
    m_pendingInstallation.cancel();
    m_modifierObserver.reset();
    m_menu = nullptr;
}
