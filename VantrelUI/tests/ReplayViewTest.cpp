// The replay's content controller and window: palettes, options in user defaults, playback through the
// controls, trail and ending under a manual clock, following the live puzzle, the window's sizes, and the
// animated GIF's render cache, copy and save.

#include "ReplayTestSupport.h"
#include "ReplayWindowTestSupport.h"

#include <VantrelUI/Replay/ReplayAnimationMimeData.h>
#include <VantrelUI/Replay/ReplayAnimationRenderJob.h>
#include <VantrelUI/Replay/ReplayFrameRenderer.h>
#include <VantrelUI/Replay/ReplayGIFCompression.h>
#include <VantrelUI/Replay/SolvingReplayContentViewController.h>
#include <VantrelUI/Replay/SolvingReplayWindowController.h>

#include <Gridscape/View/PuzzleView.h>

#include <KTUIKit/Images/KTImage.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Panels/SavePanel.h>
#include <Platform/UI/Windows/Sheets.h>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace replaytest;
using Controller = SolvingReplayContentViewController;

namespace
{

// Drives the replay's controller and window the way a user does, with clicks, option changes and
// steps applied to the live puzzle, and reads back the engine's position, the timers and the grid.
// Playback, fades and holds move on with advance(), while GIF work goes through the worker pool
// and the main queue and needs settle(). An engine is replaced when the live puzzle changes, so
// tests compare engine pointers to tell whether a rebuild took place. Several tests compare the
// count of valid timers with timersBefore to show that nothing is left running.
class ReplayViewTest : public ReplayWindowTest
{
protected:
    /** A 5 × 5 puzzle typed square by square, two seconds apart (48 s in all: a 5-second replay). */
    static std::shared_ptr<CrosswordPuzzle> solvedPuzzle()
    {
        // The history and the user's entries are set separately: the replay plays the first, and
        // the second make the puzzle itself filled in.
        auto puzzle = makePuzzle(5, 5);
        puzzle->solvingHistory().setSessions({typedSolve(5, 5, 2.0)});
        puzzle->setNotificationsEnabled(false);
        for (qint64 offset = 0; offset < 25; ++offset)
            puzzle->programmaticSetUserAnswer(answerAt(offset), GridPosition::fromCellOffset(offset, 5));
        puzzle->setNotificationsEnabled(true);
        // 24 gaps of 2 s between 25 entries; the ending message shows it as 0:48.
        puzzle->setElapsedSolvingTime(48);
        return puzzle;
    }

    /** A 5 × 5 puzzle whose history types the first ten squares a second apart. */
    static std::shared_ptr<CrosswordPuzzle> tenStepPuzzle()
    {
        // Fills the two top rows and leaves rows 2 to 4 free for the steps that tests apply live.
        // Offset 7, for example, is column 2 of row 1.
        auto puzzle = makePuzzle(5, 5);
        QList<std::pair<double, SolvingStep>> steps;
        for (qint64 offset = 0; offset < 10; ++offset)
            steps.append({double(offset), change(offset % 5, offset / 5, answerAt(offset))});
        puzzle->solvingHistory().setSessions({session(u"S"_s, 100, steps)});
        return puzzle;
    }

    /**
     * A 6 × 6 puzzle with black, circled and shaded squares, whose history has what changes a square's picture:
     * wrong letters typed over, a several-letter entry, a square cleared, a reveal, a check and a reset, then
     * every answer typed.
     */
    static std::shared_ptr<CrosswordPuzzle> variedSolve()
    {
        // The history comes to 51 steps: 12 wrong letters, 5 special steps and 34 right answers,
        // one for each of the 36 squares that is not black.
        constexpr qint64 side = 6;
        auto puzzle = makePuzzle(side, side);
        puzzle->setNotificationsEnabled(false);
        puzzle->setIsWhiteSquare(false, GridPosition {2, 2});
        puzzle->setIsWhiteSquare(false, GridPosition {4, 3});
        puzzle->setCircled(true, GridPosition {0, 0});
        puzzle->setCircled(true, GridPosition {5, 1});
        puzzle->setShaded(true, GridPosition {1, 4});
        puzzle->setShaded(true, GridPosition {5, 5});
        puzzle->setNotificationsEnabled(true);
        QList<std::pair<double, SolvingStep>> steps;
        // The time is the number of steps so far, read before the append, so steps lie one second
        // apart whatever is added between them.
        const auto add = [&steps](SolvingStep step) { steps.append({double(steps.size()), std::move(step)}); };
        // Black squares are skipped but still counted in the offset, so the letters stay in line
        // with the puzzle's answers: after the black square at offset 14 comes offset 15 with "P",
        // as makePuzzle set it.
        const auto typeAll = [&](qint64 squares, const std::function<QString(qint64)> &letter) {
            for (qint64 offset = 0; offset < squares; ++offset) {
                const GridPosition square = GridPosition::fromCellOffset(offset, side);
                if (!puzzle->isBlackSquare(square))
                    add(change(square.column, square.row, letter(offset)));
            }
        };
        // Wrong in each of these twelve squares, whose answers run from "A" to "L".
        typeAll(2 * side, [](qint64) { return u"Z"_s; });
        add(change(1, 3, u"ABC"_s));
        // This square holds a "Z" from the first pass, so there is something to clear.
        add(clearing(0, 1));
        add(SolvingStep(SolvingStep::Action::reveal({GridPosition {3, 4}})));
        add(SolvingStep(SolvingStep::Action::check({GridPosition {0, 0}, GridPosition {1, 0}})));
        // Empties the grid, so the full pass that follows starts from blank squares.
        add(SolvingStep(SolvingStep::Action::reset()));
        typeAll(side * side, answerAt);
        puzzle->solvingHistory().setSessions({session(u"S"_s, 100, steps)});
        return puzzle;
    }

    /** Points TMPDIR at a folder of its own while it lives (where dragged GIFs are written). */
    class ScopedTemporaryFolder
    {
    public:
        // The old value is kept before the variable is overwritten. The destructor's body puts it
        // back before the members are destroyed, so TMPDIR does not point at a folder already
        // removed.
        ScopedTemporaryFolder()
            : m_previous(qgetenv("TMPDIR"))
        {
            qputenv("TMPDIR", QFile::encodeName(m_folder.path()));
        }
        ~ScopedTemporaryFolder()
        {
            // A null array means the variable was not set at all, which differs from set but
            // empty, so it is unset again and not written as an empty value.
            if (m_previous.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", m_previous);
        }
        QString path() const { return m_folder.path(); }

    private:
        QTemporaryDir m_folder;
        QByteArray m_previous;
    };

    /** Waits for the work of the pool and the main queue until `done` holds (the GIF encodes on the pool). */
    static void settle(const std::function<bool()> &done)
    {
        // Alternates the two because a job on the pool can hand its result to the main queue and
        // work there can start another job. The limit of 1000 rounds keeps a condition that does
        // not come true from hanging the test; the caller has to check it afterwards.
        for (int round = 0; round < 1000 && !done(); ++round) {
            platform::WorkerPool::shared().waitForAll();
            platform::MainQueue::drain();
        }
    }
};

} // namespace

TEST_F(ReplayViewTest, OnlyTheRevealedColourDiffersWhenSpoilerFree)
{
    const QStringList normal = Controller::palette(false).names();
    const QStringList hidden = Controller::palette(true).names();
    // The fourth colour, that of revealed squares, is the one that changes between the two lists.
    EXPECT_EQ(normal, QStringList({u"#f5f5f2"_s, u"#5b7db8"_s, u"#f6c445"_s, u"#d4c4e8"_s, u"#d0d0d0"_s}));
    EXPECT_EQ(hidden, QStringList({u"#f5f5f2"_s, u"#5b7db8"_s, u"#f6c445"_s, u"#ceaaf2"_s, u"#d0d0d0"_s}));

    Controller controller(solvedPuzzle(), Controller::ControlsPlacement::bottomBar);
    PuzzleView *grid = controller.puzzleView();
    EXPECT_EQ(platform::Appearance::effectiveAppearance(grid).name(), platform::Appearance::Name::Light) << "the replay grid is always light";
    EXPECT_FALSE(grid->hidesSolvedCellText());
    // Goes through the switch itself, so its connection to the controller and on to the grid is
    // covered, not just the setter.
    controller.spoilerFreeSwitch()->click();
    EXPECT_TRUE(controller.isSpoilerFree());
    EXPECT_TRUE(grid->hidesSolvedCellText());
    EXPECT_EQ(grid->revealedCellFillColor()->toQColor().name(), u"#ceaaf2"_s);
    EXPECT_EQ(grid->solvedCellFillColor()->toQColor().name(), u"#5b7db8"_s);
}

TEST_F(ReplayViewTest, OptionsAreStoredAndANewControllerReadsThem)
{
    {
        // Lives in a block of its own, so the controller made after it can take its options from
        // nowhere but the stored defaults.
        Controller first(solvedPuzzle(), Controller::ControlsPlacement::bottomBar);
        first.setDefaultShowsSolvingTime(true);
        EXPECT_TRUE(first.showsSolvingTime()) << "without a choice the default decides";
        EXPECT_EQ(first.endingMessage(), u"Solved in 0:48!"_s);
        // The value is already true through the default. Storing it all the same turns it into a
        // choice, which a later change of the default must not override.
        first.setShowsSolvingTime(true);
        EXPECT_TRUE(platform::UserDefaults::standard().existsInPersistentDomain(Controller::ShowsSolvingTimeKey)) << "written even when unchanged";
        first.setShowsSolvingTime(false);
        first.setDefaultShowsSolvingTime(true);
        EXPECT_FALSE(first.showsSolvingTime()) << "the choice wins";
        EXPECT_EQ(first.endingMessage(), u"Solved!"_s);
        // Stored for the second controller, whose switch has to come up checked without a click.
        first.setSpoilerFree(true);
    }
    Controller second(solvedPuzzle(), Controller::ControlsPlacement::bottomBar);
    EXPECT_TRUE(second.isSpoilerFree());
    EXPECT_TRUE(second.spoilerFreeSwitch()->isChecked());
    // The stored false of the first controller outranks a default in the second one too.
    second.setDefaultShowsSolvingTime(true);
    EXPECT_FALSE(second.showsSolvingTime());
}

TEST_F(ReplayViewTest, ThePlayButtonPlaysPausesAndStartsOverAtTheEnd)
{
    Controller controller(solvedPuzzle(), Controller::ControlsPlacement::bottomBar);
    const auto &engine = controller.replayEngine();
    // The numbers below rest on this: 25 entries in five seconds put the replay well past the
    // third after one second.
    ASSERT_EQ(engine->targetDuration(), ReplayDuration::seconds5);
    EXPECT_EQ(controller.playPauseButton()->accessibleName(), u"Play"_s);
    controller.playPauseButton()->click();
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(controller.playPauseButton()->accessibleName(), u"Pause"_s);
    advance(1.0);
    const qsizetype mid = engine->currentIndex();
    EXPECT_GT(mid, 3);
    controller.playPauseButton()->click();
    EXPECT_FALSE(engine->isPlaying());
    // Time passes with the replay paused, and the position must not move.
    advance(1.0);
    EXPECT_EQ(engine->currentIndex(), mid);

    // A duration change while playing goes on at the new speed from where it is.
    controller.playPauseButton()->click();
    // Setting the index in code does not make a combo box emit activated, which stands for a
    // choice by the user, so the signal is sent by hand.
    controller.durationMenu()->setCurrentIndex(0);
    Q_EMIT controller.durationMenu()->activated(0);
    EXPECT_EQ(controller.replayDuration(), ReplayDuration::seconds1);
    EXPECT_TRUE(engine->isPlaying());
    // The whole replay now lasts one second, so 1.1 s is enough for the rest of it from any
    // position.
    advance(1.1);
    EXPECT_EQ(engine->currentIndex(), 25) << "the rest took at most a second";
    EXPECT_FALSE(engine->isPlaying());

    controller.playPauseButton()->click();
    EXPECT_TRUE(engine->isPlaying()) << "play at the end starts over";
    // The first entry lies at time 0 and may be applied as soon as playback starts, so both 0 and
    // 1 are right.
    EXPECT_LE(engine->currentIndex(), 1);
    controller.stopReplay();
}

TEST_F(ReplayViewTest, TheReplayWindowEndsWithTheFadingTrailAndNoBadge)
{
    {
        // In a block so that the timers can be counted after the controller is gone.
        Controller controller(solvedPuzzle(), Controller::ControlsPlacement::bottomBar);
        controller.togglePlayback();
        // Just past the end at 5 s, while the trail still has about 1.7 s to fade.
        advance(5.1);
        EXPECT_FALSE(controller.replayEngine()->isPlaying());
        EXPECT_TRUE(controller.isTrailTimerRunning()) << "the trail fades after the end";
        const auto strengths = controller.puzzleView()->recentEntryStrengths();
        ASSERT_TRUE(strengths.has_value());
        EXPECT_FALSE(strengths->isEmpty());
        // Now 2.1 s after the end, beyond the 1.8 s of the fade. Without looping, neither the
        // badge nor a restart follows.
        advance(2.0);
        EXPECT_FALSE(controller.isTrailTimerRunning());
        EXPECT_FALSE(controller.isEndingVisible());
        EXPECT_FALSE(controller.hasPendingLoopRestart());
    }
    EXPECT_EQ(platform::Timer::validTimerCount(), timersBefore);
}

TEST_F(ReplayViewTest, ALoopingReplayShowsItsBadgeHoldsAndStartsAgain)
{
    Controller controller(solvedPuzzle(), Controller::ControlsPlacement::external);
    controller.setLoopsPlayback(true);
    // Shows the finished grid without playing: the last step is reached, the badge is already at
    // rest and no trail glows.
    controller.showCompletedState();
    EXPECT_TRUE(controller.isEndingVisible());
    EXPECT_EQ(controller.endingAppearance(), SolvingReplayEngine::EndingAppearance {}) << "the badge at rest";
    ASSERT_TRUE(controller.puzzleView()->recentEntryStrengths().has_value());
    EXPECT_TRUE(controller.puzzleView()->recentEntryStrengths()->isEmpty()) << "no trail";
    EXPECT_EQ(controller.replayEngine()->currentIndex(), 25);

    // Sets the first start by hand; later ones come from the loop itself.
    controller.scheduleLoopRestart(1.0);
    advance(1.0);
    EXPECT_TRUE(controller.replayEngine()->isPlaying());
    EXPECT_FALSE(controller.isEndingVisible()) << "the replay hides the badge";
    // Five seconds of replay; the trail fades for 1.8 s; the badge pops in for 1.08 s; four seconds of hold.
    advance(5.0);
    EXPECT_FALSE(controller.replayEngine()->isPlaying());
    EXPECT_FALSE(controller.isEndingVisible()) << "the trail fades first";
    // 0.1 s into the pop-in, so the badge is visible and still animating.
    advance(1.9);
    ASSERT_TRUE(controller.isEndingVisible());
    EXPECT_TRUE(controller.isEndingTimerRunning());
    EXPECT_LT(controller.endingAppearance().scale, 1.2);
    // The pop-in is over 5 + 1.8 + 1.08 = 7.88 s after the start, and the clock stands at 8 s. The
    // hold of four seconds therefore ends at 11.88 s: the next two advances go to 11.7 s, before
    // it, and to 12.1 s, after it.
    advance(1.1);
    EXPECT_FALSE(controller.isEndingTimerRunning());
    EXPECT_EQ(controller.endingAppearance(), SolvingReplayEngine::EndingAppearance {});
    EXPECT_TRUE(controller.hasPendingLoopRestart());
    advance(3.7);
    EXPECT_FALSE(controller.replayEngine()->isPlaying());
    advance(0.4);
    EXPECT_TRUE(controller.replayEngine()->isPlaying()) << "four seconds of hold, then again";

    // Stopping also turns looping off; a loop left on would start the replay again after its hold.
    controller.stopReplay();
    EXPECT_FALSE(controller.loopsPlayback());
    EXPECT_FALSE(controller.replayEngine()->isPlaying());
    EXPECT_EQ(platform::Timer::validTimerCount(), timersBefore);
}

TEST_F(ReplayViewTest, AControllerDestroyedWhileItsTrailFadesOrItsBadgeAnimatesLeavesNoTimer)
{
    // The five-second replay ends at 5 s; its trail fades until 6.8 s, then the badge animates.
    for (const double destroyedAt : {5.5, 7.0}) {
        {
            Controller controller(solvedPuzzle(), Controller::ControlsPlacement::external);
            controller.setLoopsPlayback(true);
            controller.togglePlayback();
            advance(destroyedAt);
            if (destroyedAt < 6.8)
                ASSERT_TRUE(controller.isTrailTimerRunning());
            else
                ASSERT_TRUE(controller.isEndingTimerRunning());
            // Makes sure a timer really runs at this point; otherwise the count after destruction
            // would prove nothing.
            ASSERT_GT(platform::Timer::validTimerCount(), timersBefore);
        }
        EXPECT_EQ(platform::Timer::validTimerCount(), timersBefore) << destroyedAt;
        // Gives a callback left behind the time to fire, which would show up here as a call into
        // the destroyed controller or as a new timer.
        advance(10.0);
        EXPECT_EQ(platform::Timer::validTimerCount(), timersBefore) << destroyedAt;
    }
}

TEST_F(ReplayViewTest, TheReplayFollowsTheLivePuzzle)
{
    auto puzzle = tenStepPuzzle();
    Controller controller(puzzle, Controller::ControlsPlacement::bottomBar);
    const auto first = controller.replayEngine();
    controller.setReplayDuration(ReplayDuration::seconds30);
    // Applies one letter in the empty row 2 and waits the full delay, so the rebuild is done when
    // the helper returns.
    const auto step = [&](qint64 column, const QString &letter) {
        puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change(GridPosition {column, 2}, letter)));
        advance(Controller::LiveStepRebuildDelay);
    };

    // Starting and stopping the timer enters nothing in the grid, so no rebuild is even scheduled
    // and the engine stays the same object.
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::startTimer()));
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::stopTimer()));
    EXPECT_FALSE(controller.hasPendingRebuild());
    advance(Controller::LiveStepRebuildDelay);
    EXPECT_EQ(controller.replayEngine(), first) << "the timer alone changes nothing";

    // A position inside the ten steps, to be told apart from both the start and the end.
    controller.replayEngine()->seek(4);
    step(0, u"K"_s);
    ASSERT_NE(controller.replayEngine(), first);
    // The ten steps of the history and the one just applied; the timer steps do not count.
    EXPECT_EQ(controller.replayEngine()->totalSteps(), 11);
    EXPECT_EQ(controller.replayEngine()->currentIndex(), 4) << "a mid-replay position is kept";
    // A new engine must take over the duration chosen on the old one, not start with its default.
    EXPECT_EQ(controller.replayEngine()->targetDuration(), ReplayDuration::seconds30);
    // The grid has to show the new engine's puzzle; with the old one it would stand still while
    // the replay runs on.
    EXPECT_EQ(controller.puzzleView()->puzzle(), controller.replayEngine()->replayPuzzle());

    controller.replayEngine()->seek(11);
    controller.togglePlayback(); // at the end: starts over
    // Back at the end while playing, so the rebuild has to move the position from 11 to 12 with
    // the new step.
    controller.replayEngine()->seek(11);
    step(1, u"L"_s);
    EXPECT_EQ(controller.replayEngine()->currentIndex(), 12) << "a replay at its end follows the new end";

    controller.replayEngine()->seek(3);
    controller.togglePlayback();
    step(2, u"M"_s);
    EXPECT_FALSE(controller.replayEngine()->isPlaying()) << "the replay window stops on a rebuild";
    // From here on a rebuild in the middle of playback must resume it.
    controller.setLoopsPlayback(true);
    controller.togglePlayback();
    step(3, u"N"_s);
    EXPECT_TRUE(controller.replayEngine()->isPlaying()) << "a looping replay goes on";
    controller.stopReplay();
}

// Typing into the live puzzle: no keystroke waits for a rebuild of the replay. The steps of a burst are rebuilt
// once, a moment after the last of them; the replay stops at the first (a looping one plays on after the rebuild),
// and a GIF asked for meanwhile shows every step.
TEST_F(ReplayViewTest, ABurstOfLiveStepsIsRebuiltOnceAfterItsLastStep)
{
    for (const bool loops : {false, true}) {
        SCOPED_TRACE(loops ? "looping" : "replay window");
        auto puzzle = tenStepPuzzle();
        Controller controller(puzzle, Controller::ControlsPlacement::bottomBar);
        controller.setLoopsPlayback(loops);
        controller.togglePlayback();
        advance(0.5);
        const auto first = controller.replayEngine();
        ASSERT_TRUE(first->isPlaying());
        const qsizetype position = first->currentIndex();

        for (qint64 column = 0; column < 5; ++column) {
            // The right answers of row 3: column 2 is offset 17 and gets "R".
            puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change(GridPosition {column, 3}, answerAt(15 + column))));
            EXPECT_EQ(controller.replayEngine(), first) << "a keystroke waited for the rebuild";
            EXPECT_FALSE(first->isPlaying()) << "the replay stops at the first step";
            // Less than the delay, so each step arrives before the rebuild that the previous one
            // scheduled and pushes it back. Without that restart the engine would be replaced
            // after the second step.
            advance(Controller::LiveStepRebuildDelay * 0.8);
        }
        EXPECT_EQ(controller.replayEngine(), first) << "rebuilt within the burst";
        EXPECT_EQ(first->currentIndex(), position);
        // 0.8 + 0.3 = 1.1 delays since the last step, so the one rebuild is due.
        advance(Controller::LiveStepRebuildDelay * 0.3);
        const auto rebuilt = controller.replayEngine();
        ASSERT_NE(rebuilt, first);
        // Ten steps of history and five of the burst.
        EXPECT_EQ(rebuilt->totalSteps(), 15);
        EXPECT_GE(rebuilt->currentIndex(), position);
        // A looping replay has started again by now and may have applied one more entry; a stopped
        // one has to stand where it was.
        EXPECT_LE(rebuilt->currentIndex(), position + (loops ? 1 : 0)) << "the rebuilt replay goes on from where it stopped";
        EXPECT_EQ(rebuilt->isPlaying(), loops);
        EXPECT_FALSE(controller.hasPendingRebuild());
        controller.stopReplay();
        advance(2.0);
        EXPECT_EQ(controller.replayEngine(), rebuilt) << "one rebuild for the burst";
        // The rest is about the GIF and is checked once, for the replay window.
        if (loops)
            continue;

        // Prepares a GIF first, so the next step has something to make out of date.
        controller.animationData([](const std::optional<QByteArray> &) {});
        settle([&] { return controller.hasPreparedAnimation(); });
        ASSERT_TRUE(controller.hasPreparedAnimation());
        puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change(GridPosition {0, 4}, answerAt(20))));
        EXPECT_FALSE(controller.hasPreparedAnimation()) << "the GIF at hand leaves out the newest step";
        // Asking for the GIF carries out the pending rebuild at once and does not wait for the
        // delay, so the new engine already has 15 + 1 = 16 steps and nothing is left pending.
        controller.animationData([](const std::optional<QByteArray> &) {});
        EXPECT_EQ(controller.replayEngine()->totalSteps(), 16) << "the GIF leaves out the newest step";
        EXPECT_EQ(controller.currentAnimationSettings().stepCount, 16);
        EXPECT_FALSE(controller.hasPendingRebuild());
        settle([&] { return controller.hasPreparedAnimation(); });
    }
}

// The size around the grid is 20 points wide and 84 high. A grid of n cells takes n × cell plus
// one line, so 15 cells of 30 points with 2-point lines need 20 + 450 + 2 = 472 by 84 + 450 + 2 =
// 536.
TEST_F(ReplayViewTest, TheWindowKeepsWholeSquareCells)
{
    struct Case
    {
        const char *name;
        QSize grid;
        QSizeF proposed;
        QSizeF expected;
    };
    // Cells under 30 points take 1-point lines at scale 1, from 30 on 2-point lines.
    const QList<Case> cases {
        {"fifteen square, 30-point cells", {15, 15}, {20 + 450 + 2, 84 + 450 + 2}, {20 + 450 + 2, 84 + 450 + 2}},
        {"a little wider keeps the height's fit", {15, 15}, {700, 536}, {20 + 450 + 2, 84 + 450 + 2}},
        {"never below 15-point cells", {15, 15}, {100, 100}, {20 + 225 + 1, 84 + 225 + 1}},
        {"21 by 15 takes the smaller fit", {21, 15}, {20 + 21 * 40 + 2, 84 + 15 * 20 + 1}, {20 + 21 * 20 + 1, 84 + 15 * 20 + 1}},
        {"21 by 15 tall window", {21, 15}, {20 + 21 * 20 + 1, 2000}, {20 + 21 * 20 + 1, 84 + 15 * 20 + 1}},
        {"no grid keeps the proposal", {0, 5}, {333, 444}, {333, 444}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SolvingReplayWindowController::aspectConstrainedSize(c.grid, c.proposed, 0, 1.0), c.expected) << c.name;
    EXPECT_EQ(SolvingReplayWindowController::aspectConstrainedSize({15, 15}, {20 + 450 + 1, 84 + 450 + 1}, 0, 2.0), QSizeF(20 + 450 + 1, 84 + 450 + 1))
        << "at scale 2 the lines are 1 point";

    // The cell size a window opens with for each grid: 15 × 30 = 450 points for the large one and
    // 5 × 80 = 400 for the small one.
    const QList<std::pair<qint64, int>> opening {{15, 30}, {5, 80}};
    for (const auto &[size, cell] : opening) {
        auto puzzle = makePuzzle(size, size);
        puzzle->solvingHistory().setSessions({typedSolve(size, size, 1.0)});
        puzzle->setTitle(u"Opening"_s);
        SolvingReplayWindowController window(puzzle);
        // The expected line follows the screen the test runs on: 2 points at a scale below 2,
        // otherwise 1. Both cell sizes here are at least 30.
        const double line = cell >= 30 && window.window()->devicePixelRatioF() < 2 ? 2 : 1;
        EXPECT_EQ(window.window()->size(), QSize(int(size * cell + line + 20), int(size * cell + line + 84))) << size;
        EXPECT_EQ(window.window()->windowTitle(), u"Replay: Opening"_s);
        EXPECT_EQ(window.window()->minimumSize(), QSize(300, 200));
        window.showWindow();
        // Starts the replay so that closing the window has something to stop, the trail's timer
        // included.
        window.replayContentViewController()->togglePlayback();
        advance(0.5);
        window.window()->close();
        EXPECT_FALSE(window.replayContentViewController()->replayEngine()->isPlaying()) << "closing stops the replay";
        EXPECT_FALSE(window.replayContentViewController()->isTrailTimerRunning());
    }
    EXPECT_EQ(platform::Timer::validTimerCount(), timersBefore);
}

TEST_F(ReplayViewTest, FileNamesAreSafeAndFitTheFileSystem)
{
    struct Case
    {
        const char *name;
        QString title;
        bool spoilerFree;
        QString expected;
    };
    // Slash, colon and NUL each become a hyphen. An empty title leaves the suffix with its leading
    // space.
    const QList<Case> cases {
        {"slash and colon", u"Mon/Tue: Theme"_s, false, u"Mon-Tue- Theme Replay.gif"_s},
        {"spoiler-free", u"Mon/Tue: Theme"_s, true, u"Mon-Tue- Theme Replay (Spoiler-Free).gif"_s},
        {"empty title", QString(), false, u" Replay.gif"_s},
        {"NUL", u"A"_s + QChar(0) + u"B"_s, false, u"A-B Replay.gif"_s},
    };
    for (const Case &c : cases) {
        auto puzzle = solvedPuzzle();
        puzzle->setTitle(c.title);
        Controller controller(puzzle, Controller::ControlsPlacement::bottomBar);
        EXPECT_EQ(controller.animationFileName(c.spoilerFree), c.expected) << c.name;
    }
    auto puzzle = solvedPuzzle();
    // Each of these letters takes two bytes in UTF-8, so the title alone has 600 bytes and the
    // limit of 255 has to be kept in bytes, not characters.
    puzzle->setTitle(QString(300, u'é'));
    Controller controller(puzzle, Controller::ControlsPlacement::bottomBar);
    const QString name = controller.animationFileName(true);
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.endsWith(u"é Replay (Spoiler-Free).gif"_s)) << "shortened at a character boundary";
    // Shortened no more than needed: the ending takes 26 bytes, which leaves room for 114 letters
    // of 2 bytes, 254 bytes in all.
    EXPECT_GT(name.toUtf8().size(), 250);
}

TEST_F(ReplayViewTest, TwoCopiesRenderOnceAndTheClipboardHoldsTheGIF)
{
    Controller controller(solvedPuzzle(), Controller::ControlsPlacement::bottomBar);
    int encodings = 0;
    // Counts the calls and hands on to the usual encoder, so the GIF is real and a second
    // rendering would be noticed.
    controller.setAnimationEncoder([&](const ReplayAnimationBuilder::Frames &frames) {
        ++encodings;
        return ReplayAnimationRenderJob::gifEncoder()(frames);
    });
    // Playing first, so that the pause made by the copy can be seen.
    controller.togglePlayback();
    std::optional<bool> copied;
    controller.copyAnimationToPasteboard([&](bool ok) { copied = ok; });
    EXPECT_FALSE(controller.replayEngine()->isPlaying()) << "copying pauses the replay window";
    settle([&] { return copied.has_value(); });
    ASSERT_EQ(copied, true);
    EXPECT_TRUE(controller.hasPreparedAnimation());
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime && mime->hasFormat(u"image/gif"_s));
    const QByteArray gif = mime->data(u"image/gif"_s);
    const auto image = KTImage::fromData(gif);
    ASSERT_TRUE(image);
    // The first frame stands for one second and the last for three.
    EXPECT_DOUBLE_EQ(image->nextImageDelay(0, 0).value(), 1.0);
    EXPECT_DOUBLE_EQ(image->nextImageDelay(int(image->cgImages().size()) - 1, 0).value(), 3.0);
    // 2 pixels per point of a 5 × 5 grid of 14-point squares with 1-point lines.
    EXPECT_EQ(image->cgImages().front().size(), QSize(142, 142));

    // Cleared so that the value checked next can only come from the second copy. There is no
    // settle() in between: the prepared GIF must be delivered before the call returns.
    copied.reset();
    controller.copyAnimationToPasteboard([&](bool ok) { copied = ok; });
    EXPECT_EQ(copied, true) << "the second copy is immediate";
    EXPECT_EQ(encodings, 1);

    // A looping replay keeps playing while it is copied.
    Controller looping(solvedPuzzle(), Controller::ControlsPlacement::external);
    looping.setLoopsPlayback(true);
    looping.togglePlayback();
    looping.copyAnimationToPasteboard();
    EXPECT_TRUE(looping.replayEngine()->isPlaying());
    looping.stopReplay();
    // Lets the render started by the copy finish while its controller still exists.
    settle([&] { return looping.hasPreparedAnimation(); });
}

TEST_F(ReplayViewTest, GIFFramesDrawnSquareBySquareAreTheWholeDrawingsAndCompressToTheSameGIF)
{
    Controller controller(variedSolve(), Controller::ControlsPlacement::bottomBar);
    const Controller::AnimationSettings settings = controller.currentAnimationSettings();
    // The reference: each frame drawn in full and kept in memory, against which the incremental
    // path is compared.
    const ReplayAnimationBuilder::Frames whole = controller.makeAnimationBuilder(settings, ReplayFrameRenderer::Redrawing::everything)->buildAll();
    ASSERT_GT(whole.size(), size_t(40));

    // The same frames drawn again only where squares changed, each compressed as soon as it is drawn.
    const auto puzzle = controller.replayEngine()->freshPuzzleClone();
    // The renderer's view and the builder share one clone of the puzzle: the builder applies the
    // steps to it and the renderer draws what it then shows.
    ReplayFrameRenderer renderer(controller.makeAnimationPuzzleView(puzzle));
    QList<qsizetype> redrawn;
    ReplayAnimationBuilder builder(controller.replayEngine()->timeline(), settings.duration, puzzle,
        SolvingReplayEngine::endingBadgeColor(Controller::palette(settings.spoilerFree).solved), settings.showsSolvingTime,
        [&](const SolvingReplayEngine::Strengths &strengths, std::optional<GridPosition> square) {
            std::optional<QImage> image = renderer.draw(strengths, square);
            // Has to be read right after the draw, since it tells about the latest one.
            redrawn.append(renderer.squaresDrawnLast());
            return image;
        });
    std::vector<QImage> images;
    const auto compression = ReplayGIFCompression::make();
    const ReplayAnimationBuilder::FrameHandler compress = compression->frameHandler();
    // The builder may hand over a frame that belongs before those already made, so the placement
    // decides at which end it goes. The compression gets the same placement; ignoring it would put
    // frames in the wrong order.
    builder.setFrameHandler([&](const QImage &image, ReplayAnimationBuilder::FramePlacement placement) {
        images.insert(placement == ReplayAnimationBuilder::FramePlacement::prepended ? images.begin() : images.end(), image);
        compress(image, placement);
    });
    // The durations are taken from the finished build, so the compression receives the images as
    // they come and their times at the end.
    const std::vector<double> durations = ReplayAnimationBuilder::durations(builder.buildAll());
    ASSERT_EQ(images.size(), whole.size());
    ASSERT_EQ(durations.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        // Compared exactly, as both builders work from the same timeline and settings.
        EXPECT_EQ(durations[i], whole[i].duration) << "frame " << i;
        EXPECT_TRUE(images[i] == whole[i].image) << "frame " << i;
    }
    // The grid has 36 squares; a frame drawn whole counts them all.
    EXPECT_GT(std::count_if(redrawn.cbegin(), redrawn.cend(), [](qsizetype squares) { return squares < 36; }), 20) << "most frames draw a few squares again";
    // Equal to the byte, so compressing frame by frame gives the same file as encoding the
    // complete list.
    EXPECT_EQ(compression->finishAndWait(durations), KTImage::animatedGIFData(whole, 0));
}

TEST_F(ReplayViewTest, AnotherX11ClientReadsTheCopiedGIF)
{
    // Only on a real X display (run under Xvfb with QT_QPA_PLATFORM=xcb): the clipboard then belongs to the
    // X server's selection, which other programs read while this one's event loop turns.
    if (QGuiApplication::platformName() != u"xcb"_s || QStandardPaths::findExecutable(u"xclip"_s).isEmpty())
        GTEST_SKIP() << "needs the xcb platform and xclip";
    Controller controller(solvedPuzzle(), Controller::ControlsPlacement::bottomBar);
    std::optional<bool> copied;
    controller.copyAnimationToPasteboard([&](bool ok) { copied = ok; });
    settle([&] { return copied.has_value(); });
    ASSERT_EQ(copied, true);
    // While xclip waits for the data, this process has to serve it as the clipboard's owner, so
    // the event loop is turned by hand. Blocking until xclip ends would leave its request
    // unanswered. Ten seconds limit the wait.
    const auto read = [](const QStringList &arguments) {
        QProcess xclip;
        xclip.start(u"xclip"_s, arguments);
        QElapsedTimer waited;
        waited.start();
        while (xclip.state() != QProcess::NotRunning && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return xclip.readAllStandardOutput();
    };
    // TARGETS asks the selection's owner for the types it offers.
    EXPECT_TRUE(read({u"-selection"_s, u"clipboard"_s, u"-t"_s, u"TARGETS"_s, u"-o"_s}).contains("image/gif"));
    const QByteArray bytes = read({u"-selection"_s, u"clipboard"_s, u"-t"_s, u"image/gif"_s, u"-o"_s});
    EXPECT_EQ(bytes, QApplication::clipboard()->mimeData()->data(u"image/gif"_s));
    EXPECT_TRUE(bytes.startsWith("GIF89a"));
}

TEST_F(ReplayViewTest, ChangingAnOptionDuringARenderGivesTheWaiterTheNewOne)
{
    Controller controller(solvedPuzzle(), Controller::ControlsPlacement::bottomBar);
    // With no time budget the render stops after one slice for each posted event, which keeps it
    // unfinished long enough to change an option.
    controller.setRenderSliceBudget(0);
    std::optional<QByteArray> received;
    // A missing GIF is turned into "none", so being called without data can be told from not being
    // called yet.
    controller.animationData([&](const std::optional<QByteArray> &data) { received = data.value_or(QByteArray("none")); });
    // Keeping the pointer allows the old render to be asked about after the controller has dropped
    // it.
    const auto first = controller.animationExport();
    ASSERT_TRUE(first);
    QCoreApplication::sendPostedEvents(); // one slice
    EXPECT_FALSE(first->isFinished());
    // The waiter asked before the change, yet its request moves to a new render: it must receive
    // data, and that of the new option.
    controller.setSpoilerFree(true);
    EXPECT_TRUE(first->isCancelled());
    settle([&] { return received.has_value(); });
    ASSERT_TRUE(received.has_value());
    EXPECT_NE(*received, QByteArray("none"));
    EXPECT_TRUE(controller.hasPreparedAnimation()) << "the spoiler-free GIF";
    // Back to the first option, whose render was cancelled part of the way, so nothing may be on
    // hand for it.
    controller.setSpoilerFree(false);
    EXPECT_FALSE(controller.hasPreparedAnimation()) << "the cancelled render cached nothing";
}

// A Copy GIF waits for the render it started; a drag meanwhile cannot wait and draws the same GIF at once, dropping
// the render: the copy gets the drag's GIF.
TEST_F(ReplayViewTest, ACopyWaitingForARenderGetsTheGIFADragMadeMeanwhile)
{
    Controller controller(solvedPuzzle(), Controller::ControlsPlacement::bottomBar);
    controller.setRenderSliceBudget(0);
    // Known contents, so that a GIF left by an earlier copy cannot pass for this one.
    QApplication::clipboard()->setText(u"before"_s);
    std::optional<QByteArray> received;
    controller.animationData([&](const std::optional<QByteArray> &data) { received = data.value_or(QByteArray("none")); });
    std::optional<bool> copied;
    // The second request joins the render already under way, so two waiters depend on it when the
    // drag cancels it.
    controller.copyAnimationToPasteboard([&](bool ok) { copied = ok; });
    const auto render = controller.animationExport();
    ASSERT_TRUE(render);
    QCoreApplication::sendPostedEvents(); // one slice
    ASSERT_FALSE(render->isFinished());

    // Returns with the GIF made, and the caller owns the data. The two waiters are still called
    // later, so settle() follows.
    const std::unique_ptr<QMimeData> dragged(controller.makeDragMimeData());
    EXPECT_TRUE(render->isCancelled());
    settle([&] { return copied.has_value() && received.has_value(); });
    const QByteArray gif = dragged->data(u"image/gif"_s);
    ASSERT_TRUE(gif.startsWith("GIF89a"));
    // Compares the whole value: both an empty optional and the "none" of the callback would fail.
    EXPECT_EQ(received, gif) << "the waiter got nothing";
    EXPECT_EQ(copied, true);
    const QMimeData *clipboard = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(clipboard);
    EXPECT_EQ(clipboard->data(u"image/gif"_s), gif);
}

// Save to File over an existing GIF, typed without its suffix: the panel asks about the GIF it would replace, and
// Cancel keeps it; Replace writes the new one.
TEST_F(ReplayViewTest, SavingOverAnExistingGIFAsksFirst)
{
    QTemporaryDir folder;
    const QString existing = folder.filePath(u"x.gif"_s);
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old contents");
    }
    Controller controller(solvedPuzzle(), Controller::ControlsPlacement::bottomBar);
    QWidget *window = controller.view()->window();
    window->resize(300, 360);
    // Shown for real, since the save panel is attached to this window as a sheet and takes typed
    // keys.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Types a name, presses Return and answers the question by the role of its button, so the
    // check does not depend on a button's text. False means that the panel, its field or the
    // question did not appear; a true result says nothing about what was written.
    const auto saveAs = [&](const QString &typed, QMessageBox::ButtonRole answer) {
        controller.saveAnimationToFile();
        auto *panel = qobject_cast<platform::SavePanel *>(platform::attachedSheet(window));
        if (!panel)
            return false;
        // The suggested folder could hold anything; in this one the existing file is the sole
        // thing to clash with.
        panel->setDirectory(folder.path());
        auto *field = panel->findChild<QLineEdit *>(u"fileNameEdit"_s);
        if (!field)
            return false;
        field->clear();
        QTest::keyClicks(field, typed);
        // The list of matching names, if it came up, would take the Return: it goes, as a click elsewhere closes it.
        if (QCompleter *completer = field->completer(); completer && completer->popup())
            completer->popup()->hide();
        QTest::keyClick(field, Qt::Key_Return);
        // Looked up after Return with the name typed as "x": the question has to name "x.gif", the
        // file that would really be replaced.
        QMessageBox *question = panel->replaceQuestion();
        if (!question)
            return false;
        EXPECT_TRUE(question->text().contains(u"“x.gif”"_s)) << question->text().toStdString();
        for (QAbstractButton *button : question->buttons())
            if (question->buttonRole(button) == answer)
                QTest::mouseClick(button, Qt::LeftButton);
        // Cancelling the question leaves the panel open, so Escape closes it and the window is
        // free for the next call. After Replace the panel has closed by itself.
        if (panel->isVisible())
            QTest::keyClick(panel, Qt::Key_Escape);
        QApplication::processEvents();
        return true;
    };
    // Gives an empty array when the file cannot be opened, so polling it during a save simply
    // counts as not there yet.
    const auto contents = [&] {
        QFile file(existing);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    ASSERT_TRUE(saveAs(u"x"_s, QMessageBox::RejectRole));
    EXPECT_EQ(contents(), QByteArray("old contents"));
    EXPECT_EQ(platform::attachedSheet(window), nullptr);

    ASSERT_TRUE(saveAs(u"x"_s, QMessageBox::DestructiveRole));
    // The GIF is rendered and written after the panel has closed, so the file itself is polled.
    settle([&] { return contents().startsWith("GIF89a"); });
    EXPECT_TRUE(contents().startsWith("GIF89a"));
    // The suffix is added to the name; nothing may be written under the bare name as typed.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(u"x"_s)));
}

TEST_F(ReplayViewTest, FailuresBeepAndChangeNothing)
{
    Controller controller(solvedPuzzle(), Controller::ControlsPlacement::bottomBar);
    QApplication::clipboard()->setText(u"kept"_s);
    // An encoder without a result stands for a failed render: the copy must report false, leave
    // the clipboard alone and keep nothing for later use.
    controller.setAnimationEncoder([](const ReplayAnimationBuilder::Frames &) { return std::nullopt; });
    std::optional<bool> copied;
    controller.copyAnimationToPasteboard([&](bool ok) { copied = ok; });
    settle([&] { return copied.has_value(); });
    EXPECT_EQ(copied, false);
    EXPECT_EQ(QApplication::clipboard()->text(), u"kept"_s);
    EXPECT_FALSE(controller.hasPreparedAnimation());

    // A path under a regular file cannot be written, whoever runs the test; the file stays whole.
    controller.setAnimationEncoder({});
    QTemporaryDir folder;
    const QString file = folder.filePath(u"existing.gif"_s);
    {
        QFile existing(file);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("old contents");
    }
    std::optional<bool> written;
    controller.writeAnimation(file + u"/inside.gif"_s, [&](bool ok) { written = ok; });
    settle([&] { return written.has_value(); });
    EXPECT_EQ(written, false);
    QFile existing(file);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("old contents"));

    // The same file as a target of its own now succeeds, which shows that the failure came from
    // the path and not from the data.
    written.reset();
    controller.writeAnimation(file, [&](bool ok) { written = ok; });
    settle([&] { return written.has_value(); });
    EXPECT_EQ(written, true);
    // Opened anew because the handle was at its end and could still belong to the file as it was
    // before the write.
    existing.close();
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_TRUE(existing.readAll().startsWith("GIF89a"));
}

TEST_F(ReplayViewTest, ADraggedGIFIsMadeBeforeTheDragOrWhenAReceiverAsks)
{
    // Declared outside the block, so the folder outlives the controller and the drag data that
    // write into it.
    const ScopedTemporaryFolder temporary;
    {
        Controller controller(solvedPuzzle(), Controller::ControlsPlacement::bottomBar);
        // A size and a finished layout are needed for the snapshots taken further down.
        controller.view()->resize(200, 264);
        platform::layoutSubtreeIfNeeded(controller.view());
        int provided = 0;
        // The provider counts its calls, to show when the GIF is made: not for listing types, once
        // for the first real request, and not again for the other format.
        ReplayAnimationMimeData lazy(
            [&]() -> std::optional<QByteArray> {
                ++provided;
                return controller.animationDataNow();
            },
            controller.animationFileName(false));
        EXPECT_EQ(lazy.formats(), QStringList({u"text/uri-list"_s, u"image/gif"_s}));
        EXPECT_TRUE(lazy.hasFormat(u"image/gif"_s));
        EXPECT_EQ(provided, 0) << "listing the types makes nothing";
        // Asking for the URL makes the GIF and writes it to a file, so the file can be opened
        // right away.
        const QList<QUrl> urls = lazy.urls();
        ASSERT_EQ(urls.size(), 1);
        EXPECT_EQ(urls.constFirst().fileName(), controller.animationFileName(false));
        QFile file(urls.constFirst().toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray gif = file.readAll();
        EXPECT_TRUE(KTImage::fromData(gif) != nullptr);
        EXPECT_EQ(lazy.data(u"image/gif"_s), gif);
        EXPECT_EQ(provided, 1) << "made once for the whole drag";
        EXPECT_TRUE(controller.hasPreparedAnimation());

        // The controller's own drag data holds the GIF before the drag starts, also with a render in flight: a
        // receiver waits only a few seconds at the drop, and nothing is left to make then but the file.
        controller.setSpoilerFree(true);
        // Starts a render for the new option, so the drag data has to be made with one under way.
        controller.animationData([](const std::optional<QByteArray> &) {});
        ASSERT_TRUE(controller.animationExport());
        std::unique_ptr<QMimeData> dragged(controller.makeDragMimeData());
        EXPECT_TRUE(controller.hasPreparedAnimation());
        // The render is dropped, as the drag has drawn the same GIF itself.
        EXPECT_FALSE(controller.animationExport());
        int encodedAtTheDrop = 0;
        // From here an encoding would be counted and would yield nothing, so a drop that still
        // needed one would fail twice over.
        controller.setAnimationEncoder([&](const std::vector<KTImage::AnimatedGIFFrame> &) -> std::optional<QByteArray> {
            ++encodedAtTheDrop;
            return std::nullopt;
        });
        const QByteArray droppedGIF = dragged->data(u"image/gif"_s);
        EXPECT_TRUE(KTImage::fromData(droppedGIF) != nullptr);
        ASSERT_EQ(dragged->urls().size(), 1);
        QFile droppedFile(dragged->urls().constFirst().toLocalFile());
        ASSERT_TRUE(droppedFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(droppedFile.readAll(), droppedGIF);
        EXPECT_EQ(encodedAtTheDrop, 0);
        // The encoder refers to the counter, which is declared after the controller and so
        // destroyed before it.
        controller.setAnimationEncoder(nullptr);

        // The drag image is what the user sees: with the badge once it shows.
        const QImage plain = controller.snapshotImage();
        ASSERT_FALSE(plain.isNull());
        controller.setLoopsPlayback(true);
        controller.showCompletedState();
        platform::layoutSubtreeIfNeeded(controller.view());
        const QImage badged = controller.snapshotImage();
        ASSERT_EQ(badged.size(), plain.size());
        // Taken from the spoiler-free palette because that option is still on.
        const QColor badge = SolvingReplayEngine::endingBadgeColor(Controller::palette(true).solved);
        // Counts pixels less than 4 away from the badge's colour in each channel.
        const auto badgePixels = [&](const QImage &image) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    count += std::abs(qRed(image.pixel(x, y)) - badge.red()) < 4 && std::abs(qGreen(image.pixel(x, y)) - badge.green()) < 4
                            && std::abs(qBlue(image.pixel(x, y)) - badge.blue()) < 4
                        ? 1
                        : 0;
            return count;
        };
        // Compared with the plain snapshot, since some pixels of the grid may come close to the
        // colour without a badge.
        EXPECT_GT(badgePixels(badged), badgePixels(plain) + 100);
        controller.stopReplay();
        // Finishes pending work before the controller leaves its scope.
        platform::WorkerPool::shared().waitForAll();
        platform::MainQueue::drain();
    }
}

// A real drag on a real X display (run under Xvfb with QT_QPA_PLATFORM=xcb): the mouse, driven as a user would
// with xdotool, drags the replay's grid into another program's window, which finds a GIF file at the URL it is
// given and the same bytes as "image/gif".
TEST_F(ReplayViewTest, AnotherX11ClientTakesTheDraggedGIFAsAFile)
{
    if (QGuiApplication::platformName() != u"xcb"_s || QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        GTEST_SKIP() << "needs the xcb platform and xdotool";
    const ScopedTemporaryFolder temporary;
    Controller controller(solvedPuzzle(), Controller::ControlsPlacement::bottomBar);
    QWidget *view = controller.view();
    // A fixed place and size on the screen, as the pointer is moved by global coordinates.
    view->setGeometry(40, 100, 240, 304);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    // A receiver waits a few seconds for dropped data (Qt's for five); a GIF made slower than that under the
    // sanitizers would reach it empty. Made beforehand, the test is about what the drag carries.
    controller.animationData([](const std::optional<QByteArray> &) {});
    settle([&] { return controller.hasPreparedAnimation(); });
    ASSERT_TRUE(controller.hasPreparedAnimation());

    QProcess receiver;
    receiver.start(QStringLiteral(VANTREL_DROP_RECEIVER), {});
    QElapsedTimer waited;
    waited.start();
    // The receiver prints a line once its window is up. The wait ends early if the program quits,
    // and after 20 s at the latest.
    while (!receiver.canReadLine() && receiver.state() != QProcess::NotRunning && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QList<QByteArray> ready = receiver.readLine().trimmed().split(' ');
    // A first word followed by x, y, width and height of the window; fewer fields mean it did not
    // start.
    ASSERT_EQ(ready.size(), 5) << "the receiver did not show its window";
    const QRect target(ready[1].toInt(), ready[2].toInt(), ready[3].toInt(), ready[4].toInt());

    const QPoint from = controller.puzzleView()->mapToGlobal(controller.puzzleView()->rect().center());
    const QPoint to = target.center();
    const auto point = [](const QPoint &p) { return QStringList {QString::number(p.x()), QString::number(p.y())}; };
    QProcess mouse;
    // Presses on the grid and moves 20 points first, so that the movement is taken as a drag, then
    // goes to the receiver. The small move of 5 points there gives the target one more motion
    // before the button is released, and the pauses let both programs keep up.
    mouse.start(u"xdotool"_s,
        QStringList {u"mousemove"_s} + point(from) + QStringList {u"sleep"_s, u"0.5"_s, u"mousedown"_s, u"1"_s, u"sleep"_s, u"0.3"_s, u"mousemove"_s}
            + point(from + QPoint(20, 20)) + QStringList {u"sleep"_s, u"0.3"_s, u"mousemove"_s} + point(to) + QStringList {u"sleep"_s, u"0.5"_s, u"mousemove"_s}
            + point(to + QPoint(5, 5)) + QStringList {u"sleep"_s, u"0.5"_s, u"mouseup"_s, u"1"_s});
    waited.restart();
    // The drag runs in this process, so its event loop must keep turning until the receiver quits;
    // waiting for the mouse program instead would stall the drop.
    while (receiver.state() != QProcess::NotRunning && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    mouse.waitForFinished(5000);
    const QByteArray output = receiver.readAllStandardOutput();
    ASSERT_TRUE(output.contains("url: ")) << "nothing was dropped: " << output.toStdString() << receiver.readAllStandardError().toStdString();

    // The receiver reports lines of the form "name: value"; a line without that separator is
    // passed over.
    QHash<QByteArray, QByteArray> received;
    for (const QByteArray &line : output.split('\n'))
        if (const qsizetype colon = line.indexOf(": "); colon > 0)
            received.insert(line.left(colon), line.mid(colon + 2));
    EXPECT_TRUE(received.value("formats").split(' ').contains("text/uri-list"));
    const QUrl url = QUrl::fromEncoded(received.value("url"));
    ASSERT_TRUE(url.isLocalFile());
    // Proves that the file was written to the folder set for this test and not to the system's
    // own.
    EXPECT_TRUE(url.toLocalFile().startsWith(temporary.path() + u'/')) << url.toLocalFile().toStdString();
    EXPECT_EQ(url.fileName(), controller.animationFileName(false));
    // Sent in Base64, so that binary data fits on one line of the output.
    const QByteArray file = QByteArray::fromBase64(received.value("file-bytes"));
    EXPECT_TRUE(file.startsWith("GIF89a"));
    EXPECT_TRUE(KTImage::fromData(file) != nullptr);
    EXPECT_EQ(QByteArray::fromBase64(received.value("gif-bytes")), file) << "the GIF itself, as the file holds it";
    view->hide();
}
