// The replay engine: the timeline it makes of a solving history, the default duration, and playback, stepping
// and seeking on a manual clock, with the delegate's calls in order.

#include "ReplayTestSupport.h"

#include <VantrelUI/Replay/ReplayDuration.h>
#include <VantrelUI/Replay/SolvingReplayEngine.h>

#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Model/PuzzleNotifications.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

using namespace Qt::StringLiterals;
using namespace replaytest;

namespace
{

struct DurationCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char *name;
    qint64 width;
    qint64 height;
    // In seconds; 0 means that no time is known and sets no limit.
    double solveDuration;
    ReplayDuration expected;
};

class DefaultReplayDuration : public ::testing::TestWithParam<DurationCase>
{
};

// The reference is the square root of the number of squares, read as seconds, and durations longer
// than the solve are out. A 15 by 15 grid points to 15 s, but a ten-second solve leaves 1 and 5,
// so 5 wins. With 0.5 s nothing is left and the shortest, 1 s, is taken.
TEST_P(DefaultReplayDuration, NearestTheGridsReferenceAmongThoseNoLongerThanTheSolve)
{
    const DurationCase &c = GetParam();
    EXPECT_EQ(defaultReplayDuration(c.width, c.height, c.solveDuration), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultReplayDuration,
    ::testing::Values(DurationCase {"FifteenSquareLongSolve", 15, 15, 400, ReplayDuration::seconds15},
        DurationCase {"FifteenSquareTenSeconds", 15, 15, 10, ReplayDuration::seconds5},
        DurationCase {"HalfASecondHasNoCandidate", 15, 15, 0.5, ReplayDuration::seconds1},
        DurationCase {"NoTimeLetsTheGridDecide", 5, 5, 0, ReplayDuration::seconds5},
        // √(21 × 21) = 21 is 6 from 15 and 9 from 30.
        DurationCase {"TwentyOneSquare", 21, 21, 1000, ReplayDuration::seconds15},
        // √(10 × 10) = 10 is as far from 5 as from 15: the shorter wins.
        DurationCase {"TieGoesToTheShorter", 10, 10, 1000, ReplayDuration::seconds5},
        DurationCase {"EmptyGridCountsAsOneSquare", 0, 0, 0, ReplayDuration::seconds1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReplayDurationValues, SecondsTitlesAndOnlyExactRawValues)
{
    const QStringList titles {u"1 Second"_s, u"5 Seconds"_s, u"15 Seconds"_s, u"30 Seconds"_s, u"1 Minute"_s};
    const QList<double> seconds {1, 5, 15, 30, 60};
    for (size_t i = 0; i < allReplayDurations().size(); ++i) {
        const ReplayDuration duration = allReplayDurations().at(i);
        EXPECT_EQ(replayDurationSeconds(duration), seconds.at(qsizetype(i)));
        EXPECT_EQ(replayDurationDisplayTitle(duration), titles.at(qsizetype(i)));
        EXPECT_EQ(replayDurationFromSeconds(seconds.at(qsizetype(i))), duration);
    }
    // 14.999 must give nothing rather than 15: a number is matched exactly, not rounded to a
    // nearby choice.
    for (const double other : {0.0, 2.0, 14.999, 120.0, -1.0})
        EXPECT_FALSE(replayDurationFromSeconds(other).has_value()) << other;
}

/** Records the engine's calls to its delegate as "update 3", "finish 5" and "reset". */
class RecordingDelegate : public QObject, public SolvingReplayEngineDelegate
{
public:
    // The index is read during the call, so the recorded number also shows that the engine had
    // moved on before it told its delegate.
    void replayEngineDidUpdate(SolvingReplayEngine &engine) override { calls.append(u"update %1"_s.arg(engine.currentIndex())); }
    void replayEngineDidFinish(SolvingReplayEngine &engine) override { calls.append(u"finish %1"_s.arg(engine.currentIndex())); }
    void replayEngineDidReset(SolvingReplayEngine &) override { calls.append(u"reset"_s); }
    // Hands over the calls so far and starts afresh, so each check sees just what happened since
    // the last one.
    QStringList takeCalls() { return std::exchange(calls, {}); }
    QStringList calls;
};

QList<double> offsets(const SolvingReplayEngine &engine)
{
    QList<double> result;
    for (const auto &entry : engine.timeline())
        result.append(entry.offset);
    return result;
}

QStringList shorthands(const SolvingReplayEngine &engine)
{
    QStringList result;
    for (const auto &entry : engine.timeline())
        result.append(entry.step.shorthandDescription());
    return result;
}

// Blocks left on the main queue would otherwise run in the next test, hence the drain at both
// ends. Time stands still unless a test advances the clock.
class ReplayEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::MainQueue::drain(); }
    void TearDown() override { platform::MainQueue::drain(); }

    // Declared before the scope that installs it, as members are built in this order and destroyed
    // in reverse.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(5000));
    platform::ScopedClock scope {clock};
};

} // namespace

TEST_F(ReplayEngineTest, OverlappingSessionsInterleaveByTimeAndEqualTimesKeepSessionOrder)
{
    auto puzzle = makePuzzle(3, 3);
    // Session B starts one second after A; B's first step lands between A's, its second at the time of A's last.
    puzzle->solvingHistory().setSessions({
        session(u"A"_s, 100, {{0, change(0, 0, u"A"_s)}, {4, change(1, 0, u"B"_s)}}),
        session(u"B"_s, 101, {{1, change(2, 0, u"C"_s)}, {3, change(0, 1, u"D"_s)}}),
    });
    // Counted from one origin, A's steps fall at 100 and 104 and B's at 102 and 104. At 104 the
    // times cannot decide, and A goes first because its session is listed first.
    auto engine = SolvingReplayEngine::make(*puzzle);
    EXPECT_EQ(shorthands(*engine), QStringList({u"e@(0/0:A)"_s, u"e@(2/0:C)"_s, u"e@(1/0:B)"_s, u"e@(0/1:D)"_s}));
    QStringList sessions;
    for (const auto &entry : engine->timeline())
        sessions.append(entry.sessionID);
    EXPECT_EQ(sessions, QStringList({u"A"_s, u"B"_s, u"A"_s, u"B"_s}));
    EXPECT_EQ(engine->currentIndex(), 0);
    EXPECT_TRUE(engine->replayPuzzle()->hasNoUserAnswers()) << "the replay starts from an empty grid";
}

TEST_F(ReplayEngineTest, OnlyStepsThatChangeSomethingEnterTheTimelineUpToTheCompletingOne)
{
    auto puzzle = makePuzzle(2, 1);
    // A letter typed in the same step as a timer action goes with the whole step. Q thus never
    // reaches the square, which is why the clearing at second 3 finds it empty and makes no entry
    // either.
    const SolvingStep typedWhileStartingTimer({SolvingStep::Action::startTimer(), SolvingStep::Action::change(GridPosition {1, 0}, u"Q"_s)});
    puzzle->solvingHistory().setSessions({session(u"S"_s, 0,
        {
            {0, change(0, 0, u"X"_s)}, {1, typedWhileStartingTimer}, // dropped whole, letters and all
            {2, change(0, 0, u"X"_s)}, // the letter the square holds: no entry
            {3, clearing(1, 0)}, // clearing a square that holds nothing: no entry
            {4, SolvingStep(SolvingStep::Action::check({GridPosition {0, 0}}))}, // a check changes nothing but counts
            {5, SolvingStep(SolvingStep::Action::unknown(u"j@(1/1)"_s))}, // dropped
            {6, SolvingStep()}, // no actions: not significant
            {7, change(0, 0, u"A"_s)}, {8, change(1, 0, u"B"_s)}, // completes the puzzle
            {9, change(1, 0, u"Z"_s)}, // typed after the end: never replayed
        })});
    auto engine = SolvingReplayEngine::make(*puzzle);
    // Four of the ten steps remain. The square holds X when A is typed, so A is a change, and B
    // then completes the grid, which ends the timeline whatever follows.
    EXPECT_EQ(shorthands(*engine), QStringList({u"e@(0/0:X)"_s, u"c@(0/0)"_s, u"e@(0/0:A)"_s, u"e@(1/0:B)"_s}));
}

TEST_F(ReplayEngineTest, GapsAreCappedAtTenMediansAndBurstsSpreadToFiftyMilliseconds)
{
    struct Case
    {
        const char *name;
        QList<double> times;
        QList<double> expected;
    };
    // A gap under 0.05 s is stretched to 0.05, and one above the cap is cut to it; the cap is the
    // larger of 30 s and ten medians. In the first case the median gap is 2, ten of which make 20,
    // so 30 holds: 0.01 becomes 0.05, 2 stays, and 100 becomes 30.
    const QList<Case> cases {
        {"gaps 0.01, 2, 100 with median 2 cap at 30", {10, 10.01, 12.01, 112.01}, {0, 0.05, 2.05, 32.05}},
        {"equal times count as a burst", {3, 3, 3}, {0, 0.05, 0.1}},
        // Gaps 50, 50, 1: the upper median 50 raises the cap to 500, so nothing is cut.
        {"a slow solver's pauses stay", {0, 50, 100, 101}, {0, 50, 100, 101}},
        {"one entry at any time starts at 0", {777}, {0}},
    };
    for (const Case &c : cases) {
        auto puzzle = makePuzzle(5, 5);
        QList<std::pair<double, SolvingStep>> steps;
        // Each step has a square of its own. A second Q in the same square would change nothing
        // and drop out, and the offsets would no longer line up with the expected ones.
        for (qsizetype i = 0; i < c.times.size(); ++i)
            steps.append({c.times.at(i), change(i, 0, u"Q"_s)});
        puzzle->solvingHistory().setSessions({session(u"S"_s, 0, steps)});
        auto engine = SolvingReplayEngine::make(*puzzle);
        const QList<double> got = offsets(*engine);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (qsizetype i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got.at(i), c.expected.at(i), 1e-9) << c.name << " entry " << i;
        // A lone entry spans no time that could be squeezed into a target duration, so the speed
        // stays at 1.
        if (c.times.size() == 1) {
            EXPECT_EQ(engine->effectiveSpeed(), 1.0) << c.name;
            EXPECT_EQ(engine->totalDuration(), 0.0) << c.name;
        }
    }
}

TEST_F(ReplayEngineTest, RevealsFillTheAcceptedAnswerAndResetsEmptyTheGrid)
{
    auto puzzle = makePuzzle(3, 1);
    puzzle->solvingHistory().setSessions({session(u"S"_s, 0,
        {
            {0, change(0, 0, u"A"_s)},
            {1, SolvingStep(SolvingStep::Action::reset())},
            {2, SolvingStep(SolvingStep::Action::reveal({GridPosition {1, 0}}))},
            {3, change(1, 0, u"Q"_s)}, // overwrites a revealed square
            {4, change(0, 0, u"A"_s)},
        })});
    auto engine = SolvingReplayEngine::make(*puzzle);
    // All five count. The second A at 0/0 is a change just because the reset emptied that square;
    // otherwise it would repeat the letter already there and be left out.
    ASSERT_EQ(engine->totalSteps(), 5);
    engine->seek(3);
    // This reference is used again after the next seek, so a seek has to change the same puzzle
    // object rather than put a new one in its place.
    const CrosswordPuzzle &copy = *engine->replayPuzzle();
    EXPECT_EQ(copy.userEnteredAnswer(GridPosition {0, 0}), QString()) << "the reset emptied it";
    EXPECT_EQ(copy.userEnteredAnswer(GridPosition {1, 0}), u"B"_s);
    EXPECT_TRUE(copy.isMarkedRevealed(GridPosition {1, 0}));
    engine->seek(5);
    EXPECT_EQ(copy.userEnteredAnswer(GridPosition {1, 0}), u"Q"_s);
}

TEST_F(ReplayEngineTest, ReplayingNeverTouchesTheSolversPuzzleNorAnnouncesAStep)
{
    auto puzzle = makePuzzle(3, 1);
    // A letter typed over a revealed square is what makes the typing path record a check step of its own.
    puzzle->solvingHistory().setSessions({session(u"S"_s, 0,
        {{0, SolvingStep(SolvingStep::Action::reveal({GridPosition {0, 0}}))}, {1, change(0, 0, u"Q"_s)}, {2, change(0, 0, u"A"_s)}, {3, change(1, 0, u"B"_s)},
            {4, change(2, 0, u"C"_s)}})});
    // The solver's puzzle is left partly filled, so that a replay which wrote to it or emptied it
    // would show up in the saved bytes and the hash.
    puzzle->setNotificationsEnabled(false);
    puzzle->programmaticSetUserAnswer(u"A"_s, GridPosition {0, 0});
    puzzle->programmaticSetUserAnswer(u"B"_s, GridPosition {1, 0});
    puzzle->setNotificationsEnabled(true);
    const QByteArray before = CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle);
    const QString hashBefore = puzzle->contentHash();

    int announced = 0;
    // With no sender given, the observer hears from the engine's own copies as well as from the
    // solver's puzzle.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        PuzzleNotification::solvingStepDidApply(), nullptr, [&](const platform::Notification &) { ++announced; });
    auto engine = SolvingReplayEngine::make(*puzzle);
    engine->play();
    // The grid's reference is √3, about 1.7, so the replay lasts 1 s and 20 s runs far past its
    // end. Stepping back and seeking to the end then cover moves made outside playback.
    clock->advance(20);
    engine->stepBackward();
    engine->seek(engine->totalSteps());
    auto clone = engine->freshPuzzleClone();
    EXPECT_TRUE(clone->hasNoUserAnswers());
    EXPECT_TRUE(engine->replayPuzzle()->isCompleteAndCorrect());

    EXPECT_EQ(announced, 0) << "the library files every announced step, from any puzzle";
    EXPECT_EQ(CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle), before);
    EXPECT_EQ(puzzle->contentHash(), hashBefore);
    EXPECT_TRUE(engine->replayPuzzle()->notificationsEnabled());
}

TEST_F(ReplayEngineTest, AnEmptyHistoryGivesAnEmptyReplayThatStillFinishes)
{
    auto puzzle = makePuzzle(5, 5);
    // Neither step makes an entry: the timer step is dropped, and the square to be cleared is
    // already empty.
    puzzle->solvingHistory().setSessions({session(u"S"_s, 0, {{0, SolvingStep(SolvingStep::Action::startTimer())}, {9, clearing(0, 0)}})});
    auto engine = SolvingReplayEngine::make(*puzzle);
    RecordingDelegate delegate;
    engine->setDelegate(&delegate);
    EXPECT_EQ(engine->totalSteps(), 0);
    EXPECT_EQ(engine->totalDuration(), 0.0);
    EXPECT_EQ(engine->effectiveSpeed(), 1.0);
    EXPECT_EQ(engine->targetDuration(), ReplayDuration::seconds5);
    engine->play();
    EXPECT_FALSE(engine->isPlaying());
    engine->stepForward();
    engine->seek(4);
    EXPECT_EQ(engine->currentIndex(), 0);
    // The pair comes from the seek, which is held to position 0, here both start and end. Playing
    // or stepping at that position reports nothing.
    EXPECT_EQ(delegate.takeCalls(), QStringList({u"update 0"_s, u"finish 0"_s}));
}

TEST_F(ReplayEngineTest, StepsSeeksAndResetsTellTheDelegateInOrder)
{
    auto puzzle = makePuzzle(2, 2);
    puzzle->solvingHistory().setSessions({typedSolve(2, 2, 1.0)});
    auto engine = SolvingReplayEngine::make(*puzzle);
    RecordingDelegate delegate;
    engine->setDelegate(&delegate);

    engine->stepForward();
    engine->stepForward();
    EXPECT_EQ(engine->replayPuzzle()->userEnteredAnswer(GridPosition {1, 0}), u"B"_s);
    engine->stepBackward();
    EXPECT_EQ(engine->replayPuzzle()->userEnteredAnswer(GridPosition {1, 0}), QString());
    engine->stepBackward();
    EXPECT_TRUE(engine->replayPuzzle()->hasNoUserAnswers()) << "back from position 1 is the empty grid";
    engine->stepBackward(); // nothing before the start
    EXPECT_EQ(delegate.takeCalls(), QStringList({u"update 1"_s, u"update 2"_s, u"update 1"_s, u"update 0"_s}));

    // Targets out of range are held to 0 and 4. The seek to 0 moves nothing yet still reports an
    // update, and the one that reaches the end adds the finish.
    engine->seek(-3);
    engine->seek(99);
    EXPECT_FALSE(engine->isPlaying());
    engine->play(); // at the end: nothing
    EXPECT_FALSE(engine->isPlaying());
    // Reports itself alone, with no update for the jump back to position 0.
    engine->reset();
    EXPECT_EQ(delegate.takeCalls(), QStringList({u"update 0"_s, u"update 4"_s, u"finish 4"_s, u"reset"_s}));
    EXPECT_EQ(engine->currentIndex(), 0);
    EXPECT_TRUE(engine->replayPuzzle()->hasNoUserAnswers());

    // Stepping at the last entry pauses a running replay and reports the finish.
    engine->seek(3);
    engine->play();
    engine->stepForward();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(delegate.takeCalls(), QStringList({u"update 3"_s, u"update 4"_s, u"finish 4"_s}));

    // A seek while playing resumes from the new position.
    engine->seek(1);
    engine->play();
    engine->seek(2);
    EXPECT_TRUE(engine->isPlaying());
    // Position 2 means that entries 0 and 1 are applied, so playback takes up again at the offset
    // of entry 1. The clock has not moved since, which is why the comparison can be exact.
    EXPECT_EQ(engine->playbackTimeOffset(), engine->timeline().at(1).offset);
    engine->pause();
    delegate.takeCalls();

    // A delegate that has gone is not called.
    {
        RecordingDelegate shortLived;
        // The delegate dies at the closing brace while it is still set, and nobody clears it. The
        // engine has to notice by itself.
        engine->setDelegate(&shortLived);
    }
    EXPECT_EQ(engine->delegate(), nullptr);
    engine->stepForward();
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(ReplayEngineTest, AFifteenSecondReplayEndsWithinOneTickOfFifteenSeconds)
{
    auto puzzle = makePuzzle(15, 15);
    puzzle->solvingHistory().setSessions({typedSolve(15, 15, 3.0)});
    auto engine = SolvingReplayEngine::make(*puzzle);
    ASSERT_EQ(engine->targetDuration(), ReplayDuration::seconds15);
    RecordingDelegate delegate;
    engine->setDelegate(&delegate);
    const double start = clock->monotonicSeconds();
    engine->play();
    double finishedAt = -1;
    qsizetype lastIndex = 0;
    // The bound of 30 s ends the loop should the replay never finish; finishedAt then stays at -1
    // and the check against 15 s fails.
    while (clock->monotonicSeconds() - start < 30 && finishedAt < 0) {
        clock->advance(0.01);
        EXPECT_GE(engine->currentIndex(), lastIndex);
        lastIndex = engine->currentIndex();
        if (!engine->isPlaying())
            finishedAt = clock->monotonicSeconds() - start;
        // A window of 0.005 s on either side suits steps of 0.01 s, so this happens once, and the
        // 0.05 s added inside leads out of it.
        if (std::abs(clock->monotonicSeconds() - start - 7.5) < 0.005) {
            // The wall clock set back an hour halfway: the replay neither stalls nor jumps.
            const qsizetype before = engine->currentIndex();
            // Moves the wall clock and leaves the monotonic one alone, so the loop's own timing is
            // not disturbed.
            clock->setNow(clock->now().addingSeconds(-3600));
            clock->advance(0.05);
            // 225 entries in 15 s are about 15 a second, so 0.05 s holds less than one. The limit
            // of two leaves room for where the ticks fall.
            EXPECT_GE(engine->currentIndex(), before);
            EXPECT_LE(engine->currentIndex(), before + 2);
        }
    }
    EXPECT_GE(finishedAt, 15.0);
    // The first tick at or after 15 s ends it; the test's own steps of 0.01 s may see it that much later.
    EXPECT_LE(finishedAt, 15.0 + SolvingReplayEngine::PlaybackInterval + 0.01 + 1e-6);
    EXPECT_EQ(engine->currentIndex(), 225);
    EXPECT_TRUE(engine->replayPuzzle()->isCompleteAndCorrect());
    ASSERT_FALSE(delegate.calls.isEmpty());
    EXPECT_EQ(delegate.calls.count(), 226) << "one update per step, then the finish";
    EXPECT_EQ(delegate.calls.constLast(), u"finish 225"_s);
}

TEST_F(ReplayEngineTest, ADroppedEngineLeavesNoTimerRunning)
{
    auto puzzle = makePuzzle(3, 3);
    puzzle->solvingHistory().setSessions({typedSolve(3, 3, 1.0)});
    // The count covers the whole process, so the test compares with the number found here rather
    // than with zero.
    const int before = platform::Timer::validTimerCount();
    RecordingDelegate delegate;
    {
        auto engine = SolvingReplayEngine::make(*puzzle);
        engine->setDelegate(&delegate);
        engine->play();
        // The shortest replay lasts 1 s, so at 0.1 s this one is still playing and its timer still
        // valid when the engine goes.
        clock->advance(0.1);
        EXPECT_EQ(platform::Timer::validTimerCount(), before + 1);
    }
    EXPECT_EQ(platform::Timer::validTimerCount(), before);
    // Clears the updates made while playing. A timer left behind would fire during the next ten
    // seconds and add new ones.
    delegate.takeCalls();
    clock->advance(10);
    EXPECT_TRUE(delegate.calls.isEmpty());
}
