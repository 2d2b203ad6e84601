/*
 * Throttles a slider's action: each send that goes out stamps the time up to which further sends
 * are dropped. A left mouse-up or a key press clears the stamp first and so gets through.
 */
#include "KTSlowSlider.h"

#include <Platform/Core/Dates/Clock.h>
#include <Platform/UI/Events/CurrentEvent.h>

KTSlowSlider::KTSlowSlider(Qt::Orientation orientation, QWidget *parent)
    : Slider(orientation, parent)
{
}

bool KTSlowSlider::sendAction(const QString &action, QObject *target)
{
    const platform::Event &event = platform::currentEvent();
    const platform::Date now = platform::Clock::current()->now();
    const bool mouseUp = event.type == platform::Event::Type::MouseUp && event.button == Qt::LeftButton;
    if (mouseUp || event.type == platform::Event::Type::KeyDown)
        m_nextSendTime.reset();
    else if (m_nextSendTime && m_nextSendTime->secondsSinceReferenceDate >= now.secondsSinceReferenceDate)
        return false;
    const bool sent = Slider::sendAction(action, target);
    // Stamped whatever the base class answered: after a send at 10.0, a drag at 10.1 is held back
    // and one at 10.3 passes.
    m_nextSendTime = now.addingSeconds(SendInterval);
    return sent;
}
