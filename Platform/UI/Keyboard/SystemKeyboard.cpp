#include "SystemKeyboard.h"

#include <Platform/UI/Logging.h>

#include <xcb/xcb.h>
// The keyboard extension's header names a member "explicit", a keyword of C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <cstdlib>

namespace platform
{

namespace
{

// Reads the server's layout again after the server said its keyboard changed.
class X11KeyboardTracker : public QAbstractNativeEventFilter
{
public:
    explicit X11KeyboardTracker(xcb_connection_t *connection)
        : m_connection(connection)
    {
        if (const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(connection, &xcb_xkb_id); xkb && xkb->present)
            m_xkbFirstEvent = xkb->first_event;
        quint16 major = 0, minor = 0;
        quint8 firstEvent = 0, firstError = 0;
        if (xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major,
                &minor, &firstEvent, &firstError)) {
            m_xkbFirstEvent = firstEvent;
            m_deviceId = xkb_x11_get_core_keyboard_device_id(connection);
            // The application's keyboard handling selects these too; selecting them again changes nothing.
            const quint16 events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
            xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0xFF, 0xFF, nullptr);
            xcb_flush(connection);
        }
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || m_xkbFirstEvent < 0)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7F) == m_xkbFirstEvent)
            m_stale = true;
        return false;
    }

    std::shared_ptr<const KeyboardLayout> layout()
    {
        if (m_deviceId < 0)
            return nullptr;
        if (m_stale || !m_layout) {
            m_stale = false;
            m_layout = readLayout();
        }
        return m_layout;
    }

private:
    std::shared_ptr<const KeyboardLayout> readLayout()
    {
        xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
        if (!context)
            return nullptr;
        xkb_keymap *keymap = xkb_x11_keymap_new_from_device(context, m_connection, m_deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS);
        xkb_context_unref(context);
        if (!keymap) {
            qCWarning(lcPlatformUI) << "The X server's keymap could not be read";
            return nullptr;
        }
        InputSource source = namesOfServerKeymap();
        if (xkb_state *state = xkb_x11_state_new_from_device(keymap, m_connection, m_deviceId)) {
            source.group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
            xkb_state_unref(state);
        }
        std::shared_ptr<const KeyboardLayout> layout = KeyboardLayout::fromKeymap(keymap, source);
        xkb_keymap_unref(keymap);
        return layout;
    }

    // The names setxkbmap and the server record on the root window (_XKB_RULES_NAMES: five strings, each
    // ending in NUL): what tells one layout from another.
    InputSource namesOfServerKeymap() const
    {
        InputSource source;
        static const char atomName[] = "_XKB_RULES_NAMES";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 1, sizeof atomName - 1, atomName), nullptr);
        if (!atom)
            return source;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_get_property_reply_t *property = screen
            ? xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, screen->root, atom->atom, XCB_ATOM_STRING, 0, 1024), nullptr)
            : nullptr;
        free(atom);
        if (!property)
            return source;
        const QByteArray bytes(static_cast<const char *>(xcb_get_property_value(property)), xcb_get_property_value_length(property));
        free(property);
        const QList<QByteArray> names = bytes.split('\0');
        QString *fields[] = {&source.rules, &source.model, &source.layout, &source.variant, &source.options};
        for (qsizetype i = 0; i < names.size() && i < qsizetype(std::size(fields)); ++i)
            *fields[i] = QString::fromUtf8(names[i]);
        return source;
    }

    xcb_connection_t *m_connection;
    int m_xkbFirstEvent = -1;
    qint32 m_deviceId = -1;
    bool m_stale = true;
    std::shared_ptr<const KeyboardLayout> m_layout;
};

xcb_connection_t *x11Connection()
{
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

std::shared_ptr<const KeyboardLayout> currentSystemKeyboardLayout()
{
    if (xcb_connection_t *connection = x11Connection()) {
        // One tracker for the application's life: its filter belongs to the application object.
        static X11KeyboardTracker *tracker = [connection] {
            auto *t = new X11KeyboardTracker(connection);
            qGuiApp->installNativeEventFilter(t);
            return t;
        }();
        return tracker->layout();
    }
    static const std::shared_ptr<const KeyboardLayout> defaults = KeyboardLayout::fromDefaults();
    return defaults;
}

} // namespace platform
