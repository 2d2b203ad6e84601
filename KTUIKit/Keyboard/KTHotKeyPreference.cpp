/*
 * Keeps one stored hot key and its live registration in agreement. A change of the stored value,
 * the target or the action ends in updateRegistration, which drops the current action and builds a
 * new one from what the defaults hold at that moment. The registration can also end from outside:
 * the action's leftUnbound signal leads to forgetRegisteredAction, while the stored value stays as
 * it was.
 */
#include "KTHotKeyPreference.h"

#include <KTUIKit/Keyboard/KTHotKeyAction.h>
#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Keyboard/KTHotKeyController.h>
#include <KTUIKit/Logging.h>

#include <KTFoundation/Preferences/KTCoder.h>
#include <KTFoundation/Preferences/KTPreferenceImport.h>

#include <Platform/Core/Defaults/UserDefaults.h>

namespace
{

std::shared_ptr<KTHotKeyCombo> comboOf(const std::optional<QVariant> &value)
{
    // A missing value, one that is not a coded object and an object of another class all come out
    // as null.
    if (!value || !value->canConvert<KTCodingObject>())
        return nullptr;
    return std::dynamic_pointer_cast<KTHotKeyCombo>(value->value<KTCodingObject>());
}

std::optional<QByteArray> archived(const KTHotKeyCombo &combo)
{
    return KTCoder::archivedData(QVariant::fromValue<KTCodingObject>(std::make_shared<KTHotKeyCombo>(combo)));
}

} // namespace

KTHotKeyPreference::KTHotKeyPreference(const QString &defaultsKey, const QString &enabledDefaultsKey, const std::optional<QString> &legacyArchiveDefaultsKey,
    platform::UserDefaults &defaults, KTHotKeyController *controller)
    : m_defaultsKey(defaultsKey)
    , m_enabledDefaultsKey(enabledDefaultsKey)
    , m_legacyArchiveDefaultsKey(legacyArchiveDefaultsKey)
    , m_defaults(defaults)
    , m_controller(controller)
{
}

KTHotKeyPreference::KTHotKeyPreference(
    const QString &defaultsKey, const QString &enabledDefaultsKey, platform::UserDefaults &defaults, KTHotKeyController *controller)
    : KTHotKeyPreference(defaultsKey, enabledDefaultsKey, std::nullopt, defaults, controller)
{
}

KTHotKeyPreference::~KTHotKeyPreference()
{
    // The controller shares the action, which may outlive this object, and the connected lambda
    // captures this.
    QObject::disconnect(m_unboundConnection);
}

KTHotKeyController *KTHotKeyPreference::controller() const
{
    return m_controller ? m_controller : KTHotKeyController::sharedHotKeyController();
}

void KTHotKeyPreference::registerDefault(const KTHotKeyCombo &combo)
{
    const std::optional<QByteArray> data = archived(combo);
    if (!data)
        return;
    m_defaults.registerDefaults({{m_defaultsKey, *data}, {m_enabledDefaultsKey, true}});
}

std::shared_ptr<KTHotKeyCombo> KTHotKeyPreference::defaultHotKey() const
{
    const QVariant registered = m_defaults.registeredValueForKey(m_defaultsKey);
    if (registered.typeId() != QMetaType::QByteArray)
        return nullptr;
    return comboOf(KTCoder::unarchivedObject({KTHotKeyCombo::CodingClassName}, registered.toByteArray()));
}

std::shared_ptr<KTHotKeyCombo> KTHotKeyPreference::hotKey() const
{
    if (!m_defaults.boolForKey(m_enabledDefaultsKey))
        return nullptr;
    if (m_legacyArchiveDefaultsKey)
        return comboOf(ktUnarchivedObjectForKey(m_defaults, m_defaultsKey, KTHotKeyCombo::CodingClassName, *m_legacyArchiveDefaultsKey));
    return comboOf(unarchivedObjectForKey(m_defaults, m_defaultsKey, KTHotKeyCombo::CodingClassName));
}

void KTHotKeyPreference::setHotKey(const std::shared_ptr<KTHotKeyCombo> &combo)
{
    // A combination that cannot be archived is treated like null: the hot key is cleared, and the
    // previous one does not stay in force.
    const std::optional<QByteArray> data = combo ? archived(*combo) : std::nullopt;
    if (data) {
        m_defaults.setValue(m_defaultsKey, *data);
        m_defaults.setValue(m_enabledDefaultsKey, true);
    } else {
        m_defaults.removeObject(m_defaultsKey);
        m_defaults.setValue(m_enabledDefaultsKey, false);
    }
    updateRegistration();
}

bool KTHotKeyPreference::isDefault() const
{
    const auto value = hotKey();
    const auto fallback = defaultHotKey();
    // With one side missing, the two agree only if both are: no hot key over a default of Ctrl+K
    // answers false.
    if (!value || !fallback)
        return !value && !fallback;
    return *value == *fallback;
}

void KTHotKeyPreference::registerHotKey(QObject *target, const QString &action)
{
    m_target = target;
    m_action = action;
    updateRegistration();
}

void KTHotKeyPreference::unregisterHotKey()
{
    // Without a target, updateRegistration stops after dropping the old action; the stored hot key
    // is kept.
    m_target = nullptr;
    m_action.clear();
    updateRegistration();
}

void KTHotKeyPreference::forgetRegisteredAction()
{
    // This may run inside the action's own leftUnbound signal. Releasing the action does not
    // destroy the sender then, because the controller's actionLeftUnbound holds a reference until
    // the signal returns.
    QObject::disconnect(m_unboundConnection);
    if (m_registeredAction) {
        controller()->unregisterHotKeyAction(m_registeredAction, kDefaultHotKeySet);
        m_registeredAction.reset();
    }
}

void KTHotKeyPreference::updateRegistration()
{
    // Must come first: the old action, still in the set, would make a new one with the same
    // keystroke a duplicate.
    forgetRegisteredAction();
    const auto combo = hotKey();
    if (!m_target || m_action.isEmpty() || !combo)
        return;
    auto action = std::make_shared<KTHotKeyAction>(combo);
    action->setTarget(m_target);
    action->setAction(m_action);
    // False has two causes. A refused start leaves this action in the set, while a duplicate means
    // another action has the keystroke and this one was not added. Unregistering goes by
    // keystroke, so the comparison with action keeps the other one's entry from being removed.
    if (!controller()->registerHotKeyAction(action, kDefaultHotKeySet)) {
        // A refused keystroke must not stay behind in the set: it would block the next registration of the same
        // keystroke as a duplicate, and start listening for a target nobody registered when the set is resumed.
        if (controller()->registeredHotKeyWithSameKeystrokes(*combo, kDefaultHotKeySet) == action)
            controller()->unregisterHotKeyAction(action, kDefaultHotKeySet);
        return;
    }
    m_registeredAction = std::move(action);
    m_unboundConnection
        = QObject::connect(m_registeredAction.get(), &KTHotKeyAction::leftUnbound, m_registeredAction.get(), [this] { forgetRegisteredAction(); });
}

std::shared_ptr<KTHotKeyAction> KTHotKeyPreference::registeredAction() const
{
    return m_registeredAction;
}
