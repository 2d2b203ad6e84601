// A real puzzle solved end to end through the grid's keys: clue numbers and Return to reach each word,
// letters to fill it, the floating field for squares holding more than one letter.

#include "GridTestSupport.h"

#include <TestSupport.h>

#include <VantrelFoundation/Model/PuzzleNotifications.h>

using namespace gridtest;

namespace
{

class PuzzleGridSolveTest : public GridFixture
{
protected:
    void goToClue(const PuzzleClue &clue)
    {
        type(QString::number(clue.displayNumber()));
        press(platform::KeyCharacter::Return);
        ASSERT_EQ(grid.activeWord().get(), clue.gridWord().get()) << "clue " << clue.displayNumber();
    }

    void typeAnswer(const PuzzleWord &word)
    {
        for (const GridPosition &square : word.gridPositions()) {
            ASSERT_EQ(grid.selectedSquare(), square);
            const QString answer = puzzle->puzzleSpecifiedAnswers(square).value(0);
            const bool oneLetter = answer.size() == 1 && answer.at(0) >= u'A' && answer.at(0) <= u'Z';
            if (oneLetter) {
                type(answer.toLower());
            } else {
                grid.beginSpecialAnswerEntry();
                host.specialAnswerText = answer;
                grid.endSpecialAnswerEntry();
                platform::MainQueue::drain();
            }
        }
    }
};

TEST_F(PuzzleGridSolveTest, TypingEveryAnswerSolvesAFifteenByFifteenPuzzleOnce)
{
    VANTREL_REQUIRE_FIXTURES(dir);
    auto loaded = CrosswordPuzzle::fromAcrossLiteData(vantrel::test::readFileBytes(dir / "puz" / "xdtools__alpha-bits.puz"));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->gridWidth(), 15);
    ASSERT_EQ(loaded->gridHeight(), 15);
    ASSERT_TRUE(loaded->hasPuzzleSpecifiedAnswers());
    // The file carries a partly filled grid; start from an empty one so every word is typed.
    loaded->clearUserAnswers();
    show(loaded);

    NotificationLog completions(puzzle.get(), {PuzzleNotification::completeAndCorrectPuzzle()});
    const qsizetype before = steps().size();

    for (const auto &clue : puzzle->acrossClues()) {
        goToClue(*clue);
        typeAnswer(*clue->gridWord());
    }
    // Squares that belong to no across word are reached through their down words.
    for (const auto &clue : puzzle->downClues()) {
        if (!puzzle->isIncompleteWord(*clue->gridWord()))
            continue;
        goToClue(*clue);
        typeAnswer(*clue->gridWord());
    }

    EXPECT_TRUE(puzzle->isCompleteAndCorrect());
    EXPECT_EQ(completions.count(PuzzleNotification::completeAndCorrectPuzzle()), 1);
    EXPECT_EQ(host.beeps, 0);
    const QStringList recorded = stepsSince(before);
    // 1 Across, then the first squares of the next across word.
    EXPECT_EQ(recorded.mid(0, 6), (QStringList {u"e@(0/0:A)"_s, u"e@(1/0:H)"_s, u"e@(2/0:A)"_s, u"e@(3/0:B)"_s, u"e@(6/0:C)"_s, u"e@(7/0:U)"_s}));
    for (const QString &step : recorded)
        EXPECT_TRUE(step.startsWith(u"e@("_s)) << step.toStdString();
}

} // namespace
