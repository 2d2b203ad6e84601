#pragma once

#include <Platform/UI/Keyboard/GlobalShortcuts.h>
#include <Platform/UI/Keyboard/X11Modifiers_p.h>

#include <QAbstractNativeEventFilter>

#include <map>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace platform
{

/**
 * Global shortcuts as key grabs on the X server's root window, over the application's own connection. Each
 * keystroke is grabbed also with Caps Lock and Num Lock, so it fires whatever their state; a keystroke another
 * client grabbed first is refused (the server answers BadAccess). Presses arrive through a native event filter.
 */
class X11KeyGrabs : public GlobalShortcutBackend, public QAbstractNativeEventFilter
{
public:
    /** Null when the application does not run on X11. */
    static std::unique_ptr<X11KeyGrabs> make();
    ~X11KeyGrabs() override;

    bool registerShortcut(const GlobalShortcut &shortcut) override;
    void unregisterShortcut(quint32 identifier) override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab
    {
        quint8 keycode = 0;
        quint16 modifiers = 0;
    };
    X11KeyGrabs(xcb_connection_t *connection, quint32 root);
    std::vector<quint16> lockVariants(quint16 modifiers) const;
    void ungrab(const Grab &grab) const;

    xcb_connection_t *m_connection;
    quint32 m_root;
    X11ModifierMasks m_masks;
    std::map<quint32, Grab> m_grabs;
};

} // namespace platform
