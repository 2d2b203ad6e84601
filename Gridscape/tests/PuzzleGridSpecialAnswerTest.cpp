// Multi-letter entry: the floating field's state, its starting text and what its text becomes.

#include "GridTestSupport.h"

using namespace gridtest;

namespace
{

// Five open rows with no black squares, so a position used below is a white square. GridPosition
// takes column then row, which makes {1, 0} the square whose solution is B.
const QStringList Grid5 {u"ABCDE"_s, u"FGHIJ"_s, u"KLMNO"_s, u"PQRST"_s, u"UVWXY"_s};

class PuzzleGridSpecialAnswerTest : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        show(puzzleFromRows(Grid5));
        grid.setSelectedSquare(GridPosition {1, 0});
    }
};

TEST_F(PuzzleGridSpecialAnswerTest, TheFieldStartsWithTheEntryAndEndsAsOneEntryWithOneUndo)
{
    // Putting the old answer in this way must leave nothing to undo. Otherwise canUndo() would
    // still be true after the single undo at the end.
    puzzle->programmaticSetUserAnswer(u"STAR"_s, GridPosition {1, 0});
    grid.beginSpecialAnswerEntry();
    ASSERT_EQ(host.presentedSpecialAnswers.size(), 1);
    EXPECT_EQ(host.presentedSpecialAnswers.constFirst().first, (GridPosition {1, 0}));
    EXPECT_EQ(host.presentedSpecialAnswers.constFirst().second, u"STAR"_s);
    EXPECT_TRUE(grid.isPresentingSpecialAnswerInputView());

    // Counted before the field closes, so stepsSince() reports just the steps of the commit: one
    // entry, written as column/row:text.
    const qsizetype before = steps().size();
    host.specialAnswerText = u"MOON"_s;
    grid.endSpecialAnswerEntry();
    // Work that closing the field leaves on the main queue has to run before the checks below.
    platform::MainQueue::drain();
    EXPECT_FALSE(grid.isPresentingSpecialAnswerInputView());
    EXPECT_EQ(stepsSince(before), QStringList {u"e@(1/0:MOON)"_s});
    EXPECT_EQ(host.windowActivations, 1);

    host.undo.undo();
    platform::MainQueue::drain();
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 0}), u"STAR"_s);
    EXPECT_FALSE(host.undo.canUndo()) << "the whole text was one undo step";
}

TEST_F(PuzzleGridSpecialAnswerTest, TypedTextIsUpperCased)
{
    grid.beginSpecialAnswerEntry();
    // Upper-casing can lengthen the text: ß has no single capital here and becomes SS, so six
    // characters are stored as seven.
    host.specialAnswerText = u"straße"_s;
    grid.endSpecialAnswerEntry();
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 0}), u"STRASSE"_s);
}

TEST_F(PuzzleGridSpecialAnswerTest, SelectingAnotherSquareCommitsIntoTheFirstOne)
{
    grid.beginSpecialAnswerEntry();
    host.specialAnswerText = u"SUN"_s;
    // The text belongs to the square where the field was opened. The commit must use that square
    // and not the newly selected one.
    grid.setSelectedSquare(GridPosition {3, 3});
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 0}), u"SUN"_s);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {3, 3}));
    EXPECT_FALSE(grid.isPresentingSpecialAnswerInputView());
}

TEST_F(PuzzleGridSpecialAnswerTest, ASecondBeginClosesTheFieldAndCommits)
{
    grid.beginSpecialAnswerEntry();
    host.specialAnswerText = u"AB"_s;
    // With the field open, a second begin acts as a toggle: it dismisses and commits, and the
    // count of presented fields stays at 1.
    grid.beginSpecialAnswerEntry();
    EXPECT_EQ(host.presentedSpecialAnswers.size(), 1);
    EXPECT_EQ(host.dismissals, 1);
    EXPECT_FALSE(grid.isPresentingSpecialAnswerInputView());
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 0}), u"AB"_s);
}

TEST_F(PuzzleGridSpecialAnswerTest, ShowingAnotherPuzzleCommitsIntoTheFirstOne)
{
    // Keeps hold of the old puzzle, because show() makes the fixture's puzzle the new one.
    const auto first = puzzle;
    grid.beginSpecialAnswerEntry();
    host.specialAnswerText = u"RAIN"_s;
    show(puzzleFromRows(Grid5));
    EXPECT_EQ(first->userEnteredAnswer(GridPosition {1, 0}), u"RAIN"_s);
    // Both puzzles have the same rows, so a commit into the wrong one would show up at this same
    // square and as a solving step.
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 0}), QString());
    EXPECT_TRUE(stepShorthands(*puzzle).isEmpty());
}

TEST_F(PuzzleGridSpecialAnswerTest, AnEmptyTextClearsTheSquare)
{
    puzzle->programmaticSetUserAnswer(u"XYZ"_s, GridPosition {1, 0});
    grid.beginSpecialAnswerEntry();
    // Empty text is a real answer here, not a cancelled entry: it replaces XYZ.
    host.specialAnswerText = QString();
    grid.endSpecialAnswerEntry();
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 0}), QString());
}

TEST_F(PuzzleGridSpecialAnswerTest, NothingOpensWithoutAWindow)
{
    host.window = false;
    grid.beginSpecialAnswerEntry();
    EXPECT_TRUE(host.presentedSpecialAnswers.isEmpty());
    EXPECT_FALSE(grid.isPresentingSpecialAnswerInputView());
}

TEST_F(PuzzleGridSpecialAnswerTest, ALateCompletionWithoutAnOpenFieldIsIgnored)
{
    const qsizetype before = steps().size();
    // Calls the completion directly with no field open. It has no square to write to, so no
    // solving step may result.
    grid.specialAnswerInputDidEnd(u"LATE"_s);
    EXPECT_EQ(stepsSince(before), QStringList {});
}

} // namespace
