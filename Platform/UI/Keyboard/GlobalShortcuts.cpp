/*
 * Chooses how the process hears system-wide hot keys and passes their events to the owner's
 * handlers. The choice is a pure function of the platform name and the portal's answer; the
 * factory gathers both and builds the backend. It falls back to one that refuses registrations, so
 * callers never get null.
 */
#include "GlobalShortcuts.h"

#include <Platform/UI/Keyboard/PortalGlobalShortcuts.h>
#include <Platform/UI/Keyboard/X11KeyGrabs_p.h>
#include <Platform/UI/Logging.h>

#include <QGuiApplication>

#include <atomic>

namespace platform
{

GlobalShortcutBackend::~GlobalShortcutBackend() = default;

void GlobalShortcutBackend::activate(quint32 identifier) const
{
    // Calling an empty std::function throws, so an event without a handler is dropped.
    if (m_activationHandler)
        m_activationHandler(identifier);
}

void GlobalShortcutBackend::reportUnbound(quint32 identifier) const
{
    if (m_unboundHandler)
        m_unboundHandler(identifier);
}

GlobalShortcutKind globalShortcutKindFor(const QString &platformName, bool portalOffersGlobalShortcuts)
{
    if (platformName == u"xcb")
        return GlobalShortcutKind::X11KeyGrabs;
    // The prefix also covers names such as "wayland-egl". Wayland without the portal's support
    // ends as None.
    if (platformName.startsWith(u"wayland") && portalOffersGlobalShortcuts)
        return GlobalShortcutKind::Portal;
    return GlobalShortcutKind::None;
}

std::unique_ptr<GlobalShortcutBackend> makeGlobalShortcutBackend()
{
    const QString platformName = QGuiApplication::platformName();
    // The portal is asked only where it could serve: under X11 key grabs need no desktop.
    const bool portal = platformName.startsWith(u"wayland") && PortalGlobalShortcuts::isAvailable(QDBusConnection::sessionBus());
    switch (globalShortcutKindFor(platformName, portal)) {
    case GlobalShortcutKind::X11KeyGrabs:
        // make() can come back empty, and then the null backend below takes over.
        if (auto grabs = X11KeyGrabs::make())
            return grabs;
        break;
    case GlobalShortcutKind::Portal:
        return std::make_unique<PortalGlobalShortcuts>(QDBusConnection::sessionBus());
    case GlobalShortcutKind::None:
        break;
    }
    return std::make_unique<NullGlobalShortcutBackend>();
}

bool NullGlobalShortcutBackend::registerShortcut(const GlobalShortcut &)
{
    static std::atomic<bool> logged = false;
    // exchange returns the old value, so only the first refusal finds false and logs.
    if (!logged.exchange(true))
        qCWarning(lcPlatformUI, "Global hot keys are not available on this desktop");
    return false;
}

void NullGlobalShortcutBackend::unregisterShortcut(quint32) { }

} // namespace platform
