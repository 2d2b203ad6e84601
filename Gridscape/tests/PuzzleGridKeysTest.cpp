// Keystrokes as data: the key table, typed clue numbers and their timing.

#include "GridTestSupport.h"

#include <functional>

using namespace gridtest;
namespace KeyCharacter = platform::KeyCharacter;
using platform::KeyEvent;

namespace
{

// 7 × 7 without black squares. Across: 1 (row 0), 8 … 13 (rows 1 to 6). Down: 1 … 7 (columns 0 to 6).
const QStringList Open7 {u"ABCDEFG"_s, u"HIJKLMN"_s, u"OPQRSTU"_s, u"VWXYZAB"_s, u"CDEFGHI"_s, u"JKLMNOP"_s, u"QRSTUVW"_s};

// One row of the key table. The puzzle and pending number set the scene, then a single key is
// pressed, and beeps and verify hold what must follow. Rows are written by position, so a new
// field or a new order means editing every row of the table below.
struct KeyCase
{
    const char *name;
    // When false the grid never gets a puzzle, and verify must not reach through grid.puzzle().
    bool withPuzzle;
    // Typed before the key under test. An empty text leaves no number pending.
    QString pendingNumber;
    KeyEvent key;
    int beeps;
    // Optional: a row with {} here checks the beeps alone.
    std::function<void(const PuzzleGridController &)> verify;
};

// GoogleTest finds this overload through the namespace of the parameter type and prints the case
// name in its messages instead of the raw bytes of the struct.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture supplies grid, host and clock, and WithParamInterface supplies GetParam(), so the
// test body runs once for each row with a fresh fixture.
class KeyTableTest : public GridFixture, public ::testing::WithParamInterface<KeyCase>
{
};

// From the first square of 1 Across, typing across, with the pending number of the case.
TEST_P(KeyTableTest, KeyDoesWhatTheTableSays)
{
    const KeyCase &c = GetParam();
    if (c.withPuzzle)
        show(puzzleFromRows(Open7));
    type(c.pendingNumber);
    // The starting state must hold before the key is pressed, or a failure below would be blamed
    // on the wrong key.
    ASSERT_EQ(grid.directClueNumber(), c.pendingNumber);
    // The preparation has to be silent, because the count compared below is a running total and
    // must come from this key alone.
    ASSERT_EQ(host.beeps, 0);

    press(c.key);

    EXPECT_EQ(host.beeps, c.beeps);
    // Calling an empty std::function throws, so rows without a verify are skipped here.
    if (c.verify)
        c.verify(grid);
}

// These helpers build the verify functions. Each captures its argument by value, since the
// function runs long after the table row, and with it the argument, has gone out of scope. Squares
// are given as column, then row.
const auto selected = [](GridPosition square) { return [square](const PuzzleGridController &grid) { EXPECT_EQ(grid.selectedSquare(), square); }; };
// Reads the entry at (0,0), where the table's cases start, through grid.puzzle(), so it fits only
// rows that show a puzzle.
const auto entryAtCorner = [](const QString &text) {
    return [text](const PuzzleGridController &grid) { EXPECT_EQ(grid.puzzle()->userEnteredAnswer(GridPosition {0, 0}), text); };
};
const auto pending = [](const QString &digits) { return [digits](const PuzzleGridController &grid) { EXPECT_EQ(grid.directClueNumber(), digits); }; };
// The key had no effect on the corner entry, the cursor or the clue number. It also fits keys that
// drop a pending number, as Escape does after 1. It reads through the puzzle, so it is for rows
// that show one.
const auto nothingTyped = [](const PuzzleGridController &grid) {
    EXPECT_EQ(grid.puzzle()->userEnteredAnswer(GridPosition {0, 0}), QString());
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 0}));
    EXPECT_EQ(grid.directClueNumber(), QString());
};

// Expected squares follow from Open7, whose highest number is 13. After a pending 1, the digit 3
// makes 13 and is taken, while 4 would make 14, so it beeps and leaves the 1. The words form a
// ring, across before down: from 1 Across the next word is 8 Across at (0,1), and the previous one
// is 7 Down at (6,0). Delete on the blank first square goes to the end of that previous word,
// (6,6). The last argument turns each name into a test name, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTableTest,
    ::testing::Values(
        // Modifiers and empty keys.
        KeyCase {"CommandABeeps", true, {}, KeyEvent::keyDown(u"a"_s, platform::ModifierCommand), 1, nothingTyped},
        KeyCase {"ControlABeeps", true, {}, KeyEvent::keyDown(u"a"_s, platform::ModifierControl), 1, nothingTyped},
        KeyCase {"OptionABeeps", true, {}, KeyEvent::keyDown(u"a"_s, platform::ModifierOption), 1, nothingTyped},
        KeyCase {"CommandArrowBeeps", true, {}, KeyEvent::keyDown(KeyCharacter::RightArrow, platform::ModifierCommand), 1, nothingTyped},
        KeyCase {"EmptyCharactersBeep", true, {}, KeyEvent::keyDown(QString()), 1, nothingTyped},
        // Letters.
        KeyCase {"LetterIsUpperCased", true, {}, KeyEvent::keyDown(u"q"_s), 0, entryAtCorner(u"Q"_s)},
        KeyCase {"ShiftLetter", true, {}, KeyEvent::keyDown(u"Q"_s, platform::ModifierShift), 0, entryAtCorner(u"Q"_s)},
        KeyCase {"LetterAdvances", true, {}, KeyEvent::keyDown(u"q"_s), 0, selected({1, 0})},
        KeyCase {"LetterDiscardsAPendingNumberAndBeeps", true, u"1"_s, KeyEvent::keyDown(u"q"_s), 1, nothingTyped},
        KeyCase {"LetterOutsideAToZBeeps", true, {}, KeyEvent::keyDown(u"é"_s), 1, nothingTyped},
        KeyCase {"LetterWithoutPuzzleIsConsumedSilently", false, {}, KeyEvent::keyDown(u"q"_s), 0, {}},
        // Digits.
        KeyCase {"DigitStartsANumber", true, {}, KeyEvent::keyDown(u"1"_s), 0, pending(u"1"_s)},
        KeyCase {"SecondDigit", true, u"1"_s, KeyEvent::keyDown(u"3"_s), 0, pending(u"13"_s)},
        KeyCase {"DigitBeyondTheHighestNumberBeeps", true, u"1"_s, KeyEvent::keyDown(u"4"_s), 1, pending(u"1"_s)},
        KeyCase {"LeadingZeroBeeps", true, {}, KeyEvent::keyDown(u"0"_s), 1, pending(QString())},
        KeyCase {"DigitOfAnotherScriptBeeps", true, {}, KeyEvent::keyDown(u"\u0663"_s), 1, pending(QString())},
        KeyCase {"DigitWithoutPuzzleBeeps", false, {}, KeyEvent::keyDown(u"1"_s), 1, {}},
        // Return, Enter, Tab, line feed, back-tab.
        KeyCase {"ReturnCommitsThePendingNumber", true, u"8"_s, KeyEvent::keyDown(KeyCharacter::Return), 0, selected({0, 1})},
        KeyCase {"ReturnGoesToTheNextWord", true, {}, KeyEvent::keyDown(KeyCharacter::Return), 0, selected({0, 1})},
        KeyCase {"EnterGoesToTheNextWord", true, {}, KeyEvent::keyDown(KeyCharacter::Enter), 0, selected({0, 1})},
        KeyCase {"TabGoesToTheNextWord", true, {}, KeyEvent::keyDown(KeyCharacter::Tab), 0, selected({0, 1})},
        KeyCase {"LineFeedGoesToTheNextWord", true, {}, KeyEvent::keyDown(KeyCharacter::Newline), 0, selected({0, 1})},
        KeyCase {"ShiftReturnGoesToTheNextWord", true, {}, KeyEvent::keyDown(KeyCharacter::Return, platform::ModifierShift), 0, selected({0, 1})},
        KeyCase {"BackTabGoesToThePreviousWord", true, {}, KeyEvent::keyDown(KeyCharacter::BackTab, platform::ModifierShift), 0, selected({6, 0})},
        // Escape.
        KeyCase {"EscapeWithNothingPendingBeeps", true, {}, KeyEvent::keyDown(KeyCharacter::Escape), 1, nothingTyped},
        KeyCase {"EscapeDiscardsThePendingNumber", true, u"1"_s, KeyEvent::keyDown(KeyCharacter::Escape), 0, nothingTyped},
        // Space, asterisk, Delete.
        KeyCase {"SpaceClearsAndMovesOn", true, {}, KeyEvent::keyDown(KeyCharacter::Space), 0, selected({1, 0})},
        KeyCase {"AsteriskTogglesTheCircle", true, {}, KeyEvent::keyDown(u"*"_s, platform::ModifierShift), 0,
            [](const PuzzleGridController &grid) { EXPECT_TRUE(grid.puzzle()->isCircled(GridPosition {0, 0})); }},
        KeyCase {"DeleteRemovesAPendingDigit", true, u"12"_s, KeyEvent::keyDown(KeyCharacter::Delete), 0, pending(u"1"_s)},
        KeyCase {"DeleteOnABlankFirstSquareGoesBackAWord", true, {}, KeyEvent::keyDown(KeyCharacter::Delete), 0, selected({6, 6})},
        // Function keys.
        KeyCase {"DownSwitchesTheDirectionAndPauses", true, {}, KeyEvent::keyDown(KeyCharacter::DownArrow), 0,
            [](const PuzzleGridController &grid) {
                // The corner also starts 1 Down, so the first Down arrow is spent on turning and
                // the cursor does not go on to (0,1).
                EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 0}));
                EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::down);
            }},
        KeyCase {"RightMovesOneSquare", true, {}, KeyEvent::keyDown(KeyCharacter::RightArrow), 0, selected({1, 0})},
        KeyCase {"LeftAtTheEdgeStaysWithoutBeep", true, {}, KeyEvent::keyDown(KeyCharacter::LeftArrow), 0, selected({0, 0})},
        KeyCase {"ShiftRightGoesToTheNextWord", true, {}, KeyEvent::keyDown(KeyCharacter::RightArrow, platform::ModifierShift), 0, selected({0, 1})},
        KeyCase {"ShiftDownGoesToTheWordBelow", true, {}, KeyEvent::keyDown(KeyCharacter::DownArrow, platform::ModifierShift), 0, selected({0, 1})},
        KeyCase {"ShiftUpAtTheTopBeeps", true, {}, KeyEvent::keyDown(KeyCharacter::UpArrow, platform::ModifierShift), 1, selected({0, 0})},
        KeyCase {"ForwardDeleteClearsAndStays", true, {}, KeyEvent::keyDown(KeyCharacter::ForwardDelete), 0, selected({0, 0})},
        KeyCase {"EndGoesToTheLastSquare", true, {}, KeyEvent::keyDown(KeyCharacter::End), 0, selected({6, 0})},
        KeyCase {"HomeGoesToTheFirstSquare", true, {}, KeyEvent::keyDown(KeyCharacter::Home), 0, selected({0, 0})},
        KeyCase {"OtherFunctionKeysBeep", true, {}, KeyEvent::keyDown(char16_t(KeyCharacter::F1)), 1, nothingTyped},
        KeyCase {"PageDownBeeps", true, {}, KeyEvent::keyDown(KeyCharacter::PageDown), 1, nothingTyped},
        // Without a puzzle every control key, digit, arrow, Home and End beeps.
        KeyCase {"ReturnWithoutPuzzleBeeps", false, {}, KeyEvent::keyDown(KeyCharacter::Return), 1, {}},
        KeyCase {"TabWithoutPuzzleBeeps", false, {}, KeyEvent::keyDown(KeyCharacter::Tab), 1, {}},
        KeyCase {"BackTabWithoutPuzzleBeeps", false, {}, KeyEvent::keyDown(KeyCharacter::BackTab, platform::ModifierShift), 1, {}},
        KeyCase {"EscapeWithoutPuzzleBeeps", false, {}, KeyEvent::keyDown(KeyCharacter::Escape), 1, {}},
        KeyCase {"SpaceWithoutPuzzleBeeps", false, {}, KeyEvent::keyDown(KeyCharacter::Space), 1, {}},
        KeyCase {"AsteriskWithoutPuzzleBeeps", false, {}, KeyEvent::keyDown(u"*"_s), 1, {}},
        KeyCase {"DeleteWithoutPuzzleBeeps", false, {}, KeyEvent::keyDown(KeyCharacter::Delete), 1, {}},
        KeyCase {"ArrowWithoutPuzzleBeeps", false, {}, KeyEvent::keyDown(KeyCharacter::UpArrow), 1, {}},
        KeyCase {"HomeWithoutPuzzleBeeps", false, {}, KeyEvent::keyDown(KeyCharacter::Home), 1, {}},
        KeyCase {"EndWithoutPuzzleBeeps", false, {}, KeyEvent::keyDown(KeyCharacter::End), 1, {}},
        KeyCase {"ForwardDeleteWithoutPuzzleIsSilent", false, {}, KeyEvent::keyDown(KeyCharacter::ForwardDelete), 0, {}}),
    [](const ::testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

// Only the key varies here. The expected outcome is the same for all rows and stands in the test
// itself.
struct PendingCase
{
    const char *name;
    KeyEvent key;
};

// Gives messages the case name, as for KeyCase.
void PrintTo(const PendingCase &c, std::ostream *os)
{
    *os << c.name;
}

// Kept apart from the key table because these cases also need the clock to run on after the key.
class PendingNumberTest : public GridFixture, public ::testing::WithParamInterface<PendingCase>
{
};

// These keys act on the grid and leave a typed number pending; its timer still jumps afterwards.
TEST_P(PendingNumberTest, SurvivesTheKeyAndCommitsOnItsTimer)
{
    show(puzzleFromRows(Open7));
    // In the middle of the grid each arrow has a neighbour to go to, so no case depends on what
    // happens at an edge.
    grid.setSelectedSquare(GridPosition {3, 3});
    // The highest number, 13, has two digits, so a lone 9 gets the long delay although no clue
    // from 90 to 99 exists.
    type(u"9"_s);
    press(GetParam().key);
    // The key may have moved the cursor, turned the direction or changed the square, but the
    // number must be untouched.
    EXPECT_EQ(grid.directClueNumber(), u"9"_s);
    EXPECT_EQ(host.beeps, 0);
    // Advancing by the whole delay is enough only if the key did not restart the timer.
    clock->advance(PuzzleGridController::LongClueNumberCommitDelay);
    EXPECT_EQ(grid.directClueNumber(), QString());
    // Row 0 holds clues 1 to 7 and row 1 starts with 8, so 9 is the across word at the left of row
    // 2. The jump goes there wherever the key had left the cursor.
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 2})) << "clue 9 starts row 2";
}

// Return, Escape, Delete and letters cannot join this list: the key table shows that they commit,
// discard or shorten a pending number.
INSTANTIATE_TEST_SUITE_P(Keys, PendingNumberTest,
    ::testing::Values(PendingCase {"BackTab", KeyEvent::keyDown(KeyCharacter::BackTab, platform::ModifierShift)},
        PendingCase {"Space", KeyEvent::keyDown(KeyCharacter::Space)}, PendingCase {"Asterisk", KeyEvent::keyDown(u"*"_s)},
        PendingCase {"Up", KeyEvent::keyDown(KeyCharacter::UpArrow)}, PendingCase {"Down", KeyEvent::keyDown(KeyCharacter::DownArrow)},
        PendingCase {"Left", KeyEvent::keyDown(KeyCharacter::LeftArrow)}, PendingCase {"Right", KeyEvent::keyDown(KeyCharacter::RightArrow)},
        PendingCase {"ShiftRight", KeyEvent::keyDown(KeyCharacter::RightArrow, platform::ModifierShift)},
        PendingCase {"Home", KeyEvent::keyDown(KeyCharacter::Home)}, PendingCase {"End", KeyEvent::keyDown(KeyCharacter::End)},
        PendingCase {"ForwardDelete", KeyEvent::keyDown(KeyCharacter::ForwardDelete)}),
    [](const ::testing::TestParamInfo<PendingCase> &info) { return std::string(info.param.name); });

// Checks both sides of each delay, one step of 0.01 s before it ends and then at its end. With a
// two-digit highest number, one digit waits 0.70 s and two digits wait 0.30 s.
class ClueNumberTimingTest : public GridFixture
{
protected:
    // A 15 × 15 open grid claiming 78 as its highest clue number.
    void SetUp() override
    {
        // GoogleTest calls only the most derived SetUp, so the base has to be called by hand, and
        // first.
        GridFixture::SetUp();
        // The letters do not matter, only that no square is black. Row 0 then starts clues 1 to
        // 15, so clue n lies at column n - 1, and the 14 rows below start 16 to 29.
        QStringList rows;
        for (int row = 0; row < 15; ++row)
            rows.append(QString(15, u'A'));
        auto shown = puzzleFromRows(rows);
        // Digits are checked against this claimed maximum: 78 can be typed although the grid's own
        // clues end at 29, and 79 is refused.
        shown->setHighestClueNumber(78);
        show(shown);
        // No clue starts at (5,5), so a jump to a clue always shows as a change of square.
        grid.setSelectedSquare(GridPosition {5, 5});
    }
};

TEST_F(ClueNumberTimingTest, AShortNumberWaitsForMoreDigits)
{
    type(u"7"_s);
    clock->advance(0.69);
    EXPECT_EQ(grid.directClueNumber(), u"7"_s);
    // Now 0.70 s have passed since the digit, and the number commits without a key.
    clock->advance(0.01);
    EXPECT_EQ(grid.directClueNumber(), QString());
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {6, 0}));
    // Row 0 is one long across word that belongs to clue 1, so the jump to 7 must also turn the
    // direction from across.
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::down) << "clue 7 starts only a down word";
}

TEST_F(ClueNumberTimingTest, ANumberWithAllItsDigitsCommitsSooner)
{
    type(u"7"_s);
    // Still within the 0.70 s of the first digit, so the 8 joins the 7.
    clock->advance(0.5);
    type(u"8"_s);
    // The second digit must restart the timer. The old one would have fired 0.20 s after the 8,
    // before this check.
    clock->advance(0.29);
    EXPECT_EQ(grid.directClueNumber(), u"78"_s);
    clock->advance(0.01);
    // No word is numbered 78 in this grid, so only the end of the entry is checked, not the
    // square.
    EXPECT_EQ(grid.directClueNumber(), QString());
}

TEST_F(ClueNumberTimingTest, DigitsThatCannotFollowBeepAndLeaveTheNumber)
{
    // The 7 is taken, but the 9 would make 79, above 78, so it beeps and is dropped.
    type(u"79"_s);
    EXPECT_EQ(host.beeps, 1);
    EXPECT_EQ(grid.directClueNumber(), u"7"_s);
    // The refused digit neither stopped nor prolonged the wait for the 7, which commits 0.70 s
    // after it was typed.
    clock->advance(0.7);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {6, 0}));

    // The commit left nothing pending, so this 0 would be a leading zero. It starts no number, and
    // the beep count goes from 1 to 2.
    type(u"0"_s);
    EXPECT_EQ(host.beeps, 2);
    EXPECT_EQ(grid.directClueNumber(), QString());
}

TEST_F(ClueNumberTimingTest, EightWaitsLongAlthoughNoLongerNumberStartsWithIt)
{
    // The smallest longer number would be 80, above 78. The wait is still the long one, because it
    // follows from the count of digits, one out of two, not from what could still be typed.
    type(u"8"_s);
    clock->advance(0.69);
    EXPECT_EQ(grid.directClueNumber(), u"8"_s);
    clock->advance(0.01);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {7, 0}));
}

TEST_F(ClueNumberTimingTest, ReturnRightAfterAnAutomaticCommitIsSwallowed)
{
    type(u"7"_s);
    // The timer commits here, and the window in which Return is ignored starts at this moment.
    clock->advance(0.7);
    ASSERT_EQ(grid.selectedSquare(), (GridPosition {6, 0}));
    clock->advance(0.15);
    // Someone who types a number and then Return may be just too late. At 0.15 s after the commit
    // the key is taken without a move or a beep, so the cursor does not run on past the clue.
    press(KeyCharacter::Return);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {6, 0}));
    EXPECT_EQ(host.beeps, 0);
    // This makes 0.25 s since the commit but only 0.10 s since the swallowed Return, so a
    // swallowed key must not open a new window.
    clock->advance(0.10);
    press(KeyCharacter::Return);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {7, 0})) << "0.25 s after the commit Return moves to the next word";
}

TEST_F(ClueNumberTimingTest, ReturnCommitsAtOnce)
{
    type(u"12"_s);
    // Pressed with no time gone by, so the commit is the key's work and not the timer's.
    press(KeyCharacter::Return);
    EXPECT_EQ(grid.directClueNumber(), QString());
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {11, 0}));
    // An interval of 0.1 s would fall inside the window after a timer's commit, yet this Return
    // goes on from 12 Down to 13 Down.
    clock->advance(0.1);
    press(KeyCharacter::Return);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {12, 0})) << "only a timer's commit swallows the next Return";
}

TEST_F(ClueNumberTimingTest, DeleteRemovesADigitAndWaitsAgain)
{
    type(u"12"_s);
    // The two-digit timer has 0.10 s left when Delete shortens the number.
    clock->advance(0.2);
    press(KeyCharacter::Delete);
    EXPECT_EQ(grid.directClueNumber(), u"1"_s);
    // Had the old timer stayed, the 1 would have committed long before this point. The full 0.70 s
    // count from the Delete.
    clock->advance(0.69);
    EXPECT_EQ(grid.directClueNumber(), u"1"_s) << "the timer was moved, and one digit waits long";
    clock->advance(0.01);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 0}));
}

TEST_F(ClueNumberTimingTest, DeletingTheLastDigitCancelsTheJumpButTheTimerStillCounts)
{
    type(u"1"_s);
    // The number is empty again and the entry mode is over, but the timer goes on running.
    press(KeyCharacter::Delete);
    EXPECT_FALSE(grid.inDirectClueEntryMode());
    clock->advance(0.7);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {5, 5})) << "no jump";
    // The fire date is recorded even though there was no number to commit, and the swallowing of
    // Return depends on it.
    ASSERT_TRUE(grid.lastDirectClueDismissalTimerFireDate());
    clock->advance(0.1);
    // The cursor stays at (5,5), where an ordinary Return would have gone on to the next word.
    press(KeyCharacter::Return);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {5, 5})) << "swallowed: the timer fired 0.1 s ago";
}

// When the highest number has one digit, a single digit is already full length and gets the short
// delay of 0.30 s.
TEST_F(GridFixture, WithNineCluesEveryDigitWaitsShort)
{
    show(puzzleFromRows({u"ABCDE"_s, u"FGHIJ"_s, u"KLMNO"_s, u"PQRST"_s, u"UVWXY"_s}));
    // The open 5 × 5 grid has clues 1 to 5 in row 0 and 6 to 9 at the left of rows 1 to 4. With 10
    // or more clues the long delay would apply.
    ASSERT_EQ(puzzle->highestClueNumber(), 9);
    type(u"3"_s);
    clock->advance(0.29);
    EXPECT_EQ(grid.directClueNumber(), u"3"_s);
    clock->advance(0.01);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {2, 0}));
}

// Across: 1 CAT, 4 ORE, 5 WED. Down: 1 COW, 2 ARE, 3 TED.
class ClueNumberDirectionTest : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        show(puzzleFromRows({u"CAT"_s, u"ORE"_s, u"WED"_s}));
        // The middle of WED starts no word, so reaching any clue changes the square.
        grid.setSelectedSquare(GridPosition {1, 2});
        // The tests below tell a turn from no turn by this starting direction.
        ASSERT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::across);
    }
    // Writes into the puzzle directly, so words can be filled without typing through the grid.
    void enter(const QString &text, GridPosition square) { puzzle->programmaticSetUserAnswer(text, square); }
};

TEST_F(ClueNumberDirectionTest, ACompleteWordGivesWayToAnIncompleteOne)
{
    // CAT is now full while COW has only its C, so clue 1 offers one finished and one unfinished
    // word.
    enter(u"C"_s, {0, 0});
    enter(u"A"_s, {1, 0});
    enter(u"T"_s, {2, 0});
    type(u"1"_s);
    press(platform::KeyCharacter::Return);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 0}));
    // The unfinished COW wins over the current direction, which was across.
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::down);
}

TEST_F(ClueNumberDirectionTest, WithBothWordsCompleteTheDirectionStays)
{
    // Five squares fill both words, as the C is shared. Without the W, COW would be unfinished and
    // the jump would turn down as in the test above.
    const QList<std::pair<QString, GridPosition>> cells {{u"C"_s, {0, 0}}, {u"A"_s, {1, 0}}, {u"T"_s, {2, 0}}, {u"O"_s, {0, 1}}, {u"W"_s, {0, 2}}};
    for (const auto &[text, square] : cells)
        enter(text, square);
    type(u"1"_s);
    press(platform::KeyCharacter::Return);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {0, 0}));
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::across);
}

TEST_F(ClueNumberDirectionTest, ANumberStartingOnlyADownWordTurnsDown)
{
    // The square of clue 2 lies inside CAT, which belongs to clue 1, so ARE is the only word with
    // this number.
    type(u"2"_s);
    press(platform::KeyCharacter::Return);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {1, 0}));
    EXPECT_EQ(grid.puzzleFocusDirection(), PuzzleFocusDirection::down);
    // The active word has to be ARE. CAT also covers this square but starts at (0,0).
    EXPECT_EQ(grid.activeWord()->startingSquare(), (GridPosition {1, 0}));
}

} // namespace
