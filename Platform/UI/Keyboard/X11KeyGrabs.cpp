/*
 * Turns global shortcuts into key grabs and turns the key presses the server sends back into
 * activate() calls. make() finds the connection and root window and installs the new object as an
 * event filter. registerShortcut() translates key and modifiers to X terms, takes the grabs and
 * records them in m_grabs, which the event filter searches and the destructor releases. Grabbing
 * and ungrabbing both go through lockVariants(), so each releases exactly what the other took.
 */
#include "X11KeyGrabs_p.h"

#include <Platform/UI/Keyboard/VirtualKeyCodes.h>
#include <Platform/UI/Logging.h>

#include <xcb/xcb.h>

#include <QGuiApplication>

#include <cstdlib>

namespace platform
{

namespace
{

constexpr quint8 BadAccess = 10;

xcb_connection_t *applicationConnection()
{
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

std::unique_ptr<X11KeyGrabs> X11KeyGrabs::make()
{
    xcb_connection_t *connection = applicationConnection();
    if (!connection)
        return nullptr;
    // The iterator starts at the first screen, so the grabs cover that screen's root window.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return nullptr;
    std::unique_ptr<X11KeyGrabs> grabs(new X11KeyGrabs(connection, screen->root));
    // Qt does not own the filter; the filter base class's destructor takes it out again.
    qGuiApp->installNativeEventFilter(grabs.get());
    return grabs;
}

// The masks are read once, so a grab's lock variants stay the same from registration to release.
X11KeyGrabs::X11KeyGrabs(xcb_connection_t *connection, quint32 root)
    : m_connection(connection)
    , m_root(root)
    , m_masks(readX11ModifierMasks(connection))
{
}

X11KeyGrabs::~X11KeyGrabs()
{
    for (const auto &[identifier, grab] : m_grabs)
        ungrab(grab);
    // The ungrab requests are only queued until the connection is flushed.
    xcb_flush(m_connection);
}

// X matches a grab's modifiers exactly, so each lock state needs its own grab. With Num Lock on
// 0x10, Ctrl (0x04) gives 0x04, 0x06, 0x14 and 0x16; without a Num Lock modifier the last two
// would only repeat the first two.
std::vector<quint16> X11KeyGrabs::lockVariants(quint16 modifiers) const
{
    std::vector<quint16> variants {modifiers, quint16(modifiers | XCB_MOD_MASK_LOCK)};
    if (m_masks.numLock) {
        variants.push_back(modifiers | m_masks.numLock);
        variants.push_back(modifiers | m_masks.numLock | XCB_MOD_MASK_LOCK);
    }
    return variants;
}

void X11KeyGrabs::ungrab(const Grab &grab) const
{
    for (const quint16 modifiers : lockVariants(grab.modifiers))
        xcb_ungrab_key(m_connection, grab.keycode, m_root, modifiers);
}

bool X11KeyGrabs::registerShortcut(const GlobalShortcut &shortcut)
{
    // F1 is virtual key 122, evdev 59 and so X keycode 67. X keycodes have 8 bits, hence the limit
    // of 255.
    const std::optional<quint32> keycode = xkbKeyCodeForVirtualKeyCode(shortcut.virtualKeyCode);
    if (!keycode || *keycode > 255)
        return false;
    Grab grab;
    grab.keycode = quint8(*keycode);
    if (shortcut.modifiers & ModifierShift)
        grab.modifiers |= XCB_MOD_MASK_SHIFT;
    if (shortcut.modifiers & ModifierCommand)
        grab.modifiers |= XCB_MOD_MASK_CONTROL;
    if (shortcut.modifiers & ModifierOption) {
        // Without a mask for the modifier the shortcut is refused, since leaving it out would grab
        // a plainer keystroke.
        if (!m_masks.alt)
            return false;
        grab.modifiers |= m_masks.alt;
    }
    if (shortcut.modifiers & ModifierControl) {
        if (!m_masks.super)
            return false;
        grab.modifiers |= m_masks.super;
    }
    // Registering an identifier again replaces its grab. This has to precede the new grabs, or it
    // could release them when the keystroke is the same; if the new ones are refused, the old one
    // is gone too.
    unregisterShortcut(shortcut.identifier);

    bool refused = false;
    for (const quint16 modifiers : lockVariants(grab.modifiers)) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 1, m_root, modifiers, grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // The check waits for the server's answer, so the result is known here and success needs
        // no flush.
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            if (error->error_code != BadAccess)
                qCWarning(lcPlatformUI) << "The X server refused a key grab with error" << error->error_code;
            refused = true;
            free(error);
        }
    }
    // One refused variant undoes them all, so a shortcut never works in only some lock states.
    if (refused) {
        // Ungrabbing a keystroke this client does not hold changes nothing, so the other client keeps its grab.
        ungrab(grab);
        xcb_flush(m_connection);
        return false;
    }
    m_grabs[shortcut.identifier] = grab;
    return true;
}

void X11KeyGrabs::unregisterShortcut(quint32 identifier)
{
    const auto found = m_grabs.find(identifier);
    if (found == m_grabs.end())
        return;
    ungrab(found->second);
    xcb_flush(m_connection);
    m_grabs.erase(found);
}

bool X11KeyGrabs::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client and is not part of the type.
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
        return false;
    const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (press->event != m_root)
        return false;
    // Drops the lock bits and the mouse buttons above bit 7: Ctrl with Num Lock and button 1
    // arrives as 0x114 and becomes 0x04, the form stored in m_grabs.
    const quint16 held = press->state & ~(XCB_MOD_MASK_LOCK | m_masks.numLock) & 0xFF;
    // The map is ordered, so the lowest identifier wins if two share a keystroke. Returning
    // straight after activate() keeps the loop off a map that the call may have changed.
    for (const auto &[identifier, grab] : m_grabs) {
        if (grab.keycode == press->detail && grab.modifiers == held) {
            activate(identifier);
            return true;
        }
    }
    return false;
}

} // namespace platform
