#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Cells/Control.h>
#include <Platform/UI/Views/LayoutHooks.h>

#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>

namespace platform
{

/**
 * A push button (or, when checkable, a toggle) that is a Control: a click sends its action to its target or
 * along the responder chain, with the button as sender, so a handler reads the button's tag to tell buttons
 * apart. Its object value is its state (1 checked, 0 not).
 */
class PLATFORMUI_EXPORT Button : public QPushButton, public LayoutHooks, public Control
{
    Q_OBJECT
public:
    explicit Button(QWidget *parent = nullptr);
    explicit Button(const QString &title, QWidget *parent = nullptr);
    ~Button() override;

    QVariant objectValue() const override;
    void setObjectValue(const QVariant &value) override;

    int tag() const override { return m_tag; }
    void setTag(int tag) override { m_tag = tag; }
    QString action() const override { return m_action; }
    void setAction(const QString &action) override { m_action = action; }
    QObject *target() const override { return m_target; }
    void setTarget(QObject *target) override { m_target = target; }
    bool isControlEnabled() const override { return isEnabled(); }
    void setControlEnabled(bool enabled) override { setEnabled(enabled); }

    /** Clicks the button from code: it sends its action as a click would. */
    void performClick();

    using Control::sendAction;
    /**
     * Sends \a action to \a target (or along the responder chain) with the button as sender; every click goes
     * through here, so a subclass may hold a send back. True when someone handled it.
     */
    virtual bool sendAction(const QString &action, QObject *target);

private:
    QPointer<QObject> m_target;
    QString m_action;
    int m_tag = 0;
};

} // namespace platform
