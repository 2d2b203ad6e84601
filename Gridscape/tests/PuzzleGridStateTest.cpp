// The grid's state between rules: the letter font fitted to the squares, geometry in the host's view, and
// what changing the puzzle or the switches redraws.

#include "GridTestSupport.h"

#include <Gridscape/GridscapeBundle.h>

#include <Platform/Core/Resources/Bundle.h>

using namespace gridtest;

namespace
{

// Builds a square grid without black squares: openRows(3) gives three rows of AAA. Words therefore
// run the full width and height.
QStringList openRows(int side)
{
    QStringList rows;
    for (int row = 0; row < side; ++row)
        rows.append(QString(side, u'A'));
    return rows;
}

class PuzzleGridStateTest : public GridFixture
{
};

TEST_F(PuzzleGridStateTest, TheFontIsRefittedOnlyWhenTheSquaresChangeSize)
{
    // One point goes to the closing line and the rest is shared out: (451 - 1) / 15 = 30. The font
    // is six tenths of the square, 0.6 × 30 = 18.
    host.size = QSizeF(451, 451);
    host.scale = 2.0;
    show(puzzleFromRows(openRows(15)));
    EXPECT_EQ(grid.cellSize(), QSizeF(30, 30));
    EXPECT_EQ(grid.cellSizeForCurrentInterface(), QSizeF(30, 30));
    EXPECT_DOUBLE_EQ(grid.fontPointSize(), 18.0);

    // One more pixel of frame leaves the squares as they were: the font is not touched, even if someone set it.
    grid.setFontPointSize(11.0);
    host.size = QSizeF(452, 452);
    EXPECT_FALSE(grid.refitFontIfCellSizeChanged());
    EXPECT_DOUBLE_EQ(grid.fontPointSize(), 11.0);

    // (601 - 1) / 15 = 40, a new square size, so the refit reports true and replaces the 11 points
    // set by hand with 0.6 × 40 = 24.
    host.size = QSizeF(601, 601);
    EXPECT_TRUE(grid.refitFontIfCellSizeChanged());
    EXPECT_EQ(grid.cellSizeForCurrentInterface(), QSizeF(40, 40));
    EXPECT_DOUBLE_EQ(grid.fontPointSize(), 24.0);
}

TEST_F(PuzzleGridStateTest, GeometryFollowsTheHostAndThePuzzle)
{
    host.size = QSizeF(451, 451);
    host.scale = 2.0;
    show(puzzleFromRows(openRows(15)));
    // The last square starts at 14 × 30 = 420 and ends at 450, leaving the final point for the
    // border. The inset takes 2 points off each side of a square.
    EXPECT_EQ(grid.displayRect(GridPosition {14, 14}), QRectF(420, 420, 30, 30));
    EXPECT_EQ(grid.insetDisplayRect(GridPosition {0, 0}), QRectF(2, 2, 26, 26));
    // QRectF takes a width and a height, so both calls cover 29.5 to 61. The same span ends at
    // index 2 for rows but at 3 for columns, so the two methods are not interchangeable.
    EXPECT_EQ(grid.rowRange(QRectF(0, 29.5, 10, 31.5)), (PuzzleGridGeometry::IndexRange {0, 2}));
    EXPECT_EQ(grid.columnRange(QRectF(29.5, 0, 31.5, 10)), (PuzzleGridGeometry::IndexRange {0, 3}));
    EXPECT_EQ(grid.puzzleGridLineWidth(), 1.0);
    EXPECT_EQ(grid.gridPositions().size(), 225);

    show(puzzleFromRows({u"ABC"_s, u"DEF"_s}));
    // Positions run row by row, with the column changing fastest.
    EXPECT_EQ(grid.gridPositions(), (QList<GridPosition> {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    // A host without width gives squares of zero size in both directions, although its height is
    // still 451.
    host.size = QSizeF(0, 451);
    EXPECT_EQ(grid.cellSize(), QSizeF(0, 0));
    EXPECT_EQ(grid.displayRect(GridPosition {2, 1}), QRectF(0, 0, 0, 0));
}

TEST_F(PuzzleGridStateTest, DroppingThePuzzleKeepsTheSelection)
{
    show(puzzleFromRows(openRows(5)));
    grid.setSelectedSquare(GridPosition {3, 2});
    const auto word = grid.activeWord();
    // Without a puzzle there are no positions to list, yet the selection and the active word stay
    // as they were.
    grid.setPuzzle(nullptr);
    EXPECT_EQ(grid.selectedSquare(), (GridPosition {3, 2}));
    EXPECT_EQ(grid.activeWord(), word);
    EXPECT_TRUE(grid.gridPositions().isEmpty());
}

TEST_F(PuzzleGridStateTest, TheHighlightSwitchRedrawsTheActiveWordOnly)
{
    show(puzzleFromRows(openRows(5)));
    host.redisplayedRects.clear();
    // Showing the puzzle may already have redrawn the whole view, so the count is compared with
    // this starting value and not with zero.
    const int wholeView = host.wholeViewRedisplays;
    grid.setHighlightsFocusedWord(false);
    EXPECT_EQ(host.redisplayedRects, QList<QRectF> {grid.displayRect(*grid.activeWord())});
    EXPECT_EQ(host.wholeViewRedisplays, wholeView);
}

TEST(GridscapeBundleTest, TheStringTableIsCompiledIn)
{
    const auto table = GridscapeBundle().resourceData(u"Localizable.strings"_s, u"plist"_s);
    // The table is dereferenced in the loop, so a missing one has to end the test here.
    ASSERT_TRUE(table);
    for (const char *key : {"Last Square Entry", "Clear", "Toggle Circle", "Puzzle Answers Unavailable", "Puzzle Answers"})
        EXPECT_TRUE(table->contains(key)) << key;
}

} // namespace
