/*
 * Checks how a CrosswordPuzzle judges entries: which text a square accepts, when a grid counts as
 * solved, which squares still need work, and how progress and solving time are counted. A table of
 * single-square cases runs through one parameterised body; the other tests mostly build one-row
 * grids with makePuzzle, whose list gives the squares from left to right with # for black. Entries
 * go in through setUserAnswer where a test watches notifications, otherwise mostly through
 * programmaticSetUserAnswer. Positions are column first, then row.
 */
#include "PuzzleTestSupport.h"

#include <gtest/gtest.h>

using namespace puzzletest;

struct AcceptanceCase
{
    // Becomes the suffix of the test's name through the lambda below the table, so it must be
    // unique there and made of letters, digits or underscores.
    const char *name;
    QStringList accepted; // empty: the square accepts only a blank entry
    const char16_t *entry;
    bool expected;
};

class AcceptanceRuleTest : public testing::TestWithParam<AcceptanceCase>
{
};

TEST_P(AcceptanceRuleTest, TrimmedEntryAgainstTrimmedAnswersIgnoringCaseAndDiacritics)
{
    const AcceptanceCase &c = GetParam();
    const auto puzzle = CrosswordPuzzle::make(GridSize {1, 1});
    if (!c.accepted.isEmpty())
        puzzle->setPuzzleSpecifiedAnswers(c.accepted, {0, 0});
    // The verdict is asked for twice, first for a text that is only passed in, then for the entry
    // held by the square, so the two paths cannot drift apart.
    EXPECT_EQ(puzzle->isAcceptedAnswer(q(c.entry), {0, 0}), c.expected);
    puzzle->programmaticSetUserAnswer(q(c.entry), {0, 0});
    EXPECT_EQ(puzzle->isCorrectAnswer({0, 0}), c.expected);
}

// A list holds alternatives that are matched whole: with STAR and S, both s and star pass, while
// ST, a mere prefix, fails. A blank entry passes where the list itself holds a blank or where
// there are no answers. Folding may change the length, so straße matches STRASSE.
INSTANTIATE_TEST_SUITE_P(Entries, AcceptanceRuleTest,
    testing::Values(AcceptanceCase {"Exact", {u"STAR"_s}, u"STAR", true}, AcceptanceCase {"Spaces", {u"STAR"_s}, u" star ", true},
        AcceptanceCase {"MixedCase", {u"STAR"_s}, u"Star", true}, AcceptanceCase {"AnswerWithSpaces", {u" STAR\n"_s}, u"star", true},
        AcceptanceCase {"Diacritic", {u"E"_s}, u"é", true}, AcceptanceCase {"DecomposedDiacritic", {u"E"_s}, u"e\u0301", true},
        AcceptanceCase {"AccentedAnswer", {u"ÉCOLE"_s}, u"ecole", true}, AcceptanceCase {"GermanSharpS", {u"STRASSE"_s}, u"straße", true},
        AcceptanceCase {"Greek", {u"ΣΟΦΙΑ"_s}, u"σοφία", true}, AcceptanceCase {"RightToLeft", {u"שָׁלוֹם"_s}, u"שלום", true},
        AcceptanceCase {"Rebus", {u"STAR"_s, u"S"_s}, u"s", true}, AcceptanceCase {"RebusWhole", {u"STAR"_s, u"S"_s}, u"star", true},
        AcceptanceCase {"RebusPrefix", {u"STAR"_s, u"S"_s}, u"ST", false}, AcceptanceCase {"Wrong", {u"A"_s}, u"B", false},
        AcceptanceCase {"BlankOnAnswered", {u"A"_s}, u"", false}, AcceptanceCase {"BlankOnBlankAnswer", {u"A"_s, u" "_s}, u"", true},
        AcceptanceCase {"BlankWithoutAnswers", {}, u"  ", true}, AcceptanceCase {"LetterWithoutAnswers", {}, u"A", false},
        AcceptanceCase {"DifferentLetter", {u"Ä"_s}, u"B", false}),
    [](const testing::TestParamInfo<AcceptanceCase> &info) { return std::string(info.param.name); });

class CrosswordPuzzleCompletionTest : public testing::Test, protected FixedClockFixture
{
};

TEST_F(CrosswordPuzzleCompletionTest, CompleteAndCorrectIsCachedUntilAnAnswerChanges)
{
    const auto puzzle = makePuzzle(2, 1, {u"A"_s, u"B"_s});
    EXPECT_FALSE(puzzle->isCompleteAndCorrect());
    NotificationRecorder recorder(*puzzle);
    puzzle->setUserAnswer(u"a"_s, {0, 0});
    EXPECT_FALSE(recorder.names().contains(u"CompleteAndCorrectPuzzleNotification"_s));
    puzzle->setUserAnswer(u"b"_s, {1, 0});
    // The solved notification has to come after any others posted for the same entry.
    EXPECT_EQ(recorder.names().last(), u"CompleteAndCorrectPuzzleNotification");
    EXPECT_TRUE(puzzle->isCompleteAndCorrect());

    // Marks do not touch the cache; an entry does.
    puzzle->setCellStatus(PuzzleCellState::markedIncorrect, {0, 0});
    EXPECT_TRUE(puzzle->isCompleteAndCorrect());
    puzzle->programmaticSetUserAnswer(u"Z"_s, {1, 0});
    EXPECT_FALSE(puzzle->isCompleteAndCorrect());
}

TEST_F(CrosswordPuzzleCompletionTest, ScrambledPuzzleIsNeverCompleteAndCorrect)
{
    const auto puzzle = makePuzzle(1, 1, {u"A"_s});
    puzzle->programmaticSetUserAnswer(u"A"_s, {0, 0});
    puzzle->setIsScrambled(true);
    EXPECT_FALSE(puzzle->isCompleteAndCorrect());
    // The entry equals the stored answer, yet progress stops at 0.5 instead of 1.0 while the
    // puzzle is scrambled. Clearing the flag brings the solved verdict back without a new entry,
    // so a cached verdict must not outlive a change of the flag.
    EXPECT_EQ(puzzle->completionProgress(), 0.5);
    puzzle->setIsScrambled(false);
    EXPECT_TRUE(puzzle->isCompleteAndCorrect());
}

TEST_F(CrosswordPuzzleCompletionTest, GridWithoutWhiteSquaresIsCompleteAndCorrect)
{
    const auto puzzle = makePuzzle(2, 1, {u"#"_s, u"#"_s});
    EXPECT_TRUE(puzzle->isCompleteAndCorrect());
    EXPECT_TRUE(CrosswordPuzzle::make(GridSize {0, 0})->isCompleteAndCorrect());
}

// A grid that carries no answers cannot be judged; a blank grid is not a solved one.
TEST_F(CrosswordPuzzleCompletionTest, PuzzleWithoutAnswersIsNotSolvedByLeavingItBlank)
{
    const auto puzzle = makePuzzle(2, 1);
    EXPECT_FALSE(puzzle->isCompleteAndCorrect());
    NotificationRecorder recorder(*puzzle);
    puzzle->setUserAnswer(u"A"_s, {0, 0});
    puzzle->setUserAnswer(QString(), {0, 0});
    EXPECT_FALSE(recorder.names().contains(u"CompleteAndCorrectPuzzleNotification"_s));
    EXPECT_FALSE(puzzle->isCompleteAndCorrect());

    // Answers stored only on black squares do not help the white ones.
    const auto blackAnswers = makePuzzle(2, 1, {u"#"_s, QString()});
    blackAnswers->setPuzzleSpecifiedAnswers({u"Q"_s}, {0, 0});
    ASSERT_TRUE(blackAnswers->hasPuzzleSpecifiedAnswers());
    EXPECT_FALSE(blackAnswers->isCompleteAndCorrect());

    // Placeholder answers are no answers either.
    const auto placeholders = makePuzzle(1, 1, {u"X"_s});
    placeholders->programmaticSetUserAnswer(u"X"_s, {0, 0});
    EXPECT_FALSE(placeholders->isCompleteAndCorrect());
}

TEST_F(CrosswordPuzzleCompletionTest, IncompleteSquaresAreBlankOrMarkedExactlyIncorrect)
{
    const auto puzzle = makePuzzle(4, 1, {u"A"_s, u"B"_s, u"C"_s, u"#"_s});
    puzzle->programmaticSetUserAnswer(u"A"_s, {0, 0});
    puzzle->programmaticSetUserAnswer(u"Q"_s, {1, 0});
    puzzle->setCellStatus(PuzzleCellState::markedIncorrect, {0, 0});
    puzzle->setCellStatus(PuzzleCellState::markedCorrected, {1, 0});
    // The mark outweighs the letter. {0, 0} holds the right A but is marked incorrect, so it is
    // listed; {1, 0} holds a wrong Q but is marked corrected, so it is not; {2, 0} is blank. The
    // black {3, 0} stays out of the list although isIncompleteUserAnswer, asked directly, says
    // true.
    EXPECT_EQ(puzzle->incompleteSquares(), (QList<GridPosition> {{0, 0}, {2, 0}}));
    EXPECT_TRUE(puzzle->isIncomplete());
    EXPECT_TRUE(puzzle->isIncompleteUserAnswer({3, 0}));

    const PuzzleWord word({0, 0}, 3, PuzzleFocusDirection::across, 0, 0);
    EXPECT_EQ(puzzle->firstIncompleteGridPosition(word), (GridPosition {0, 0}));
    // Revealed replaces the incorrect mark and C fills the blank, so no square qualifies any more;
    // the wrong Q in the middle does not make the word incomplete.
    puzzle->setCellStatus(PuzzleCellState::markedRevealed, {0, 0});
    puzzle->programmaticSetUserAnswer(u"C"_s, {2, 0});
    EXPECT_FALSE(puzzle->firstIncompleteGridPosition(word).has_value());
    EXPECT_FALSE(puzzle->isIncompleteWord(word));
    EXPECT_FALSE(puzzle->isIncomplete());
}

TEST_F(CrosswordPuzzleCompletionTest, ProgressWithAnswers)
{
    const auto puzzle = makePuzzle(2, 1, {u"A"_s, u"B"_s});
    EXPECT_EQ(puzzle->completionProgress(), 0.0);
    puzzle->programmaticSetUserAnswer(u"A"_s, {0, 0});
    EXPECT_EQ(puzzle->completionProgress(), 0.5);
    puzzle->programmaticSetUserAnswer(u"C"_s, {1, 0});
    EXPECT_EQ(puzzle->completionProgress(), 0.5);
    puzzle->programmaticSetUserAnswer(u"B"_s, {1, 0});
    EXPECT_EQ(puzzle->completionProgress(), 1.0);
}

TEST_F(CrosswordPuzzleCompletionTest, ProgressWithoutAnswersCountsFilledSquares)
{
    const auto puzzle = makePuzzle(2, 1);
    puzzle->programmaticSetUserAnswer(u"Q"_s, {0, 0});
    EXPECT_EQ(puzzle->completionProgress(), 0.5);
    puzzle->programmaticSetUserAnswer(u"R"_s, {1, 0});
    EXPECT_EQ(puzzle->completionProgress(), 1.0);
    // Without answers any letter counts, but an incorrect mark takes its square out again: 2 of 2
    // falls to 1 of 2.
    puzzle->setCellStatus(PuzzleCellState::markedIncorrect, {1, 0});
    EXPECT_EQ(puzzle->completionProgress(), 0.5);
}

TEST_F(CrosswordPuzzleCompletionTest, CoalescedTimeFollowsTheTimerResetWhenThereIsOne)
{
    const auto puzzle = makePuzzle(1, 1);
    puzzle->setElapsedSolvingTime(300.0);
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::startTimer()));
    m_clock->advance(120.0);
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::stopTimer()));
    // The 120 seconds between start and stop are not added to the stored 300; with no reset in the
    // history the stored value stands.
    EXPECT_DOUBLE_EQ(puzzle->coalescedElapsedSolvingTime(), 300.0);

    m_clock->advance(10.0);
    puzzle->resetSolvingTimer();
    EXPECT_EQ(puzzle->elapsedSolvingTime(), 0.0);
    // The reset is itself a step of the current session, which is how the coalesced time can
    // follow it down to 0.
    EXPECT_EQ(puzzle->solvingHistory().currentSession().timedSolvingSteps().last().step.shorthandDescription(), u"/0");
    EXPECT_DOUBLE_EQ(puzzle->coalescedElapsedSolvingTime(), 0.0);
}
