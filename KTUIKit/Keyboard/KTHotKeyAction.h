#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Keyboard/KTHotKeyCombo.h>

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <memory>
#include <optional>

/**
 * One hot key bound to a command: the keystroke, a target held weakly and an action name sent to it (through
 * platform::sendAction, the action object being the sender) when the hot key fires. Compared by identity.
 * While active with the system it carries its registration identifier. Main thread only.
 */
class KTUIKIT_EXPORT KTHotKeyAction : public QObject
{
    Q_OBJECT
public:
    explicit KTHotKeyAction(QObject *parent = nullptr);
    explicit KTHotKeyAction(std::shared_ptr<KTHotKeyCombo> keyCombo, QObject *parent = nullptr);
    ~KTHotKeyAction() override;

    std::shared_ptr<KTHotKeyCombo> keyCombo() const { return m_keyCombo; }
    void setKeyCombo(std::shared_ptr<KTHotKeyCombo> keyCombo) { m_keyCombo = std::move(keyCombo); }
    QObject *target() const { return m_target; }
    void setTarget(QObject *target) { m_target = target; }
    QString action() const { return m_action; }
    void setAction(const QString &action) { m_action = action; }
    /** A free slot for the owner's use. */
    QVariant objectValue() const { return m_objectValue; }
    void setObjectValue(const QVariant &value) { m_objectValue = value; }
    std::optional<quint32> hotKeyRegistrationID() const { return m_hotKeyRegistrationID; }
    void setHotKeyRegistrationID(std::optional<quint32> identifier) { m_hotKeyRegistrationID = identifier; }

    quint16 virtualKeyCode() const { return m_keyCombo ? m_keyCombo->virtualKeyCode() : 0; }
    quint32 modifiers() const { return m_keyCombo ? m_keyCombo->modifiers() : 0; }
    /** "KTHotKey <combination> with target=<target>,action=<action>". */
    QString description() const;

Q_SIGNALS:
    /** The desktop left this hot key without keys: it is no longer active. */
    void leftUnbound();

private:
    std::shared_ptr<KTHotKeyCombo> m_keyCombo;
    QPointer<QObject> m_target;
    QString m_action;
    QVariant m_objectValue;
    std::optional<quint32> m_hotKeyRegistrationID;
};
