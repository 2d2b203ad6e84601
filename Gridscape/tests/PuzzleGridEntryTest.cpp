// Answer entry, deletion and undo.

#include "GridTestSupport.h"

#include <VantrelFoundation/Model/PuzzleNotifications.h>

using namespace gridtest;
namespace KeyCharacter = platform::KeyCharacter;

namespace
{

// 5 × 5 without black squares: every row an across word, every column a down word.
const QStringList Grid5 {u"ABCDE"_s, u"FGHIJ"_s, u"KLMNO"_s, u"PQRST"_s, u"UVWXY"_s};

// Entry, deletion and undo on a full 5 × 5 grid with the delegate attached. Most tests note the
// number of recorded steps first and then compare only the steps added since.
class PuzzleGridEntryTest : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        grid.setPuzzleDelegate(&delegate);
        show(puzzleFromRows(Grid5));
    }
};

TEST_F(PuzzleGridEntryTest, ALetterIsOneStepOneUndoEntryAndAnAdvance)
{
    grid.setSelectedSquare(GridPosition {3, 4});
    const qsizetype before = steps().size();
    type(u"a"_s);
    // In the step shorthand "e" is an entry, followed by column/row and the letter. Nothing after
    // the colon, as in e@(3/4:), means the square was cleared.
    EXPECT_EQ(stepsSince(before), QStringList {u"e@(3/4:A)"_s});
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {4, 4}));
    ASSERT_TRUE(host.undo.canUndo());
    EXPECT_EQ(host.undo.undoActionName(), u"Last Square Entry"_s);

    host.undo.undo();
    // The queue is drained after undo and redo so that work they put on it has run before the
    // steps and the cursor are read.
    platform::MainQueue::drain();
    EXPECT_EQ(stepsSince(before), (QStringList {u"e@(3/4:A)"_s, u"e@(3/4:)"_s})) << "undo is a step of its own";
    // Undo takes back the advance too: the cursor returns from {4, 4} to the square whose letter
    // was removed.
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {3, 4}));
    EXPECT_EQ(host.undo.redoActionName(), u"Last Square Entry"_s);

    host.undo.redo();
    platform::MainQueue::drain();
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {3, 4}), u"A"_s);
    EXPECT_EQ(host.undo.undoActionName(), u"Last Square Entry"_s);
}

TEST_F(PuzzleGridEntryTest, TypingIntoAMarkedSquareChecksItAgainAfterTheStep)
{
    // The key has B here, so Z is a wrong entry, and the mark is set by hand as a check would
    // leave it. Correcting a marked square must give markedCorrected, not an unmarked square.
    puzzle->programmaticSetUserAnswer(u"Z"_s, GridPosition {1, 0});
    puzzle->setCellStatus(PuzzleCellState::markedIncorrect, GridPosition {1, 0});
    grid.setSelectedSquare(GridPosition {1, 0});
    const qsizetype before = steps().size();
    type(u"b"_s);
    // Only the first and last steps are compared: the entry must come before the check, which
    // otherwise would judge the old Z.
    const QStringList recorded = stepsSince(before);
    ASSERT_FALSE(recorded.isEmpty());
    EXPECT_EQ(recorded.constFirst(), u"e@(1/0:B)"_s);
    EXPECT_EQ(recorded.constLast(), u"c@(1/0)"_s) << "the grid's own check follows the entry";
    EXPECT_EQ(puzzle->cellStatus(GridPosition {1, 0}), PuzzleCellState::markedCorrected);
}

struct AutoCheckCase
{
    const char *name;
    bool scrambled;
    bool withAnswers;
    bool expectCheck;
};

void PrintTo(const AutoCheckCase &c, std::ostream *os)
{
    *os << c.name;
}

class AutomaticCheckTest : public GridFixture, public ::testing::WithParamInterface<AutoCheckCase>
{
};

// Typing Z where the key has A makes a judged square wrong. A scrambled key or a missing one gives
// nothing to compare with, so the entry must stand alone as a step and the square must stay
// unmarked.
TEST_P(AutomaticCheckTest, ChecksEachLetterOnlyWhereAnswersCanBeJudged)
{
    const AutoCheckCase &c = GetParam();
    // Rows of dots build a puzzle of the same size without answers, so the two kinds differ in
    // nothing but the key.
    show(puzzleFromRows(c.withAnswers ? Grid5 : QStringList {u"....."_s, u"....."_s, u"....."_s, u"....."_s, u"....."_s}));
    puzzle->setIsScrambled(c.scrambled);
    setPreference(gridscape::AutoIncorrect, true);
    // Anything the preference change has queued runs before the steps are counted, so that it
    // cannot be taken for a result of the key press.
    platform::MainQueue::drain();
    const qsizetype before = steps().size();
    type(u"z"_s);
    const QStringList expected = c.expectCheck ? QStringList {u"e@(0/0:Z)"_s, u"c@(0/0)"_s} : QStringList {u"e@(0/0:Z)"_s};
    EXPECT_EQ(stepsSince(before), expected);
    EXPECT_EQ(puzzle->cellStatus(GridPosition {0, 0}), c.expectCheck ? PuzzleCellState::markedIncorrect : PuzzleCellState::none);
}

INSTANTIATE_TEST_SUITE_P(Puzzles, AutomaticCheckTest,
    ::testing::Values(AutoCheckCase {"WithAnswerKey", false, true, true}, AutoCheckCase {"Scrambled", true, true, false},
        AutoCheckCase {"WithoutAnswerKey", false, false, false}),
    [](const ::testing::TestParamInfo<AutoCheckCase> &info) { return std::string(info.param.name); });

TEST_F(PuzzleGridEntryTest, TheAutomaticCheckRunsAfterTheAdvance)
{
    setPreference(gridscape::AutoIncorrect, true);
    platform::MainQueue::drain();
    QList<GridPosition> selectionAtCheck;
    // Watches the steps of this puzzle and notes where the cursor is at the moment a check step
    // ("c@") is applied.
    platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
        PuzzleNotification::solvingStepDidApply(), puzzle.get(), [&](const platform::Notification &n) {
            if (n.userInfo.value(PuzzleNotificationKey::stepData()).toString().startsWith(u"c@"_s))
                selectionAtCheck.append(grid.selectedSquare());
        });
    // The key goes straight to the grid and the queue is drained by hand below, so the test can
    // look between the press and the queued check.
    grid.keyDown(platform::KeyEvent::keyDown(u"z"_s));
    EXPECT_TRUE(selectionAtCheck.isEmpty()) << "not inside the key press";
    platform::MainQueue::drain();
    // One check, made while the cursor was already on {1, 0}: the advance from {0, 0} came first.
    EXPECT_EQ(selectionAtCheck, (QList<GridPosition> {{1, 0}}));
}

TEST_F(PuzzleGridEntryTest, ACheckQueuedForAPuzzleGoesToThatPuzzle)
{
    setPreference(gridscape::AutoIncorrect, true);
    platform::MainQueue::drain();
    const auto first = puzzle;
    grid.keyDown(platform::KeyEvent::keyDown(u"z"_s));
    const auto second = puzzleFromRows(Grid5);
    // The puzzle is exchanged while the check of the first one is still queued. The check must
    // hold on to the puzzle it was queued for; asking the grid for its current puzzle when it runs
    // would mark a square of the second.
    grid.setPuzzle(second);
    platform::MainQueue::drain();
    EXPECT_EQ(first->cellStatus(GridPosition {0, 0}), PuzzleCellState::markedIncorrect);
    EXPECT_TRUE(stepShorthands(*second).isEmpty());
}

TEST_F(PuzzleGridEntryTest, WithoutAdvanceTheCursorStays)
{
    setPreference(gridscape::AdvanceFocusAfterEntry, false);
    // Both letters go into {0, 0}, the second over the first, because the cursor does not leave
    // it.
    type(u"qq"_s);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 0}));
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {0, 0}), u"Q"_s);
}

TEST_F(PuzzleGridEntryTest, ClearingWhileRetypingEndsRetypingOnceTheWordHasAGap)
{
    // Retyping needs a full word, not a right one, so five X will do.
    for (qint64 column = 0; column < 5; ++column)
        puzzle->programmaticSetUserAnswer(u"X"_s, GridPosition {column, 0});
    ASSERT_TRUE(grid.userDrivenMoveToSquareIfPossible(GridPosition {2, 0}));
    ASSERT_TRUE(grid.userIsRetyping());
    // Clearing {2, 0} opens a gap in the full row, and with it the reason for retyping is gone.
    press(KeyCharacter::ForwardDelete);
    EXPECT_FALSE(grid.userIsRetyping());
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {2, 0})) << "forward Delete does not move";
}

TEST_F(PuzzleGridEntryTest, SpaceOnTheLastSquareClearsItThenMovesToTheNextWordsFirstBlank)
{
    delegate.skipsToBlankAfterChangingWords = true;
    puzzle->programmaticSetUserAnswer(u"E"_s, GridPosition {4, 0});
    // The F makes the next word's first blank {1, 1} and not its start {0, 1}, so the last check
    // can tell the two apart.
    puzzle->programmaticSetUserAnswer(u"F"_s, GridPosition {0, 1});
    grid.setSelectedSquare(GridPosition {4, 0});
    const qsizetype before = steps().size();
    // One key does two things, depending on the square. On a filled last square it clears and
    // stays; on a blank one it records no step and moves on.
    press(u' ');
    EXPECT_EQ(stepsSince(before), QStringList {u"e@(4/0:)"_s});
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {4, 0}));
    press(u' ');
    EXPECT_EQ(stepsSince(before).size(), 1) << "the second press clears nothing";
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {1, 1}));
}

TEST_F(PuzzleGridEntryTest, DeleteOnTheFirstSquareClearsItThenMovesToThePreviousWordsEnd)
{
    puzzle->programmaticSetUserAnswer(u"F"_s, GridPosition {0, 1});
    grid.setSelectedSquare(GridPosition {0, 1});
    const qsizetype before = steps().size();
    // The mirror image of Space: the first press clears F and stays, the second finds the square
    // blank and goes back to {4, 0}, the end of the word that starts at {0, 0}.
    press(KeyCharacter::Delete);
    EXPECT_EQ(stepsSince(before), QStringList {u"e@(0/1:)"_s});
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 1}));
    press(KeyCharacter::Delete);
    EXPECT_EQ(stepsSince(before).size(), 1);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {4, 0}));
    EXPECT_EQ(grid.activeWord()->startingSquare(), (GridPosition {0, 0}));
}

TEST_F(PuzzleGridEntryTest, DeleteOnABlankMiddleSquareStillRecordsAClearingStep)
{
    grid.setSelectedSquare(GridPosition {2, 0});
    const qsizetype before = steps().size();
    // Inside a word Delete clears and steps back in one press, and the clearing is recorded even
    // though the square was blank already. On a word's first square a blank records nothing.
    press(KeyCharacter::Delete);
    EXPECT_EQ(stepsSince(before), QStringList {u"e@(2/0:)"_s});
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {1, 0}));
}

TEST_F(PuzzleGridEntryTest, SelectingTheCellAfterTheAdvanceLeavesTheCursorOnIt)
{
    // The true asks for the written square to be selected. That selection has the last word over
    // the advance, which would leave the cursor one square further on.
    grid.userDrivenSetAnswerString(u"K"_s, GridPosition {2, 0}, true);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {2, 0}));
}

TEST_F(PuzzleGridEntryTest, ComposingWritesTheAnswerKeyWithoutStepsOrAdvance)
{
    grid.setEditingMode(PuzzleViewEditingMode::composing);
    // Two accepted answers and a solver's entry share the square, so the test can see whether undo
    // brings back the whole list or one letter, and whether Q is left alone.
    puzzle->setPuzzleSpecifiedAnswers(QStringList {u"B"_s, u"BEE"_s}, GridPosition {1, 0});
    puzzle->programmaticSetUserAnswer(u"Q"_s, GridPosition {1, 0});
    grid.setSelectedSquare(GridPosition {1, 0});
    const qsizetype before = steps().size();
    // Taken before the typing, so that the comparison after undo shows the puzzle's content to be
    // exactly as it was.
    const QString hashBefore = puzzle->contentHash();

    type(u"z"_s);
    // The typed letter replaces the whole list, B and BEE alike.
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers(GridPosition {1, 0}), QStringList {u"Z"_s});
    EXPECT_EQ(stepsSince(before), QStringList {});
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {1, 0}));

    // Undo puts the whole list of accepted answers back and leaves the solver's entry alone.
    host.undo.undo();
    platform::MainQueue::drain();
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers(GridPosition {1, 0}), (QStringList {u"B"_s, u"BEE"_s}));
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 0}), u"Q"_s);
    EXPECT_EQ(puzzle->contentHash(), hashBefore);
    EXPECT_EQ(stepsSince(before), QStringList {});

    host.undo.redo();
    platform::MainQueue::drain();
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers(GridPosition {1, 0}), QStringList {u"Z"_s});
    EXPECT_EQ(host.undo.undoActionName(), u"Last Square Entry"_s);
}

TEST_F(PuzzleGridEntryTest, UndoRestoresWhatTheEntryChangedWhateverTheModeIsNow)
{
    puzzle->setPuzzleSpecifiedAnswers(QStringList {u"B"_s, u"BEE"_s}, GridPosition {1, 0});
    grid.setSelectedSquare(GridPosition {1, 0});
    type(u"q"_s);
    // The mode changes between the entry and its undo. The undo must follow the mode in which the
    // letter was typed: here it empties the solver's entry and leaves the key's list as it was.
    grid.setEditingMode(PuzzleViewEditingMode::composing);
    host.undo.undo();
    platform::MainQueue::drain();
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 0}), QString());
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers(GridPosition {1, 0}), (QStringList {u"B"_s, u"BEE"_s}));

    grid.setSelectedSquare(GridPosition {2, 0});
    type(u"z"_s);
    // The same the other way round: Z went into the key while composing, so undo puts C back into
    // the key although the grid is solving again.
    grid.setEditingMode(PuzzleViewEditingMode::solving);
    host.undo.undo();
    platform::MainQueue::drain();
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers(GridPosition {2, 0}), QStringList {u"C"_s});
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {2, 0}), QString());
}

TEST_F(PuzzleGridEntryTest, AnUndoAfterTheGridIsGoneDoesNothing)
{
    // The host with its undo manager is declared outside the inner block, so it outlives the grid
    // built on it.
    TestHost lateHost;
    {
        PuzzleGridController doomed(lateHost);
        doomed.setPuzzle(puzzle);
        doomed.userDrivenSetAnswerString(u"N"_s, GridPosition {1, 0}, false);
    }
    platform::MainQueue::drain();
    // The undo entry is still there after its grid has gone. Without one, the undo below would
    // have nothing to run and the test would prove nothing.
    ASSERT_TRUE(lateHost.undo.canUndo());
    const qsizetype before = steps().size();
    lateHost.undo.undo();
    EXPECT_EQ(steps().size(), before);
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 0}), u"N"_s);
}

TEST_F(PuzzleGridEntryTest, NothingHappensWithoutAPuzzleOrAnUndoManager)
{
    // Without an undo manager the letter must still be written; only the undo entry is missing.
    host.withUndoManager = false;
    type(u"a"_s);
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {0, 0}), u"A"_s);
    EXPECT_FALSE(host.undo.canUndo());

    // The fixture still holds the puzzle after the grid has let go of it, so a stray write of B
    // would show in the last check.
    grid.setPuzzle(nullptr);
    grid.userDrivenSetAnswerString(u"B"_s, GridPosition {0, 0}, true);
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {0, 0}), u"A"_s);
}

} // namespace
