/*
 * Decides whether a press extends the current run or starts a new one at 1.
 */
#include "ClickCounter_p.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace platform
{

int ClickCounter::press(const void *window, Qt::MouseButton button, QPointF screenPosition, quint64 timestamp)
{
    const QStyleHints *hints = QGuiApplication::styleHints();
    const quint64 interval = quint64(qMax(0, hints->mouseDoubleClickInterval()));
    const qreal distance = qMax(0, hints->mouseDoubleClickDistance());
    const QPointF moved = screenPosition - m_origin;
    // The order check keeps the unsigned subtraction from wrapping. With an interval of 400,
    // presses at 1000, 1300 and 1600 count 1, 2, 3.
    const bool continues = m_count > 0 && window == m_window && button == m_button && timestamp >= m_lastTimestamp && timestamp - m_lastTimestamp <= interval
        && qAbs(moved.x()) <= distance && qAbs(moved.y()) <= distance;
    if (continues) {
        ++m_count;
    } else {
        m_count = 1;
        // Set only when a run starts, so small movements cannot add up across it.
        m_origin = screenPosition;
        m_window = window;
        m_button = button;
    }
    m_lastTimestamp = timestamp;
    return m_count;
}

} // namespace platform
