#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <QElapsedTimer>
#include <QObject>

class QTimer;

/**
 * A measuring hook of the real program, off unless VANTREL_MEASURE_STALLS=<seconds> is set: from the moment the
 * first top-level window has painted, a precise 5-millisecond timer on the main thread notes the longest time
 * between two of its ticks, for that many seconds, and then prints one line on standard output,
 *
 *     main-thread-stalls seconds=<seconds> max-gap-ms=<longest gap> gaps-over-50ms=<count>
 *
 * after a "main-thread-stalls first-paint" line at the first paint. The program runs on as usual. The memory
 * script (scripts/memory) reads it: anything that holds the main thread after the window appeared shows as a gap.
 */
class VANTRELAPP_EXPORT MainThreadStallProbe : public QObject
{
    Q_OBJECT
public:
    /** Installs the probe on the application when the variable is set; call right after the application object. */
    static void installFromEnvironment(QObject *application);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MainThreadStallProbe(double seconds, QObject *parent);
    void tick();

    double m_seconds = 0;
    bool m_started = false;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_sinceStart;
    qint64 m_lastTickNs = 0;
    qint64 m_maxGapNs = 0;
    int m_gapsOver50ms = 0;
};
