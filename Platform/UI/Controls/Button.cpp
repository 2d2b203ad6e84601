/*
 * Connects a push button's click to the action mechanism of Control, and maps its checked state to
 * 1 or 0.
 */
#include "Button.h"

#include <Platform/UI/Responders/ResponderChain.h>

namespace platform
{

Button::Button(QWidget *parent)
    : Button(QString(), parent)
{
}

Button::Button(const QString &title, QWidget *parent)
    : QPushButton(title, parent)
{
    // Action and target are read at the time of the click, so later changes to them take effect
    // without reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] { sendAction(m_action, m_target); });
}

Button::~Button() = default;

QVariant Button::objectValue() const
{
    return isChecked() ? 1 : 0;
}

void Button::setObjectValue(const QVariant &value)
{
    // Any nonzero number checks the button; a value that does not convert to a number counts as 0.
    setChecked(value.toLongLong() != 0);
}

bool Button::sendAction(const QString &action, QObject *target)
{
    if (action.isEmpty())
        return false;
    return platform::sendAction(action, target, this);
}

void Button::performClick()
{
    click();
}

} // namespace platform
