/*
 * Counts seconds with a repeating one-second timer and formats them as a clock reading. Holding a
 * timer object is what running means: start() creates it, pause() drops it, and reset() is built
 * from both. State changes before the delegate is told, so a callback reads the new values.
 */
#include <VantrelUI/Timer/PuzzleTimer.h>

#include <VantrelUI/Timer/PuzzleTimerDelegate.h>

#include <Platform/Core/Dispatch/Timer.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

PuzzleTimerDelegate::~PuzzleTimerDelegate() = default;

PuzzleTimer::PuzzleTimer(PuzzleTimerDelegate *delegate, double elapsedTime)
    : m_delegate(delegate)
    , m_elapsedTime(elapsedTime)
{
}

PuzzleTimer::~PuzzleTimer()
{
    // The timer's block captures a bare this, so it must be stopped before the object goes.
    if (m_activeTimer)
        m_activeTimer->invalidate();
}

bool PuzzleTimer::isRunning() const
{
    return m_activeTimer != nullptr;
}

void PuzzleTimer::start()
{
    if (m_activeTimer)
        m_activeTimer->invalidate();
    // The block holds no strong reference: the timer ends with its owner.
    m_activeTimer = platform::Timer::scheduledTimer(1.0, true, [this](platform::Timer &) { tick(); });
    if (m_delegate)
        m_delegate->puzzleTimerDidStart(*this);
}

void PuzzleTimer::pause()
{
    if (m_activeTimer) {
        m_activeTimer->invalidate();
        m_activeTimer.reset();
    }
    if (m_delegate)
        m_delegate->puzzleTimerDidStop(*this);
}

void PuzzleTimer::reset()
{
    // Read before pause(), which clears the running state. A running timer's delegate hears stop,
    // reset, start, and at the stop the old time is still readable.
    const bool wasRunning = isRunning();
    pause();
    m_elapsedTime = 0;
    if (m_delegate)
        m_delegate->puzzleTimerDidReset(*this);
    if (wasRunning)
        start();
}

void PuzzleTimer::tick()
{
    m_elapsedTime += 1;
    if (m_delegate)
        m_delegate->puzzleTimerTicked(*this);
}

QString PuzzleTimer::formattedTimeString(double seconds)
{
    // Times come from stored files: one that is not a number of seconds must not stop the program.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= double(std::numeric_limits<qint64>::max()))
        seconds = 0;
    // For 3725.9 the total is 3725, minutes 2 and rest 5, giving "1:02:05"; 67 gives "1:07".
    const qint64 total = qint64(seconds);
    const qint64 minutes = (total % 3600) / 60;
    const qint64 rest = total % 60;
    if (total < 3600)
        return u"%1:%2"_s.arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
    return u"%1:%2:%3"_s.arg(total / 3600).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}
