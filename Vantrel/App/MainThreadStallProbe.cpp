/*
 * Measures how long the main thread is kept from its event loop after the first window paint. The
 * event filter waits for that paint, removes itself and starts the timer; tick() then compares
 * each tick with the one before, and prints the totals and stops once the requested time is over.
 */
#include "MainThreadStallProbe.h"

#include "FirstPaintProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int TickMilliseconds = 5;
constexpr qint64 ReportedGapNs = 50'000'000;
} // namespace

void MainThreadStallProbe::installFromEnvironment(QObject *application)
{
    bool ok = false;
    const double seconds = qEnvironmentVariable("VANTREL_MEASURE_STALLS").toDouble(&ok);
    if (!ok || seconds <= 0)
        return;
    application->installEventFilter(new MainThreadStallProbe(seconds, application));
}

MainThreadStallProbe::MainThreadStallProbe(double seconds, QObject *parent)
    : QObject(parent)
    , m_seconds(seconds)
    , m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(TickMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &MainThreadStallProbe::tick);
}

bool MainThreadStallProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (m_started || !paintedApplicationWindow(watched, event))
        return false;
    m_started = true;
    QCoreApplication::instance()->removeEventFilter(this);
    std::printf("main-thread-stalls first-paint\n");
    std::fflush(stdout);
    m_sinceStart.start();
    m_lastTickNs = 0;
    m_timer->start();
    return false;
}

void MainThreadStallProbe::tick()
{
    const qint64 now = m_sinceStart.nsecsElapsed();
    // The gap is the delay beyond the interval: ticks at 100 ms and 160 ms give 60 - 5 = 55 ms,
    // which counts as over 50 ms.
    const qint64 gap = now - m_lastTickNs - qint64(TickMilliseconds) * 1'000'000;
    m_lastTickNs = now;
    m_maxGapNs = std::max(m_maxGapNs, gap);
    if (gap > ReportedGapNs)
        ++m_gapsOver50ms;
    // Tested after the gap is recorded, so a stall that runs past the end is still included.
    if (double(now) / 1e9 < m_seconds)
        return;
    m_timer->stop();
    std::printf("main-thread-stalls seconds=%g max-gap-ms=%.1f gaps-over-50ms=%d\n", m_seconds, double(m_maxGapNs) / 1e6, m_gapsOver50ms);
    std::fflush(stdout);
}
