// Cursor movement: the advance after a letter, the arrow keys and the moves between words.

#include "GridTestSupport.h"

using namespace gridtest;
namespace KeyCharacter = platform::KeyCharacter;

namespace
{

// Across: 1 CAT, 4 ORE, 5 WED. Down: 1 COW, 2 ARE, 3 TED.
const QStringList OpenGrid {u"CAT"_s, u"ORE"_s, u"WED"_s};

// Writes entries without steps: "." leaves a square blank.
void fill(CrosswordPuzzle &puzzle, const QStringList &rows)
{
    // Squares the rows do not spell out keep what they had, so {u".AT"_s} touches row 0 alone. A
    // "." does not skip its square but empties it, which lets a test call this again to reopen a
    // gap. Positions take the column first, then the row.
    for (qsizetype row = 0; row < rows.size(); ++row) {
        for (qsizetype column = 0; column < rows.at(row).size(); ++column) {
            const QChar c = rows.at(row).at(column);
            if (c != u'#')
                puzzle.programmaticSetUserAnswer(c == u'.' ? QString() : QString(c), GridPosition {column, row});
        }
    }
}

// One row of the table: two preferences, whether the grid has a delegate at all, the delegate's
// three answers, the entries in place before the letter, and the square (column, row) where the
// cursor must land.
struct AdvanceCase
{
    const char *name;
    bool advanceFocusAfterEntry;
    bool advanceToNextUnsolved;
    bool withDelegate;
    bool skipsToBlankAfterLetter;
    bool skipsToNextWordAfterFinishing;
    bool skipsToBlankAfterChangingWords;
    QStringList entriesBefore;
    GridPosition expected;
};

void PrintTo(const AdvanceCase &c, std::ostream *os)
{
    *os << c.name;
}

class AdvanceAfterLetterTest : public GridFixture, public ::testing::WithParamInterface<AdvanceCase>
{
};

// Typing "C" into the first square of CAT with the preferences and the delegate's three answers of the case.
TEST_P(AdvanceAfterLetterTest, CursorLandsWhereThePreferencesAndTheDelegateSay)
{
    const AdvanceCase &c = GetParam();
    setPreference(gridscape::AdvanceFocusAfterEntry, c.advanceFocusAfterEntry);
    // The preference is a number: 0 stands for going on to the next unsolved square, 1 for the
    // plain next square.
    setPreference(gridscape::AdvanceFocusSkipBehavior, c.advanceToNextUnsolved ? 0 : 1);
    delegate.skipsToBlankAfterLetterEntry = c.skipsToBlankAfterLetter;
    delegate.skipsToNextWordAfterFinishingWord = c.skipsToNextWordAfterFinishing;
    delegate.skipsToBlankAfterChangingWords = c.skipsToBlankAfterChangingWords;
    // The three answers above reach the grid only through this call, so a case without a delegate
    // shows what the grid does with nobody to ask.
    if (c.withDelegate)
        grid.setPuzzleDelegate(&delegate);
    show(puzzleFromRows(OpenGrid));
    // The entries go in after the puzzle is shown and before the key press. With ".AT" the typed C
    // completes CAT; with ".A." the word still has a gap at {2, 0}.
    fill(*puzzle, c.entriesBefore);

    type(u"c"_s);

    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {0, 0}), u"C"_s);
    EXPECT_EQ(grid.selectedSquare(), c.expected);
}

// The cases differ by little, so read them in pairs. With ".AT" and "O.E" the C finishes CAT and
// the next word is ORE: the cursor takes its start {0, 1}, or its gap {1, 1} once the delegate
// also skips to blanks after a word change. In the last case ORE is full, so the search goes on to
// "W.D" and stops at {1, 2}.
INSTANTIATE_TEST_SUITE_P(Table, AdvanceAfterLetterTest,
    ::testing::Values(AdvanceCase {"AdvanceOffStays", false, true, true, true, true, true, {u"..."_s, u"..."_s, u"..."_s}, {0, 0}},
        AdvanceCase {"NextSquareWithoutAskingTheDelegate", true, false, true, true, true, true, {u".AT"_s, u"..."_s, u"..."_s}, {1, 0}},
        AdvanceCase {"NextUnsolvedWithoutDelegateIsNextSquare", true, true, false, false, false, false, {u"..."_s, u"..."_s, u"..."_s}, {1, 0}},
        AdvanceCase {"DelegateSaysNoSkipNextSquare", true, true, true, false, false, false, {u".A."_s, u"..."_s, u"..."_s}, {1, 0}},
        AdvanceCase {"SkipsTheFilledSquareToTheBlank", true, true, true, true, false, false, {u".A."_s, u"..."_s, u"..."_s}, {2, 0}},
        AdvanceCase {"NoBlankLeftTakesTheNextSquare", true, true, true, true, false, false, {u".AT"_s, u"..."_s, u"..."_s}, {1, 0}},
        AdvanceCase {"FinishedWordGoesToTheNextWordStart", true, true, true, false, true, false, {u".AT"_s, u"O.E"_s, u"..."_s}, {0, 1}},
        AdvanceCase {"FinishedWordGoesToTheNextWordFirstBlank", true, true, true, false, true, true, {u".AT"_s, u"O.E"_s, u"..."_s}, {1, 1}},
        AdvanceCase {"UnfinishedWordStaysInIt", true, true, true, false, true, true, {u".A."_s, u"..."_s, u"..."_s}, {1, 0}},
        AdvanceCase {"SkipsCompleteNextWordsToTheBlank", true, true, true, false, true, true, {u".AT"_s, u"ORE"_s, u"W.D"_s}, {1, 2}}),
    [](const ::testing::TestParamInfo<AdvanceCase> &info) { return std::string(info.param.name); });

// Runs the moves directly on the grid with a delegate attached. A test switches on just the
// delegate answers it needs, before the move that will ask for them.
class PuzzleGridCursorTest : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        grid.setPuzzleDelegate(&delegate);
    }
};

TEST_F(PuzzleGridCursorTest, SkippingWithinAWordWrapsToItsStart)
{
    show(puzzleFromRows(OpenGrid));
    delegate.skipsToBlankAfterLetterEntry = true;
    fill(*puzzle, {u"C.T"_s});
    grid.changeFocusToNextSquare(true);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {1, 0}));

    grid.setSelectedSquare(GridPosition {0, 0});
    // The one blank is now the square under the cursor. The walk passes A and T, finds nothing up
    // to the word's end and comes round to {0, 0}, so the cursor seems not to move.
    fill(*puzzle, {u".AT"_s});
    grid.changeFocusToNextSquare(true);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 0})) << "the walk wraps to the word's start";

    // With no blank anywhere in the word the skip has no target and falls back to a single step,
    // from {0, 0} to {1, 0}. The same move turns retyping on.
    fill(*puzzle, {u"CAT"_s});
    grid.changeFocusToNextSquare(true);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {1, 0}));
    EXPECT_TRUE(grid.userIsRetyping()) << "the word is complete";
}

TEST_F(PuzzleGridCursorTest, ASquareMarkedIncorrectCountsAsUnsolved)
{
    show(puzzleFromRows(OpenGrid));
    delegate.skipsToBlankAfterLetterEntry = true;
    fill(*puzzle, {u"CAX"_s});
    // The mark makes a filled square a target. The cursor passes the A at {1, 0} and lands on the
    // X at {2, 0}, which a single step would not reach.
    puzzle->setCellStatus(PuzzleCellState::markedIncorrect, GridPosition {2, 0});
    grid.changeFocusToNextSquare(true);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {2, 0}));
}

TEST_F(PuzzleGridCursorTest, RetypingOverwritesSquareBySquareThenFinishesTheWord)
{
    setPreference(gridscape::AdvanceFocusSkipBehavior, 0);
    delegate.skipsToBlankAfterLetterEntry = true;
    delegate.skipsToNextWordAfterFinishingWord = true;
    show(puzzleFromRows(OpenGrid));
    fill(*puzzle, {u"CAT"_s});
    // Moving onto a square of a complete word starts retyping. The ASSERT stops the test here if
    // the move is refused, since the steps below depend on that state.
    ASSERT_TRUE(grid.userDrivenMoveToSquareIfPossible(GridPosition {0, 0}));
    EXPECT_TRUE(grid.userIsRetyping());

    // Skipping to blanks is on, yet the word has none: X, Y and Z each replace a letter of CAT,
    // and the cursor goes {0, 0}, {1, 0}, {2, 0}. Were retyping still on after the Z, the finished
    // word could not hand over to ORE at {0, 1}.
    type(u"x"_s);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {1, 0})) << "while retyping the advance moves one square";
    type(u"y"_s);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {2, 0}));
    type(u"z"_s);
    // The last square ends retyping before the advance, so the finished word moves on.
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 1}));
    EXPECT_EQ(entries().constFirst(), u"XYZ"_s);
}

TEST_F(PuzzleGridCursorTest, WithoutSkippingTheLastSquareKeepsTheCursor)
{
    show(puzzleFromRows(OpenGrid));
    grid.setSelectedSquare(GridPosition {2, 0});
    // The false asks for a plain step without skipping. At the word's last square there is nowhere
    // to step to, so the cursor neither wraps nor goes on to ORE.
    grid.changeFocusToNextSquare(false);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {2, 0}));
    grid.changeFocusToPreviousSquare();
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {1, 0}));
}

TEST_F(PuzzleGridCursorTest, WordOrderIsARingOfAcrossThenDown)
{
    show(puzzleFromRows(OpenGrid));
    // TED, down from {2, 0}, is the last word in the order, so the next one is CAT and the one
    // before CAT is TED again. The direction is checked as well because {0, 0} starts both CAT and
    // COW.
    grid.changeFocusToWord(puzzle->word(GridPosition {2, 0}, PuzzleFocusDirection::down), GridPosition {2, 0});
    grid.changeFocusToNextWord();
    EXPECT_EQ(grid.activeWord()->startingSquare(), (GridPosition {0, 0}));
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::across);
    grid.changeFocusToPreviousWord();
    EXPECT_EQ(grid.activeWord()->startingSquare(), (GridPosition {2, 0}));
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::down);
}

TEST_F(PuzzleGridCursorTest, ChangingWordsOnACompletePuzzleSkipsNothing)
{
    delegate.skipsToBlankAfterChangingWords = true;
    show(puzzleFromRows(OpenGrid));
    // When every word is full, looking for a blank finds nothing. The move must then end at the
    // plain next word, ORE, on its first square, and not circle through the words for ever.
    fill(*puzzle, OpenGrid);
    grid.changeFocusToNextWord();
    EXPECT_EQ(grid.activeWord()->startingSquare(), (GridPosition {0, 1}));
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 1}));
}

TEST_F(PuzzleGridCursorTest, ChangingWordsGoesStraightToTheOnlyIncompleteWord)
{
    delegate.skipsToBlankAfterChangingWords = true;
    show(puzzleFromRows(OpenGrid));
    // ORE is full and is passed over, so the cursor goes from CAT to the gap at {2, 2}. TED going
    // down crosses that same gap but comes later in the order; the starting square {0, 2} shows
    // that WED was taken.
    fill(*puzzle, {u"CAT"_s, u"ORE"_s, u"WE."_s});
    grid.changeFocusToNextWord();
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {2, 2}));
    EXPECT_EQ(grid.activeWord()->startingSquare(), (GridPosition {0, 2}));
}

// Across: 1 AB, 4 DEFGH, 5 IJ. Down: 1 ADI, 2 BEJ, 3 CH.
const QStringList BlackGrid {u"AB##C"_s, u"DEFGH"_s, u"IJ###"_s};

// Arrow keys on a grid 5 wide and 3 high, with black squares inside the top row and at the end of
// the bottom one. No delegate is attached here.
class ArrowKeyTest : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        show(puzzleFromRows(BlackGrid));
    }
    // Puts the cursor on a square inside its down word, so that a left or right arrow runs across
    // the typing direction. The square needs a down word. A failed ASSERT leaves this helper only;
    // the calling test goes on.
    void typingDownAt(GridPosition square)
    {
        grid.changeFocusToWord(puzzle->word(square, PuzzleFocusDirection::down), square);
        ASSERT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::down);
    }
};

TEST_F(ArrowKeyTest, AnArrowAcrossTheTypingDirectionOnlySwitchesWhenPausing)
{
    // The cursor is on the E that BEJ and DEFGH share. The press is used up by turning from BEJ to
    // DEFGH, so the square stays the same, and a press that only turns must not beep.
    typingDownAt(GridPosition {1, 1});
    press(KeyCharacter::RightArrow);
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::across);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {1, 1}));
    EXPECT_EQ(host.beeps, 0);
}

TEST_F(ArrowKeyTest, WithoutPausingTheSwitchAndTheMoveShareOnePress)
{
    setPreference(gridscape::PauseOnDirection, false);
    typingDownAt(GridPosition {1, 1});
    // One press turns from BEJ to DEFGH and also steps from E to F at {2, 1}.
    press(KeyCharacter::RightArrow);
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::across);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {2, 1}));
}

TEST_F(ArrowKeyTest, ComposingNeverPauses)
{
    // PauseOnDirection is not touched here, so it is the editing mode that lets the press turn and
    // move at once.
    grid.setEditingMode(PuzzleViewEditingMode::composing);
    typingDownAt(GridPosition {1, 1});
    press(KeyCharacter::RightArrow);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {2, 1}));
}

TEST_F(ArrowKeyTest, AJumpToTheFirstBlankEndsThePress)
{
    setPreference(gridscape::PauseOnDirection, false);
    setPreference(gridscape::AfterSwitchDirection, true);
    // Row 1 gets its gap at {2, 1}. From D the press turns to across and jumps to that gap. A step
    // added after the jump would end on {3, 1}, and a step without the jump on {1, 1}.
    fill(*puzzle, {u"AB##C"_s, u"DE.GH"_s});
    typingDownAt(GridPosition {0, 1});
    press(KeyCharacter::RightArrow);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {2, 1}));
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::across);
}

TEST_F(ArrowKeyTest, ArrowsJumpOverBlackSquaresAndStopAtTheEdge)
{
    // From B at {1, 0} the move passes the black squares {2, 0} and {3, 0} and lands on C at {4,
    // 0}, which belongs to another word.
    grid.setSelectedSquare(GridPosition {1, 0});
    press(KeyCharacter::RightArrow);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {4, 0}));

    grid.changeFocusToWord(puzzle->word(GridPosition {1, 2}, PuzzleFocusDirection::across), GridPosition {1, 2});
    // To the right of J lie only black squares, so the cursor keeps its place. The move still
    // counts as handled: it returns true and does not beep.
    EXPECT_TRUE(grid.userDrivenChangeFocus(1, 0, true));
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {1, 2})) << "only black squares up to the edge";
    EXPECT_EQ(host.beeps, 0);
}

TEST_F(ArrowKeyTest, UpOnTheTopRowStays)
{
    typingDownAt(GridPosition {0, 0});
    // Stopping at the edge is handled, not refused, hence true with the cursor unmoved.
    EXPECT_TRUE(grid.userDrivenChangeFocus(0, -1, true));
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 0}));
}

// A square with no word across (here C, at the top of CH) cannot switch to across; the press then moves
// instead of being spent on a switch that did not happen.
TEST_F(ArrowKeyTest, AnArrowThatCannotSwitchStillMoves)
{
    typingDownAt(GridPosition {4, 0});
    press(KeyCharacter::LeftArrow);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {1, 0})) << "over the two black squares";
    EXPECT_EQ(host.beeps, 0);
}

TEST_F(ArrowKeyTest, AZeroMoveOrNoPuzzleIsRefused)
{
    EXPECT_FALSE(grid.userDrivenChangeFocus(0, 0, true));
    // Taking the puzzle away leaves a grid with nothing to move in; the same step to the right
    // that other tests see accepted must now return false.
    grid.setPuzzle(nullptr);
    EXPECT_FALSE(grid.userDrivenChangeFocus(1, 0, true));
}

} // namespace
