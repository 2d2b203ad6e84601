// The completion window: its geometry from the sidebar's size, the loop it runs under a manual clock, its two
// ways of closing and the keyboard without a title bar, and the factory the application installs.

#include "ReplayTestSupport.h"
#include "ReplayWindowTestSupport.h"

#include <VantrelUI/Completion/CompletionSidebarModel.h>
#include <VantrelUI/Completion/CompletionSidebarView.h>
#include <VantrelUI/Completion/CompletionWindowController.h>
#include <VantrelUI/Replay/ReplayAnimationRenderJob.h>
#include <VantrelUI/Replay/SolvingReplayContentViewController.h>

#include <Gridscape/Grid/PuzzleGridGeometry.h>
#include <Gridscape/View/PuzzleView.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace replaytest;
using Controller = SolvingReplayContentViewController;

namespace
{

// Drives a real completion window, built around a solved puzzle, and checks its size, its replay
// loop, how it closes and how it is created. The tests take the replay controller, the sidebar and
// the window from one CompletionWindowController, act through showWindow(), simulated keys, clicks
// and close(), then read the state back. Time moves when a test calls advance(), so delays are
// checked by stepping to just before and just after them. The close handler's call arrives through
// the main queue, so the tests drain that queue before they look for it. The fixture adds nothing
// to its base and exists to name the group.
class CompletionWindowTest : public ReplayWindowTest
{
};

} // namespace

TEST_F(CompletionWindowTest, SquaresAreSizedForTheSidebarsHeightWithinFifteenToTwentyFivePoints)
{
    struct Case
    {
        const char *name;
        qint64 rows;
        double sidebarHeight;
        double cell;
    };
    // The expected cells match the sidebar's height less 40 points of margin, shared among the
    // rows, rounded and kept within 15 to 25. For 15 rows beside 400 points that is 360 / 15 = 24;
    // for 21 rows beside 450 it is 410 / 21, about 19.5, giving 20. With 21 rows beside 200 the
    // share is under 8, so the lower bound decides. Zero rows must give the minimum rather than
    // divide by zero.
    const Case cases[] = {
        {"15 rows beside 500 points: 31, at most 25", 15, 500, 25},
        {"21 rows beside 450 points", 21, 450, 20},
        {"no rows", 0, 500, 15},
        {"a short sidebar: at least 15", 21, 200, 15},
        {"15 rows beside 400 points", 15, 400, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompletionWindowController::cellMagnitude(c.rows, c.sidebarHeight, 1.0), c.cell);
    }
    // Fifteen cells of 25 plus a 1 point line make 376. The width adds one 20 point margin and the
    // sidebar's 280, giving 676, because there is no margin between grid and sidebar. The height
    // adds a margin above and below, giving 416, so the sidebar's 500 wins.
    EXPECT_EQ(CompletionWindowController::contentSize(QSize(15, 15), 25, QSizeF(280, 500), 1.0), QSizeF(676, 500))
        << "the grid needs 416 points of height, less than the sidebar";
    // Here 21 * 25 + 1 + 40 = 566 exceeds the sidebar's 500, while the width is unchanged because
    // the column count is the same.
    EXPECT_EQ(CompletionWindowController::contentSize(QSize(15, 21), 25, QSizeF(280, 500), 1.0), QSizeF(676, 566)) << "a taller grid sets the height";
}

TEST_F(CompletionWindowTest, TheWindowPutsTheGridBesideTheSidebarAtItsNaturalSize)
{
    CompletionWindowController completion(typedAndSolvedPuzzle(15, 15, 2.0, 450), true);
    QWidget *window = completion.window();
    const double cell = completion.cellMagnitude();
    const double line = PuzzleGridGeometry::puzzleGridLineWidth(cell, window->devicePixelRatioF());
    // The sidebar's measured size gets lower bounds rather than exact values; they catch a sidebar
    // that was measured as empty, which would make the comparisons below pass for the wrong
    // reason.
    EXPECT_GT(completion.sidebarWidth(), 200);
    EXPECT_GT(completion.sidebarMinimumHeight(), 250);
    // Ties the live window to the static calculation: it has to feed in the sidebar's minimum
    // height and its own pixel ratio to arrive at the same cell.
    EXPECT_EQ(cell, CompletionWindowController::cellMagnitude(15, completion.sidebarMinimumHeight(), window->devicePixelRatioF()));
    const QSizeF content = completion.contentSize(cell);
    // The content size can be fractional while a widget's size is whole, so both sides round up
    // and no part of the content is cut off.
    EXPECT_EQ(window->size(), QSize(int(std::ceil(content.width())), int(std::ceil(content.height()))));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint)) << "no title bar";

    // Child geometry is read after the window is shown and pending events are processed, so that
    // the layout has been applied.
    completion.showWindow();
    QApplication::processEvents();
    PuzzleView *grid = completion.replayContentViewController()->puzzleView();
    EXPECT_EQ(grid->geometry().topLeft(), QPoint(20, 20));
    EXPECT_EQ(grid->height(), int(std::round(15 * cell + line)));
    const QRect sidebar = completion.sidebarView()->geometry();
    EXPECT_EQ(sidebar.width(), int(completion.sidebarWidth()));
    // QRect::right() is the last column inside the rectangle, hence the window's width minus one
    // for a sidebar flush with the edge.
    EXPECT_EQ(sidebar.right(), window->width() - 1);
    EXPECT_EQ(sidebar.height(), window->height());
    EXPECT_LE(grid->geometry().right(), sidebar.left()) << "the grid meets the sidebar";
    completion.close();
}

TEST_F(CompletionWindowTest, OpeningShowsTheBadgeAndTheReplayLoopsFromASecondLater)
{
    CompletionWindowController completion(typedAndSolvedPuzzle(5, 5, 2.0, 48), true);
    Controller *replay = completion.replayContentViewController();
    // Asks the controller for its engine at each use, so a check never relies on a pointer saved
    // earlier in the test.
    const auto engine = [replay] { return replay->replayEngine(); };
    completion.showWindow();
    EXPECT_TRUE(replay->loopsPlayback());
    EXPECT_TRUE(replay->isEndingVisible()) << "the badge at rest";
    EXPECT_DOUBLE_EQ(replay->endingAppearance().scale, 1.0);
    EXPECT_EQ(engine()->currentIndex(), engine()->totalSteps()) << "the filled grid";
    EXPECT_FALSE(engine()->isPlaying());

    // The two steps straddle the one second delay: nothing plays at 0.9 s, and at 1.1 s the replay
    // is about 0.1 s old, which is why fewer than three steps may have been made.
    advance(0.9);
    EXPECT_FALSE(engine()->isPlaying());
    advance(0.2);
    EXPECT_TRUE(engine()->isPlaying()) << "the replay starts a second after opening";
    EXPECT_FALSE(replay->isEndingVisible());
    EXPECT_LT(engine()->currentIndex(), 3) << "from the empty grid";

    // The whole loop: replay, trail, badge, four seconds, replay again.
    const double duration = replayDurationSeconds(engine()->targetDuration());
    // The extra 0.2 s carries the clock past the last step, so the engine has stopped on the
    // filled grid before the trail is timed.
    advance(duration + 0.2);
    EXPECT_FALSE(engine()->isPlaying());
    EXPECT_EQ(engine()->currentIndex(), engine()->totalSteps());
    // The trail's sweep (0.8 s) and fade-out.
    advance(0.8 + SolvingReplayEngine::trailFadeDuration() + 0.1);
    EXPECT_TRUE(replay->isEndingVisible()) << "the badge after the trail";
    advance(SolvingReplayEngine::EndingAnimationDuration + 0.1);
    EXPECT_TRUE(replay->hasPendingLoopRestart());
    // Together the two steps come to the restart delay plus 0.1 s, so the first check falls while
    // the restart is still pending and the second after it has fired.
    advance(Controller::LoopRestartDelay - 0.5);
    EXPECT_FALSE(engine()->isPlaying());
    advance(0.6);
    EXPECT_TRUE(engine()->isPlaying()) << "and again";

    completion.close();
    EXPECT_FALSE(replay->loopsPlayback());
    EXPECT_FALSE(engine()->isPlaying());
    // Ten seconds is longer than the restart delay, so a restart that survived close() would show
    // up here.
    advance(10);
    EXPECT_FALSE(engine()->isPlaying()) << "closed, the loop stays stopped";
    // The timer count also exposes a leftover timer that has no visible effect on the engine.
    EXPECT_EQ(platform::Timer::validTimerCount(), timersBefore) << "closing leaves no timer running";

    // Shown again, the loop starts anew from the completed state.
    completion.showWindow();
    EXPECT_TRUE(replay->isEndingVisible());
    advance(1.1);
    EXPECT_TRUE(engine()->isPlaying());
    completion.close();
}

// The GIF is prepared half a second after the window opens, ahead of a copy; a window closed before then, or while
// the render runs, leaves no GIF work going on.
TEST_F(CompletionWindowTest, ClosingTheWindowEndsItsGIFWork)
{
    enum class Closing { withinThePreparationsDelay, duringTheRender };
    for (const Closing closing : {Closing::withinThePreparationsDelay, Closing::duringTheRender}) {
        SCOPED_TRACE(closing == Closing::withinThePreparationsDelay ? "within the preparation's delay" : "during the render");
        CompletionWindowController completion(typedAndSolvedPuzzle(5, 5, 2.0, 48), true);
        Controller *replay = completion.replayContentViewController();
        int encodings = 0;
        // Counts the calls and passes the frames on to the real encoder, so a render that wrongly
        // reaches encoding behaves as usual but is noticed.
        replay->setAnimationEncoder([&](const ReplayAnimationBuilder::Frames &frames) {
            ++encodings;
            return ReplayAnimationRenderJob::gifEncoder()(frames);
        });
        // With no time budget a slice gives way early, so the single round of posted events below
        // leaves the render unfinished and the window can be closed in the middle of it.
        replay->setRenderSliceBudget(0);
        completion.showWindow();
        QWidget *window = completion.window();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        std::shared_ptr<ReplayAnimationRenderJob> render;
        if (closing == Closing::withinThePreparationsDelay) {
            advance(Controller::AnimationPreparationDelay / 2);
        } else {
            advance(Controller::AnimationPreparationDelay + 0.1);
            // Holding a shared pointer keeps the job alive after the controller lets go of it, so
            // its cancelled state can still be read once the window is closed.
            render = replay->animationExport();
            ASSERT_TRUE(render) << "the preparation started a render";
            QCoreApplication::sendPostedEvents(); // one slice
            ASSERT_FALSE(render->isFinished());
        }
        QTest::keyClick(window, Qt::Key_Escape); // Maybe Later
        ASSERT_FALSE(window->isVisible());
        if (render) {
            EXPECT_TRUE(render->isCancelled());
        }
        // The order matters: advancing fires a preparation still waiting, waiting for the pool
        // finishes work already handed out, and draining delivers its results. Only then do an
        // absent render and a zero count prove anything.
        advance(2);
        platform::WorkerPool::shared().waitForAll();
        platform::MainQueue::drain();
        EXPECT_EQ(replay->animationExport(), nullptr) << "a render runs after the window closed";
        EXPECT_FALSE(replay->hasPreparedAnimation());
        EXPECT_EQ(encodings, 0);
    }
}

TEST_F(CompletionWindowTest, SolveAnotherStopsTheReplayCallsTheHandlerAndCloses)
{
    CompletionWindowController completion(typedAndSolvedPuzzle(5, 5, 2.0, 48), true);
    QStringList calls;
    Controller *replay = completion.replayContentViewController();
    // The handler records whether the loop was still on when it was called, so the text in the
    // list reveals the order of stopping and calling.
    completion.setSolveAnotherHandler([&] { calls << (replay->loopsPlayback() ? u"another while looping"_s : u"another"_s); });
    completion.setWindowWillCloseHandler([&] { calls << u"closed"_s; });
    completion.showWindow();
    QApplication::processEvents();
    QPushButton *another = nullptr;
    // Looks through all buttons of that name and keeps a visible one, since a click has to land on
    // the button the user would see.
    for (QPushButton *button : completion.window()->findChildren<QPushButton *>(u"SolveAnotherButton"_s))
        if (button->isVisible())
            another = button;
    ASSERT_TRUE(another);
    QTest::mouseClick(another, Qt::LeftButton);
    // Checked before the queue is drained: the handler runs during the click, while the close
    // notice is still waiting.
    EXPECT_EQ(calls, QStringList {u"another"_s}) << "the replay stopped first";
    EXPECT_FALSE(completion.window()->isVisible());
    EXPECT_FALSE(replay->hasPendingLoopRestart());
    platform::MainQueue::drain();
    EXPECT_EQ(calls, QStringList({u"another"_s, u"closed"_s})) << "closing runs the close handler too, once";
}

TEST_F(CompletionWindowTest, WithoutATitleBarItStillTakesTheKeyboardAndTheWindowManagerCanCloseIt)
{
    CompletionWindowController completion(typedAndSolvedPuzzle(5, 5, 2.0, 48), false);
    QStringList calls;
    completion.setSolveAnotherHandler([&] { calls << u"another"_s; });
    completion.setWindowWillCloseHandler([&] { calls << u"closed"_s; });
    completion.showWindow();
    QWidget *window = completion.window();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::activeWindow(), window);
    QTest::keyClick(window, Qt::Key_Escape);
    platform::MainQueue::drain();
    EXPECT_EQ(calls, QStringList {u"closed"_s}) << "Escape is Maybe Later";
    EXPECT_FALSE(window->isVisible());

    // The same window is reopened with its handlers still set, so the list keeps growing: one
    // entry after Escape, three after Return, four after the window manager's close.
    completion.showWindow();
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, Qt::Key_Return);
    platform::MainQueue::drain();
    EXPECT_EQ(calls, QStringList({u"closed"_s, u"another"_s, u"closed"_s}));

    completion.showWindow();
    window->close(); // as the window manager would
    platform::MainQueue::drain();
    EXPECT_EQ(calls.size(), 4);
    EXPECT_FALSE(completion.replayContentViewController()->loopsPlayback());
}

TEST_F(CompletionWindowTest, TheDefaultForTheSolvingTimeReachesTheReplayAndTheFactoryMakesTheWindow)
{
    {
        CompletionWindowController completion(typedAndSolvedPuzzle(5, 5, 2.0, 48), true);
        EXPECT_TRUE(completion.replayContentViewController()->defaultShowsSolvingTime());
        EXPECT_TRUE(completion.sidebarModel()->replayShowsSolvingTime());
        // One call has to reach both the replay controller and the sidebar's model, or the replay
        // and the sidebar's control would disagree.
        completion.setShowsSolvingTimeByDefault(false);
        EXPECT_FALSE(completion.replayContentViewController()->showsSolvingTime());
        EXPECT_FALSE(completion.sidebarModel()->replayShowsSolvingTime());
    }
    // Emptying the factory first ensures that the one found below was put there by the install
    // call.
    PuzzleWindowServices::setCompletionWindowFactory({});
    installCompletionWindowFactory();
    ASSERT_TRUE(PuzzleWindowServices::completionWindowFactory());
    const std::unique_ptr<PuzzleCompletionWindow> made = PuzzleWindowServices::completionWindowFactory()(typedAndSolvedPuzzle(5, 5, 2.0, 48), true);
    EXPECT_TRUE(dynamic_cast<CompletionWindowController *>(made.get()));
    // The factory is shared by the whole process, so it is cleared again to keep later tests from
    // inheriting it.
    PuzzleWindowServices::setCompletionWindowFactory({});
}
