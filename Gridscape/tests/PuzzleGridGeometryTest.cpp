/*
 * Checks the arithmetic that turns a view's frame into squares, lines, rectangles, index ranges
 * and a letter size. The functions take plain numbers and sizes, so no grid, puzzle or host is
 * built. Square sizes and letter sizes are checked from tables; line widths, rectangles and ranges
 * have written-out cases at their limits. At the end the letter size is also compared with a slow
 * step-by-step calculation over many widths.
 */
#include <Gridscape/Grid/PuzzleGridGeometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using namespace PuzzleGridGeometry;

namespace
{

// One frame with its grid and display scale, and the size a square must get. The expected width
// and height may differ.
struct CellSizeCase
{
    const char *name;
    QSizeF frame;
    qint64 gridWidth;
    qint64 gridHeight;
    double scale;
    QSizeF expected;
};

void PrintTo(const CellSizeCase &c, std::ostream *os)
{
    *os << c.name;
}

class CellSizeTest : public ::testing::TestWithParam<CellSizeCase>
{
};

TEST_P(CellSizeTest, SharesTheFrameLessOneLineAmongTheSquares)
{
    const CellSizeCase &c = GetParam();
    EXPECT_EQ(cellSize(c.frame, c.gridWidth, c.gridHeight, c.scale), c.expected);
}

// Worked through: 451 less a line of 2, over 15 squares, is 29.93 and is cut to 29 at scale 1. For
// 100 over 6 squares at scale 2, 99 / 6 gives 16.5, which is whole in device pixels. In {300, 10}
// the width alone would give 19, but the height comes to 0, and then both become the line width.
INSTANTIATE_TEST_SUITE_P(Frames, CellSizeTest,
    ::testing::Values(
        // Squares of about 30 points get thick lines at scale 1 only: the same frame gives 30 at scale 2, 29 at scale 1.
        CellSizeCase {"Grid15In451AtScale2", {451, 451}, 15, 15, 2.0, {30, 30}}, CellSizeCase {"Grid15In451AtScale1", {451, 451}, 15, 15, 1.0, {29, 29}},
        CellSizeCase {"NotForcedSquare", {301, 101}, 10, 5, 1.0, {29, 19}}, CellSizeCase {"HalfPixelsAtScale2", {100, 100}, 6, 6, 2.0, {16.5, 16.5}},
        CellSizeCase {"ZeroWidth", {0, 300}, 15, 15, 1.0, {0, 0}}, CellSizeCase {"NegativeHeight", {300, -1}, 15, 15, 1.0, {0, 0}},
        CellSizeCase {"NoGridCountsAsOneSquare", {100, 50}, 0, 0, 1.0, {98, 48}}, CellSizeCase {"OneColumnLikeNoGrid", {100, 50}, 1, 1, 1.0, {98, 48}},
        CellSizeCase {"AlignedToZeroBecomesLineWidth", {10, 10}, 15, 15, 1.0, {1, 1}},
        CellSizeCase {"OneDimensionZeroBecomesLineWidth", {300, 10}, 15, 15, 1.0, {1, 1}}),
    [](const ::testing::TestParamInfo<CellSizeCase> &info) { return std::string(info.param.name); });

// The limit of 30 belongs to the thick side, and a scale of 1.5 still counts as standard; at scale
// 2 even a square of 40 gets the thin line.
TEST(PuzzleGridGeometryTest, LineWidthIsThickOnlyForLargeSquaresAtStandardResolution)
{
    EXPECT_EQ(puzzleGridLineWidth(29.9, 1.0), 1.0);
    EXPECT_EQ(puzzleGridLineWidth(30.0, 1.0), 2.0);
    EXPECT_EQ(puzzleGridLineWidth(30.0, 1.5), 2.0);
    EXPECT_EQ(puzzleGridLineWidth(40.0, 2.0), 1.0);
    EXPECT_EQ(puzzleGridLineWidth(40.0, 0.0), 2.0) << "an unknown scale counts as 1";
}

TEST(PuzzleGridGeometryTest, SquareRectanglesAreAlignedOutwardToDevicePixels)
{
    EXPECT_EQ(displayRect(GridPosition {14, 14}, QSizeF(30, 30), 2.0), QRectF(420, 420, 30, 30));
    // 29.5 × 29.5 squares at scale 1: the second square spans 29.5…59, widened to whole pixels.
    EXPECT_EQ(displayRect(GridPosition {1, 0}, QSizeF(29.5, 29.5), 1.0), QRectF(29, 0, 30, 30));
    // At scale 2 the same square already lies on device pixels.
    EXPECT_EQ(displayRect(GridPosition {1, 0}, QSizeF(29.5, 29.5), 2.0), QRectF(29.5, 0, 29.5, 29.5));
    // Products with rounding errors are not pushed out by a pixel.
    EXPECT_EQ(displayRect(GridPosition {3, 7}, QSizeF(0.1 * 3, 0.1 * 3), 10.0), QRectF(0.9, 2.1, 0.3, 0.3));
    // The square spans 30 to 60; 2 points come off each side, as much as the line width at this
    // size and scale, which leaves 26.
    EXPECT_EQ(insetDisplayRect(GridPosition {1, 1}, QSizeF(30, 30), 1.0), QRectF(32, 32, 26, 26));
}

TEST(PuzzleGridGeometryTest, SquaresOfNoSizeGiveEmptyRectanglesAtTheOrigin)
{
    // A frame without width gives squares of 0 × 0, so each position, even {7, 9}, falls on the
    // origin.
    const QSizeF size = cellSize(QSizeF(0, 200), 15, 15, 1.0);
    EXPECT_EQ(displayRect(GridPosition {0, 0}, size, 1.0), QRectF(0, 0, 0, 0));
    EXPECT_EQ(displayRect(GridPosition {7, 9}, size, 1.0), QRectF(0, 0, 0, 0));
}

TEST(PuzzleGridGeometryTest, UnionOfSquaresCoversEachOfThemAndNothingForNone)
{
    const QList<GridPosition> word {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}};
    EXPECT_EQ(displayRect(word, QSizeF(30, 30), 1.0), QRectF(60, 90, 150, 30));
    EXPECT_TRUE(displayRect(QList<GridPosition> {}, QSizeF(30, 30), 1.0).isNull());
    // The union is one bounding rectangle: two squares at opposite corners also take in the seven
    // between them that were not listed.
    EXPECT_EQ(displayRect(QList<GridPosition> {{0, 0}, {2, 2}}, QSizeF(30, 30), 1.0), QRectF(0, 0, 90, 90));
}

TEST(PuzzleGridGeometryTest, RowsRoundTheLastEdgeDownAndColumnsUp)
{
    const QSizeF size(30, 30);
    // Both ranges run from 29.5 to 61. The first edge falls in square 0 and 61 / 30 is 2.03, which
    // gives 2 for rows and 3 for columns. The last index is part of the range.
    EXPECT_EQ(rowRange(QRectF(0, 29.5, 10, 61 - 29.5), size, 15), (IndexRange {0, 2}));
    EXPECT_EQ(columnRange(QRectF(29.5, 0, 61 - 29.5, 10), size, 15), (IndexRange {0, 3}));
    // Clamped to the grid on both sides.
    EXPECT_EQ(rowRange(QRectF(0, -50, 10, 1000), size, 15), (IndexRange {0, 14}));
    EXPECT_EQ(columnRange(QRectF(-50, 0, 1000, 10), size, 15), (IndexRange {0, 14}));
}

// {0, 0} is also the range of the first square alone, so a caller cannot tell from the result that
// nothing was hit.
TEST(PuzzleGridGeometryTest, RangesOutsideTheGridOrWithoutSquaresAreZeroToZero)
{
    const QSizeF size(30, 30);
    EXPECT_EQ(rowRange(QRectF(0, 1000, 10, 100), size, 15), (IndexRange {0, 0}));
    EXPECT_EQ(columnRange(QRectF(1000, 0, 100, 10), size, 15), (IndexRange {0, 0}));
    EXPECT_EQ(rowRange(QRectF(0, 0, 100, 100), size, 0), (IndexRange {0, 0}));
    EXPECT_EQ(columnRange(QRectF(0, 0, 100, 100), QSizeF(0, 0), 15), (IndexRange {0, 0}));
    // An infinite height must be limited to the grid before it becomes an index, because
    // converting infinity to an integer is undefined.
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(rowRange(QRectF(0, 0, 10, infinity), size, 15), (IndexRange {0, 14}));
}

struct FontFitCase
{
    const char *name;
    double pointSize;
    double cellWidth;
    double expected;
};

void PrintTo(const FontFitCase &c, std::ostream *os)
{
    *os << c.name;
}

class FontFitTest : public ::testing::TestWithParam<FontFitCase>
{
};

TEST_P(FontFitTest, EndsWithinHalfAPointOfSixTenthsOfTheSquare)
{
    const FontFitCase &c = GetParam();
    EXPECT_DOUBLE_EQ(fittedLetterFontPointSize(c.pointSize, c.cellWidth), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Squares, FontFitTest,
    ::testing::Values(FontFitCase {"GrowsFrom14To18", 14, 30, 18}, FontFitCase {"ShrinksFrom30To18", 30, 30, 18}, FontFitCase {"AlreadyFitted", 18, 30, 18},
        FontFitCase {"GrowsJustPastTheTarget", 14, 24, 14.5}, FontFitCase {"ShrinksJustBelowTheTarget", 30.2, 30, 17.7},
        FontFitCase {"KeepsOddStartingSizesOnTheirGrid", 14.3, 30, 18.3}, FontFitCase {"HugeSquares", 20, 1e6, 600000},
        FontFitCase {"NarrowSquare", 14, 1.7, 1.0},
        // Below about 0.83 points the walk would reach 0, which Qt refuses, and never end.
        FontFitCase {"TinySquareStopsAtTheFloor", 14, 0.5, 0.5}, FontFitCase {"SquareOfATenthStopsAtTheFloor", 14, 0.1, 0.5},
        FontFitCase {"NoWidthKeepsTheSize", 14, 0, 14}, FontFitCase {"NegativeWidthKeepsTheSize", 14, -3, 14}),
    [](const ::testing::TestParamInfo<FontFitCase> &info) { return std::string(info.param.name); });

// The half-point walk the closed form replaces, bounded so the test itself cannot hang.
double walkedFontSize(double pointSize, double cellWidth)
{
    double size = pointSize;
    // The direction is settled once, from the starting size. Decided anew at each step, a size off
    // the target would swing back and forth across it.
    const bool grow = size / cellWidth < 0.6;
    for (int steps = 0; steps < 100000; ++steps) {
        if (grow ? !(size / cellWidth < 0.6) : !(size / cellWidth > 0.6))
            return size;
        size += grow ? 0.5 : -0.5;
    }
    // NaN equals nothing, so running out of steps fails the comparison and cannot pass for a
    // result.
    return std::nan("");
}

TEST(PuzzleGridGeometryTest, ClosedFormFontFitMatchesTheHalfPointWalk)
{
    for (const double start : {8.0, 14.0, 14.25, 30.0, 72.0}) {
        // The widths start at 1.7, where the target of 1.02 is still above the floor of 0.5. Below
        // the floor the two would differ, since this walk has none. The start of 14.25 covers
        // sizes that are not on a half point.
        for (double width = 1.7; width < 400; width += 0.37)
            ASSERT_DOUBLE_EQ(fittedLetterFontPointSize(start, width), walkedFontSize(start, width)) << "from " << start << " for width " << width;
    }
}

} // namespace
