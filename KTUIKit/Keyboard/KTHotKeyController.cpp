/*
 * Registered actions live in named sets, and a separate active list holds those the backend is
 * listening for. Registering or enabling brings an action into that list through
 * startListeningForHotKeyAction, which gives it an identifier; disabling a set takes its actions
 * out through stopListeningForHotKeyAction. The backend reports presses and lost keys by
 * identifier alone, so both callbacks search the active list. An action can therefore be
 * registered without being active, and a start is refused while an active action has the same
 * keystroke.
 */
#include "KTHotKeyController.h"

#include <KTUIKit/Keyboard/KTHotKeyAction.h>
#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Logging.h>

#include <Platform/UI/Keyboard/GlobalShortcuts.h>
#include <Platform/UI/Responders/ResponderChain.h>

#include <QDebug>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

const QString kDefaultHotKeySet = u"DefaultHotKeySet"_s;

namespace
{

// Compares key code and modifiers, not objects, so two separate actions for Ctrl+K match. A null
// action, or one without a combination, matches nothing.
bool sameKeystroke(const std::shared_ptr<KTHotKeyAction> &action, const KTHotKeyCombo &combo)
{
    return action && action->keyCombo() && *action->keyCombo() == combo;
}

} // namespace

KTHotKeyController *KTHotKeyController::sharedHotKeyController()
{
    static KTHotKeyController *controller = new KTHotKeyController(platform::makeGlobalShortcutBackend());
    return controller;
}

KTHotKeyController::KTHotKeyController(std::unique_ptr<platform::GlobalShortcutBackend> backend)
    : m_backend(std::move(backend))
{
    Q_ASSERT(m_backend);
    // Both callbacks capture this, which is why the destructor replaces them with empty ones.
    m_backend->setActivationHandler([this](quint32 identifier) { dispatchHotKey(identifier); });
    m_backend->setUnboundHandler([this](quint32 identifier) { actionLeftUnbound(identifier); });
    setEnabledStatus(true, kDefaultHotKeySet);
}

KTHotKeyController::~KTHotKeyController()
{
    stopListeningForAllHotKeys();
    m_backend->setActivationHandler({});
    m_backend->setUnboundHandler({});
}

// The action joins its set before listening is tried, so when the last step answers false it is
// still registered there; a duplicate is refused before it is added. While suspended, the sets
// have left m_enabledSets, so the action waits as in a disabled set.
bool KTHotKeyController::registerHotKeyAction(const std::shared_ptr<KTHotKeyAction> &action, const QString &setName)
{
    if (!action || !action->keyCombo())
        return false;
    HotKeySet &set = m_registeredHotKeys[setName];
    if (std::any_of(set.begin(), set.end(), [&](const auto &registered) { return sameKeystroke(registered, *action->keyCombo()); })) {
        qCWarning(lcKTUIKit, "HotKeyController: attempted to register two actions with the same KeyCombo in one set!");
        return false;
    }
    set.push_back(action);
    if (!isSetEnabled(setName))
        return true;
    if (setName != kDefaultHotKeySet) {
        // A named set takes the keystroke over from the default set (and does not give it back).
        if (const auto fromDefault = registeredHotKeyWithSameKeystrokes(*action->keyCombo(), kDefaultHotKeySet))
            stopListeningForHotKeyAction(fromDefault);
    }
    // If Ctrl+K was active from the default set, a named set's Ctrl+K can start only because the
    // old action has just been stopped: a keystroke that is already active is refused.
    return startListeningForHotKeyAction(action);
}

bool KTHotKeyController::unregisterHotKeyAction(const std::shared_ptr<KTHotKeyAction> &action, const QString &setName)
{
    const auto found = m_registeredHotKeys.find(setName);
    if (!action || found == m_registeredHotKeys.end())
        return false;
    // Erasing from the set alone would leave the action listening, since the active list shares
    // ownership of it.
    if (isSetEnabled(setName))
        stopListeningForHotKeyAction(action);
    HotKeySet &set = found->second;
    if (action->keyCombo()) {
        const KTHotKeyCombo combo = *action->keyCombo();
        set.erase(std::remove_if(set.begin(), set.end(), [&](const auto &registered) { return sameKeystroke(registered, combo); }), set.end());
    }
    return true;
}

bool KTHotKeyController::unregisterHotKeyCombo(const KTHotKeyCombo &combo, const QString &setName)
{
    const auto action = registeredHotKeyWithSameKeystrokes(combo, setName);
    return action && unregisterHotKeyAction(action, setName);
}

std::shared_ptr<KTHotKeyAction> KTHotKeyController::registeredHotKeyWithSameKeystrokes(const KTHotKeyCombo &combo, const QString &setName) const
{
    const auto found = m_registeredHotKeys.find(setName);
    if (found == m_registeredHotKeys.end())
        return nullptr;
    for (const auto &action : found->second) {
        if (sameKeystroke(action, combo))
            return action;
    }
    return nullptr;
}

std::shared_ptr<KTHotKeyAction> KTHotKeyController::registeredHotKeyWithSameKeystrokes(const KTHotKeyCombo &combo) const
{
    if (auto action = registeredHotKeyWithSameKeystrokes(combo, kDefaultHotKeySet))
        return action;
    for (const auto &[name, set] : m_registeredHotKeys) {
        if (auto action = registeredHotKeyWithSameKeystrokes(combo, name))
            return action;
    }
    return nullptr;
}

bool KTHotKeyController::setEnabledStatus(bool enabled, const QString &setName)
{
    if (setName.isEmpty())
        return false;
    // While suspended, the change goes to the names that resuming reads, and nothing is started or
    // stopped. A set disabled now stays off after the resume.
    QSet<QString> &sets = m_hotKeyHandlersSuspended ? m_suspendedSets : m_enabledSets;
    if (enabled)
        sets.insert(setName);
    else
        sets.remove(setName);
    if (m_hotKeyHandlersSuspended)
        return true;
    bool allSucceeded = true;
    const auto found = m_registeredHotKeys.find(setName);
    if (found == m_registeredHotKeys.end())
        return true;
    const HotKeySet actions = found->second;
    // Each action is tried even after one fails. Enabling does not take keystrokes over from other
    // sets: an action whose keystroke is already active is refused and makes the answer false.
    for (const auto &action : actions) {
        const bool succeeded = enabled ? startListeningForHotKeyAction(action) : stopListeningForHotKeyAction(action);
        allSucceeded = allSucceeded && succeeded;
    }
    return allSucceeded;
}

void KTHotKeyController::setHotKeyHandlersSuspended(bool suspended)
{
    if (suspended) {
        // Copied because setEnabledStatus removes names from m_enabledSets during the loop. The
        // suspended flag must still be false here: set earlier, it would send those calls to
        // m_suspendedSets and leave the hot keys listening.
        const QSet<QString> enabled = m_enabledSets;
        for (const QString &name : enabled) {
            setEnabledStatus(false, name);
            m_suspendedSets.insert(name);
        }
        m_hotKeyHandlersSuspended = true;
    } else {
        // Cleared first so that setEnabledStatus writes to m_enabledSets and starts the actions.
        m_hotKeyHandlersSuspended = false;
        const QSet<QString> toResume = m_suspendedSets;
        for (const QString &name : toResume)
            setEnabledStatus(true, name);
        m_suspendedSets.clear();
    }
}

bool KTHotKeyController::startListeningForHotKeyAction(const std::shared_ptr<KTHotKeyAction> &action)
{
    if (!action || !action->keyCombo() || activeActionWithKeystrokes(*action->keyCombo()))
        return false;
    // Identifiers count up from 0. After 4294967295 the counter wraps to 0, and the loop below
    // skips numbers still held: with 0 and 1 in use, the next one is 2.
    quint32 identifier = m_nextHotKeyProposedID++;
    const auto held = [this](quint32 candidate) {
        return std::any_of(m_activeHotKeys.begin(), m_activeHotKeys.end(), [&](const auto &active) { return active->hotKeyRegistrationID() == candidate; });
    };
    while (held(identifier))
        identifier = m_nextHotKeyProposedID++;
    action->setHotKeyRegistrationID(identifier);

    platform::GlobalShortcut shortcut;
    shortcut.identifier = identifier;
    shortcut.virtualKeyCode = action->virtualKeyCode();
    shortcut.modifiers = action->keyCombo()->cocoaModifiers();
    shortcut.description = action->action();
    if (!m_backend->registerShortcut(shortcut))
        return false;
    m_activeHotKeys.push_back(action);
    return true;
}

bool KTHotKeyController::stopListeningForHotKeyAction(const std::shared_ptr<KTHotKeyAction> &action)
{
    for (auto it = m_activeHotKeys.begin(); it != m_activeHotKeys.end();) {
        if (*it == action) {
            // Tests whether an identifier is present, not its value: the first one handed out is
            // 0.
            if ((*it)->hotKeyRegistrationID())
                m_backend->unregisterShortcut(*(*it)->hotKeyRegistrationID());
            it = m_activeHotKeys.erase(it);
        } else {
            ++it;
        }
    }
    if (action)
        action->setHotKeyRegistrationID(std::nullopt);
    return true;
}

bool KTHotKeyController::stopListeningForAllHotKeys()
{
    const auto active = std::move(m_activeHotKeys);
    m_activeHotKeys.clear();
    for (const auto &action : active) {
        if (action->hotKeyRegistrationID())
            m_backend->unregisterShortcut(*action->hotKeyRegistrationID());
    }
    return true;
}

bool KTHotKeyController::stopListeningForHotKeysWithSelector(const QString &actionName, const QObject *target)
{
    // A copy, because stopListeningForHotKeyAction erases from m_activeHotKeys. The actions stay
    // registered in their sets.
    const auto active = m_activeHotKeys;
    for (const auto &action : active) {
        if (action->target() == target && action->action() == actionName)
            stopListeningForHotKeyAction(action);
    }
    return true;
}

std::shared_ptr<KTHotKeyAction> KTHotKeyController::activeActionWithKeystrokes(const KTHotKeyCombo &combo) const
{
    for (const auto &action : m_activeHotKeys) {
        if (sameKeystroke(action, combo))
            return action;
    }
    return nullptr;
}

QList<std::shared_ptr<KTHotKeyAction>> KTHotKeyController::activeHotKeys() const
{
    return QList<std::shared_ptr<KTHotKeyAction>>(m_activeHotKeys.begin(), m_activeHotKeys.end());
}

void KTHotKeyController::dispatchHotKey(quint32 identifier)
{
    for (const auto &action : m_activeHotKeys) {
        if (action->hotKeyRegistrationID() == identifier) {
            // The action may unregister itself while it runs. A target that is gone receives nothing: the
            // action must not wander down the responder chain.
            const std::shared_ptr<KTHotKeyAction> keep = action;
            if (keep->target())
                platform::sendAction(keep->action(), keep->target(), keep.get());
            // Leaves at once: the action may have changed m_activeHotKeys, which would invalidate
            // the loop's iterators.
            return;
        }
    }
    QString active;
    QDebug debug(&active);
    for (const auto &action : m_activeHotKeys)
        debug << action->description();
    qCWarning(lcKTUIKit, "%s", qUtf8Printable(u"Can't find match for id %1 in %2"_s.arg(identifier).arg(active)));
}

void KTHotKeyController::actionLeftUnbound(quint32 identifier)
{
    for (auto it = m_activeHotKeys.begin(); it != m_activeHotKeys.end(); ++it) {
        if ((*it)->hotKeyRegistrationID() == identifier) {
            qCWarning(lcKTUIKit, "%s", qUtf8Printable(u"The desktop left the hot key %1 without keys"_s.arg((*it)->description())));
            // Keeps the action alive past the erase. It leaves the active list before the signal
            // because a listener may unregister it and change that list; the iterator is not used
            // afterwards. Its set still holds it unless a listener removes it.
            const std::shared_ptr<KTHotKeyAction> action = *it;
            action->setHotKeyRegistrationID(std::nullopt);
            m_activeHotKeys.erase(it);
            Q_EMIT action->leftUnbound();
            return;
        }
    }
}
