#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Events/KeyEvent.h>

#include <QString>

#include <functional>
#include <memory>

namespace platform
{

/** One keystroke to hear whichever program has the keyboard: an identifier of the caller's, the key and the modifiers. */
struct PLATFORMUI_EXPORT GlobalShortcut
{
    quint32 identifier = 0;
    /** A virtual key code (VirtualKeyCodes.h). */
    quint16 virtualKeyCode = 0;
    /** Keyboard modifiers; other bits are ignored. */
    ModifierFlags modifiers = 0;
    /** What the shortcut does, for desktops that show it. */
    QString description;

    bool operator==(const GlobalShortcut &) const = default;
};

/**
 * The window system's global shortcuts: keystrokes a program hears while another has the keyboard. One backend
 * serves a process (see makeGlobalShortcutBackend()). Main thread only.
 */
class PLATFORMUI_EXPORT GlobalShortcutBackend
{
public:
    using Handler = std::function<void(quint32 identifier)>;

    virtual ~GlobalShortcutBackend();

    /** Starts hearing \a shortcut; false when the system refuses it (another program holds the keystroke) or has no global shortcuts. */
    virtual bool registerShortcut(const GlobalShortcut &shortcut) = 0;
    /** Stops hearing the shortcut of \a identifier (nothing when there is none). */
    virtual void unregisterShortcut(quint32 identifier) = 0;

    /** Called with the identifier each time a shortcut's keystroke is pressed. */
    void setActivationHandler(Handler handler) { m_activationHandler = std::move(handler); }
    /** Called with the identifier of a shortcut the desktop decided to leave without keys. */
    void setUnboundHandler(Handler handler) { m_unboundHandler = std::move(handler); }

protected:
    void activate(quint32 identifier) const;
    void reportUnbound(quint32 identifier) const;

private:
    Handler m_activationHandler;
    Handler m_unboundHandler;
};

/**
 * Where global shortcuts come from: key grabs on the X server, the desktop portal's global shortcuts under
 * Wayland, or nowhere.
 */
enum class GlobalShortcutKind { X11KeyGrabs, Portal, None };

/** The kind for the Qt platform \a platformName ("xcb", "wayland"…), given whether the desktop's portal offers global shortcuts. */
PLATFORMUI_EXPORT GlobalShortcutKind globalShortcutKindFor(const QString &platformName, bool portalOffersGlobalShortcuts);

/** The backend for this process's platform and desktop; needs the QGuiApplication. */
PLATFORMUI_EXPORT std::unique_ptr<GlobalShortcutBackend> makeGlobalShortcutBackend();

/**
 * No global shortcuts: every registration is refused, and the first refusal of the process logs "Global hot
 * keys are not available on this desktop".
 */
class PLATFORMUI_EXPORT NullGlobalShortcutBackend : public GlobalShortcutBackend
{
public:
    bool registerShortcut(const GlobalShortcut &shortcut) override;
    void unregisterShortcut(quint32 identifier) override;
};

} // namespace platform
