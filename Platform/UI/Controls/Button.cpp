#include "Button.h"

namespace platform
{

Button::Button(QWidget *parent)
    : Button(QString(), parent)
{
}

Button::Button(const QString &title, QWidget *parent)
    : QPushButton(title, parent)
{
    connect(this, &QAbstractButton::clicked, this, [this] { sendAction(this); });
}

Button::~Button() = default;

QVariant Button::objectValue() const
{
    return isChecked() ? 1 : 0;
}

void Button::setObjectValue(const QVariant &value)
{
    setChecked(value.toLongLong() != 0);
}

void Button::performClick()
{
    click();
}

} // namespace platform
