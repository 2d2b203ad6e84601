#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <QObject>

class QEvent;
class QWidget;

/**
 * The shown top-level window that `event` paints (part of), when it is a paint of an application window rather
 * than of a menu or a tool tip; otherwise null. The measuring hooks start their clocks at the first such paint.
 */
VANTRELAPP_EXPORT QWidget *paintedApplicationWindow(QObject *watched, QEvent *event);

/**
 * A measuring hook of the real program, off unless VANTREL_MEASURE_FIRST_PAINT is set: once the first top-level
 * window of the application (whichever it is) has painted, prints one line on standard output,
 *
 *     first-paint monotonic-ns=<CLOCK_MONOTONIC> cpu-ns=<process CPU time> window=<class name>
 *
 * and ends the process at once, saving nothing. Before it, a "launch-step" line on the same clocks tells when each
 * start-up step from the library start-up on began. The start-up benchmark subtracts the moment it started the
 * process from the first number (the monotonic clock is the same for every process).
 */
class VANTRELAPP_EXPORT FirstPaintProbe : public QObject
{
    Q_OBJECT
public:
    /** Installs the probe on the application when the variable is set; call right after the application object. */
    static void installFromEnvironment(QObject *application);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    void report(const QString &windowClass);

    bool m_painted = false;
};
