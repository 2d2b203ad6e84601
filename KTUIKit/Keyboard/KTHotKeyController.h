#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

class KTHotKeyAction;
class KTHotKeyCombo;

namespace platform
{
class GlobalShortcutBackend;
}

/** The set hot keys belong to when no other is named. */
KTUIKIT_EXPORT extern const QString kDefaultHotKeySet;

/**
 * Global hot keys, organised in named sets that are enabled, disabled and suspended as a whole. An action is
 * registered in a set; while its set is enabled it is also active: listened for through the window system's
 * global shortcuts (key grabs under X11, the desktop portal under Wayland where the desktop offers it), under
 * a registration identifier. A press of an active hot key sends its action to its target.
 *
 * Registered actions are held (shared) by the controller until unregistered. Main thread only.
 */
class KTUIKIT_EXPORT KTHotKeyController
{
public:
    /** The process's controller, made on first use over the backend of the platform the application runs on. */
    static KTHotKeyController *sharedHotKeyController();

    /** A controller over \a backend (not null); the default set starts enabled. */
    explicit KTHotKeyController(std::unique_ptr<platform::GlobalShortcutBackend> backend);
    ~KTHotKeyController();
    KTHotKeyController(const KTHotKeyController &) = delete;
    KTHotKeyController &operator=(const KTHotKeyController &) = delete;

    bool registerHotKeyAction(const std::shared_ptr<KTHotKeyAction> &action) { return registerHotKeyAction(action, kDefaultHotKeySet); }
    bool unregisterHotKeyAction(const std::shared_ptr<KTHotKeyAction> &action) { return unregisterHotKeyAction(action, kDefaultHotKeySet); }
    /**
     * Registers \a action in \a setName. A second action for an equal keystroke in one set is refused (logged).
     * In a disabled set the action waits (true); in an enabled set other than the default one it takes the
     * keystroke over from the default set's action; the answer is then whether listening started.
     */
    bool registerHotKeyAction(const std::shared_ptr<KTHotKeyAction> &action, const QString &setName);
    bool unregisterHotKeyAction(const std::shared_ptr<KTHotKeyAction> &action, const QString &setName);
    bool unregisterHotKeyCombo(const KTHotKeyCombo &combo, const QString &setName);
    std::shared_ptr<KTHotKeyAction> registeredHotKeyWithSameKeystrokes(const KTHotKeyCombo &combo, const QString &setName) const;
    /** The default set first, then the others in name order. */
    std::shared_ptr<KTHotKeyAction> registeredHotKeyWithSameKeystrokes(const KTHotKeyCombo &combo) const;

    bool isSetEnabled(const QString &setName) const { return m_enabledSets.contains(setName); }
    /** Enables or disables a set (only recorded while suspended); true when every start or stop succeeded. */
    bool setEnabledStatus(bool enabled, const QString &setName);
    /** Suspending disables every enabled set and remembers it; resuming enables them again (and those enabled meanwhile). */
    void setHotKeyHandlersSuspended(bool suspended);
    bool hotKeyHandlersSuspended() const { return m_hotKeyHandlersSuspended; }
    QSet<QString> enabledSets() const { return m_enabledSets; }
    void setEnabledSets(const QSet<QString> &sets) { m_enabledSets = sets; }
    QSet<QString> suspendedSets() const { return m_suspendedSets; }
    void setSuspendedSets(const QSet<QString> &sets) { m_suspendedSets = sets; }

    /** False when an active action has an equal keystroke or the system refuses it (the identifier stays set). */
    bool startListeningForHotKeyAction(const std::shared_ptr<KTHotKeyAction> &action);
    bool stopListeningForHotKeyAction(const std::shared_ptr<KTHotKeyAction> &action);
    bool stopListeningForAllHotKeys();
    bool stopListeningForHotKeysWithSelector(const QString &action, const QObject *target);
    std::shared_ptr<KTHotKeyAction> activeActionWithKeystrokes(const KTHotKeyCombo &combo) const;
    /** The active actions, in the order they became active. */
    QList<std::shared_ptr<KTHotKeyAction>> activeHotKeys() const;

    /** What the backend calls when a hot key is pressed: sends the action of the active hot key \a identifier. */
    void dispatchHotKey(quint32 identifier);

private:
    using HotKeySet = std::vector<std::shared_ptr<KTHotKeyAction>>;

    /** The desktop left the hot key \a identifier without keys: it stops being active (logged). */
    void actionLeftUnbound(quint32 identifier);

    std::unique_ptr<platform::GlobalShortcutBackend> m_backend;
    std::map<QString, HotKeySet> m_registeredHotKeys;
    quint32 m_nextHotKeyProposedID = 0;
    // The actions listened for; each under its registration identifier with the backend.
    std::vector<std::shared_ptr<KTHotKeyAction>> m_activeHotKeys;
    bool m_hotKeyHandlersSuspended = false;
    QSet<QString> m_enabledSets;
    QSet<QString> m_suspendedSets;
};
