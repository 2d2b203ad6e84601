#include <Gridscape/Printing/PrintedPageGeometry.h>

#include <gtest/gtest.h>

using namespace PrintedPageGeometry;

namespace
{
// A content rectangle of 540 × 650 points under a 50-point header band, a 15 × 15 grid of 20-point cells
// (301 × 301), 10-point clue text and columns aimed at 130 points.
const QRectF content(0, 50, 540, 650);
constexpr qreal cell = 20;
constexpr qreal sample = 130;
constexpr qreal fontSize = 10;

QRectF gridFrame(GridPagePosition position)
{
    const QSizeF size = gridSize(15, 15, cell);
    return QRectF(gridOrigin(position, true, content, size), size);
}

std::string describe(const QList<QRectF> &rects)
{
    std::string text;
    for (const QRectF &r : rects)
        text += "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height()) + ")";
    return text;
}
} // namespace

TEST(PrintedPageGeometry, StartingCellSizeFollowsTheBackingPixels)
{
    // 540 × 0.65 ÷ 15 = 23.4 points.
    const QRectF area(0, 0, 540, 700);
    EXPECT_DOUBLE_EQ(initialCellSize(area, 15, 0.65, 2), 23.5);
    EXPECT_DOUBLE_EQ(initialCellSize(area, 15, 0.65, 1), 23);
    EXPECT_DOUBLE_EQ(initialCellSize(area, 0, 0.65, 1), 0);
}

struct OriginCase
{
    const char *name;
    GridPagePosition position;
    bool withClues;
    QPointF origin;
};

class GridCorner : public testing::TestWithParam<OriginCase>
{
};

TEST_P(GridCorner, StandsInThePositionsCornerOnlyWithClues)
{
    EXPECT_EQ(gridOrigin(GetParam().position, GetParam().withClues, content, gridSize(15, 15, cell)), GetParam().origin);
}

INSTANTIATE_TEST_SUITE_P(PrintedPageGeometry, GridCorner,
    testing::Values(OriginCase {"TopLeft", GridPagePosition::topLeft, true, {0, 50}}, OriginCase {"TopRight", GridPagePosition::topRight, true, {239, 50}},
        OriginCase {"BottomLeft", GridPagePosition::bottomLeft, true, {0, 399}}, OriginCase {"BottomRight", GridPagePosition::bottomRight, true, {239, 399}},
        OriginCase {"Unspecified", GridPagePosition::unspecified, true, {0, 50}}, OriginCase {"SeparatePage", GridPagePosition::separatePage, true, {0, 50}},
        OriginCase {"BottomRightWithoutClues", GridPagePosition::bottomRight, false, {0, 50}}),
    [](const testing::TestParamInfo<OriginCase> &info) { return std::string(info.param.name); });

TEST(PrintedPageGeometry, GridAreaWidensTheFrameAndReachesBelowIt)
{
    EXPECT_EQ(gridArea(QRectF(0, 50, 301, 301)), QRectF(-2, 60, 313, 321));
    EXPECT_EQ(gridArea(QRectF()), QRectF(-2, 10, 12, 20)) << "no grid: the empty rectangle at the origin";
}

struct ColumnCase
{
    const char *name;
    GridPagePosition position;
    QList<QRectF> expected;
};

class ClueColumns : public testing::TestWithParam<ColumnCase>
{
};

TEST_P(ClueColumns, RunUnderAndBesideTheGridInThePositionsOrder)
{
    const QRectF grid = gridFrame(GetParam().position);
    const QList<QRectF> columns = columnRects(GetParam().position, content, gridArea(grid), grid.width(), sample, fontSize);
    EXPECT_EQ(columns, GetParam().expected) << describe(columns);
}

// The grid (301 wide) holds two columns of 150.5; the 227 points beside it (540 − 313) two of 113.5.
INSTANTIATE_TEST_SUITE_P(PrintedPageGeometry, ClueColumns,
    testing::Values(
        // Under the grid (from 20 points below it), then beside it from the grid area's right edge, full height.
        ColumnCase {"TopLeft", GridPagePosition::topLeft, {{0, 371, 150.5, 329}, {150.5, 371, 150.5, 329}, {311, 50, 113.5, 650}, {424.5, 50, 113.5, 650}}},
        // Left of the grid at full height, then under it from the grid area's left edge.
        ColumnCase {"TopRight", GridPagePosition::topRight, {{0, 50, 113.5, 650}, {113.5, 50, 113.5, 650}, {237, 371, 150.5, 329}, {387.5, 371, 150.5, 329}}},
        // Above the grid, down to 10 points below its top, then beside it.
        ColumnCase {"BottomLeft", GridPagePosition::bottomLeft, {{0, 50, 150.5, 359}, {150.5, 50, 150.5, 359}, {311, 50, 113.5, 650}, {424.5, 50, 113.5, 650}}},
        ColumnCase {
            "BottomRight", GridPagePosition::bottomRight, {{0, 50, 113.5, 650}, {113.5, 50, 113.5, 650}, {237, 50, 150.5, 359}, {387.5, 50, 150.5, 359}}},
        // The grid stands top-left, yet the columns sharing its width keep the top band, over the grid.
        ColumnCase {
            "Unspecified", GridPagePosition::unspecified, {{0, 50, 150.5, 329}, {150.5, 50, 150.5, 329}, {311, 50, 113.5, 650}, {424.5, 50, 113.5, 650}}}),
    [](const testing::TestParamInfo<ColumnCase> &info) { return std::string(info.param.name); });

TEST(PrintedPageGeometry, WithoutAGridTheColumnsFillTheWidth)
{
    const QList<QRectF> columns = columnRects(GridPagePosition::unspecified, content, gridArea(QRectF()), 0, sample, fontSize);
    EXPECT_EQ(columns, (QList<QRectF> {{0, 50, 135, 650}, {135, 50, 135, 650}, {270, 50, 135, 650}, {405, 50, 135, 650}})) << describe(columns);
}

TEST(PrintedPageGeometry, ContinuationPagesUseThePageOneGridsWidth)
{
    // An empty grid area, but the first run still shares the width of page 1's grid.
    const QList<QRectF> columns = columnRects(GridPagePosition::unspecified, content, QRectF(), 301, sample, fontSize);
    EXPECT_EQ(columns, (QList<QRectF> {{0, 50, 150.5, 650}, {150.5, 50, 150.5, 650}, {301, 50, 135, 650}})) << describe(columns);
}

struct DroppedCase
{
    const char *name;
    QRectF content;
    qreal fontSize;
    int expectedColumns;
};

class SmallColumns : public testing::TestWithParam<DroppedCase>
{
};

TEST_P(SmallColumns, AreDroppedWhenNotWiderThanEightOrTallerThanSixTimesTheFontSize)
{
    const DroppedCase &c = GetParam();
    EXPECT_EQ(columnRects(GridPagePosition::topLeft, c.content, QRectF(), 0, sample, c.fontSize).size(), c.expectedColumns);
}

INSTANTIATE_TEST_SUITE_P(PrintedPageGeometry, SmallColumns,
    testing::Values(DroppedCase {"WideEnough", {0, 0, 130, 61}, 10, 1}, DroppedCase {"ExactlyEightTimesWide", {0, 0, 80, 200}, 10, 0},
        DroppedCase {"ExactlySixTimesHigh", {0, 0, 130, 60}, 10, 0}, DroppedCase {"NarrowerThanHalfAColumn", {0, 0, 60, 200}, 10, 0},
        DroppedCase {"LargeTextDropsEverything", content, 20, 0}),
    [](const testing::TestParamInfo<DroppedCase> &info) { return std::string(info.param.name); });
