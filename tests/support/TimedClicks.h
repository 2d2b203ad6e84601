#pragma once

// Mouse clicks with time stamps of the test's own, for widget tests: clicks count as double or triple clicks
// exactly when meant (QTest spaces its presses apart to avoid making double clicks by accident).

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace vantrel::test
{

/** One left-button mouse event of \a type at \a point in \a widget, stamped \a timestamp (milliseconds). */
inline void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &point, quint64 timestamp)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, widget->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(widget, &event);
}

/** \a clicks clicks in quick succession at \a point, starting at \a timestamp (milliseconds). */
inline void clickTimes(QWidget *widget, const QPoint &point, int clicks, quint64 timestamp)
{
    for (int i = 0; i < clicks; ++i) {
        // As Qt delivers them: the press that completes a double click comes as a double-click event instead,
        // and the press after it starts the count of pairs again.
        sendMouse(widget, i % 2 == 1 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, point, timestamp);
        sendMouse(widget, QEvent::MouseButtonRelease, point, timestamp + 1);
        timestamp += 20;
    }
}

} // namespace vantrel::test
