// Switching on "AutoIncorrect" checks the filled squares of the puzzles being solved, once per puzzle.

#include "GridTestSupport.h"

using namespace gridtest;

namespace
{

const QStringList OpenGrid {u"CAT"_s, u"ORE"_s, u"WED"_s};

// Positions are column first, then row. With the default grid, X stands where C belongs and is
// wrong, while A in the next column is right; the other squares stay empty.
std::shared_ptr<CrosswordPuzzle> partlyWrong(const QStringList &rows = OpenGrid)
{
    auto puzzle = puzzleFromRows(rows);
    puzzle->programmaticSetUserAnswer(u"X"_s, GridPosition {0, 0});
    puzzle->programmaticSetUserAnswer(u"A"_s, GridPosition {1, 0});
    return puzzle;
}

class AutoIncorrectSweepTest : public GridFixture
{
protected:
    // Setting the preference only queues the sweep; draining the main queue runs it, so tests can
    // check the result straight afterwards.
    void switchOn()
    {
        setPreference(gridscape::AutoIncorrect, true);
        platform::MainQueue::drain();
    }
};

// Two controllers share one puzzle, yet a single check step is expected. It names all nine white
// squares although only two are filled, and only the wrong entry ends up marked.
TEST_F(AutoIncorrectSweepTest, TwoGridsOnOnePuzzleRecordOneCheck)
{
    show(partlyWrong());
    TestHost otherHost;
    PuzzleGridController other(otherHost);
    other.setPuzzle(puzzle);
    const qsizetype before = steps().size();

    switchOn();

    EXPECT_EQ(stepsSince(before), QStringList {u"c@(0/0,1/0,2/0,0/1,1/1,2/1,0/2,1/2,2/2)"_s});
    EXPECT_EQ(puzzle->cellStatus(GridPosition {0, 0}), PuzzleCellState::markedIncorrect);
    EXPECT_EQ(puzzle->cellStatus(GridPosition {1, 0}), PuzzleCellState::none);
    EXPECT_TRUE(otherHost.redisplayedRects.contains(other.displayRect(puzzle->whiteGridPositions()))) << "both grids redraw";
    EXPECT_TRUE(host.redisplayedRects.contains(grid.displayRect(puzzle->whiteGridPositions())));
}

TEST_F(AutoIncorrectSweepTest, SwitchingOffChangesNothing)
{
    show(partlyWrong());
    switchOn();
    // Counted after the first sweep, so that its check step is not mistaken for an effect of
    // switching off.
    const qsizetype before = steps().size();
    setPreference(gridscape::AutoIncorrect, false);
    platform::MainQueue::drain();
    EXPECT_EQ(stepsSince(before), QStringList {});
}

TEST_F(AutoIncorrectSweepTest, ViewingGridsDoNotSweepTheirPuzzles)
{
    show(partlyWrong());
    grid.configureForViewingMode();
    switchOn();
    EXPECT_EQ(steps(), QStringList {});
    EXPECT_EQ(puzzle->cellStatus(GridPosition {0, 0}), PuzzleCellState::none);
}

// Covers two separate reasons for skipping a puzzle: a grid without answers, and one that has
// answers but is flagged as scrambled.
TEST_F(AutoIncorrectSweepTest, PuzzlesWhoseAnswersCannotBeJudgedAreLeftAlone)
{
    show(partlyWrong({u"..."_s, u"..."_s, u"..."_s}));
    TestHost scrambledHost;
    PuzzleGridController scrambledGrid(scrambledHost);
    auto scrambled = partlyWrong();
    scrambled->setIsScrambled(true);
    scrambledGrid.setPuzzle(scrambled);

    switchOn();

    EXPECT_EQ(steps(), QStringList {});
    EXPECT_EQ(stepShorthands(*scrambled), QStringList {});
    EXPECT_EQ(puzzle->cellStatus(GridPosition {1, 0}), PuzzleCellState::none) << "without answers every filled square would read as wrong";
}

TEST_F(AutoIncorrectSweepTest, EachGridSweepsThePuzzleItShowsWhenTheSweepRuns)
{
    show(partlyWrong());
    auto other = partlyWrong({u"CATS"_s, u"ORES"_s});
    setPreference(gridscape::AutoIncorrect, true);
    // Swapped between the preference change and the drain, so the sweep finds the new puzzle. Its
    // four columns and two rows account for the eight squares in the expected step.
    grid.setPuzzle(other);
    platform::MainQueue::drain();
    EXPECT_EQ(steps(), QStringList {}) << "the puzzle the grid no longer shows";
    EXPECT_EQ(stepShorthands(*other), QStringList {u"c@(0/0,1/0,2/0,3/0,0/1,1/1,2/1,3/1)"_s});
}

} // namespace
