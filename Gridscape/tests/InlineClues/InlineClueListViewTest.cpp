// The inline clue list as a widget: its arrangements, what its rows draw (probed in grabs), clicks, the
// accessibility tree, frame recording by wrapped columns, and connected columns picking rows.

#include "InlineClueTestSupport.h"

#include <Gridscape/InlineClues/ConnectedWrappedColumns.h>
#include <Gridscape/InlineClues/InlineClueItems.h>
#include <Gridscape/InlineClues/InlineClueListView.h>
#include <Gridscape/InlineClues/InlineClueScrollList.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QTest>

using namespace inlinetest;
using Layout = InlineClueListView::Layout;
using Arrangement = InlineClueListView::Arrangement;
namespace items = inlineclues::items;

// Checks the clue list from outside: a list is built over the fixture's model with a layout and a
// size, shown, then read back through geometry, grabbed pixels, accessibility interfaces or the
// model's selection after a click. Rules that need no widget are tested as plain calls. The widget
// tests start from one focused square, so they agree on which clue is active and which crosses it.
// A list is built on a bare model pointer and has to be destroyed before that model.
TEST(InlineClueListViewLayout, AutomaticChoosesBySizeAndLayoutsCompareByCase)
{
    struct Case
    {
        const char *name;
        QSizeF size;
        Arrangement expected;
    };
    // The lists stand side by side from a width of 340, and only while the height does not exceed
    // the width. 340 × 340 just meets both conditions, 339.9 × 100 misses the first by 0.1, and
    // 500 × 600 misses the second.
    const Case cases[] = {
        {"exactly 340 × 340", {340, 340}, Arrangement::sideBySide},
        {"339.9 × 100", {339.9, 100}, Arrangement::topAndBottom},
        {"500 × 600: taller than wide", {500, 600}, Arrangement::topAndBottom},
        {"600 × 500", {600, 500}, Arrangement::sideBySide},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InlineClueListView::arrangement(Layout::automatic(), c.size), c.expected) << c.name;
    EXPECT_EQ(InlineClueListView::arrangement(Layout::continuous(), {900, 100}), Arrangement::continuous);
    EXPECT_EQ(Layout::wrapping({300, 300}, 1), Layout::wrapping({300, 300}, 1));
    EXPECT_FALSE(Layout::wrapping({300, 300}, 1) == Layout::wrapping({300, 300}, 2));
    EXPECT_FALSE(Layout::continuous() == Layout::automatic());
}

class ClueListWidget : public InlineClueFixture
{
protected:
    void SetUp() override
    {
        InlineClueFixture::SetUp();
        // Column 2, row 1 of the 7 × 7 grid. Row 0 takes the numbers 1 to 7 and each later row
        // adds one, so the active clue is across 8 and the crossing one is down 3; the tests that
        // probe those rows rely on this.
        view->changeFocusToWord(puzzle->word({2, 1}, PuzzleFocusDirection::across), {2, 1});
    }
    void TearDown() override
    {
        // The list was given a raw pointer to the model, which the base TearDown destroys, so the
        // list goes first.
        list.reset();
        InlineClueFixture::TearDown();
    }
    void make(Layout layout, QSize size)
    {
        list = std::make_unique<InlineClueListView>(model.get(), layout);
        list->resize(size);
        list->show();
    }
    /** A 9 × 9 grid of long clues in two wrapped columns too short for them: the columns are connected. */
    void makeConnectedColumns()
    {
        // The texts are set before the view takes the puzzle, and the model is bound again last.
        // At 520 × 420 the 300 × 300 grid leaves two columns of 150 × 112 under it and one of 220
        // × 420 beside it, for 18 clues of 14 words.
        puzzle = openGrid(9, 9);
        setClueTexts(*puzzle, [](const PuzzleClue &clue) { return wordsText(clue, 14); });
        view->setPuzzle(puzzle);
        model->setPuzzleView(view.get());
        make(Layout::wrapping({300, 300}, 1), {520, 420});
    }
    /** The entry index of \a id in \a scroll. */
    static int entryOf(const InlineClueScrollList &scroll, const InlineClueListModel::ClueID &id)
    {
        // Headings are entries without a row: they are passed over but still count in the index.
        // -1 means no row has the id.
        const auto &entries = scroll.content().entries;
        for (int i = 0; i < entries.size(); ++i) {
            if (entries.at(i).row && entries.at(i).row->id == id)
                return i;
        }
        return -1;
    }
    /** A point of \a id's row in list coordinates: \a x from the row's left, 1 point below its top. */
    static QPoint rowPoint(const InlineClueScrollList &scroll, const InlineClueListModel::ClueID &id, int x)
    {
        // The id must be one of the list's rows. entryTop counts from the top of the content, so
        // the scroll offset is taken off to get a viewport position; the points added keep it
        // inside the row after rounding.
        const int index = entryOf(scroll, id);
        return QPoint(x, int(std::lround(scroll.entryTop(index) - scroll.offset())) + 2);
    }

    std::unique_ptr<InlineClueListView> list;
};

TEST_F(ClueListWidget, SectionListsStandSideBySideOrStackedWithOneDividerBetween)
{
    make(Layout::automatic(), {340, 340});
    ASSERT_EQ(list->currentArrangement(), Arrangement::sideBySide);
    ASSERT_EQ(list->lists().size(), 2);
    EXPECT_EQ(list->lists().at(0)->geometry(), QRect(0, 0, 170, 340));
    EXPECT_EQ(list->lists().at(1)->geometry(), QRect(170, 0, 170, 340));
    EXPECT_EQ(list->lists().at(0)->listKey(), u"section-across"_s);
    EXPECT_EQ(list->lists().at(1)->listKey(), u"section-down"_s);
    EXPECT_FALSE(list->divider());

    list->resize(300, 400);
    ASSERT_EQ(list->currentArrangement(), Arrangement::topAndBottom);
    ASSERT_EQ(list->lists().size(), 2);
    ASSERT_TRUE(list->divider());
    EXPECT_EQ(list->lists().at(0)->geometry().top(), 0) << "no divider above the first list";
    // QRect::bottom() is top + height - 1, the last pixel row inside, so adding 1 gives the first
    // one below. The three pieces touch without gap or overlap.
    EXPECT_EQ(list->divider()->geometry().top(), list->lists().at(0)->geometry().bottom() + 1);
    EXPECT_EQ(list->lists().at(1)->geometry().top(), list->divider()->geometry().bottom() + 1);
}

TEST_F(ClueListWidget, TheContinuousListsHeadingsArePaddedAfterTheFirst)
{
    make(Layout::continuous(), {300, 400});
    ASSERT_EQ(list->lists().size(), 1);
    // Collects headings only: 0 for the across heading at the top, 12 for the down heading that
    // follows the across rows.
    QList<double> paddings;
    for (const auto &entry : list->lists().first()->content().entries) {
        if (!entry.row)
            paddings.append(entry.topPadding);
    }
    EXPECT_EQ(paddings, (QList<double> {0, 12}));
    EXPECT_EQ(list->lists().first()->entryTop(0), 8) << "the list's own top padding";
}

TEST(InlineClueRowDrawing, ARowBothActiveAndCrossingIsDrawnActive)
{
    const items::RowStyle style {platform::Color::fromSRGB(0.1, 0.6, 0.2), false};
    // The first flag is active, the second crossing. Both together must look like active alone and
    // unlike crossing alone; with neither, the background is fully transparent.
    EXPECT_EQ(items::rowBackgroundColor(true, true, style), items::rowBackgroundColor(true, false, style));
    EXPECT_NE(items::rowBackgroundColor(true, true, style), items::rowBackgroundColor(false, true, style));
    EXPECT_EQ(items::rowBackgroundColor(false, false, style).alpha(), 0);
}

TEST_F(ClueListWidget, TheDarkAppearanceHalvesOnlyTheActiveHighlight)
{
    view->setHighlightColor(platform::Color::fromSRGB(0.2, 0.4, 0.9));
    model->setPuzzleView(view.get());
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        make(Layout::continuous(), {300, 500});
        const auto appearance = platform::Appearance(dark ? platform::Appearance::Name::Dark : platform::Appearance::Name::Light);
        platform::Appearance::setAppearance(list.get(), appearance);
        InlineClueScrollList &scroll = *list->lists().first();
        const QImage image = scroll.viewport()->grab().toImage();
        // 10 points in: inside the row's background, left of its number.
        const QColor active = image.pixelColor(rowPoint(scroll, across(8), 10));
        const QColor crossing = image.pixelColor(rowPoint(scroll, down(3), 10));
        const QColor window = appearance.palette().color(QPalette::Active, QPalette::Window);
        const QColor highlight = QColor::fromRgbF(0.2f, 0.4f, 0.9f);
        // Mixes two opaque colours channel by channel: at alpha 0.5 a blue of 0.9 over a blue of
        // 0.2 gives 0.45 + 0.1 = 0.55. The comparison below allows 2 steps of 255 for rounding.
        const auto blend = [](const QColor &over, const QColor &under, double alpha) {
            return QColor::fromRgbF(float(over.redF() * alpha + under.redF() * (1 - alpha)), float(over.greenF() * alpha + under.greenF() * (1 - alpha)),
                float(over.blueF() * alpha + under.blueF() * (1 - alpha)));
        };
        const QColor expectedActive = dark ? blend(highlight, window, 0.5) : highlight;
        EXPECT_NEAR(active.red(), expectedActive.red(), 2);
        EXPECT_NEAR(active.green(), expectedActive.green(), 2);
        EXPECT_NEAR(active.blue(), expectedActive.blue(), 2);
        const QColor expectedCrossing = platform::Color::system(platform::Color::SystemColor::UnemphasizedSelectedContentBackground).toQColor(appearance);
        EXPECT_EQ(crossing.rgb(), expectedCrossing.rgb()) << "the crossing colour is never dimmed";
        list.reset();
    }
}

TEST_F(ClueListWidget, AClickOnARowsPaddingSelectsIt)
{
    make(Layout::continuous(), {300, 500});
    InlineClueScrollList &scroll = *list->lists().first();
    // 9 points from the left is inside the row's background, 4 points is outside it. The second
    // click aims at a different clue, down 4, so a hit there would show as a changed selection.
    QTest::mouseClick(scroll.viewport(), Qt::LeftButton, {}, rowPoint(scroll, across(12), 9));
    EXPECT_EQ(model->selection().activeClueID, across(12));
    QTest::mouseClick(scroll.viewport(), Qt::LeftButton, {}, rowPoint(scroll, down(4), 4));
    EXPECT_EQ(model->selection().activeClueID, across(12)) << "the outer padding is not the row's";
}

TEST_F(ClueListWidget, TheAccessibilityTreeReadsSectionsHeadingsAndRowsInOrder)
{
    make(Layout::continuous(), {300, 500});
    QAccessibleInterface *listInterface = QAccessible::queryAccessibleInterface(list->lists().first());
    ASSERT_TRUE(listInterface);
    ASSERT_EQ(listInterface->childCount() >= 2, true);
    QStringList sectionLabels;
    QList<QStringList> rows;
    QStringList values;
    QStringList selected;
    // Only groupings are sections; other children are passed over, which is why the count above is
    // a minimum. In a section child 0 is the heading and the rows start at 1.
    for (int i = 0; i < listInterface->childCount(); ++i) {
        QAccessibleInterface *section = listInterface->child(i);
        if (!section || section->role() != QAccessible::Grouping)
            continue;
        sectionLabels.append(section->text(QAccessible::Name));
        ASSERT_GT(section->childCount(), 1);
        EXPECT_EQ(section->child(0)->role(), QAccessible::Heading);
        QStringList labels;
        for (int r = 1; r < section->childCount(); ++r) {
            QAccessibleInterface *row = section->child(r);
            EXPECT_EQ(row->role(), QAccessible::Button);
            labels.append(row->text(QAccessible::Name));
            // Gathers only rows that carry a value or the selected state, in reading order, so the
            // comparisons at the end also prove that no other row has either.
            if (!row->text(QAccessible::Value).isEmpty())
                values.append(row->text(QAccessible::Name) + u": "_s + row->text(QAccessible::Value));
            if (row->state().selected)
                selected.append(row->text(QAccessible::Name));
        }
        rows.append(labels);
    }
    EXPECT_EQ(sectionLabels, (QStringList {u"Across clues"_s, u"Down clues"_s}));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).first(), puzzle->acrossClues().first()->accessibilityDescription());
    EXPECT_EQ(rows.at(0).size(), 7);
    const QString activeLabel = puzzle->clueForWord({2, 1}, PuzzleFocusDirection::across)->accessibilityDescription();
    const QString crossingLabel = puzzle->clueForWord({2, 1}, PuzzleFocusDirection::down)->accessibilityDescription();
    EXPECT_EQ(values, (QStringList {activeLabel + u": Current clue"_s, crossingLabel + u": Crossing clue"_s}));
    EXPECT_EQ(selected, (QStringList {activeLabel, crossingLabel}));
}

TEST_F(ClueListWidget, OnlyScrollingWrappedColumnsRecordRowFrames)
{
    // One clue far too long for the short columns under the grid: it fills the second of them, which scrolls;
    // the tall column beside the grid takes the rest and does not.
    puzzle = openGrid(3, 3);
    // Number 0 belongs to both the first across and the first down clue, so the direction is
    // needed to make just one of them long.
    setClueTexts(*puzzle, [](const PuzzleClue &clue) {
        return clue.number() == 0 && clue.gridWord()->direction() == PuzzleFocusDirection::across ? wordsText(clue, 80) : u"Short"_s;
    });
    view->setPuzzle(puzzle);
    model->setPuzzleView(view.get());
    make(Layout::wrapping({300, 300}, 1), {600, 408});
    ASSERT_TRUE(list->wrappedLayout());
    // The middle column scrolls by itself. The clues after the long one still fit in the last
    // column, so the columns are not connected.
    ASSERT_FALSE(list->connectedColumns());
    ASSERT_EQ(list->lists().size(), 3);
    EXPECT_FALSE(list->wrappedLayout()->columns.at(0).scrolls);
    EXPECT_TRUE(list->wrappedLayout()->columns.at(1).scrolls);
    EXPECT_FALSE(list->wrappedLayout()->columns.at(2).scrolls);
    EXPECT_FALSE(list->scrolledRowFrames().contains(u"wrapped-0"_s));
    ASSERT_TRUE(list->scrolledRowFrames().contains(u"wrapped-1"_s));
    EXPECT_EQ(list->scrolledRowFrames().list(u"wrapped-1"_s).frames.keys(), (QList<InlineClueListModel::ClueID> {across(1)}));
    EXPECT_FALSE(list->scrolledRowFrames().contains(u"wrapped-2"_s));
    EXPECT_EQ(list->lists().at(1)->geometry(), QRect(150, 308, 150, 100));
}

TEST_F(ClueListWidget, ConnectedColumnsPickTheClickedRow)
{
    makeConnectedColumns();
    ASSERT_TRUE(list->connectedColumns());
    EXPECT_TRUE(list->lists().isEmpty());
    ConnectedWrappedColumn *column = list->connectedColumns()->columnView(2);
    const auto &flow = list->connectedColumns()->flow();
    // A column may start inside an item: a start of 7.4 lies within item 7, so rounding up picks
    // item 8, the first whose top is in the column. Column 2 is the one beside the grid.
    const double start = flow.columnStarts(list->connectedColumns()->scrolling().firstColumnStart())[2];
    const int item = int(std::ceil(start));
    ASSERT_TRUE(flow.items.at(item).row());
    // The offset that would bring the item to the column's top, less the column's present offset,
    // is the item's distance below that top. The click lands 3 points further down, inside the
    // row.
    const double top = list->connectedColumns()->scrolling().offsetForStart(2, item) - column->offset();
    QTest::mouseClick(column, Qt::LeftButton, {}, QPoint(20, int(top) + 3));
    EXPECT_EQ(model->selection().activeClueID, flow.items.at(item).row()->row.id);
}

// A model bound to its grid after the list shows tells the list of a new number width before its new sections are
// in place: the list lays out at that signal, and what it lays out then must not stand for the new sections.
TEST_F(ClueListWidget, AModelBoundAfterTheListShowsHasEveryClueLaidOut)
{
    // The list has to be built while its model has no grid. The fixture's model is already bound,
    // so a new one replaces it before any list refers to it.
    setClueTexts(*puzzle, [](const PuzzleClue &) { return u"Short"_s; });
    view->setPuzzle(puzzle);
    model = std::make_unique<InlineClueListModel>(testFont());
    make(Layout::wrapping({300, 300}, 1), {640, 640});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    model->setPuzzleView(view.get());

    ASSERT_TRUE(list->wrappedLayout());
    EXPECT_FALSE(list->connectedColumns()) << "everything fits";
    // Counts rows over all columns: 7 across and 7 down make 14, and a section left out would
    // lower the count.
    QStringList laidOut;
    for (const auto &column : list->wrappedLayout()->columns) {
        for (const auto &item : column.items) {
            if (item.row())
                laidOut.append(item.id);
        }
    }
    EXPECT_EQ(laidOut.size(), puzzle->acrossClues().size() + puzzle->downClues().size()) << laidOut.join(u' ').toStdString();
}

TEST_F(ClueListWidget, ConnectedColumnsRepaintInANewHighlightColour)
{
    makeConnectedColumns();
    ASSERT_TRUE(list->connectedColumns());
    // Paints that come with showing the window are let through first, so the counter sees only
    // those after the colour change.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    QApplication::processEvents();

    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    ConnectedWrappedColumn *column = list->connectedColumns()->columnView(0);
    column->installEventFilter(&counter);
    view->setHighlightColor(platform::Color::fromSRGB(0.9, 0.1, 0.1));
    model->setPuzzleView(view.get());
    ASSERT_EQ(list->connectedColumns()->columnView(0), column) << "the same columns, not new ones";
    // Qt queues the repaints asked for with update(), so the event loop has to run before the
    // count is read.
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
}
