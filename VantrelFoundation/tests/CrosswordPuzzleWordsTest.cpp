/*
 * Checks how a CrosswordPuzzle finds clues and words: by displayed number, by square and
 * direction, and by stepping from one word to another. Clues are built with stored numbers that
 * count from 0, while the lookups take and return displayed numbers, which are one higher. Across
 * followed by down acts as one list, and that order decides both where stepping wraps and which
 * clue wins a shared number. The last two tests feed in damaged indexes and inconsistent lists.
 */
#include "PuzzleTestSupport.h"

#include <gtest/gtest.h>

using namespace puzzletest;
using Direction = PuzzleFocusDirection;

namespace
{

// A 3 × 3 grid without black squares: across 1, 4, 5 (stored 0, 3, 4) and down 1, 2, 3 (stored 0, 1, 2).
std::shared_ptr<CrosswordPuzzle> makeCluedPuzzle()
{
    auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
    // The last argument of each clue is its index within its own direction's list, so it restarts
    // at 0 for the down clues.
    puzzle->setAcrossClues({makeClue(u"A1"_s, 0, {0, 0}, 3, Direction::across, 0), makeClue(u"A4"_s, 3, {0, 1}, 3, Direction::across, 1),
        makeClue(u"A5"_s, 4, {0, 2}, 3, Direction::across, 2)});
    puzzle->setDownClues({makeClue(u"D1"_s, 0, {0, 0}, 3, Direction::down, 0), makeClue(u"D2"_s, 1, {1, 0}, 3, Direction::down, 1),
        makeClue(u"D3"_s, 2, {2, 0}, 3, Direction::down, 2)});
    return puzzle;
}

} // namespace

TEST(CrosswordPuzzleWordsTest, PuzzleWithoutClues)
{
    const auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
    EXPECT_EQ(puzzle->highestClueNumber(), 0);
    EXPECT_EQ(puzzle->firstClue(), nullptr);
    // An unknown number yields the corner square, so the result alone cannot tell a missing clue
    // from one that starts at {0, 0}.
    EXPECT_EQ(puzzle->clueLocation(1), (GridPosition {0, 0}));
    const PuzzleWord stray({0, 0}, 3, Direction::across, 0, 0);
    EXPECT_EQ(puzzle->nextWord(stray), nullptr);
}

TEST(CrosswordPuzzleWordsTest, NumbersAndLocationsAreTheDisplayedOnes)
{
    const auto puzzle = makeCluedPuzzle();
    EXPECT_EQ(puzzle->highestClueNumber(), 5);
    EXPECT_EQ(puzzle->clueNumber({0, 0}), 1);
    EXPECT_EQ(puzzle->clueNumber({2, 0}), 3);
    // This square lies inside A4 and D2 but starts neither. The answer 0 is free for that because
    // displayed numbers here begin at 1.
    EXPECT_EQ(puzzle->clueNumber({1, 1}), 0);
    EXPECT_EQ(puzzle->clueLocation(1), (GridPosition {0, 0}));
    EXPECT_EQ(puzzle->clueLocation(4), (GridPosition {0, 1}));
    EXPECT_EQ(puzzle->clueLocation(99), (GridPosition {0, 0}));
    EXPECT_EQ(puzzle->allClues().size(), 6);
    // The three across clues take indexes 0 to 2, so index 3 is the first down clue.
    EXPECT_EQ(puzzle->allClues().at(3)->text(), u"D1");
    // Comparing addresses requires the list itself to be returned by reference, not an equal copy.
    EXPECT_EQ(&puzzle->clues(Direction::down), &puzzle->downClues());
    EXPECT_EQ(puzzle->firstClue()->text(), u"A1");
}

TEST(CrosswordPuzzleWordsTest, SeventyEightCluesGiveSeventyEight)
{
    const auto puzzle = CrosswordPuzzle::make(GridSize {78, 1});
    CrosswordPuzzle::ClueList clues;
    // Stored numbers run from 0 to 77, so the highest displayed one is 77 + 1 = 78.
    for (qint64 i = 0; i < 78; ++i)
        clues.append(makeClue(u"c"_s, i, {i, 0}, 1, Direction::down, i));
    puzzle->setDownClues(clues);
    EXPECT_EQ(puzzle->highestClueNumber(), 78);
    // Without across clues the first clue exists only when the across number would not be lower.
    EXPECT_EQ(puzzle->firstClue(), nullptr);
}

TEST(CrosswordPuzzleWordsTest, FirstClueIsTheLowerNumberWithTiesToAcross)
{
    const auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
    // Displayed, these are 4 across and 1 down, so down wins. The tie is covered by
    // makeCluedPuzzle, where A1 and D1 share a number and A1 comes first.
    puzzle->setAcrossClues({makeClue(u"A4"_s, 3, {0, 1}, 3, Direction::across, 0)});
    puzzle->setDownClues({makeClue(u"D1"_s, 0, {0, 0}, 3, Direction::down, 0)});
    EXPECT_EQ(puzzle->firstClue()->text(), u"D1");
}

TEST(CrosswordPuzzleWordsTest, LookupsByDirectionAndSquare)
{
    const auto puzzle = makeCluedPuzzle();
    EXPECT_EQ(puzzle->clueForWord({1, 1}, Direction::across)->text(), u"A4");
    EXPECT_EQ(puzzle->clueForWord({1, 1}, Direction::down)->text(), u"D2");
    // No word covers a square outside the grid, and the lookup answers null instead of failing.
    EXPECT_EQ(puzzle->clueForWord({5, 5}, Direction::down), nullptr);
    EXPECT_EQ(puzzle->word({2, 2}, Direction::across), puzzle->acrossClues().at(2)->gridWord());
}

TEST(CrosswordPuzzleWordsTest, SteppingWrapsBetweenTheLists)
{
    const auto puzzle = makeCluedPuzzle();
    const auto &across = puzzle->acrossClues();
    const auto &down = puzzle->downClues();
    EXPECT_EQ(puzzle->nextWord(*across.at(0)->gridWord()), across.at(1)->gridWord());
    // Six words form one ring: across at positions 0 to 2, down at 3 to 5. Stepping past position
    // 2 enters the down list, and past 5 returns to 0.
    EXPECT_EQ(puzzle->nextWord(*across.at(2)->gridWord()), down.at(0)->gridWord());
    EXPECT_EQ(puzzle->nextWord(*down.at(2)->gridWord()), across.at(0)->gridWord());
    EXPECT_EQ(puzzle->previousWord(*across.at(0)->gridWord()), down.at(2)->gridWord());
    EXPECT_EQ(puzzle->previousWord(*down.at(0)->gridWord()), across.at(2)->gridWord());
    EXPECT_EQ(puzzle->word(*across.at(1)->gridWord(), 0), across.at(1)->gridWord());
    // Whole rounds come back to the same word, also for huge offsets.
    EXPECT_EQ(puzzle->word(*across.at(1)->gridWord(), 6), across.at(1)->gridWord());
    // 6000000000000 is a multiple of 6, so only one step back remains, from position 1 to 0.
    // Walking the steps one at a time would take far too long.
    EXPECT_EQ(puzzle->word(*across.at(1)->gridWord(), -6000000000001), across.at(0)->gridWord());
}

TEST(CrosswordPuzzleWordsTest, DamagedClueIndexesNeitherHangNorCrash)
{
    const auto puzzle = CrosswordPuzzle::make(GridSize {3, 1});
    puzzle->setAcrossClues({makeClue(u"A1"_s, 0, {0, 0}, 3, Direction::across, 0)});
    // Behind the one across clue this index comes to 1 + (max - 1) = max, so plain arithmetic
    // would overflow on the next step.
    const PuzzleWord damaged({0, 0}, 3, Direction::down, 0, std::numeric_limits<qint64>::max() - 1);
    EXPECT_EQ(puzzle->nextWord(damaged), puzzle->acrossClues().constFirst()->gridWord());
    // With a single word in the ring, every offset has to land on it. A C++ remainder keeps the
    // sign of a negative dividend, so it cannot serve as an index unadjusted.
    const PuzzleWord negative({0, 0}, 3, Direction::across, 0, -1000);
    EXPECT_EQ(puzzle->previousWord(negative), puzzle->acrossClues().constFirst()->gridWord());
    EXPECT_EQ(puzzle->nextWord(negative), puzzle->acrossClues().constFirst()->gridWord());
}

TEST(CrosswordPuzzleWordsTest, EachNumberLocatesTheLastClueWithItInAcrossThenDownOrder)
{
    // Each clue: stored number and start. The lists need not be in order, nor consistent with each other.
    struct Clue
    {
        qint64 number;
        GridPosition start;
    };
    struct Row
    {
        const char *name;
        QList<Clue> across;
        QList<Clue> down;
        QList<std::pair<qint64, GridPosition>> expected;
    };
    // In the first row stored number 0 occurs in both lists; displayed number 1 therefore gives
    // the down start {2, 2}. Displayed 3 would need a stored 2, which is absent, so {0, 0} is
    // expected.
    const QList<Row> rows {
        {"InOrderDownWinsATie", {{0, {0, 0}}, {3, {0, 1}}}, {{0, {2, 2}}, {1, {1, 0}}}, {{1, {2, 2}}, {2, {1, 0}}, {4, {0, 1}}, {3, {0, 0}}}},
        {"ListsOutOfOrder", {{4, {4, 0}}, {0, {0, 0}}, {2, {2, 0}}}, {{1, {1, 0}}, {0, {0, 4}}}, {{1, {0, 4}}, {2, {1, 0}}, {3, {2, 0}}, {5, {4, 0}}}},
        {"OneNumberTwiceInAList", {{0, {0, 0}}, {0, {1, 1}}}, {}, {{1, {1, 1}}}},
        {"NegativeAndHugeNumbers", {{-6, {1, 0}}, {999999999999, {2, 0}}}, {{-6, {3, 0}}}, {{-5, {3, 0}}, {1000000000000, {2, 0}}, {0, {0, 0}}}},
        {"OnlyDown", {}, {{2, {2, 0}}, {1, {1, 0}}}, {{2, {1, 0}}, {3, {2, 0}}, {1, {0, 0}}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto puzzle = CrosswordPuzzle::make(GridSize {5, 5});
        // The size before the append serves as the new clue's index, giving 0, 1, 2 in list order
        // even when the clue numbers are not sorted.
        const auto clues = [](const QList<Clue> &list, Direction direction) {
            CrosswordPuzzle::ClueList made;
            for (const Clue &clue : list)
                made.append(makeClue(u"c"_s, clue.number, clue.start, 1, direction, made.size()));
            // A missing clue is passed over.
            made.append(nullptr);
            return made;
        };
        puzzle->setClues(clues(row.across, Direction::across), clues(row.down, Direction::down));
        for (const auto &[number, start] : row.expected)
            EXPECT_EQ(puzzle->clueLocation(number), start) << number;
    }
}
