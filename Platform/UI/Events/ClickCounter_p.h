#pragma once

#include <PlatformUI/platformui_export.h>

#include <QPointF>
#include <QtGlobal>

namespace platform
{

/**
 * Counts consecutive clicks: a press continues the run of the previous press when it uses the same button
 * in the same window, comes within the double-click interval of it and lies within the double-click
 * distance of the run's first press (both from the style hints). Time stamps are the events' own.
 */
class PLATFORMUI_EXPORT ClickCounter
{
public:
    /** The click count of a press. */
    int press(const void *window, Qt::MouseButton button, QPointF screenPosition, quint64 timestamp);
    /** Forgets the run (a key press or another button ends it). */
    void reset() { m_count = 0; }
    int count() const { return m_count; }

private:
    const void *m_window = nullptr;
    Qt::MouseButton m_button = Qt::NoButton;
    QPointF m_origin;
    quint64 m_lastTimestamp = 0;
    int m_count = 0;
};

} // namespace platform
