// Keeping the selected clue's row in view: the decisions on recorded frames, then real lists scrolling under
// virtual time.

#include "InlineClueTestSupport.h"

#include <Gridscape/InlineClues/InlineClueListView.h>
#include <Gridscape/InlineClues/InlineClueScrollList.h>

#include <QTest>

using namespace inlinetest;
using Request = ScrolledRowFrames::ScrollRequest;
using inlineclues::ClueID;

namespace
{

// Tests in two steps how a list follows the selection. The first tests hand made-up row frames to
// ScrolledRowFrames and compare the request that comes back: which row to move, where to put it,
// and whether to animate. The later ones select in a real list, through the grid view or by a
// click, and compare its offset with the row positions. Animation time there moves only when a
// test advances the manual clock. Row ids count from 0, so number 0 is the clue displayed as 1.
ClueID rowID(int number)
{
    return {PuzzleFocusDirection::across, number};
}

/** Rows 0 … count−1 of height 20 from \a firstTop down, in a list with a header ending at \a header and \a viewport high. */
ScrolledRowFrames::List listOf(int count, double firstTop, double header = 0, double viewport = 200)
{
    ScrolledRowFrames::List list;
    list.viewportHeight = viewport;
    list.pinnedHeaderBottom = header;
    for (int i = 0; i < count; ++i)
        list.frames.insert(rowID(i), QRectF(0, firstTop + 20 * i, 300, 20));
    return list;
}

QList<ClueID> order(int count)
{
    QList<ClueID> ids;
    for (int i = 0; i < count; ++i)
        ids.append(rowID(i));
    return ids;
}

} // namespace

TEST(ScrollToSelection, ClickedRowsMoveTheListAsLittleAsPossible)
{
    struct Case
    {
        const char *name;
        ScrolledRowFrames::List list;
        int clicked;
        std::optional<Request> expected;
    };
    // The second value of a request is the row's new top divided by the height the row leaves
    // free, here 200 - 20 = 180. 30 / 180 puts the top at 30, right under the header; 172 / 180
    // puts it at 172, so the row ends at 192, 8 points above the bottom.
    const Case cases[] = {
        // Rows at 20, 40, 60, …: row 0 hides under a header ending at 30.
        {"the previous row under the pinned header", listOf(12, 20, 30), 1, Request {rowID(0), 30.0 / 180.0, true}},
        {"both neighbours visible", listOf(12, 40, 30), 3, std::nullopt},
        {"the first row has no previous one", listOf(12, 40, 30), 0, std::nullopt},
        {"the last row needs only its previous one", listOf(8, 20, 0), 7, std::nullopt},
        // Rows at 5, 25, …, 185: row 9 (185 … 205) is cut at the bottom and comes to end at 192.
        {"the next row cut at the bottom", listOf(12, 5), 8, Request {rowID(9), 172.0 / 180.0, true}},
        {"the clicked row itself cut at the bottom", listOf(12, 5), 9, Request {rowID(10), 172.0 / 180.0, true}},
        {"a previous row 0.4 points above the header counts as visible", listOf(12, 29.6, 30), 1, std::nullopt},
        {"at 0.6 points it does not", listOf(12, 29.4, 30), 1, Request {rowID(0), 30.0 / 180.0, true}},
        {"an unmeasured list does not scroll", listOf(12, 5, 0, 0), 8, std::nullopt},
    };
    for (const Case &c : cases) {
        const ClueID target = rowID(c.clicked);
        // The first flag says the row was clicked in the list, the second that motion is reduced.
        EXPECT_EQ(ScrolledRowFrames::scrollToSelection(target, order(int(c.list.frames.size())), c.list, true, false), c.expected) << c.name;
    }
}

TEST(ScrollToSelection, SelectionsFromTheGridAreCentredAndReduceMotionScrollsAtOnce)
{
    const ScrolledRowFrames::List list = listOf(12, 40, 30);
    EXPECT_EQ(ScrolledRowFrames::scrollToSelection(rowID(3), order(12), list, false, false), (Request {rowID(3), 0.5, true}))
        << "already visible, still centred";
    EXPECT_EQ(ScrolledRowFrames::scrollToSelection(rowID(3), order(12), list, false, true), (Request {rowID(3), 0.5, false}));
    EXPECT_EQ(ScrolledRowFrames::scrollToSelection(rowID(1), order(12), listOf(12, 20, 30), true, true), (Request {rowID(0), 30.0 / 180.0, false}));
    // A row missing from the order has no neighbours to check, so even a click falls back to
    // centring.
    EXPECT_EQ(ScrolledRowFrames::scrollToSelection(rowID(40), order(12), list, true, false), (Request {rowID(40), 0.5, true})) << "not a row of this list";
    EXPECT_EQ(ScrolledRowFrames::scrollToSelection(std::nullopt, order(12), list, false, false), std::nullopt);
    EXPECT_EQ(ScrolledRowFrames::centerSelection(rowID(2)), (Request {rowID(2), 0.5, false})) << "centring never animates";
    EXPECT_FALSE(ScrolledRowFrames::isRowVisible(rowID(99), list, 0, 200)) << "a row without a frame";
}

/** A continuous list of a 15 × 15 grid's clues in a short window, under a manual clock with real animations. */
class ScrollingList : public InlineClueFixture
{
protected:
    void SetUp() override
    {
        InlineClueFixture::SetUp();
        // The base SetUp makes animations end at once, so this has to come after it. The list is
        // not shown yet, which lets a test select a clue before the first show.
        platform::setAnimationsFinishImmediately(false);
        puzzle = openGrid(15, 15);
        setClueTexts(*puzzle, [](const PuzzleClue &clue) { return wordsText(clue, 3 + int(clue.number() % 4) * 3); });
        view->setPuzzle(puzzle);
        model->setPuzzleView(view.get());
        list = std::make_unique<InlineClueListView>(model.get(), InlineClueListView::Layout::continuous());
        list->resize(260, 240);
    }
    void TearDown() override
    {
        list.reset();
        InlineClueFixture::TearDown();
    }

    InlineClueScrollList &scrollList() const { return *list->lists().first(); }
    /** The offset at which \a id's row is centred. */
    double centredOffset(const ClueID &id) const
    {
        const auto &entries = scrollList().content().entries;
        for (int i = 0; i < entries.size(); ++i) {
            if (entries.at(i).row && entries.at(i).row->id == id) {
                // Half the free height goes above the row: with a viewport of 240, a row of 40 and
                // a top of 500, the offset is 500 - 100 = 400. Near either end the clamp wins.
                // Since it never gives less than 0, the -1 for an unknown id cannot pass for an
                // offset.
                const double offset = scrollList().entryTop(i) - 0.5 * (scrollList().viewport()->height() - scrollList().entryHeight(i));
                return std::clamp(offset, 0.0, scrollList().maximumOffset());
            }
        }
        return -1;
    }
    void selectFromGrid(GridPosition square, PuzzleFocusDirection direction) { view->changeFocusToWord(puzzle->word(square, direction), square); }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    // Initialised from the clock above it, so the two members must keep this order. Both exist
    // before SetUp runs, so the views are created under manual time.
    platform::ScopedClock clockScope {clock};
    std::unique_ptr<InlineClueListView> list;
};

TEST_F(ScrollingList, CentringOnShowAndResizeIsImmediateAndGridSelectionsAnimate)
{
    selectFromGrid({0, 9}, PuzzleFocusDirection::across);
    list->show();
    EXPECT_DOUBLE_EQ(scrollList().offset(), centredOffset(across(24))) << "centred on first show, at once";

    list->resize(260, 300);
    EXPECT_DOUBLE_EQ(scrollList().offset(), centredOffset(across(24))) << "and after a resize";

    selectFromGrid({5, 0}, PuzzleFocusDirection::down);
    // The clock has not moved since the selection, so the offset must still be elsewhere; 20 frame
    // intervals are then enough for the scroll to end on the target.
    const double target = centredOffset(down(6));
    EXPECT_NE(scrollList().offset(), target) << "not yet: the scroll animates";
    for (int frame = 0; frame < 20; ++frame)
        clock->advance(platform::AnimationFrameInterval);
    EXPECT_DOUBLE_EQ(scrollList().offset(), target);

    platform::setReducesMotion(true);
    selectFromGrid({0, 12}, PuzzleFocusDirection::across);
    EXPECT_DOUBLE_EQ(scrollList().offset(), centredOffset(across(27))) << "reduce motion: at once";
}

TEST_F(ScrollingList, AClickedRowCutAtTheBottomScrollsItsNextRowAboveTheFade)
{
    // Makes the scroll after the click immediate, so the clock need not be advanced.
    platform::setReducesMotion(true);
    list->show();
    InlineClueScrollList &scroll = scrollList();
    // The first row whose bottom lies past the visible area.
    const auto &entries = scroll.content().entries;
    const double visible = scroll.viewport()->height();
    int cut = -1;
    for (int i = 0; i < entries.size(); ++i) {
        // Content positions are compared with the viewport height directly, which takes the list
        // to be at offset 0. The top must lie more than 4 points above the bottom edge, so that a
        // click 2 points into the row still lands in the viewport.
        if (entries.at(i).row && scroll.entryTop(i) < visible - 4 && scroll.entryTop(i) + scroll.entryHeight(i) > visible) {
            cut = i;
            break;
        }
    }
    ASSERT_GE(cut, 0);
    const QPoint inside(20, int(scroll.entryTop(cut) - scroll.offset()) + 2);
    QTest::mouseClick(scroll.viewport(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(model->selection().activeClueID, entries.at(cut).row->id);
    const int next = cut + 1;
    EXPECT_NEAR(scroll.entryTop(next) + scroll.entryHeight(next) - scroll.offset(), visible - 8, 0.5);
}
