/*
 * Exercises the squares of a CrosswordPuzzle: attributes, marks, the solver's entries and the
 * answers the puzzle specifies. Many tests change a small grid and then compare both the stored
 * values and the notifications that a NotificationRecorder has collected since it was created.
 * Arrange a test's starting state before creating the recorder, or its notifications are counted
 * too. The tests also keep apart what is stored and what is read, as a square that is black or
 * outside the grid can hide a stored value.
 */
#include "PuzzleTestSupport.h"

#include <gtest/gtest.h>

using namespace puzzletest;

// The fixture is built anew for each test, so changes to the grid do not carry over. Its bases are
// constructed before m_puzzle, so FixedClockFixture is in place when the puzzle is made.
class CrosswordPuzzleCellsTest : public testing::Test, protected FixedClockFixture
{
protected:
    // Three columns and two rows, filled row by row: {0, 0} holds "A", {2, 0} holds "C" and {0, 1}
    // holds "D".
    std::shared_ptr<CrosswordPuzzle> m_puzzle = makePuzzle(3, 2, {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s});
};

TEST_F(CrosswordPuzzleCellsTest, PositionsAreRowMajorAndBoundsAreChecked)
{
    EXPECT_EQ(m_puzzle->gridPositions(), (QList<GridPosition> {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    EXPECT_TRUE(m_puzzle->isInPuzzleBounds({2, 1}));
    EXPECT_FALSE(m_puzzle->isInPuzzleBounds({3, 0}));
    EXPECT_FALSE(m_puzzle->isInPuzzleBounds({0, -1}));
    // A position outside the grid reads as black, so black alone does not tell that a square
    // exists.
    EXPECT_TRUE(m_puzzle->isBlackSquare({3, 0}));
}

TEST_F(CrosswordPuzzleCellsTest, AttributeSettersPostStatusAndForgetCompleteness)
{
    NotificationRecorder recorder(*m_puzzle);
    m_puzzle->setCircled(true, {0, 0});
    EXPECT_TRUE(m_puzzle->isCircled({0, 0}));
    EXPECT_TRUE(m_puzzle->isWhiteSquare({0, 0}));
    m_puzzle->toggleShaded({1, 0});
    EXPECT_TRUE(m_puzzle->isShaded({1, 0}));
    m_puzzle->toggleShaded({1, 0});
    EXPECT_FALSE(m_puzzle->isShaded({1, 0}));
    m_puzzle->removeCellAttributes(PuzzleCellAttributes::white, {2, 0});
    EXPECT_TRUE(m_puzzle->isBlackSquare({2, 0}));
    // One notification for each of the four changes: the circle, shading on, shading off, and the
    // removal of white.
    EXPECT_EQ(recorder.names().size(), 4);
    EXPECT_EQ(recorder.names().constFirst(), u"PuzzleStatusChangedNotification");

    // False on a square without an entry stores the empty set: the square stays black.
    m_puzzle->setCircled(false, {7, 7});
    // The default is white on purpose: if no entry had been stored, value() would return white and
    // the comparison would fail.
    EXPECT_EQ(m_puzzle->cellAttributes().value({7, 7}, PuzzleCellAttributes::white), PuzzleCellAttributes::black);
}

// The recorder starts after the entry is made, so an empty list means that turning the square
// black posted nothing. Notifications must be enabled afterwards, or later changes would go
// unannounced.
TEST_F(CrosswordPuzzleCellsTest, MakingASquareBlackWipesItsEntryAndAnswersSilently)
{
    m_puzzle->setUserAnswer(u"A"_s, {0, 0});
    NotificationRecorder recorder(*m_puzzle);
    m_puzzle->setIsWhiteSquare(false, {0, 0});
    EXPECT_TRUE(recorder.names().isEmpty());
    EXPECT_TRUE(m_puzzle->isBlackSquare({0, 0}));
    EXPECT_EQ(m_puzzle->userEnteredAnswers().value({0, 0}), QString());
    EXPECT_TRUE(m_puzzle->puzzleSpecifiedAnswers().value({0, 0}).isEmpty());
    EXPECT_TRUE(m_puzzle->notificationsEnabled());
}

// The accessors that take a position check the square's color, while the whole map returns what is
// stored. "Q" is therefore still in userEnteredAnswers() though the square itself reads as empty.
TEST_F(CrosswordPuzzleCellsTest, BlackSquaresHideStoredAnswersAndEntries)
{
    m_puzzle->setCellAttributes(PuzzleCellAttributes::black, {1, 1});
    m_puzzle->setPuzzleSpecifiedAnswers({u"Q"_s}, {1, 1});
    m_puzzle->programmaticSetUserAnswer(u"Q"_s, {1, 1});
    EXPECT_TRUE(m_puzzle->puzzleSpecifiedAnswers({1, 1}).isEmpty());
    EXPECT_EQ(m_puzzle->userEnteredAnswer({1, 1}), QString());
    EXPECT_EQ(m_puzzle->userEnteredAnswers().value({1, 1}), u"Q");
}

TEST_F(CrosswordPuzzleCellsTest, MarksPostStatusAndCompareWholeValues)
{
    NotificationRecorder recorder(*m_puzzle);
    m_puzzle->setCellStatus(PuzzleCellState::markedIncorrect, {0, 0});
    EXPECT_TRUE(m_puzzle->isMarkedIncorrect({0, 0}));
    m_puzzle->setCellStatus(PuzzleCellState::markedIncorrect | PuzzleCellState::markedCorrected, {0, 0});
    // The status is compared as a whole, not tested for a flag: markedIncorrect together with
    // markedCorrected no longer counts as marked incorrect.
    EXPECT_FALSE(m_puzzle->isMarkedIncorrect({0, 0}));
    m_puzzle->setMarkedRevealed(true, {1, 0});
    EXPECT_TRUE(m_puzzle->isMarkedRevealed({1, 0}));
    // This square is not marked revealed, so switching that mark off must leave its two other
    // flags alone.
    m_puzzle->setMarkedRevealed(false, {0, 0});
    EXPECT_EQ(m_puzzle->cellStatus({0, 0}), PuzzleCellState::markedIncorrect | PuzzleCellState::markedCorrected);
    // The square was marked revealed, yet clearing with a different flag leaves it with no status.
    m_puzzle->clearCellStatus(PuzzleCellState::markedCorrected, {1, 0});
    EXPECT_EQ(m_puzzle->cellStatus({1, 0}), PuzzleCellState::none);
    // Five calls were made but four notifications posted; setMarkedRevealed(false) above left the
    // status as it was.
    EXPECT_EQ(recorder.names().size(), 4);
    // Replacing the whole table is plain.
    m_puzzle->setCellStatus(CrosswordPuzzle::CellStatusMap());
    EXPECT_EQ(recorder.names().size(), 4);
}

// A row gives the lists for the squares from the left, and whether together they count as real
// answers.
struct SpecifiedAnswersCase
{
    const char *name;
    QList<QStringList> lists;
    bool expected;
};

class HasPuzzleSpecifiedAnswersTest : public testing::TestWithParam<SpecifiedAnswersCase>
{
};

TEST_P(HasPuzzleSpecifiedAnswersTest, PlaceholderAndEmptyListsCarryNoAnswers)
{
    const auto puzzle = CrosswordPuzzle::make(GridSize {4, 1});
    // List i goes to square {i, 0}. The grid is four squares wide, so a row can use at most four
    // lists.
    for (qsizetype i = 0; i < GetParam().lists.size(); ++i)
        puzzle->setPuzzleSpecifiedAnswers(GetParam().lists.at(i), {i, 0});
    EXPECT_EQ(puzzle->hasPuzzleSpecifiedAnswers(), GetParam().expected);
}

// The placeholder is exactly one capital "X" in a list of its own. "x", " X" and the pair "X", "X"
// all count as answers. Empty texts do not count, but one real text beside them is enough, as in
// the list of an empty text and "B".
INSTANTIATE_TEST_SUITE_P(Lists, HasPuzzleSpecifiedAnswersTest,
    testing::Values(SpecifiedAnswersCase {"AllPlaceholders", {{u"X"_s}, {u"X"_s}, {u"X"_s}, {u"X"_s}}, false},
        SpecifiedAnswersCase {"LowerCaseX", {{u"X"_s}, {u"x"_s}}, true}, SpecifiedAnswersCase {"EmptyAndB", {{QString(), u"B"_s}}, true},
        SpecifiedAnswersCase {"OnlyEmpty", {{QString()}, {}}, false}, SpecifiedAnswersCase {"PlaceholderWithSpace", {{u" X"_s}}, true},
        SpecifiedAnswersCase {"TwoPlaceholders", {{u"X"_s, u"X"_s}}, true}),
    [](const testing::TestParamInfo<SpecifiedAnswersCase> &info) { return std::string(info.param.name); });

// The flag follows every change square by square: replacing or clearing the last real answer, or making
// its square black, takes it away again; a whole-grid recount agrees.
TEST(HasPuzzleSpecifiedAnswersTracking, FollowsReplacementsAndBlackSquares)
{
    const auto puzzle = CrosswordPuzzle::make(GridSize {3, 1});
    puzzle->setPuzzleSpecifiedAnswers({u"A"_s}, {0, 0});
    puzzle->setPuzzleSpecifiedAnswers({u"B"_s}, {1, 0});
    EXPECT_TRUE(puzzle->hasPuzzleSpecifiedAnswers());
    puzzle->setPuzzleSpecifiedAnswers({u"X"_s}, {0, 0});
    // "B" in the second square keeps the flag set although "A" has given way to the placeholder.
    EXPECT_TRUE(puzzle->hasPuzzleSpecifiedAnswers());
    puzzle->setIsWhiteSquare(false, {1, 0});
    EXPECT_FALSE(puzzle->hasPuzzleSpecifiedAnswers());
    puzzle->setPuzzleSpecifiedAnswers({u"C"_s}, {2, 0});
    // Storing the same answer again must not count the square twice, or the single clearing below
    // would leave the flag set.
    puzzle->setPuzzleSpecifiedAnswers({u"C"_s}, {2, 0});
    EXPECT_TRUE(puzzle->hasPuzzleSpecifiedAnswers());
    puzzle->setPuzzleSpecifiedAnswers({}, {2, 0});
    EXPECT_FALSE(puzzle->hasPuzzleSpecifiedAnswers());

    // A flag set by hand holds until the next change of answers, which counts again from the lists.
    puzzle->setHasPuzzleSpecifiedAnswers(true);
    puzzle->updateHasPuzzleSpecifiedAnswers();
    EXPECT_FALSE(puzzle->hasPuzzleSpecifiedAnswers());
    puzzle->setPuzzleSpecifiedAnswers({u"D"_s}, {0, 0});
    // Making all squares white drops the specified answers too, so "D" no longer counts.
    puzzle->setAllSquaresToWhite();
    EXPECT_FALSE(puzzle->hasPuzzleSpecifiedAnswers());
}

// Trimming comes before storing, so an entry of spaces empties the square. The order of the
// notifications is part of the check: observers hear of the status first, then of the content.
TEST_F(CrosswordPuzzleCellsTest, EntriesAreStoredTrimmedAndPostStatusThenContent)
{
    NotificationRecorder recorder(*m_puzzle);
    m_puzzle->setUserAnswer(u"  b \n"_s, {1, 0});
    EXPECT_EQ(m_puzzle->userEnteredAnswer({1, 0}), u"b");
    EXPECT_EQ(recorder.names(), (QStringList {u"PuzzleStatusChangedNotification"_s, u"PuzzleContentChangedNotification"_s}));
    m_puzzle->setUserAnswer(u"   "_s, {1, 0});
    EXPECT_EQ(m_puzzle->userEnteredAnswer({1, 0}), QString());

    // Three texts and two positions store two entries.
    m_puzzle->setUserAnswers({u"A"_s, u"B"_s, u"C"_s}, {{0, 1}, {1, 1}});
    EXPECT_EQ(m_puzzle->userEnteredAnswer({0, 1}), u"A");
    EXPECT_EQ(m_puzzle->userEnteredAnswer({1, 1}), u"B");
    EXPECT_EQ(m_puzzle->userEnteredAnswer({2, 1}), QString());

    m_puzzle->programmaticSetUserAnswer(u" Z "_s, {2, 1});
    EXPECT_EQ(m_puzzle->userEnteredAnswer({2, 1}), u"Z");
}

TEST_F(CrosswordPuzzleCellsTest, EntryIntoAMarkedSquareRecordsOneCheckStep)
{
    // Steps are counted relative to this number, so the test does not depend on how many the
    // session starts with.
    const auto before = m_puzzle->solvingHistory().currentSession().timedSolvingSteps().size();
    m_puzzle->setUserAnswer(u"B"_s, {1, 0});
    EXPECT_EQ(m_puzzle->solvingHistory().currentSession().timedSolvingSteps().size(), before);

    // Marked before the recorder exists, so that this change is missing from the names compared
    // below.
    m_puzzle->setCellStatus(PuzzleCellState::markedIncorrect, {0, 0});
    NotificationRecorder recorder(*m_puzzle);
    m_puzzle->setUserAnswer(u"a"_s, {0, 0});
    const auto steps = m_puzzle->solvingHistory().currentSession().timedSolvingSteps();
    ASSERT_EQ(steps.size(), before + 1);
    EXPECT_EQ(steps.last().step.shorthandDescription(), u"c@(0/0)");
    // The entry turns the incorrect mark into a corrected one instead of removing it, so the
    // square's history stays visible.
    EXPECT_EQ(m_puzzle->cellStatus({0, 0}), PuzzleCellState::markedCorrected);
    // The check (its mark change and its announcement) comes before the entry's own notifications.
    EXPECT_EQ(recorder.names(),
        (QStringList {u"PuzzleStatusChangedNotification"_s, u"SolvingStepDidApplyNotification"_s, u"PuzzleStatusChangedNotification"_s,
            u"PuzzleContentChangedNotification"_s}));
}

// The three squares hold "A", nothing and "CAT", giving "A", a space and "CAT". A square can hold
// several letters, so an index into this text is not the index of a square.
TEST_F(CrosswordPuzzleCellsTest, WordEntryShowsBlanksAsSpaces)
{
    const PuzzleWord word({0, 0}, 3, PuzzleFocusDirection::across, 0, 0);
    m_puzzle->setUserAnswer(u"A"_s, {0, 0});
    m_puzzle->setUserAnswer(u"CAT"_s, {2, 0});
    EXPECT_EQ(m_puzzle->userEnteredAnswer(word), u"A CAT");
}

// hasNoUserAnswers() looks at the stored entries, including those outside the grid, while
// isBlankUserAnswer() asks what one square shows.
TEST_F(CrosswordPuzzleCellsTest, BlankAndNoAnswersAreDifferentTests)
{
    EXPECT_TRUE(m_puzzle->hasNoUserAnswers());
    // An entry stored outside the grid still counts as an answer, though the square reads as blank.
    m_puzzle->programmaticSetUserAnswer(u"A"_s, {9, 9});
    EXPECT_FALSE(m_puzzle->hasNoUserAnswers());
    EXPECT_TRUE(m_puzzle->isBlankUserAnswer({9, 9}));
}

TEST_F(CrosswordPuzzleCellsTest, ClearingRemovesEntriesAndMarksButKeepsTheGrid)
{
    m_puzzle->setUserAnswer(u"A"_s, {0, 0});
    m_puzzle->setCellStatus(PuzzleCellState::markedRevealed, {1, 0});
    m_puzzle->setCircled(true, {2, 0});
    NotificationRecorder recorder(*m_puzzle);
    m_puzzle->clearUserAnswers();
    // Clearing posts a single notification of its own for the whole grid, not the status and
    // content pair that an entry posts.
    EXPECT_EQ(recorder.names(), QStringList {u"PuzzleContentClearedNotification"_s});
    EXPECT_TRUE(m_puzzle->hasNoUserAnswers());
    EXPECT_TRUE(m_puzzle->cellStatus().isEmpty());
    EXPECT_TRUE(m_puzzle->isCircled({2, 0}));
    EXPECT_EQ(m_puzzle->puzzleSpecifiedAnswers({0, 0}), QStringList {u"A"_s});
}
