#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Keyboard/GlobalShortcuts.h>

#include <QDBusConnection>
#include <QObject>

#include <map>
#include <memory>

class QDBusMessage;

namespace platform
{

/**
 * Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), as Wayland desktops
 * offer them. One session at a time binds the whole active set: each shortcut as "ktHK-<identifier>" with its
 * description and a preferred trigger ("CTRL+SHIFT+k"); the desktop and the user choose the final keys. Every
 * change of the set closes the session and binds the set anew in a new one, at the next event-loop turn. A
 * shortcut the desktop leaves unbound is reported through the unbound handler; Activated reaches the activation
 * handler. Registration answers true once the request is on its way: the desktop answers after its own dialog.
 * Main thread only.
 */
class PLATFORMUI_EXPORT PortalGlobalShortcuts : public QObject, public GlobalShortcutBackend
{
    Q_OBJECT
public:
    static inline const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString Interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

    /** Whether the portal on \a connection offers global shortcuts (its version can be read). */
    static bool isAvailable(const QDBusConnection &connection);
    /** The portal's preferred-trigger text for a key and modifiers ("CTRL+SHIFT+k", "LOGO+ALT+F5"); empty for a key without a name. */
    static QString preferredTrigger(quint16 virtualKeyCode, ModifierFlags modifiers);

    explicit PortalGlobalShortcuts(const QDBusConnection &connection);
    ~PortalGlobalShortcuts() override;

    bool registerShortcut(const GlobalShortcut &shortcut) override;
    void unregisterShortcut(quint32 identifier) override;

    /** The portal session bound now (empty before the first one answered). */
    QString sessionHandle() const { return m_session; }

private Q_SLOTS:
    void requestAnswered(const QDBusMessage &message);
    void shortcutActivated(const QDBusMessage &message);

private:
    enum class Step { None, CreatingSession, Binding };

    void scheduleBinding();
    void bindAnew();
    void closeSession();
    QString nextToken();
    bool expectAnswer(const QString &requestPath);
    void bindShortcuts();

    QDBusConnection m_connection;
    std::map<quint32, GlobalShortcut> m_shortcuts;
    bool m_bindingScheduled = false;
    Step m_step = Step::None;
    QString m_pendingRequest;
    QString m_session;
    quint32 m_tokenCounter = 0;
};

} // namespace platform
