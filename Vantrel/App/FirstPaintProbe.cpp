#include "FirstPaintProbe.h"

#include "KTCrashReporter.h"
#include "VantrelApp.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMetaObject>
#include <QWidget>

#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace
{

long long nanoseconds(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace

void FirstPaintProbe::installFromEnvironment(QObject *application)
{
    if (qEnvironmentVariable("VANTREL_MEASURE_FIRST_PAINT").isEmpty())
        return;
    application->installEventFilter(new FirstPaintProbe(application));
    // Where the time goes: each later start-up step as it begins, on the same clock.
    VantrelApp::setLaunchStepObserver([](const QString &step) {
        std::printf("launch-step monotonic-ns=%lld cpu-ns=%lld step=%s\n", nanoseconds(CLOCK_MONOTONIC), nanoseconds(CLOCK_PROCESS_CPUTIME_ID),
            step.toUtf8().constData());
    });
}

QWidget *paintedApplicationWindow(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint || !watched->isWidgetType())
        return nullptr;
    QWidget *window = static_cast<QWidget *>(watched)->window();
    if (!window->isVisible() || qobject_cast<QMenu *>(window) || window->windowType() == Qt::ToolTip)
        return nullptr;
    return window;
}

bool FirstPaintProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (m_painted)
        return false;
    QWidget *window = paintedApplicationWindow(watched, event);
    if (!window)
        return false;
    // A window paints its whole tree in one pass and then hands the picture to the screen: the report waits
    // for the end of that pass.
    m_painted = true;
    QMetaObject::invokeMethod(
        this, [this, name = QString::fromUtf8(window->metaObject()->className())] { report(name); }, Qt::QueuedConnection);
    return false;
}

void FirstPaintProbe::report(const QString &windowClass)
{
    std::printf("first-paint monotonic-ns=%lld cpu-ns=%lld window=%s\n", nanoseconds(CLOCK_MONOTONIC), nanoseconds(CLOCK_PROCESS_CPUTIME_ID),
        windowClass.toUtf8().constData());
    std::fflush(stdout);
    // The watchdog would take an end that skips the quit for a crash.
    if (KTCrashReporter *reporter = KTCrashReporter::installed())
        reporter->announceCleanQuit();
    ::_exit(0);
}
