/*
 * Checks what a solving step does to a puzzle on its two routes. applySolvingStep() carries out a
 * new step: it writes entries and marks, files the step in the current session, tells the delegate
 * and posts notifications. replaySolvingStep() and replayRemoteSteps() take steps that were
 * recorded before, so they update grid and history without telling the delegate or announcing a
 * step. Both routes share the same history, which is why the tests look closely at step counts,
 * session IDs, nested checks and resets that replace the history in the middle of a step.
 */
#include "PuzzleTestSupport.h"

#include <VantrelFoundation/Model/SolvingStepDelegate.h>

#include <gtest/gtest.h>

using namespace puzzletest;
using Action = SolvingStep::Action;

namespace
{

// Keeps a copy of each step it is told of, in call order, so a test can count the calls and
// inspect them afterwards.
class RecordingDelegate : public SolvingStepDelegate
{
public:
    void crosswordPuzzleDidApply(CrosswordPuzzle &, const SolvingStep &step) override { steps.append(step); }
    QList<SolvingStep> steps;
};

} // namespace

class CrosswordPuzzleStepsTest : public testing::Test, protected FixedClockFixture
{
protected:
    // Counts the steps filed in the current session; steps replayed into another named session are
    // not included.
    qsizetype localStepCount() const { return m_puzzle->solvingHistory().currentSession().timedSolvingSteps().size(); }

    std::shared_ptr<CrosswordPuzzle> m_puzzle = makePuzzle(3, 1, {u"A"_s, u"B"_s, u"C"_s});
};

TEST_F(CrosswordPuzzleStepsTest, AppliedChangeIsStoredRecordedDelegatedAndAnnounced)
{
    const auto delegate = std::make_shared<RecordingDelegate>();
    m_puzzle->setSolvingStepDelegate(delegate);
    // Applied before the recorder exists, so the recorder sees just the second step, whose index
    // in the session is then 1. The delegate is already set and counts both.
    m_puzzle->applySolvingStep(SolvingStep(Action::change({0, 0}, u"a"_s)));
    NotificationRecorder recorder(*m_puzzle);
    // Moves the clock between the two steps, which gives the second one a time of 2.5 seconds into
    // the session.
    m_clock->advance(2.5);
    const SolvingStep step(Action::change({1, 0}, u"b "_s));
    m_puzzle->applySolvingStep(step);

    // The grid holds the trimmed entry, while the step data and the delegate below keep the text
    // as it was typed, with its trailing blank.
    EXPECT_EQ(m_puzzle->userEnteredAnswer({1, 0}), u"b");
    EXPECT_EQ(
        recorder.names(), (QStringList {u"PuzzleStatusChangedNotification"_s, u"PuzzleContentChangedNotification"_s, u"SolvingStepDidApplyNotification"_s}));
    const QVariantMap info = recorder.stepNotifications().constFirst().userInfo;
    EXPECT_EQ(info.size(), 5);
    EXPECT_EQ(info.value(u"stepIndex"_s).toLongLong(), 1);
    EXPECT_EQ(info.value(u"stepData"_s).toString(), u"e@(1/0:b )");
    EXPECT_EQ(info.value(u"sessionID"_s).toString(), m_puzzle->solvingHistory().currentSession().sessionID());
    EXPECT_EQ(info.value(u"contentHash"_s).toString(), m_puzzle->contentHash());
    EXPECT_EQ(info.value(u"completionProgress"_s).toDouble(), 0.5);
    EXPECT_EQ(delegate->steps.size(), 2);
    EXPECT_EQ(delegate->steps.last(), step);
    EXPECT_DOUBLE_EQ(m_puzzle->solvingHistory().currentSession().timedSolvingSteps().last().timeSinceSessionStart, 2.5);
}

TEST_F(CrosswordPuzzleStepsTest, StepAnnouncementIgnoresTheSwitch)
{
    // The switch silences the status and content notifications that a change would otherwise post;
    // the step announcement must still get through.
    m_puzzle->setNotificationsEnabled(false);
    NotificationRecorder recorder(*m_puzzle);
    m_puzzle->applySolvingStep(SolvingStep(Action::change({0, 0}, u"A"_s)));
    EXPECT_EQ(recorder.names(), QStringList {u"SolvingStepDidApplyNotification"_s});
}

TEST_F(CrosswordPuzzleStepsTest, ChangeOntoAMarkedSquareAnnouncesTheNestedCheckFirst)
{
    // The mark is what triggers the nested check: a change to a square marked incorrect is
    // followed by a check of that square.
    m_puzzle->setCellStatus(PuzzleCellState::markedIncorrect, {0, 0});
    NotificationRecorder recorder(*m_puzzle);
    m_puzzle->applySolvingStep(SolvingStep(Action::change({0, 0}, u"A"_s)));
    const auto announced = recorder.stepNotifications();
    ASSERT_EQ(announced.size(), 2);
    // The check runs while the change is still being applied, so its announcement is out before
    // the change posts its own.
    EXPECT_EQ(announced.at(0).userInfo.value(u"stepData"_s).toString(), u"c@(0/0)");
    EXPECT_EQ(announced.at(1).userInfo.value(u"stepData"_s).toString(), u"e@(0/0:A)");
    // The change is filed first, so the nested check has the later index.
    EXPECT_EQ(announced.at(0).userInfo.value(u"stepIndex"_s).toLongLong(), 1);
    EXPECT_EQ(announced.at(1).userInfo.value(u"stepIndex"_s).toLongLong(), 0);
    EXPECT_EQ(m_puzzle->cellStatus({0, 0}), PuzzleCellState::markedCorrected);
}

TEST_F(CrosswordPuzzleStepsTest, ChangeSkipsParametersWithoutValues)
{
    // A parameter without a value writes nothing and does not stop the rest, so (1,0) still
    // receives its B.
    m_puzzle->applySolvingStep(SolvingStep(Action::withParameters(Action::Kind::change, {{{0, 0}, std::nullopt}, {{1, 0}, u"B"_s}})));
    EXPECT_EQ(m_puzzle->userEnteredAnswer({0, 0}), QString());
    EXPECT_EQ(m_puzzle->userEnteredAnswer({1, 0}), u"B");
}

TEST_F(CrosswordPuzzleStepsTest, CheckMarksWrongEntriesAndCorrectsFixedOnes)
{
    m_puzzle->programmaticSetUserAnswer(u"Q"_s, {0, 0});
    m_puzzle->programmaticSetUserAnswer(u"b"_s, {1, 0});
    NotificationRecorder recorder(*m_puzzle);
    // One check over a wrong, an accepted and a blank square. Several squares in one step still
    // give a single status notification.
    m_puzzle->applySolvingStep(SolvingStep(Action::check({{0, 0}, {1, 0}, {2, 0}})));
    EXPECT_EQ(m_puzzle->cellStatus({0, 0}), PuzzleCellState::markedIncorrect);
    EXPECT_EQ(m_puzzle->cellStatus({1, 0}), PuzzleCellState::none);
    // Blank squares are never marked wrong.
    EXPECT_EQ(m_puzzle->cellStatus({2, 0}), PuzzleCellState::none);
    EXPECT_EQ(recorder.changeNames(), QStringList {u"PuzzleStatusChangedNotification"_s});

    // Writing an entry this way leaves the incorrect mark in place until a check judges it. The
    // accent is ignored, so á passes for A, and a square that was marked incorrect becomes
    // corrected rather than unmarked.
    m_puzzle->programmaticSetUserAnswer(u"á"_s, {0, 0});
    m_puzzle->applySolvingStep(SolvingStep(Action::check({{0, 0}})));
    EXPECT_EQ(m_puzzle->cellStatus({0, 0}), PuzzleCellState::markedCorrected);
    // A repeated check must not take the corrected mark away again.
    m_puzzle->applySolvingStep(SolvingStep(Action::check({{0, 0}})));
    EXPECT_EQ(m_puzzle->cellStatus({0, 0}), PuzzleCellState::markedCorrected);
}

TEST_F(CrosswordPuzzleStepsTest, RevealWritesTheFirstAnswerAndPostsCompletionOnce)
{
    // Gives the square two accepted answers, of which a reveal writes the first, the rebus CAT.
    m_puzzle->setPuzzleSpecifiedAnswers({u"CAT"_s, u"C"_s}, {2, 0});
    m_puzzle->programmaticSetUserAnswer(u"a"_s, {0, 0});
    m_puzzle->programmaticSetUserAnswer(u"B"_s, {1, 0});
    NotificationRecorder recorder(*m_puzzle);
    // Before this step the row reads a, B and a blank; filling the blank makes every square right,
    // so completion is posted once, after the status change.
    m_puzzle->applySolvingStep(SolvingStep(Action::reveal({{0, 0}, {2, 0}})));
    // An accepted entry is only checked, not revealed.
    EXPECT_EQ(m_puzzle->cellStatus({0, 0}), PuzzleCellState::none);
    EXPECT_EQ(m_puzzle->userEnteredAnswer({0, 0}), u"a");
    EXPECT_EQ(m_puzzle->userEnteredAnswer({2, 0}), u"CAT");
    EXPECT_EQ(m_puzzle->cellStatus({2, 0}), PuzzleCellState::markedRevealed);
    EXPECT_EQ(recorder.changeNames(), (QStringList {u"PuzzleStatusChangedNotification"_s, u"CompleteAndCorrectPuzzleNotification"_s}));
}

TEST_F(CrosswordPuzzleStepsTest, RevealWithoutAnswersBlanksAWrongEntry)
{
    // The first square has no answer to reveal, so the wrong Q cannot be replaced by a right
    // entry; it is blanked and still marked revealed.
    const auto puzzle = makePuzzle(2, 1, {QString(), u"B"_s});
    puzzle->programmaticSetUserAnswer(u"Q"_s, {0, 0});
    puzzle->applySolvingStep(SolvingStep(Action::reveal({{0, 0}})));
    EXPECT_EQ(puzzle->userEnteredAnswer({0, 0}), QString());
    EXPECT_EQ(puzzle->cellStatus({0, 0}), PuzzleCellState::markedRevealed);
}

TEST_F(CrosswordPuzzleStepsTest, TimerResetAppliesButDoesNotReplay)
{
    m_puzzle->setElapsedSolvingTime(50.0);
    // A replayed timer reset leaves the 50 seconds alone; the same step sets them to zero when it
    // is applied.
    m_puzzle->replaySolvingStep(SolvingStep(Action::resetTimer()), std::nullopt, std::nullopt, platform::Date::now());
    EXPECT_EQ(m_puzzle->elapsedSolvingTime(), 50.0);
    m_puzzle->applySolvingStep(SolvingStep(Action::resetTimer()));
    EXPECT_EQ(m_puzzle->elapsedSolvingTime(), 0.0);
}

TEST_F(CrosswordPuzzleStepsTest, ResetClearsEntriesAndHistoryButKeepsTheGrid)
{
    m_puzzle->applySolvingStep(SolvingStep(Action::change({0, 0}, u"A"_s)));
    m_puzzle->setCellStatus(PuzzleCellState::markedIncorrect, {1, 0});
    m_puzzle->setCircled(true, {2, 0});
    // Must be read before the step: the reset replaces the history, yet its announcement still
    // carries the ID of the session it was applied in.
    const QString sessionBefore = m_puzzle->solvingHistory().currentSession().sessionID();
    const QString hashBefore = m_puzzle->contentHash();
    NotificationRecorder recorder(*m_puzzle);
    m_puzzle->applySolvingStep(SolvingStep(Action::reset()));

    EXPECT_TRUE(m_puzzle->hasNoUserAnswers());
    EXPECT_TRUE(m_puzzle->cellStatus().isEmpty());
    EXPECT_TRUE(m_puzzle->isCircled({2, 0}));
    EXPECT_EQ(m_puzzle->puzzleSpecifiedAnswers({0, 0}), QStringList {u"A"_s});
    // The new history holds one session without steps, so even the reset itself is not found
    // there.
    ASSERT_EQ(m_puzzle->solvingHistory().sessions().size(), 1);
    EXPECT_TRUE(m_puzzle->solvingHistory().sessions().constFirst().timedSolvingSteps().isEmpty());
    EXPECT_EQ(recorder.changeNames(), QStringList {u"PuzzleContentClearedNotification"_s});
    EXPECT_EQ(recorder.stepNotifications().constFirst().userInfo.value(u"sessionID"_s).toString(), sessionBefore);
    EXPECT_EQ(m_puzzle->contentHash(), hashBefore);
}

// Stored steps are already recorded: replaying one must not record, delegate or announce anything new.
TEST_F(CrosswordPuzzleStepsTest, ReplayedRevealOnAMarkedSquareRecordsNoCheck)
{
    const auto delegate = std::make_shared<RecordingDelegate>();
    m_puzzle->setSolvingStepDelegate(delegate);
    m_puzzle->programmaticSetUserAnswer(u"Q"_s, {0, 0});
    // On the applied route a change to a marked square brings a nested check with it. The replay
    // must not add one for the reveal, since a check that really took place is a recorded step of
    // its own.
    m_puzzle->setCellStatus(PuzzleCellState::markedIncorrect, {0, 0});
    const qsizetype before = localStepCount();
    NotificationRecorder recorder(*m_puzzle);

    // With no session named, the step is filed in the current session, which is why the local
    // count grows by exactly one.
    m_puzzle->replaySolvingStep(SolvingStep(Action::reveal({{0, 0}})), std::nullopt, std::nullopt, platform::Date::now());
    EXPECT_EQ(m_puzzle->userEnteredAnswer({0, 0}), u"A");
    EXPECT_EQ(m_puzzle->cellStatus({0, 0}), PuzzleCellState::markedRevealed);
    EXPECT_EQ(localStepCount(), before + 1);
    EXPECT_EQ(m_puzzle->solvingHistory().currentSession().timedSolvingSteps().last().step.shorthandDescription(), u"s@(0/0)");
    EXPECT_TRUE(recorder.stepNotifications().isEmpty());
    EXPECT_TRUE(delegate->steps.isEmpty());
}

TEST_F(CrosswordPuzzleStepsTest, ReplayedChangeWritesSilentlyIntoTheNamedSession)
{
    m_puzzle->setCellStatus(PuzzleCellState::markedIncorrect, {0, 0});
    NotificationRecorder recorder(*m_puzzle);
    const auto start = platform::Date::fromSecondsSinceReferenceDate(1000.0);
    // The step is dated four seconds after its session's start, and that difference becomes its
    // time in the session. REMOTE is not in the history yet, so the replay adds it.
    m_puzzle->replaySolvingStep(SolvingStep(Action::change({0, 0}, u" Z "_s)), u"REMOTE"_s, start, start.addingSeconds(4.0));
    EXPECT_EQ(m_puzzle->userEnteredAnswer({0, 0}), u"Z");
    // Z is written without a nested check, so the old mark stays as it was.
    EXPECT_EQ(m_puzzle->cellStatus({0, 0}), PuzzleCellState::markedIncorrect);
    EXPECT_TRUE(recorder.names().isEmpty());
    const auto &sessions = m_puzzle->solvingHistory().sessions();
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions.last().sessionID(), u"REMOTE");
    EXPECT_DOUBLE_EQ(sessions.last().timedSolvingSteps().constFirst().timeSinceSessionStart, 4.0);
    // Taking in a session under another ID must not make it the local one.
    EXPECT_NE(m_puzzle->solvingHistory().localSessionID(), u"REMOTE"_s);
}

TEST_F(CrosswordPuzzleStepsTest, RemoteStepsAlreadyHeldAreSkippedAndTheGridIsRepaired)
{
    const auto start = platform::Date::fromSecondsSinceReferenceDate(1000.0);
    const SolvingStep change(Action::change({0, 0}, u"A"_s));
    // Puts the step into session S1 at five seconds, so that the history already holds what the
    // remote list brings again below.
    m_puzzle->replaySolvingStep(change, u"S1"_s, start, start.addingSeconds(5.0));
    // The grid lost the answer; the history still holds it.
    m_puzzle->programmaticSetUserAnswer(QString(), {0, 0});

    // The first row is the held step dated 0.04 seconds later, which still counts as the same
    // step. The other two are equal to each other but match nothing held before the call, so both
    // are kept: one plus two makes three.
    const QList<RemoteSolvingStep> remote {
        {change, start.addingSeconds(5.04)},
        {SolvingStep(Action::change({1, 0}, u"B"_s)), start.addingSeconds(6.0)},
        {SolvingStep(Action::change({1, 0}, u"B"_s)), start.addingSeconds(6.0)},
    };
    m_puzzle->replayRemoteSteps(remote, u"S1"_s, start);
    const auto index = m_puzzle->solvingHistory().sessionIndex(u"S1"_s);
    ASSERT_TRUE(index.has_value());
    // The known step is skipped; two identical new steps both replay.
    EXPECT_EQ(m_puzzle->solvingHistory().sessions().at(*index).timedSolvingSteps().size(), 3);
    // The step that wrote A was skipped, so the A is back because the grid was repaired from the
    // history.
    EXPECT_EQ(m_puzzle->userEnteredAnswer({0, 0}), u"A");
    EXPECT_EQ(m_puzzle->userEnteredAnswer({1, 0}), u"B");
}

TEST(RemoteSolvingStepTest, ReadsTheRowTextAndTimestamp)
{
    StepRecord record;
    // Column 1, row 2 and the answer A in the short text form of a change.
    record.stepData = u"e@(1/2:A)"_s;
    record.timestamp = platform::Date::fromSecondsSinceReferenceDate(42.0);
    const auto remote = RemoteSolvingStep::fromRecord(record);
    ASSERT_TRUE(remote.has_value());
    EXPECT_EQ(remote->step, SolvingStep(Action::change({1, 2}, u"A"_s)));
    EXPECT_EQ(remote->date, record.timestamp);
    // This text yields no step, and the record is then refused with an empty result.
    record.stepData = u";;"_s;
    EXPECT_FALSE(RemoteSolvingStep::fromRecord(record).has_value());
}

// A step taken from the puzzle's own history stays valid while its reset replaces that history.
TEST_F(CrosswordPuzzleStepsTest, StepHeldInTheOwnHistoryCanBeReplayedAndApplied)
{
    // The reset stands first so that the history is replaced while the step's second action has
    // yet to run.
    const SolvingStep resetAndChange {Action::reset(), Action::change({0, 0}, u"B"_s)};
    m_puzzle->replaySolvingStep(resetAndChange, std::nullopt, std::nullopt, platform::Date::now());
    // Passes the step straight out of the history that its own reset is about to replace; the
    // change to B must still be carried out after the original is gone.
    m_puzzle->replaySolvingStep(
        m_puzzle->solvingHistory().sessions().constFirst().timedSolvingSteps().constFirst().step, std::nullopt, std::nullopt, platform::Date::now());
    EXPECT_EQ(m_puzzle->userEnteredAnswer({0, 0}), u"B");
    // After a replay the step is found in the new history; after the apply below the reset has
    // wiped it as well.
    EXPECT_EQ(m_puzzle->solvingHistory().currentSession().timedSolvingSteps().size(), 1);

    m_puzzle->applySolvingStep(m_puzzle->solvingHistory().sessions().constFirst().timedSolvingSteps().constFirst().step);
    EXPECT_EQ(m_puzzle->userEnteredAnswer({0, 0}), u"B");
    EXPECT_TRUE(m_puzzle->solvingHistory().currentSession().timedSolvingSteps().isEmpty());

    m_puzzle->applySolvingStep(SolvingStep(Action::change({1, 0}, u"C"_s)));
    // No reset this time: the step is read from the same list it is appended to, and that list may
    // move its elements as it grows.
    m_puzzle->applySolvingStep(m_puzzle->solvingHistory().sessions().constFirst().timedSolvingSteps().constFirst().step);
    EXPECT_EQ(m_puzzle->solvingHistory().currentSession().timedSolvingSteps().size(), 2);
}

// The delegate may let go of the puzzle while it is told of a step.
TEST_F(CrosswordPuzzleStepsTest, DelegateReleasingThePuzzleDuringTheCallIsSafe)
{
    class ReleasingDelegate : public SolvingStepDelegate
    {
    public:
        // Drops the last owner the test has, from inside the puzzle's own call.
        void crosswordPuzzleDidApply(CrosswordPuzzle &, const SolvingStep &) override { owner.reset(); }
        std::shared_ptr<CrosswordPuzzle> owner;
    };
    const auto delegate = std::make_shared<ReleasingDelegate>();
    // Moved and not copied, so that the fixture keeps no second owner that would hold the puzzle
    // alive.
    delegate->owner = std::move(m_puzzle);
    delegate->owner->setSolvingStepDelegate(delegate);
    // A plain pointer, because a shared one would count as an owner. It must not be used once the
    // call below has returned.
    CrosswordPuzzle *puzzle = delegate->owner.get();
    puzzle->applySolvingStep(SolvingStep(Action::change({0, 0}, u"A"_s)));
    EXPECT_EQ(delegate->owner, nullptr);
}
