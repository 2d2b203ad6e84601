// Clue columns wrapped around a grid: the column frames, the scales tried, the fitting of headings and rows
// into columns, the connected flow, and the bounded cache of layouts.

#include "InlineClueTestSupport.h"

#include <Gridscape/InlineClues/InlineClueItems.h>

using namespace inlinetest;
namespace items = inlineclues::items;
using WrappedLayout = InlineClueListModel::WrappedLayout;

namespace
{

// Gives sizes to the clue model and checks how it spreads headings and rows over columns around a
// grid. The frames under the grid come first, from left to right, then those beside it, and they
// are filled in that order. When the clues do not fit, smaller font scales are tried, and at the
// smallest a column scrolls. Some tests set the height a few points above a measured section to
// force a break at a known item, then compare the columns by item ids.
QStringList itemIDs(const WrappedLayout::Column &column)
{
    QStringList ids;
    for (const auto &item : column.items)
        ids.append(item.id);
    return ids;
}

/** A model bound to a 3 × 3 open grid whose clues all read \a text. */
class WrappedFixture : public InlineClueFixture
{
protected:
    void SetUp() override
    {
        InlineClueFixture::SetUp();
        // The 3 × 3 grid has across clues 1, 4, 5 and down clues 1, 2, 3. Ids count from 0, hence
        // row-across-3 and row-across-4 below.
        puzzle = openGrid(3, 3);
        setClueTexts(*puzzle, [](const PuzzleClue &) { return u"A quiet river by the harbour"_s; });
        view->setPuzzle(puzzle);
        model->setPuzzleView(view.get());
    }

    /** The height of the across section at scale 1 in a column of \a width: heading and rows. */
    double acrossHeight(double width) const
    {
        // The heading is measured without padding because it opens its column. Tests add a few
        // points to this sum to decide how much room is left at the column's foot.
        double height = items::headingHeight(model->font(), 0);
        for (const auto &r : model->sections().at(0).rows)
            height += items::rowHeight(r.clueText, model->font(), model->numberColumnWidth(), width);
        return height;
    }
};

} // namespace

TEST(WrappedColumnFrames, UnderAndBesideTheGrid)
{
    struct Case
    {
        const char *name;
        QSizeF available;
        QSizeF grid;
        int beside;
        QList<QRectF> frames;
    };
    // Columns under the grid start 8 points below it and need enough height: 480 - 308 = 172 will
    // do, 407 - 308 = 99 will not. A grid width of 300 holds two of 150, 200 holds one, 100 none.
    // Columns beside it share the remaining width, (500 - 300) / 2 = 100 each, and take the full
    // height.
    const Case cases[] = {
        {"two under, one beside", {320, 480}, {300, 300}, 1, {{0, 308, 150, 172}, {150, 308, 150, 172}, {300, 0, 20, 480}}},
        {"grid width 200: one under", {320, 480}, {200, 300}, 1, {{0, 308, 200, 172}, {200, 0, 120, 480}}},
        {"grid width 100: none under", {320, 480}, {100, 300}, 1, {{100, 0, 220, 480}}},
        {"99 points under the grid: none there", {320, 407}, {300, 300}, 1, {{300, 0, 20, 407}}},
        {"no beside columns asked for", {320, 480}, {300, 300}, 0, {{0, 308, 150, 172}, {150, 308, 150, 172}}},
        {"no room beside", {300, 480}, {300, 300}, 2, {{0, 308, 150, 172}, {150, 308, 150, 172}}},
        {"two beside share the room", {500, 300}, {300, 300}, 2, {{300, 0, 100, 300}, {400, 0, 100, 300}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InlineClueListModel::wrappedColumnFrames(c.available, c.grid, c.beside), c.frames) << c.name;
}

TEST(WrappedLayoutKey, ShortestDecimalsWithAWholeNumberEndingInPointZero)
{
    EXPECT_EQ(InlineClueListModel::wrappedLayoutKey({320, 480}, {300, 300}, 1, 13), u"320.0x480.0/300.0x300.0/1/13.0"_s);
    EXPECT_EQ(InlineClueListModel::wrappedLayoutKey({339.9, 100}, {0.1, 2.5}, 0, 12.35), u"339.9x100.0/0.1x2.5/0/12.35"_s);
}

TEST_F(WrappedFixture, ScaleFactorsWithAndWithoutLimits)
{
    EXPECT_EQ(model->fontScaleFactors(), (QList<double> {1, 0.95, 0.9, 0.85, 0.8, 0.75}));
    // The limits apply to the scaled size: 13 × 0.95 = 12.35 lies within 12 to 20, 13 × 0.9 = 11.7
    // does not. With 20 to 30 even 13 is outside, yet the factor 1 stays, so the list is never
    // empty.
    model->setFontSizeLimits(std::pair(12.0, 20.0));
    EXPECT_EQ(model->fontScaleFactors(), (QList<double> {1, 0.95})) << "13 × 0.9 is below 12";
    model->setFontSizeLimits(std::pair(20.0, 30.0));
    EXPECT_EQ(model->fontScaleFactors(), (QList<double> {1})) << "1 is always tried";
}

TEST_F(WrappedFixture, EverythingFitsAtScaleOneInOneOfThreeFrames)
{
    const WrappedLayout layout = model->wrappedLayout({900, 900}, {300, 300}, 1);
    EXPECT_EQ(layout.font.pointSizeF(), 13);
    EXPECT_EQ(layout.numberColumnWidth, model->numberColumnWidth());
    ASSERT_EQ(layout.columns.size(), 1) << "the frames after the last one used are left out";
    const WrappedLayout::Column &column = layout.columns.first();
    EXPECT_EQ(column.id, 0);
    EXPECT_EQ(column.frame, QRectF(0, 308, 150, 592));
    EXPECT_FALSE(column.scrolls);
    EXPECT_EQ(itemIDs(column),
        (QStringList {u"heading-across"_s, u"row-across-0"_s, u"row-across-3"_s, u"row-across-4"_s, u"heading-down"_s, u"row-down-0"_s, u"row-down-1"_s,
            u"row-down-2"_s}));
    for (int i = 0; i < column.items.size(); ++i)
        EXPECT_EQ(column.items.at(i).readingIndex, i);
    EXPECT_EQ(column.items.at(0).heading()->topPadding, 0);
    EXPECT_EQ(column.items.at(4).heading()->topPadding, 12);
    EXPECT_EQ(layout.itemCount, 8);
    EXPECT_FALSE(layout.connectedFlow);
}

TEST_F(WrappedFixture, AHeadingThatDoesNotFitOpensTheNextColumn)
{
    // Two columns of 125 under a grid 250 wide, the first just taller than the across section.
    const double height = acrossHeight(125) + 5;
    // A grid of height 0 puts the columns at 8, so each is exactly as high as the computed value.
    // The 5 points left under the across rows are less than the 12 of padding above the next
    // heading, so it moves on, and at the top of a column it loses that padding.
    const WrappedLayout layout = model->wrappedLayout({250, 8 + height}, {250, 0}, 0);
    EXPECT_EQ(layout.font.pointSizeF(), 13);
    ASSERT_EQ(layout.columns.size(), 2);
    EXPECT_EQ(itemIDs(layout.columns.at(0)), (QStringList {u"heading-across"_s, u"row-across-0"_s, u"row-across-3"_s, u"row-across-4"_s}));
    EXPECT_EQ(itemIDs(layout.columns.at(1)).first(), u"heading-down"_s);
    EXPECT_EQ(layout.columns.at(1).items.first().heading()->topPadding, 0);
    EXPECT_EQ(layout.columns.at(1).items.first().readingIndex, 4);
}

TEST_F(WrappedFixture, AHeadingThatFitsStaysWhileItsFirstRowMovesOn)
{
    // Here the second heading fits with its padding and only 2 points remain, too few for a row. A
    // heading may therefore end a column without any of its rows.
    const double height = acrossHeight(125) + items::headingHeight(model->font(), 12) + 2;
    const WrappedLayout layout = model->wrappedLayout({250, 8 + height}, {250, 0}, 0);
    EXPECT_EQ(layout.font.pointSizeF(), 13);
    ASSERT_EQ(layout.columns.size(), 2);
    EXPECT_EQ(itemIDs(layout.columns.at(0)).last(), u"heading-down"_s);
    EXPECT_EQ(layout.columns.at(0).items.last().heading()->topPadding, 12);
    EXPECT_EQ(itemIDs(layout.columns.at(1)).first(), u"row-down-0"_s);
}

TEST_F(WrappedFixture, TooLittleRoomShrinksTheFontThenScrollsWithAConnectedFlow)
{
    puzzle = openGrid(9, 9);
    setClueTexts(*puzzle, [](const PuzzleClue &clue) { return wordsText(clue, 14); });
    view->setPuzzle(puzzle);
    model->setPuzzleView(view.get());

    const WrappedLayout roomy = model->wrappedLayout({1200, 1000}, {300, 300}, 3);
    EXPECT_EQ(roomy.font.pointSizeF(), 13);
    EXPECT_FALSE(roomy.connectedFlow);

    const WrappedLayout tight = model->wrappedLayout({520, 420}, {300, 300}, 1);
    EXPECT_EQ(tight.font.pointSizeF(), 13 * 0.75) << "the smallest scale";
    ASSERT_FALSE(tight.columns.isEmpty());
    EXPECT_TRUE(tight.columns.last().scrolls);
    ASSERT_TRUE(tight.connectedFlow);
    const auto &flow = *tight.connectedFlow;
    // The id carries the model's own font size of 13, not the 9.75 that the smallest scale gives.
    EXPECT_EQ(flow.id, u"520.0x420.0/300.0x300.0/1/13.0"_s);
    // Above 0, the first column can start later than the first item, so there is something to
    // scroll.
    EXPECT_GT(flow.maximumFirstColumnStart, 0);
    EXPECT_EQ(flow.columnFrames, InlineClueListModel::wrappedColumnFrames({520, 420}, {300, 300}, 1));
    ASSERT_EQ(flow.itemCount(), 2 + 18);
    EXPECT_EQ(flow.items.at(10).id, u"heading-down"_s);
    EXPECT_EQ(flow.items.at(10).heading()->topPadding, 12) << "every heading but the first, wherever it lands";
    EXPECT_EQ(flow.items.at(0).heading()->topPadding, 0);
    for (int k = 0; k < flow.itemCount(); ++k)
        EXPECT_EQ(flow.items.at(k).readingIndex, k);
    // Heights follow each column's width: the wide column beside the grid makes rows shorter.
    EXPECT_LT(flow.itemHeights[2][1], flow.itemHeights[0][1]);
}

TEST_F(WrappedFixture, ALayoutIsMeasuredOnceAndTheCacheKeepsTheMostRecent)
{
    const WrappedLayout first = model->wrappedLayout({400, 600}, {300, 300}, 1);
    const int measured = model->rowMeasurementCount();
    EXPECT_GT(measured, 0);
    EXPECT_EQ(model->wrappedLayout({400, 600}, {300, 300}, 1), first);
    EXPECT_EQ(model->rowMeasurementCount(), measured) << "served from the cache";

    // A window being resized through a hundred sizes.
    for (int i = 1; i <= 100; ++i)
        model->wrappedLayout({400.0 + i, 600}, {300, 300}, 1);
    // 101 sizes have been asked for, yet the count stands at the limit. The first size was used
    // longest ago, so it is gone, which the new measurements below confirm.
    EXPECT_EQ(model->wrappedLayoutCacheCount(), InlineClueListModel::WrappedLayoutCacheLimit);
    const int beforeEvicted = model->rowMeasurementCount();
    EXPECT_EQ(model->wrappedLayout({400, 600}, {300, 300}, 1), first) << "an evicted layout is made again, equal";
    EXPECT_GT(model->rowMeasurementCount(), beforeEvicted);
    EXPECT_EQ(model->wrappedLayoutCacheCount(), InlineClueListModel::WrappedLayoutCacheLimit);
}

TEST_F(WrappedFixture, NoRoomForColumnsGivesAnEmptyLayout)
{
    // The grid takes all the space, leaving nothing under or beside it. With no column to fill,
    // the font stays unscaled.
    const WrappedLayout layout = model->wrappedLayout({300, 300}, {300, 300}, 2);
    EXPECT_TRUE(layout.columns.isEmpty());
    EXPECT_EQ(layout.itemCount, 0);
    EXPECT_EQ(layout.font, model->font());
    EXPECT_FALSE(layout.connectedFlow);
}
