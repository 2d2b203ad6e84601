#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QString>

#include <memory>

namespace platform
{
class Timer;
}

class PuzzleTimerDelegate;

/**
 * Counts the seconds spent solving one puzzle: while running, a one-second timer on the main thread adds one
 * second per tick, so time while paused, or a stalled event loop, is not counted. It knows nothing of puzzles:
 * its delegate (not owned; it must outlive the timer or be cleared) hears of every tick, start, stop and reset.
 * Time follows platform::Clock, so tests advance a ManualClock. Main thread only.
 */
class VANTRELUI_EXPORT PuzzleTimer
{
public:
    PuzzleTimer(PuzzleTimerDelegate *delegate, double elapsedTime);
    ~PuzzleTimer();
    PuzzleTimer(const PuzzleTimer &) = delete;
    PuzzleTimer &operator=(const PuzzleTimer &) = delete;

    PuzzleTimerDelegate *delegate() const { return m_delegate; }
    void setDelegate(PuzzleTimerDelegate *delegate) { m_delegate = delegate; }

    /** The seconds counted; the owner may set it at any time. */
    double elapsedTime() const { return m_elapsedTime; }
    void setElapsedTime(double seconds) { m_elapsedTime = seconds; }
    bool isRunning() const;

    /** Runs from now on (a running timer starts its second again, never counting twice); tells did-start. */
    void start();
    /** Stops counting; tells did-stop, also when it was not running. */
    void pause();
    /** Pauses, sets the time to 0, tells did-reset and starts again when it had been running. */
    void reset();

    QString formattedElapsedTime() const { return formattedTimeString(m_elapsedTime); }
    /**
     * The seconds as a clock reading, truncated to whole seconds: "m:ss" below an hour ("0:07"), else
     * "h:mm:ss". A time that is not a finite number of seconds, or a negative one, reads as 0:00.
     */
    static QString formattedTimeString(double seconds);

private:
    void tick();

    PuzzleTimerDelegate *m_delegate = nullptr;
    std::shared_ptr<platform::Timer> m_activeTimer;
    double m_elapsedTime = 0;
};
