#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <Platform/UI/Controllers/ViewController.h>

#include <QPointer>

class PuzzleTimer;
class QLabel;
class QPushButton;

/**
 * The puzzle window's timer view: the elapsed time, a Start/Pause button and a Reset button over one
 * PuzzleTimer (not owned; it must outlive the controller). Its view is the layout "TimerViewController" of
 * this library; the owner calls updateTimerDisplay() when the timer ticks. Main thread only.
 */
class VANTRELUI_EXPORT TimerViewController : public platform::ViewController
{
    Q_OBJECT
public:
    explicit TimerViewController(PuzzleTimer &puzzleTimer, QObject *parent = nullptr);
    ~TimerViewController() override;

    PuzzleTimer &puzzleTimer() const { return m_puzzleTimer; }
    bool isRunning() const;

    void startTimer();
    void pauseTimer();
    /** The toggle button's action: pauses a running timer, starts a paused one. */
    void toggleTimer();
    /** The reset button's action: the timer's reset (it keeps running when it was). */
    void resetTimer();
    /** Shows the timer's time, and "Pause" on the toggle button while running, else "Start". */
    void updateTimerDisplay();

    /** @name Outlets (set by the layout)
     * @{ */
    QPointer<QLabel> elapsedTimeTextField;
    QPointer<QPushButton> toggleButton;
    QPointer<QPushButton> resetButton;
    /** @} */

    /** Registers the layout "TimerViewController" (done when the library loads). */
    static void registerLayout();

protected:
    void viewDidLoad() override;

private:
    PuzzleTimer &m_puzzleTimer;
};
