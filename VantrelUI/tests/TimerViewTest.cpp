// The timer view driven with clicks on its buttons, on a manual clock.

#include <VantrelUI/Timer/PuzzleTimer.h>
#include <VantrelUI/Timer/PuzzleTimerDelegate.h>
#include <VantrelUI/Timer/TimerViewController.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

/** Shows every tick, as the puzzle window does. */
class DisplayingDelegate : public PuzzleTimerDelegate
{
public:
    // Stays null until a test sets it, because the fixture builds the delegate before the
    // controller. While it is null a tick changes no label.
    TimerViewController *controller = nullptr;
    QStringList events;
    void puzzleTimerTicked(PuzzleTimer &) override
    {
        if (controller)
            controller->updateTimerDisplay();
    }
    void puzzleTimerDidStart(PuzzleTimer &) override { events.append(u"start"_s); }
    void puzzleTimerDidStop(PuzzleTimer &) override { events.append(u"stop"_s); }
    void puzzleTimerDidReset(PuzzleTimer &) override { events.append(u"reset"_s); }
};

class TimerViewTest : public ::testing::Test
{
protected:
    // Moves the manual clock and then drains the main queue, where the ticks that have come due
    // are delivered. Without the drain the label would still show the old time.
    void advance(double seconds)
    {
        m_clock->advance(seconds);
        platform::MainQueue::drain();
    }
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>();
    // Declared before the timer and the controller, so the manual clock is in place when they are
    // built and is released only after both are gone.
    platform::ScopedClock m_scoped {m_clock};
    DisplayingDelegate delegate;
    // 3595 seconds is 59:55, five seconds short of the point where the label gains an hours part.
    PuzzleTimer timer {&delegate, 3595};
    TimerViewController controller {timer};
};

TEST_F(TimerViewTest, TheButtonsStartPauseAndResetAndTheLabelFollows)
{
    delegate.controller = &controller;
    QWidget *view = controller.view();
    view->show();
    // Checked only after view() has been called, and with ASSERT, since the lines below
    // dereference all three pointers.
    ASSERT_TRUE(controller.elapsedTimeTextField && controller.toggleButton && controller.resetButton);
    EXPECT_EQ(controller.elapsedTimeTextField->text(), u"59:55"_s);
    EXPECT_EQ(controller.toggleButton->text(), u"Start"_s);

    QTest::mouseClick(controller.toggleButton, Qt::LeftButton);
    EXPECT_TRUE(controller.isRunning());
    EXPECT_EQ(controller.toggleButton->text(), u"Pause"_s);
    // 3595 + 6 = 3601 seconds, which crosses the hour and reads 1:00:01.
    advance(6);
    EXPECT_EQ(controller.elapsedTimeTextField->text(), u"1:00:01"_s);

    QTest::mouseClick(controller.resetButton, Qt::LeftButton);
    EXPECT_TRUE(controller.isRunning()) << "a running timer keeps running after a reset";
    EXPECT_EQ(controller.elapsedTimeTextField->text(), u"0:00"_s);
    // The first start comes from the toggle button. The other three come from one click on reset,
    // which stops the running timer, clears it and starts it again.
    EXPECT_EQ(delegate.events, (QStringList {u"start"_s, u"stop"_s, u"reset"_s, u"start"_s}));

    QTest::mouseClick(controller.toggleButton, Qt::LeftButton);
    EXPECT_FALSE(controller.isRunning());
    EXPECT_EQ(controller.toggleButton->text(), u"Start"_s);
    // The clock moves on while the timer is paused, so an unchanged label shows that the pause
    // really ended the counting.
    advance(5);
    EXPECT_EQ(controller.elapsedTimeTextField->text(), u"0:00"_s);
}

TEST_F(TimerViewTest, TheButtonsLeaveTheKeyboardToTheGridAndTheLabelHasRoomForHours)
{
    // Called for its effect alone: the buttons and the label are used right after it.
    controller.view();
    EXPECT_EQ(controller.toggleButton->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(controller.resetButton->focusPolicy(), Qt::NoFocus);
    // Measured in the label's own font, so the check holds whatever font the platform picks. The
    // text is the reading for 100000 seconds.
    const int hours = controller.elapsedTimeTextField->fontMetrics().horizontalAdvance(u"27:46:40"_s);
    EXPECT_GE(controller.elapsedTimeTextField->minimumWidth(), hours);
}

} // namespace
