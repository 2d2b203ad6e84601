/*
 * Checks how a puzzle compares its grid with its solving history and repairs the grid from it. A
 * test installs a history through setHistory(), puts entries into the grid separately so that the
 * two can disagree, and then reads gridHistoryDiscrepancies(). The history is replayed into a
 * scratch grid: what the replay has and the grid lacks is stale, and what the grid has and the
 * replay lacks is found. correctGridFromHistory() writes back the stale part and returns how many
 * entries and marks it repaired, while found entries stay untouched.
 */
#include "PuzzleTestSupport.h"

#include <gtest/gtest.h>

using namespace puzzletest;
using Action = SolvingStep::Action;
using Entries = QList<std::pair<GridPosition, QString>>;
using Marks = QList<std::pair<GridPosition, PuzzleCellState>>;

namespace
{

struct TimedAction
{
    // Seconds since the start of the session that holds the step, not an absolute time.
    double time;
    Action action;
};

// Builds a session from plain numbers. The start is in seconds since the reference date, so a
// step's absolute time is start plus its own time: a step at 10 in a session starting at 900
// happens at 910.
TimedSolvingSession session(double start, const QString &id, const QList<TimedAction> &steps)
{
    TimedSolvingSession result(platform::Date::fromSecondsSinceReferenceDate(start), id);
    QList<TimedSolvingStep> timed;
    for (const TimedAction &step : steps)
        timed.append(TimedSolvingStep {step.time, SolvingStep(step.action)});
    result.setTimedSolvingSteps(timed);
    return result;
}

// Replaces the puzzle's whole history without writing the recorded answers into the grid, which is
// what lets the tests set up a disagreement.
void setHistory(CrosswordPuzzle &puzzle, const QList<TimedSolvingSession> &sessions)
{
    SolvingHistory history(0.0);
    history.setSessions(sessions);
    puzzle.setSolvingHistory(history);
}

} // namespace

class CrosswordPuzzleReconcileTest : public testing::Test, protected FixedClockFixture
{
protected:
    // One row of four squares; the first takes the rebus answer STAR, the others a single letter.
    std::shared_ptr<CrosswordPuzzle> m_puzzle = makePuzzle(4, 1, {u"STAR"_s, u"B"_s, u"C"_s, u"D"_s});
};

TEST_F(CrosswordPuzzleReconcileTest, TimerOnlyHistoryMakesEveryEntryAFoundEntry)
{
    // Timer actions write no answers, so the replay ends with an empty scratch grid and both
    // entries below have no source in the history.
    setHistory(*m_puzzle, {session(0, u"S1"_s, {{0, Action::startTimer()}, {5, Action::stopTimer()}})});
    m_puzzle->programmaticSetUserAnswer(u"X"_s, {1, 0});
    m_puzzle->programmaticSetUserAnswer(u"Y"_s, {3, 0});
    const auto d = m_puzzle->gridHistoryDiscrepancies();
    EXPECT_EQ(d.foundEntries, (Entries {{{1, 0}, u"X"_s}, {{3, 0}, u"Y"_s}}));
    EXPECT_TRUE(d.staleEntries.isEmpty());
    EXPECT_TRUE(d.staleMarks.isEmpty());
    EXPECT_EQ(m_puzzle->foundEntryDiscrepancies(), d.foundEntries);
    // Found entries stay in the grid and are never applied.
    EXPECT_EQ(m_puzzle->correctGridFromHistory(), 0);
    EXPECT_EQ(m_puzzle->userEnteredAnswer({1, 0}), u"X");
}

// Sessions from several devices interleave by absolute time, whatever order the sessions are listed in.
TEST_F(CrosswordPuzzleReconcileTest, SeveralSessionsReplayInTimeOrder)
{
    setHistory(*m_puzzle,
        {
            session(1000, u"S1"_s, {{0, Action::change({1, 0}, u"P"_s)}, {50, Action::change({2, 0}, u"late"_s)}}),
            // Starts earlier than its place in the list: its first step comes before S1's first.
            session(900, u"S2"_s, {{10, Action::change({1, 0}, u"early"_s)}, {130, Action::change({2, 0}, u"C"_s)}}),
            // At the same absolute time as S1's second step (1050): the gathering order puts S1's first.
            session(1040, u"S3"_s, {{10, Action::change({2, 0}, u"tie"_s)}, {10, Action::change({3, 0}, u"Q"_s)}, {10, Action::check({{3, 0}})}}),
        });
    const auto d = m_puzzle->gridHistoryDiscrepancies();
    // (1,0): early (910) then P (1000). (2,0): C (1030), late and then tie (1050). (3,0): Q checked wrong.
    EXPECT_EQ(d.staleEntries, (Entries {{{1, 0}, u"P"_s}, {{2, 0}, u"tie"_s}, {{3, 0}, u"Q"_s}}));
    EXPECT_EQ(d.staleMarks, (Marks {{{3, 0}, PuzzleCellState::markedIncorrect}}));

    NotificationRecorder recorder(*m_puzzle);
    // Three entries and one mark make four repairs. P is restored although the answer is B: the
    // history decides what the solver had entered, not whether it was right.
    EXPECT_EQ(m_puzzle->correctGridFromHistory(), 4);
    EXPECT_EQ(m_puzzle->userEnteredAnswer({2, 0}), u"tie");
    EXPECT_EQ(m_puzzle->cellStatus({3, 0}), PuzzleCellState::markedIncorrect);
    // The four repairs are announced with a single notification.
    EXPECT_EQ(recorder.names(), QStringList {u"PuzzleStatusChangedNotification"_s});
    // A repaired grid agrees with its history, so a second run finds nothing to do.
    EXPECT_EQ(m_puzzle->correctGridFromHistory(), 0);
}

TEST_F(CrosswordPuzzleReconcileTest, ResetEmptiesTheScratch)
{
    // The replay writes B and then wipes it, so the same B in the grid counts as found although
    // the history once held it.
    setHistory(*m_puzzle, {session(0, u"S1"_s, {{1, Action::change({1, 0}, u"B"_s)}, {2, Action::reset()}})});
    m_puzzle->programmaticSetUserAnswer(u"B"_s, {1, 0});
    EXPECT_EQ(m_puzzle->gridHistoryDiscrepancies().foundEntries, (Entries {{{1, 0}, u"B"_s}}));
}

TEST_F(CrosswordPuzzleReconcileTest, UnknownActionsProtectTheGrid)
{
    setHistory(*m_puzzle, {session(0, u"S1"_s, {{1, Action::change({1, 0}, u"Z"_s)}, {2, Action::unknown(u"xyz"_s)}})});
    m_puzzle->programmaticSetUserAnswer(u"Q"_s, {2, 0});
    auto d = m_puzzle->gridHistoryDiscrepancies();
    EXPECT_TRUE(d.historyContainsUnrecognizedActions);
    // Z is missing from the grid, but with an action the replay cannot interpret its result may be
    // wrong. Stale entries are therefore withheld and the correction below changes nothing, while
    // found entries are still listed.
    EXPECT_TRUE(d.staleEntries.isEmpty());
    EXPECT_EQ(d.foundEntries, (Entries {{{2, 0}, u"Q"_s}}));
    EXPECT_EQ(m_puzzle->correctGridFromHistory(), 0);

    // Retired navigation actions are not unrecognised.
    setHistory(*m_puzzle, {session(0, u"S1"_s, {{1, Action::change({1, 0}, u"Z"_s)}, {2, Action::unknown(u"j@(1/1)"_s)}, {3, Action::unknown(u"[x"_s)}})});
    d = m_puzzle->gridHistoryDiscrepancies();
    EXPECT_FALSE(d.historyContainsUnrecognizedActions);
    EXPECT_EQ(d.staleEntries, (Entries {{{1, 0}, u"Z"_s}}));
}

TEST_F(CrosswordPuzzleReconcileTest, AcceptedVariantsMatchAndWrongOnesAreRepaired)
{
    setHistory(*m_puzzle, {session(0, u"S1"_s, {{1, Action::change({0, 0}, u"STAR"_s)}})});
    // Differs from the recorded STAR in case only, and both are accepted for this square, so it is
    // no discrepancy.
    m_puzzle->programmaticSetUserAnswer(u"star"_s, {0, 0});
    EXPECT_EQ(m_puzzle->gridHistoryDiscrepancies(), CrosswordPuzzle::GridHistoryDiscrepancies());

    setHistory(*m_puzzle, {session(0, u"S1"_s, {{1, Action::change({0, 0}, u" STAX "_s)}})});
    // The discrepancy carries the recorded text with its blanks; they are trimmed when the
    // correction writes it, which leaves STAX in the grid.
    EXPECT_EQ(m_puzzle->gridHistoryDiscrepancies().staleEntries, (Entries {{{0, 0}, u" STAX "_s}}));
    EXPECT_EQ(m_puzzle->correctGridFromHistory(), 1);
    EXPECT_EQ(m_puzzle->userEnteredAnswer({0, 0}), u"STAX");
}

TEST_F(CrosswordPuzzleReconcileTest, ChecksWithoutAKnownAnswerNeverReportMarks)
{
    // The first check meets a square for which the replay has no entry, which makes it unknown.
    // The later change to Q and the second check do not lift that, so no mark is reported although
    // Q is wrong for B.
    setHistory(*m_puzzle, {session(0, u"S1"_s, {{1, Action::check({{1, 0}})}, {2, Action::change({1, 0}, u"Q"_s)}, {3, Action::check({{1, 0}})}})});
    m_puzzle->programmaticSetUserAnswer(u"Q"_s, {1, 0});
    EXPECT_TRUE(m_puzzle->gridHistoryDiscrepancies().staleMarks.isEmpty());

    // A found entry also makes the square unknown.
    setHistory(*m_puzzle, {session(0, u"S1"_s, {{1, Action::foundEntry({1, 0}, u"Q"_s)}, {3, Action::check({{1, 0}})}})});
    EXPECT_TRUE(m_puzzle->gridHistoryDiscrepancies().staleMarks.isEmpty());
}

TEST_F(CrosswordPuzzleReconcileTest, ReplayedRevealAndCorrectionImplyMarks)
{
    // At (1,0) the check of Q marks it incorrect, and the check of the accepted b turns that into
    // corrected. At (2,0) the reveal supplies both the answer C and the revealed mark.
    setHistory(*m_puzzle,
        {session(0, u"S1"_s,
            {{1, Action::change({1, 0}, u"Q"_s)}, {2, Action::check({{1, 0}})}, {3, Action::change({1, 0}, u"b"_s)}, {4, Action::check({{1, 0}})},
                {5, Action::reveal({{2, 0}})}})});
    // With b already in the grid, (1,0) lacks its mark alone, while (2,0) lacks entry and mark.
    m_puzzle->programmaticSetUserAnswer(u"b"_s, {1, 0});
    const auto d = m_puzzle->gridHistoryDiscrepancies();
    EXPECT_EQ(d.staleEntries, (Entries {{{2, 0}, u"C"_s}}));
    EXPECT_EQ(d.staleMarks, (Marks {{{1, 0}, PuzzleCellState::markedCorrected}, {{2, 0}, PuzzleCellState::markedRevealed}}));
}

TEST_F(CrosswordPuzzleReconcileTest, ClearStaleIncorrectMarks)
{
    // An accepted entry under an incorrect mark is the stale case; the Q at (2,0) is wrong for C,
    // so its mark must survive.
    m_puzzle->programmaticSetUserAnswer(u"b"_s, {1, 0});
    m_puzzle->setCellStatus(PuzzleCellState::markedIncorrect, {1, 0});
    m_puzzle->programmaticSetUserAnswer(u"Q"_s, {2, 0});
    m_puzzle->setCellStatus(PuzzleCellState::markedIncorrect, {2, 0});

    m_puzzle->setIsScrambled(true);
    // On a scrambled puzzle nothing is cleared, not even the mark over the accepted b.
    EXPECT_EQ(m_puzzle->clearStaleIncorrectMarks(), 0);
    m_puzzle->setIsScrambled(false);
    NotificationRecorder recorder(*m_puzzle);
    EXPECT_EQ(m_puzzle->clearStaleIncorrectMarks(), 1);
    EXPECT_EQ(m_puzzle->cellStatus({1, 0}), PuzzleCellState::none);
    EXPECT_EQ(m_puzzle->cellStatus({2, 0}), PuzzleCellState::markedIncorrect);
    EXPECT_EQ(recorder.names().size(), 1);
}
