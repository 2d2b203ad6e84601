// Check, reveal, clear, the direction switch, and the circle key.

#include "GridTestSupport.h"

#include <VantrelFoundation/Model/PuzzleNotifications.h>

#include <functional>

using namespace gridtest;

namespace
{

// Across: 1 CAT, 4 ORE, 5 WED. Down: 1 COW, 2 ARE, 3 TED.
const QStringList OpenGrid {u"CAT"_s, u"ORE"_s, u"WED"_s};
// Across: 1 HELLO, 3 TOPIC. Down: 1 HAT, 2 OPC.
const QStringList WideGrid {u"HELLO"_s, u"A###P"_s, u"TOPIC"_s};

// The tests show a puzzle, fill squares, run a command on the grid and compare the solving steps
// recorded since. In the steps' short form "s" is a reveal, "c" a check and "e" an entry, followed
// by squares as column/row: "e@(0/0:H,3/0: )" puts H in the first square and empties the fourth
// one of the top row.
class PuzzleGridCommandsTest : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        grid.setPuzzleDelegate(&delegate);
    }
    // Touches only the squares the rows cover: {"CXT", "OQE"} leaves the third row as it was. A
    // "#" is passed over as a block and a "." empties its square. Tests take their step count
    // after this call, so only the command's own steps are compared.
    void fillAll(const QStringList &rows)
    {
        for (qsizetype row = 0; row < rows.size(); ++row)
            for (qsizetype column = 0; column < rows.at(row).size(); ++column)
                if (rows.at(row).at(column) != u'#')
                    puzzle->programmaticSetUserAnswer(
                        rows.at(row).at(column) == u'.' ? QString() : QString(rows.at(row).at(column)), GridPosition {column, row});
    }
};

// X at 1/0 and Q at 1/1 are both wrong, but only X carries the incorrect mark, so only it is
// replaced, by the A of CAT. The second call finds no marked square left and must still record a
// reveal with an empty list of squares.
TEST_F(PuzzleGridCommandsTest, RevealIncorrectLettersRevealsOnlyMarkedSquares)
{
    show(puzzleFromRows(OpenGrid));
    fillAll({u"CXT"_s, u"OQE"_s});
    puzzle->setCellStatus(PuzzleCellState::markedIncorrect, GridPosition {1, 0});
    const qsizetype before = steps().size();
    grid.revealIncorrectLetters();
    ASSERT_FALSE(stepsSince(before).isEmpty());
    EXPECT_EQ(stepsSince(before).constFirst(), u"s@(1/0)"_s);
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 0}), u"A"_s);
    EXPECT_EQ(puzzle->cellStatus(GridPosition {1, 0}), PuzzleCellState::markedRevealed);
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 1}), u"Q"_s) << "wrong but never checked";

    const qsizetype afterFirst = steps().size();
    grid.revealIncorrectLetters();
    ASSERT_EQ(steps().size(), afterFirst + 1) << "a reveal over no squares is still a step";
    const SolvingStep last = puzzle->solvingHistory().currentSession().timedSolvingSteps().constLast().step;
    ASSERT_EQ(last.actions().size(), 1);
    EXPECT_EQ(last.actions().constFirst().kind(), SolvingStep::Action::Kind::reveal);
    EXPECT_TRUE(last.actions().constFirst().parameters().isEmpty());
}

// The log starts after the squares are filled, so it counts only what the two checks announce.
// Checking a single letter is enough, because the whole puzzle is complete and correct.
TEST_F(PuzzleGridCommandsTest, CheckingACompletePuzzleAnnouncesItEveryTime)
{
    show(puzzleFromRows(OpenGrid));
    fillAll(OpenGrid);
    NotificationLog log(puzzle.get(), {PuzzleNotification::completeAndCorrectPuzzle()});
    grid.checkCurrentLetter();
    grid.checkEntirePuzzle();
    EXPECT_EQ(log.count(PuzzleNotification::completeAndCorrectPuzzle()), 2);
}

TEST_F(PuzzleGridCommandsTest, CheckingAnIncompletePuzzleMarksWithoutAnnouncing)
{
    show(puzzleFromRows(OpenGrid));
    fillAll({u"CAX"_s});
    NotificationLog log(puzzle.get(), {PuzzleNotification::completeAndCorrectPuzzle()});
    const qsizetype before = steps().size();
    grid.checkCurrentWord();
    // The step lists every square of the word that was checked, right or wrong. The mark goes to
    // the wrong one, X in place of T.
    EXPECT_EQ(stepsSince(before), QStringList {u"c@(0/0,1/0,2/0)"_s});
    EXPECT_EQ(puzzle->cellStatus(GridPosition {2, 0}), PuzzleCellState::markedIncorrect);
    EXPECT_TRUE(log.names().isEmpty());
}

TEST_F(PuzzleGridCommandsTest, RevealingTheWordFillsItWithTheAnswers)
{
    show(puzzleFromRows(OpenGrid));
    grid.revealCurrentWord();
    EXPECT_EQ(entries().constFirst(), u"CAT"_s);
    EXPECT_EQ(puzzle->cellStatus(GridPosition {0, 0}), PuzzleCellState::markedRevealed);
}

// The "." rows make squares without an answer. Each refused command raises its own alert, hence
// two, and neither leaves a step in the history.
TEST_F(PuzzleGridCommandsTest, APuzzleWithoutAnswerKeyShowsTheAlertAndRecordsNothing)
{
    show(puzzleFromRows({u"..."_s, u"..."_s, u"..."_s}));
    const qsizetype before = steps().size();
    grid.checkEntirePuzzle();
    grid.revealCurrentLetter();
    EXPECT_EQ(stepsSince(before), QStringList {});
    ASSERT_EQ(host.alerts.size(), 2);
    EXPECT_EQ(host.alerts.constFirst().first, u"Puzzle Answers Unavailable"_s);
    EXPECT_EQ(
        host.alerts.constFirst().second, u"The creators of this puzzle did not provide an answer key, so checking and revealing answers is not possible."_s);

    host.window = false;
    grid.checkEntirePuzzle();
    EXPECT_EQ(host.alerts.size(), 2) << "no alert without a window";
}

TEST_F(PuzzleGridCommandsTest, ClearIsOneStepUndoneInOneStepUnderOneName)
{
    show(puzzleFromRows(WideGrid));
    fillAll({u"HEL.O"_s});
    const qsizetype before = steps().size();
    grid.clear();
    // Drained here and after each undo and redo below, so that whatever they put on the main queue
    // has run before the results are read.
    platform::MainQueue::drain();
    // The square that was already blank is part of the step as well, so the undo can write the
    // whole word back, blank included.
    EXPECT_EQ(stepsSince(before), QStringList {u"e@(0/0: ,1/0: ,2/0: ,3/0: ,4/0: )"_s});
    EXPECT_EQ(entries().constFirst(), u"....."_s);
    EXPECT_EQ(host.undo.undoActionName(), u"Clear"_s);

    // Undo from the down word: the typing direction returns to the cleared word's.
    grid.changeFocusToWord(puzzle->word(GridPosition {0, 0}, PuzzleFocusDirection::down), GridPosition {0, 0});
    host.undo.undo();
    platform::MainQueue::drain();
    // An undo is recorded as a solving step of its own, not by removing the earlier one, so the
    // count goes from 1 to 2.
    EXPECT_EQ(stepsSince(before).size(), 2);
    EXPECT_EQ(stepsSince(before).constLast(), u"e@(0/0:H,1/0:E,2/0:L,3/0: ,4/0:O)"_s);
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::across);
    EXPECT_EQ(host.undo.redoActionName(), u"Clear"_s);

    // Goes round once more because each undo registers the redo and each redo the next undo; the
    // name has to survive every turn.
    host.undo.redo();
    platform::MainQueue::drain();
    EXPECT_EQ(entries().constFirst(), u"....."_s);
    EXPECT_EQ(host.undo.undoActionName(), u"Clear"_s);
    host.undo.undo();
    platform::MainQueue::drain();
    EXPECT_EQ(entries().constFirst(), u"HEL.O"_s);
    EXPECT_EQ(host.undo.redoActionName(), u"Clear"_s);
}

// AB over VWXYZ gives ABXYZ: the squares past the end of the text keep their letters and do not
// appear in the step.
TEST_F(PuzzleGridCommandsTest, AShortTextChangesOnlyTheFirstSquaresOfAWord)
{
    show(puzzleFromRows(WideGrid));
    fillAll({u"VWXYZ"_s});
    grid.setAnswerString(u"AB"_s, *grid.activeWord());
    EXPECT_EQ(entries().constFirst(), u"ABXYZ"_s);
    EXPECT_EQ(steps().constLast(), u"e@(0/0:A,1/0:B)"_s);
}

// Of the down words, COW is full and ARE lacks its middle letter. Switching at 0/1 lands in COW,
// so the cursor stays and typing overwrites. The second part starts at 1/0 already going down: the
// first switch goes to CAT, which is full, and the second returns to ARE and jumps to its blank at
// 1/1.
TEST_F(PuzzleGridCommandsTest, SwitchingDirectionJumpsToTheFirstBlankOrStartsRetyping)
{
    setPreference(gridscape::AfterSwitchDirection, true);
    show(puzzleFromRows(OpenGrid));
    fillAll({u"CAT"_s, u"O.E"_s, u"WED"_s});
    grid.setSelectedSquare(GridPosition {0, 1});
    grid.changeOrientationBasedOnUserAction();
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::down);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 1})) << "COW is complete";
    EXPECT_TRUE(grid.userIsRetyping());

    grid.setSelectedSquare(GridPosition {1, 0});
    ASSERT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::down);
    grid.changeOrientationBasedOnUserAction();
    grid.changeOrientationBasedOnUserAction();
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::down);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {1, 1})) << "ARE has a blank";
}

TEST_F(PuzzleGridCommandsTest, TheCircleKeyIsUndoable)
{
    show(puzzleFromRows(OpenGrid));
    grid.setSelectedSquare(GridPosition {1, 1});
    // A circle changes the content hash although no letter changes. Undoing must bring back
    // exactly the earlier value, which shows that nothing else was altered.
    const QString hashBefore = puzzle->contentHash();
    const qsizetype before = steps().size();
    press(u'*');
    EXPECT_TRUE(puzzle->isCircled(GridPosition {1, 1}));
    EXPECT_NE(puzzle->contentHash(), hashBefore);
    EXPECT_EQ(host.undo.undoActionName(), u"Toggle Circle"_s);

    host.undo.undo();
    platform::MainQueue::drain();
    EXPECT_FALSE(puzzle->isCircled(GridPosition {1, 1}));
    EXPECT_EQ(puzzle->contentHash(), hashBefore);
    EXPECT_EQ(host.undo.redoActionName(), u"Toggle Circle"_s);

    host.undo.redo();
    platform::MainQueue::drain();
    EXPECT_TRUE(puzzle->isCircled(GridPosition {1, 1}));
    EXPECT_EQ(stepsSince(before), QStringList {}) << "a circle is no solving step";
}

// A std::function holds pointers to member functions as well as lambdas, so a plain command and a
// series of key presses fit the same table.
struct ViewingModeCase
{
    const char *name;
    std::function<void(PuzzleGridController &)> command;
};

// Google Test finds this by its name and argument types. Without it a parameter in a test's
// listing or failure message would appear as raw bytes.
void PrintTo(const ViewingModeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ViewingModeCommandTest : public GridFixture, public ::testing::WithParamInterface<ViewingModeCase>
{
};

// A grid in viewing mode is read-only: no command records a step, moves the cursor, registers an undo or
// opens anything.
TEST_P(ViewingModeCommandTest, ChangesNothing)
{
    // Gives the commands something to do if they were not blocked: the preference lets a direction
    // switch move the cursor, and the wrong X can be checked, replaced or cleared.
    setPreference(gridscape::AfterSwitchDirection, true);
    show(puzzleFromRows(OpenGrid));
    puzzle->programmaticSetUserAnswer(u"X"_s, GridPosition {0, 0});
    grid.configureForViewingMode();
    EXPECT_FALSE(grid.highlightsFocusedWord());
    // Taken after the switch to viewing mode, so the comparison below covers the command alone.
    const qsizetype before = steps().size();
    const QStringList entriesBefore = entries();

    GetParam().command(grid);
    platform::MainQueue::drain();

    EXPECT_EQ(stepsSince(before), QStringList {});
    EXPECT_EQ(entries(), entriesBefore);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 0}));
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::across);
    // This is the check that would catch the circle key: a circle is no solving step and does not
    // show in the entries, but it does register an undo.
    EXPECT_FALSE(host.undo.canUndo());
    EXPECT_TRUE(host.alerts.isEmpty());
    EXPECT_TRUE(host.presentedSpecialAnswers.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Commands, ViewingModeCommandTest,
    ::testing::Values(ViewingModeCase {"checkCurrentLetter", &PuzzleGridController::checkCurrentLetter},
        ViewingModeCase {"checkCurrentWord", &PuzzleGridController::checkCurrentWord},
        ViewingModeCase {"checkEntirePuzzle", &PuzzleGridController::checkEntirePuzzle},
        ViewingModeCase {"revealCurrentLetter", &PuzzleGridController::revealCurrentLetter},
        ViewingModeCase {"revealCurrentWord", &PuzzleGridController::revealCurrentWord},
        ViewingModeCase {"revealEntirePuzzle", &PuzzleGridController::revealEntirePuzzle},
        ViewingModeCase {"revealIncorrectLetters", &PuzzleGridController::revealIncorrectLetters}, ViewingModeCase {"clear", &PuzzleGridController::clear},
        ViewingModeCase {"changeOrientationBasedOnUserAction", &PuzzleGridController::changeOrientationBasedOnUserAction},
        ViewingModeCase {"beginSpecialAnswerEntry", &PuzzleGridController::beginSpecialAnswerEntry},
        ViewingModeCase {"keys",
            [](PuzzleGridController &grid) {
                // All the keys are sent in one run: a letter, the circle toggle, space, Delete and
                // an arrow. Between them they would edit, mark or move if the grid were not
                // read-only.
                for (const char16_t key : {u'a', u'*', u' ', char16_t(platform::KeyCharacter::Delete), char16_t(platform::KeyCharacter::DownArrow)})
                    grid.keyDown(platform::KeyEvent::keyDown(key));
            }}),
    [](const ::testing::TestParamInfo<ViewingModeCase> &info) { return std::string(info.param.name); });

} // namespace
