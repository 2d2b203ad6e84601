#include "Slider.h"

#include <Platform/UI/Responders/ResponderChain.h>

#include <utility>

namespace platform
{

Slider::Slider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
    // The action follows the user's changes only (a value set in code sends nothing), and the final value
    // when a drag ends. An action that leaves the position where it was (a step past either end) changes no
    // value, so it must leave no mark behind for the next value set in code.
    connect(this, &QAbstractSlider::actionTriggered, this, [this] {
        // Here the position already holds the action's outcome and the value does not yet.
        if (sliderPosition() != value())
            m_userChange = true;
    });
    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        if (!std::exchange(m_userChange, false))
            return;
        sendAction(m_action, m_target);
    });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] { sendAction(m_action, m_target); });
}

bool Slider::sendAction(const QString &action, QObject *target)
{
    if (action.isEmpty())
        return false;
    return platform::sendAction(action, target, this);
}

} // namespace platform
