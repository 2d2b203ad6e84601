#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class KTHotKeyAction;
class KTHotKeyCombo;
class KTHotKeyController;

namespace platform
{
class UserDefaults;
}

/**
 * One hot key a person can assign, kept in user defaults and registered in step with the stored value.
 *
 * Stored form: under defaultsKey the keyed archive of the combination, under enabledDefaultsKey a Boolean
 * saying whether a hot key is assigned. "No hot key" is the Boolean false with the archive removed, so a
 * registered default stays hidden behind it. While it has a live target, an action and a value, the
 * preference keeps an action registered in the controller's default set. Main thread only.
 */
class KTUIKIT_EXPORT KTHotKeyPreference
{
public:
    /** \a defaults and \a controller (by default the shared one) must outlive the preference. */
    KTHotKeyPreference(const QString &defaultsKey, const QString &enabledDefaultsKey, const std::optional<QString> &legacyArchiveDefaultsKey,
        platform::UserDefaults &defaults, KTHotKeyController *controller = nullptr);
    KTHotKeyPreference(
        const QString &defaultsKey, const QString &enabledDefaultsKey, platform::UserDefaults &defaults, KTHotKeyController *controller = nullptr);
    ~KTHotKeyPreference();
    KTHotKeyPreference(const KTHotKeyPreference &) = delete;
    KTHotKeyPreference &operator=(const KTHotKeyPreference &) = delete;

    QString defaultsKey() const { return m_defaultsKey; }
    QString enabledDefaultsKey() const { return m_enabledDefaultsKey; }
    std::optional<QString> legacyArchiveDefaultsKey() const { return m_legacyArchiveDefaultsKey; }

    /** Registers \a combo as the default value (in the registration domain); nothing when it cannot be archived. */
    void registerDefault(const KTHotKeyCombo &combo);
    /** The registered default alone, whatever is stored. */
    std::shared_ptr<KTHotKeyCombo> defaultHotKey() const;
    /** The assigned hot key, or none. */
    std::shared_ptr<KTHotKeyCombo> hotKey() const;
    /** Stores \a combo (null: no hot key) and updates the registration. */
    void setHotKey(const std::shared_ptr<KTHotKeyCombo> &combo);
    /** True when the hot key and the default are both none or equal. */
    bool isDefault() const;

    /** Registers the hot key to send \a action to \a target (held weakly). */
    void registerHotKey(QObject *target, const QString &action);
    void unregisterHotKey();
    /** Unregisters the current action and registers a new one when the target lives, an action is set and a hot key is assigned. */
    void updateRegistration();
    /** The action registered now, or null (also after the system refused it). */
    std::shared_ptr<KTHotKeyAction> registeredAction() const;

private:
    KTHotKeyController *controller() const;
    void forgetRegisteredAction();

    const QString m_defaultsKey;
    const QString m_enabledDefaultsKey;
    const std::optional<QString> m_legacyArchiveDefaultsKey;
    platform::UserDefaults &m_defaults;
    KTHotKeyController *const m_controller;
    QPointer<QObject> m_target;
    QString m_action;
    std::shared_ptr<KTHotKeyAction> m_registeredAction;
    QMetaObject::Connection m_unboundConnection;
};
