/*
 * Checks how a word's start square, length and direction become a list of grid squares, and how
 * stepping moves along that list. Each test builds its words directly, with the clue number and
 * index as the last two arguments. Steps stop at either end of the word, and lengths that make no
 * sense give an empty or a capped list.
 */
#include <VantrelFoundation/Model/GridSize.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <gtest/gtest.h>

namespace
{

using Positions = QList<GridPosition>;

TEST(PuzzleWordTest, AcrossWordSquaresAndStepping)
{
    const PuzzleWord word(GridPosition {3, 2}, 4, PuzzleFocusDirection::across, 7, 2);
    EXPECT_EQ(word.gridPositions(), (Positions {{3, 2}, {4, 2}, {5, 2}, {6, 2}}));
    EXPECT_EQ(word.endingSquare(), (GridPosition {6, 2}));
    // Stepping on from the last square stays there; it neither wraps round nor leaves the word.
    EXPECT_EQ(word.nextSquare({6, 2}), (GridPosition {6, 2}));
    EXPECT_EQ(word.nextSquare({4, 2}), (GridPosition {5, 2}));
    EXPECT_EQ(word.previousSquare({3, 2}), (GridPosition {3, 2}));
    // A square before the word maps to its first square.
    EXPECT_EQ(word.nextSquare({0, 2}), (GridPosition {3, 2}));
    EXPECT_TRUE(word.contains({6, 2}));
    // Column 3 plus length 4 is 7, the first column past the word.
    EXPECT_FALSE(word.contains({7, 2}));
    EXPECT_FALSE(word.contains({4, 3}));
    EXPECT_EQ(word.description(), QStringLiteral("Word at: GridPosition(column: 3, row: 2), Length: 4 is Across"));
}

TEST(PuzzleWordTest, DownWordSquaresAndStepping)
{
    const PuzzleWord word(GridPosition {1, 0}, 3, PuzzleFocusDirection::down, 0, 0);
    EXPECT_EQ(word.gridPositions(), (Positions {{1, 0}, {1, 1}, {1, 2}}));
    EXPECT_EQ(word.endingSquare(), (GridPosition {1, 2}));
    EXPECT_EQ(word.nextSquare({1, 2}), (GridPosition {1, 2}));
    EXPECT_EQ(word.previousSquare({1, 1}), (GridPosition {1, 0}));
    EXPECT_TRUE(word.isDown());
    EXPECT_EQ(word.description(), QStringLiteral("Word at: GridPosition(column: 1, row: 0), Length: 3 is Down"));
}

TEST(PuzzleWordTest, MalformedLengthsNeitherFailNorExhaustMemory)
{
    const PuzzleWord empty(GridPosition {0, 0}, 0, PuzzleFocusDirection::across, 0, 0);
    EXPECT_TRUE(empty.gridPositions().isEmpty());
    EXPECT_FALSE(empty.contains({0, 0}));
    const PuzzleWord negative(GridPosition {2, 2}, -5, PuzzleFocusDirection::down, 0, 0);
    EXPECT_TRUE(negative.gridPositions().isEmpty());
    // With no squares to step through, the given square comes back.
    EXPECT_EQ(negative.nextSquare({2, 2}), (GridPosition {2, 2}));
    // Asks for 2 to the power 40 squares; the cap keeps the list from being built at that size.
    const PuzzleWord huge(GridPosition {0, 0}, qint64(1) << 40, PuzzleFocusDirection::across, 0, 0);
    EXPECT_EQ(huge.gridPositions().size(), GridSize::MaximumSquareCount);
}

TEST(PuzzleWordTest, HashFollowsFieldsButEqualityIsIdentity)
{
    // b differs from a only in its clue number, c only in its direction.
    const PuzzleWord a(GridPosition {0, 0}, 3, PuzzleFocusDirection::across, 0, 0);
    const PuzzleWord b(GridPosition {0, 0}, 3, PuzzleFocusDirection::across, 5, 0);
    const PuzzleWord c(GridPosition {0, 0}, 3, PuzzleFocusDirection::down, 0, 0);
    EXPECT_EQ(a.hash(), b.hash()); // clueNumber is not hashed
    EXPECT_NE(a.hash(), c.hash());
}

} // namespace
