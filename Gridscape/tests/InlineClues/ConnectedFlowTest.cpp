// The connected flow on hand-built flows: positions and offsets, column starts, visible heights, whole items,
// the largest first-column start and the search for a column's start, then properties over random flows.

#include <Gridscape/InlineClues/ConnectedFlow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using inlineclues::ConnectedFlow;

namespace
{

using namespace Qt::StringLiterals;

/** A flow of columns of the given heights (all 100 wide) whose items have the given heights in every column. */
ConnectedFlow flowOf(const std::vector<double> &columnHeights, const std::vector<std::vector<double>> &itemHeights)
{
    // The item count comes from the first column's list, so at least one column is needed and the
    // lists of the other columns must be equally long.
    QList<inlineclues::WrappedLayoutItem> items;
    for (size_t k = 0; k < itemHeights.front().size(); ++k)
        items.append({u"item-"_s + QString::number(k), inlineclues::WrappedLayoutItem::Heading {}, int(k)});
    QList<QRectF> frames;
    for (size_t c = 0; c < columnHeights.size(); ++c)
        frames.append(QRectF(100.0 * double(c), 0, 100, columnHeights[c]));
    return ConnectedFlow(u"flow"_s, items, frames, itemHeights);
}

/** Two columns of height 100, three items of height 60 in both. */
ConnectedFlow twoColumnExample()
{
    return flowOf({100, 100}, {{60, 60, 60}, {60, 60, 60}});
}

} // namespace

TEST(ConnectedFlow, TwoColumnExample)
{
    const ConnectedFlow flow = twoColumnExample();
    // There is one entry more than there are items: the last, 180, is the total height of the
    // flow.
    const std::vector<double> tops {0, 60, 120, 180};
    EXPECT_EQ(flow.itemTops, (std::vector<std::vector<double>> {tops, tops}));
    EXPECT_EQ(flow.columnStarts(0), (std::vector<double> {0, 1}));
    // Column 0 ends at 100, inside item 1 (60 to 120), so item 1 moves whole to column 1 and
    // column 0 shows only the 60 points of item 0. Column 1 still has 120 points ahead of it and
    // is limited by its own height of 100.
    EXPECT_EQ(flow.visibleHeights(flow.columnStarts(0)), (std::vector<double> {60, 100}));
    // A third of item 0 brings column 0's bottom to the end of item 1, so column 1 starts at item 2 and reaches the end.
    EXPECT_NEAR(flow.maximumFirstColumnStart, 1.0 / 3.0, 1e-5);
    // The maximum is checked only to within 1e-5 and may lie just below the step at one third.
    // Adding the tolerance puts the start on or past that step.
    EXPECT_EQ(flow.columnStarts(flow.maximumFirstColumnStart + 1e-5), (std::vector<double> {flow.maximumFirstColumnStart + 1e-5, 2}));
    // The lower end of a column's range is where it starts while the first column rests at 0.
    ASSERT_EQ(flow.columnRanges.size(), 2u);
    EXPECT_EQ(flow.columnRanges[0].first, 0);
    EXPECT_EQ(flow.columnRanges[1].first, 1);
}

TEST(ConnectedFlow, OffsetsAndPositionsAtTheEdges)
{
    const ConnectedFlow flow = twoColumnExample();
    struct Case
    {
        const char *name;
        double position;
        double offset;
    };
    // Inside an item the offset grows in proportion to its height: 1.5 gives 60 + 0.5 * 60 = 90.
    // Positions after the last item stop at the total, while negative ones are carried on with the
    // height of item 0, so -0.5 gives -30.
    const Case offsets[] = {
        {"start", 0, 0},
        {"inside an item", 1.5, 90},
        {"the end", 3, 180},
        {"past the end", 7.25, 180},
        {"negative extends item 0 upward", -0.5, -30},
    };
    for (const Case &c : offsets)
        EXPECT_DOUBLE_EQ(flow.offsetOfPosition(c.position, 0), c.offset) << c.name;

    // In this table the offset is the input and the position the expected result. This direction
    // is clamped at both ends, so a negative offset gives 0 and does not lead back to the negative
    // position that would produce it.
    const Case positions[] = {
        {"negative offset", 0, -40},
        {"top", 0, 0},
        {"inside an item", 1.5, 90},
        {"the total", 3, 180},
        {"past the total", 3, 500},
    };
    for (const Case &c : positions)
        EXPECT_DOUBLE_EQ(flow.positionAtOffset(c.offset, 1), c.position) << c.name;
}

TEST(ConnectedFlow, AnItemOfHeightZeroHasNoInside)
{
    // The tops are 0, 10, 10 and 20, so positions 1.0 and 1.5 share one offset.
    const ConnectedFlow flow = flowOf({100}, {{10, 0, 10}});
    EXPECT_DOUBLE_EQ(flow.offsetOfPosition(1.0, 0), 10);
    EXPECT_DOUBLE_EQ(flow.offsetOfPosition(1.5, 0), 10);
    // Offset 10 is the top of both item 1 and item 2, so either whole number is accepted. Dividing
    // by the height of zero would give NaN, which equals nothing, not even itself, and would fail
    // here.
    const double position = flow.positionAtOffset(10, 0);
    EXPECT_EQ(position, std::floor(position));
}

// The next column starts at the whole item found at this column's bottom edge, but at least one
// item after the whole part of the start, so that a short column cannot stall the flow, and at
// most at the item count.
TEST(ConnectedFlow, NextColumnStartStaysBetweenTheNextItemAndTheEnd)
{
    struct Case
    {
        const char *name;
        std::vector<double> columnHeights;
        double start;
        double expected;
    };
    // With height 10 and start 1.5 the bottom edge is at 90 + 10 = 100, still in item 1, so the
    // lower bound gives 2. With height 120 the edge falls exactly on the top of item 2, and item 1
    // counts as fitting.
    const Case cases[] = {
        {"the bottom edge cuts item 1", {100, 100}, 0, 1},
        {"a column shorter than one item still moves on one item", {10, 100}, 0, 1},
        {"a fractional start moves on from its whole part", {10, 100}, 1.5, 2},
        {"never past the end", {500, 100}, 2.5, 3},
        {"a bottom edge exactly at an item's end", {120, 100}, 0, 2},
    };
    for (const Case &c : cases) {
        const ConnectedFlow flow = flowOf(c.columnHeights, {{60, 60, 60}, {60, 60, 60}});
        EXPECT_DOUBLE_EQ(flow.nextColumnStart(0, c.start), c.expected) << c.name;
    }
}

// Column 0 needs no search: its start is the target itself, limited to 0 and the maximum of about
// one third, so a target of 2 gives the maximum.
TEST(ConnectedFlow, ColumnZeroTakesTheTargetClampedAndIgnoresThePreferredValue)
{
    const ConnectedFlow flow = twoColumnExample();
    const double maximum = flow.maximumFirstColumnStart;
    EXPECT_DOUBLE_EQ(flow.firstColumnStart(0, 0.2, 5), 0.2);
    EXPECT_DOUBLE_EQ(flow.firstColumnStart(0, 0.2, -5), 0.2);
    EXPECT_DOUBLE_EQ(flow.firstColumnStart(0, 2, 0), maximum);
    EXPECT_DOUBLE_EQ(flow.firstColumnStart(0, -1, 0.3), 0);
}

TEST(ConnectedFlow, ShowsItemWholeAtAFractionalFirstStart)
{
    // Start 0.5 is offset 30, so column 0 spans 30 to 130 and its bottom edge falls in item 2.
    // Column 1 then spans 120 to 220, which holds item 2 (120 to 180) but cuts item 3 (180 to
    // 240).
    const ConnectedFlow flow = flowOf({100, 100}, {{60, 60, 60, 60}, {60, 60, 60, 60}});
    const std::vector<double> starts = flow.columnStarts(0.5);
    ASSERT_EQ(starts, (std::vector<double> {0.5, 2}));
    EXPECT_FALSE(flow.showsItemWhole(0, starts)) << "scrolled partly out of the first column";
    EXPECT_TRUE(flow.showsItemWhole(1, starts)) << "just before the next column's start";
    EXPECT_TRUE(flow.showsItemWhole(2, starts));
    EXPECT_FALSE(flow.showsItemWhole(3, starts)) << "cut by the last column's bottom";
    EXPECT_FALSE(flow.showsItemWhole(1, {})) << "no columns";
}

TEST(ConnectedFlow, ASearchedStartBringsTheColumnToTheNearestReachablePlace)
{
    // Column 1 can start at items 1 and 2 only; targets between are rounded to the nearer one.
    const ConnectedFlow flow = twoColumnExample();
    struct Case
    {
        const char *name;
        double target;
        double expectedStart;
    };
    // Targets 0 and 3 lie outside the reachable places and end at the closest one, 1 or 2.
    const Case cases[] = {{"at the first place", 1, 1}, {"nearer the second", 1.7, 2}, {"beyond the end", 3, 2}, {"before the beginning", 0, 1}};
    for (const Case &c : cases) {
        const double first = flow.firstColumnStart(1, c.target, 0.1);
        EXPECT_GE(first, 0) << c.name;
        EXPECT_LE(first, flow.maximumFirstColumnStart) << c.name;
        // The search returns a start for the first column, so it is put back through columnStarts
        // to see where column 1 lands.
        EXPECT_DOUBLE_EQ(flow.columnStarts(first)[1], c.expectedStart) << c.name;
    }
    // Of the first starts that start column 1 at item 1, the preferred one is kept.
    EXPECT_DOUBLE_EQ(flow.firstColumnStart(1, 1, 0.1), 0.1);
}

TEST(ConnectedFlow, PropertiesHoldOverRandomFlows)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // A generator of its own for each seed makes a failing seed repeatable without the ones
        // before it, given the same standard library: the distributions may differ between
        // libraries.
        std::mt19937 random(seed);
        const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
        const int columns = std::uniform_int_distribution<int>(1, 4)(random);
        const int n = std::uniform_int_distribution<int>(1, 200)(random);
        std::vector<double> columnHeights;
        std::vector<double> widthFactors;
        for (int c = 0; c < columns; ++c) {
            columnHeights.push_back(std::round(uniform(40, 600)));
            widthFactors.push_back(uniform(0.6, 1.6));
        }
        auto heights = std::vector<std::vector<double>>(size_t(columns));
        for (int k = 0; k < n; ++k) {
            // Emptiness is drawn once per item, so such an item has height zero in every column.
            // Other heights differ by column, as if the text wrapped at different widths, and can
            // exceed the height of a short column.
            const bool empty = uniform(0, 1) < 0.08;
            const double base = uniform(14, 90);
            for (int c = 0; c < columns; ++c)
                heights[size_t(c)].push_back(empty ? 0 : std::ceil(base * widthFactors[size_t(c)]));
        }
        const ConnectedFlow flow = flowOf(columnHeights, heights);
        const double maximum = flow.maximumFirstColumnStart;
        ASSERT_GE(maximum, 0);
        ASSERT_LE(maximum, n);

        for (int sample = 0; sample <= 20; ++sample) {
            const double first = maximum * sample / 20.0;
            const std::vector<double> starts = flow.columnStarts(first);
            for (int c = 0; c < columns; ++c) {
                ASSERT_GE(starts[size_t(c)], 0);
                ASSERT_LE(starts[size_t(c)], n);
                if (c > 0) {
                    // Equal starts are allowed, since columns after the end of the flow all start
                    // at n.
                    ASSERT_GE(starts[size_t(c)], starts[size_t(c) - 1]);
                }
            }
            const std::vector<double> visible = flow.visibleHeights(starts);
            for (int c = 0; c < columns; ++c)
                ASSERT_LE(visible[size_t(c)], columnHeights[size_t(c)] + 1e-9);
        }

        for (int c = 0; c < columns; ++c) {
            for (int k = 0; k < n; ++k) {
                // An item without height has no way back from offset to position, so the round
                // trip is checked only for the others.
                if (heights[size_t(c)][size_t(k)] <= 0)
                    continue;
                const double position = k + uniform(0, 0.999);
                ASSERT_NEAR(flow.positionAtOffset(flow.offsetOfPosition(position, c), c), position, 1e-9);
            }
        }

        // With one column the range 1 to columns - 1 below would be empty, which the distribution
        // does not allow. With a maximum of 0 there is just one start to choose.
        if (columns < 2 || maximum <= 0)
            continue;
        // Every start a column can take, sampled finely, against the searched one.
        for (int trial = 0; trial < 5; ++trial) {
            const int column = std::uniform_int_distribution<int>(1, columns - 1)(random);
            const double target = uniform(0, n);
            // The preferred start may lie outside the valid range on purpose; the result must
            // still stay within it.
            const double preferred = uniform(-1, maximum + 1);
            const double first = flow.firstColumnStart(column, target, preferred);
            ASSERT_GE(first, 0);
            ASSERT_LE(first, maximum);
            const double reached = flow.columnStarts(first)[size_t(column)];
            double nearest = std::abs(flow.columnStarts(0)[size_t(column)] - target);
            for (int sample = 0; sample <= 2000; ++sample)
                nearest = std::min(nearest, std::abs(flow.columnStarts(maximum * sample / 2000.0)[size_t(column)] - target));
            // Sampling can miss a place reached only by a narrow span of first starts, so the
            // searched start may be nearer than the sampled best but not farther.
            ASSERT_LE(std::abs(reached - target), nearest + 1e-9) << "column " << column << " target " << target;
        }
    }
}
