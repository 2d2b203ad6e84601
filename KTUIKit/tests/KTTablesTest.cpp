// Event-delegating tables, table utilities and the table-hugging scroll view.

#include <KTUIKit/Tables/KTEventDelegatingTableView.h>
#include <KTUIKit/Tables/KTTableViewHuggingScrollView.h>
#include <KTUIKit/Tables/KTTableViewUtilities.h>

#include <Platform/UI/Animation/AnimationTiming.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Tables/CellRenderer.h>

#include <TimedClicks.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace platform;

namespace
{

using vantrel::test::clickTimes;
using vantrel::test::sendMouse;

// The smallest data source a table can work with. Every column gets the same text, so only row
// numbers matter to the tests.
class Rows : public TableViewDataSource
{
public:
    explicit Rows(int count)
        : count(count)
    {
    }
    int numberOfRows(TableView &) override { return count; }
    QVariant objectValue(TableView &, TableColumn *, int row) override { return u"Row %1"_s.arg(row); }
    // Open to the tests, which change it under a live table. The table learns of the new count
    // only through reloadData().
    int count;
};

// Records what the table hands over.
class ListController : public TableViewDelegate, public OutlineViewDelegate, public KTEventDelegatingTableViewDelegate
{
public:
    // Counts the offer before answering, so a consumed key is counted as well. Returning true
    // keeps the key from both the table and the open and delete requests.
    bool receivedKeyDownEvent(TableView &, const KeyEvent &) override
    {
        ++keysOffered;
        return consumeKeys;
    }
    QMenu *willReturnMenu(TableView &table, QMenu *proposed, TableColumn *column, int row) override
    {
        // The selection is copied at the moment of the call, which lets a test prove that the row
        // was selected before the delegate was asked. A missing column is recorded as an empty
        // identifier.
        menuRequests << std::tuple {column ? column->identifier() : QString(), row, table.selectedRowIndexes()};
        return menuToReturn ? menuToReturn : proposed;
    }
    // Also records the selection as it stands when the request arrives, not as it is at the end of
    // the test.
    void receivedOpenSelectedItemsRequest(TableView &table) override { opened << table.selectedRowIndexes(); }
    void receivedDeleteSelectedItemsRequest(TableView &) override { ++deletes; }
    bool canSelectItemAtRow(TableView &, int) override { return canSelect; }

    int keysOffered = 0;
    bool consumeKeys = false;
    bool canSelect = true;
    // While null, the delegate hands back the menu that was proposed to it.
    QMenu *menuToReturn = nullptr;
    QList<std::tuple<QString, int, IndexSet>> menuRequests;
    QList<IndexSet> opened;
    int deletes = 0;
};

// Shows the menu it is given by recording it.
class RecordingTable : public KTEventDelegatingTableView
{
public:
    QList<QMenu *> presented;

protected:
    // Overridden so that no menu opens on the screen during a test; the pointer is enough to check
    // which menu was chosen.
    void presentMenu(QMenu *menu, const QPoint &) override { presented << menu; }
};

// A shown and focused table with six rows, row 1 being selected. The tests depend on this start:
// any other selection afterwards means that the table acted on the input.
class DelegatingTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.resize(300, 200);
        auto column = std::make_shared<TableColumn>(u"title"_s);
        column->setWidth(200);
        table.addTableColumn(column);
        table.setRowHeight(16);
        table.setTableDelegate(&controller);
        table.setDataSource(&rows);
        table.show();
        // A failed assertion in SetUp() keeps the test body from running, so no test sends input
        // to a table that is not on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        table.setFocus();
        table.selectRowIndexes({1}, false);
        // Arrow keys move from the current index, which is separate from the selection. With both
        // on row 1, Down leads to row 2.
        table.setCurrentIndex(table.model()->index(1, 0));
    }
    // Row rectangles are in content coordinates while mouse events need the viewport's, so the
    // scroll offset is taken off.
    QPoint pointOfRow(int row) const { return (table.rectOfRow(row).center() - table.scrollOrigin()).toPoint(); }

    // The table is declared last and so destroyed first, while the data source and the delegate it
    // refers to still exist.
    Rows rows {6};
    ListController controller;
    RecordingTable table;
};

struct KeyCase
{
    const char *name;
    Qt::Key key;
    // Set apart from the key, because the character alone can decide, as the line-feed case shows.
    QString text;
    bool consumedByDelegate;
    int opens;
    int deletes;
    // Whether the table itself acts on the key, seen as an activated row or a changed selection.
    bool reachesTable;
};

class DelegatingTableKeys : public DelegatingTable, public ::testing::WithParamInterface<KeyCase>
{
};

// The delegate is offered each key first. If it declines, Return and Delete turn into requests,
// other keys go on to the table, and a dead key ends there.
TEST_P(DelegatingTableKeys, AreRoutedToTheDelegateOrTheTable)
{
    const KeyCase &c = GetParam();
    controller.consumeKeys = c.consumedByDelegate;
    QSignalSpy activated(&table, &QAbstractItemView::activated);
    // Built by hand so that key and text can be combined freely, for instance an unknown key that
    // carries a line feed.
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
    QApplication::sendEvent(&table, &press);

    EXPECT_EQ(controller.keysOffered, 1);
    EXPECT_EQ(controller.opened.size(), c.opens);
    EXPECT_EQ(controller.deletes, c.deletes);
    // Return reaching the table activates the row; Down moves the selection.
    const bool reached = !activated.isEmpty() || table.selectedRowIndexes() != IndexSet {1};
    EXPECT_EQ(reached, c.reachesTable);
}

// Return, Enter and a bare line feed all open, and both delete keys delete. The consumed cases use
// keys that would otherwise open or move, so that the zeros and the false mean something. The dead
// key is offered once but has no effect.
INSTANTIATE_TEST_SUITE_P(Cases, DelegatingTableKeys,
    ::testing::Values(KeyCase {"Return", Qt::Key_Return, u"\r"_s, false, 1, 0, false}, KeyCase {"Enter", Qt::Key_Enter, QString(QChar(3)), false, 1, 0, false},
        KeyCase {"LineFeed", Qt::Key_unknown, u"\n"_s, false, 1, 0, false}, KeyCase {"Delete", Qt::Key_Backspace, QString(QChar(127)), false, 0, 1, false},
        KeyCase {"ForwardDelete", Qt::Key_Delete, QString(QChar(0xF728)), false, 0, 1, false},
        KeyCase {"DownArrowReachesTheTable", Qt::Key_Down, QString(), false, 0, 0, true},
        KeyCase {"ConsumedReturn", Qt::Key_Return, u"\r"_s, true, 0, 0, false}, KeyCase {"ConsumedArrow", Qt::Key_Down, QString(), true, 0, 0, false},
        KeyCase {"DeadKeyIsDropped", Qt::Key_Dead_Acute, QString(), false, 0, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

// With no delegate set there is nobody to take the requests, yet Return must still not fall
// through and activate the row. Down shows that other keys do get through.
TEST_F(DelegatingTable, WithoutTheInterfaceReturnAndDeleteDoNothing)
{
    Rows plainRows(3);
    KTEventDelegatingTableView plain;
    plain.addTableColumn(std::make_shared<TableColumn>(u"c"_s));
    plain.setDataSource(&plainRows);
    plain.selectRowIndexes({0}, false);
    plain.setCurrentIndex(plain.model()->index(0, 0));
    QSignalSpy activated(&plain, &QAbstractItemView::activated);
    QTest::keyClick(&plain, Qt::Key_Return);
    EXPECT_TRUE(activated.isEmpty());
    QTest::keyClick(&plain, Qt::Key_Down);
    EXPECT_EQ(plain.selectedRowIndexes(), IndexSet {1});
    EXPECT_TRUE(plain.tableMenu());
    EXPECT_TRUE(plain.tableMenu()->isEmpty()) << "the table starts with an empty menu of its own";
}

// The first part shows that a single click opens nothing. The second starts with row 1 selected
// and double-clicks row 4: finding 4 in the request proves that the table dealt with the click
// before the delegate was told.
TEST_F(DelegatingTable, ADoubleClickOpensAfterTheTableHasSelectedTheRow)
{
    clickTimes(table.viewport(), pointOfRow(1), 1, 1000000);
    EXPECT_TRUE(controller.opened.isEmpty());
    clickTimes(table.viewport(), pointOfRow(4), 2, 2000000);
    ASSERT_EQ(controller.opened.size(), 1);
    EXPECT_EQ(controller.opened.first(), IndexSet {4});
    // A triple click sends no second open request.
    clickTimes(table.viewport(), pointOfRow(2), 3, 3000000);
    EXPECT_EQ(controller.opened.size(), 2) << "only its second click opens";
    EXPECT_EQ(controller.opened.last(), IndexSet {2});
}

// Covers the full event first and then menuForEvent() alone, which returns a menu without
// presenting it. That is why presented is checked only once.
TEST_F(DelegatingTable, ContextMenusSelectTheRowWhenTheDelegateAllowsIt)
{
    QMenu own;
    own.addAction(u"Show"_s);
    controller.menuToReturn = &own;
    QContextMenuEvent event(QContextMenuEvent::Mouse, pointOfRow(3), table.viewport()->mapToGlobal(pointOfRow(3)));
    QApplication::sendEvent(table.viewport(), &event);
    ASSERT_EQ(controller.menuRequests.size(), 1);
    // The selection was {1} at the start, so the {3} recorded here was set before the delegate was
    // asked for its menu.
    EXPECT_EQ(controller.menuRequests[0], std::tuple(u"title"_s, 3, IndexSet {3}));
    EXPECT_EQ(table.presented, QList<QMenu *> {&own});

    controller.canSelect = false;
    EXPECT_EQ(table.menuForEvent(pointOfRow(5)), &own);
    EXPECT_EQ(controller.menuRequests.size(), 2);
    EXPECT_EQ(controller.menuRequests[1], std::tuple(u"title"_s, 5, IndexSet {3})) << "the selection stays when the row may not be selected";

    // Below the last row nothing is asked: the table's own menu comes back.
    const QPoint below(10, qRound(table.rectOfRow(5).bottom()) + 10);
    EXPECT_EQ(table.menuForEvent(below), table.tableMenu());
    EXPECT_EQ(controller.menuRequests.size(), 2);
}

// Differs from the table in what happens to Return: the outline does not turn it into an open
// request but activates the row as usual. The same controller serves here, so its list of requests
// shows that none was sent.
TEST(KTEventDelegatingOutlineView, KeysAlwaysReachTheOutlineUnlessConsumed)
{
    class Flat : public OutlineViewDataSource
    {
    public:
        // The invalid item stands for the root, which has three children; these have none of their
        // own, so the outline is a flat list. The index itself serves as the item.
        int numberOfChildren(OutlineView &, const OutlineItem &item) override { return item.isValid() ? 0 : 3; }
        OutlineItem child(OutlineView &, int index, const OutlineItem &) override { return index; }
        bool isItemExpandable(OutlineView &, const OutlineItem &) override { return false; }
        QVariant objectValue(OutlineView &, TableColumn *, const OutlineItem &item) override { return item; }
    } flat;
    ListController controller;
    KTEventDelegatingOutlineView outline;
    outline.addTableColumn(std::make_shared<TableColumn>(u"c"_s));
    outline.setOutlineDataSource(&flat);
    outline.setOutlineDelegate(&controller);
    outline.selectRowIndexes({0}, false);
    outline.setCurrentIndex(outline.model()->index(0, 0));
    QSignalSpy activated(&outline, &QAbstractItemView::activated);
    QTest::keyClick(&outline, Qt::Key_Return);
    EXPECT_EQ(controller.keysOffered, 1);
    EXPECT_TRUE(controller.opened.isEmpty());
    EXPECT_EQ(activated.size(), 1) << "Return reaches the outline";
    controller.consumeKeys = true;
    // Row 0 stays selected although Down would move on, because the delegate now consumes the key.
    QTest::keyClick(&outline, Qt::Key_Down);
    EXPECT_EQ(outline.selectedRowIndexes(), IndexSet {0});
}

// --- Utilities -----------------------------------------------------------------------------------------

TEST(KTTableViewUtilities, RowHeightsFollowTheLineHeight)
{
    EXPECT_EQ(ktTableRowHeightForLineHeight(16, true), 19);
    EXPECT_EQ(ktTableRowHeightForLineHeight(16, false), 26);
    EXPECT_EQ(ktTableRowHeightForLineHeight(17, true), 20);
    EXPECT_EQ(ktTableRowHeightForLineHeight(17, false), 28);

    TableView table;
    OutlineView outline;
    EXPECT_TRUE(ktUsesTableViewStylePaddingByDefault(table));
    EXPECT_FALSE(ktUsesTableViewStylePaddingByDefault(outline));
    const QFont font(u"DejaVu Sans"_s, 13);
    ktAdjustTableViewForFont(table, font);
    // The expected value is worked out from the font's own metrics, so it holds even if another
    // font is substituted for the named one.
    EXPECT_EQ(table.rowHeight(), std::floor(QFontMetricsF(font).lineSpacing() * 1.05 + 3));
    EXPECT_EQ(table.font(), font);
}

// A table showing exactly four rows of 20 points (18 + spacing 2).
class ScrollingTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Lets the tests read a scroll offset directly after a scroll, without waiting for an
        // animation to end.
        setAnimationsFinishImmediately(true);
        auto column = std::make_shared<TableColumn>(u"c"_s);
        column->setWidth(150);
        table.addTableColumn(column);
        table.setRowHeight(18);
        table.setIntercellSpacing({3, 2});
        table.setDataSource(&rows);
        // A horizontal scroll bar would take part of the 80 points on which the tests' numbers
        // rest.
        table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Four rows of 20 make 80; the header and the frame on both sides are added because they
        // lie outside the visible part.
        table.resize(200, 80 + table.horizontalHeader()->sizeHint().height() + 2 * table.frameWidth());
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        ASSERT_EQ(table.clipBounds().height(), 80);
    }
    // The setting is shared by the whole process, so it is put back for the tests that follow.
    void TearDown() override { setAnimationsFinishImmediately(false); }
    void settle() { QTest::qWait(0), QCoreApplication::processEvents(); }

    // Thirty rows of 20 make the content 600 points high, so the lowest scroll offset is 600 - 80
    // = 520.
    Rows rows {30};
    TableView table;
};

// Row 10 covers 200 to 220, and one row of padding on each side makes it 180 to 240. At the ends
// of the table the side without a neighbour adds nothing, which leaves 40 points in place of 60.
TEST_F(ScrollingTable, PaddingReachesTheTableEdgesAndShrinksToWhatFits)
{
    EXPECT_EQ(ktPaddedRectOfRow(table, 0, 1), QRectF(0, 0, 150, 40)) << "a strip at the top stands for the row above";
    EXPECT_EQ(ktPaddedRectOfRow(table, 29, 1), QRectF(0, 560, 150, 40)) << "and one at the bottom for the row below";
    EXPECT_EQ(ktPaddedRectOfRow(table, 10, 1), QRectF(0, 180, 150, 60));
    // Padding of 3 needs seven rows or 140 points, and padding of 2 needs five rows or 100; both
    // exceed the visible 80. Padding of 1 needs 60 and is used.
    EXPECT_EQ(ktPaddedRectOfRow(table, 10, 3), QRectF(0, 180, 150, 60)) << "k = 3 and 2 do not fit four rows";
    EXPECT_EQ(ktPaddedRectOfRow(table, 10, 0), table.rectOfRow(10));
    // Leaves 50 visible points, less than the 60 that a row with padding on both sides takes.
    table.resize(table.width(), table.height() - 30);
    EXPECT_EQ(ktPaddedRectOfRow(table, 10, 1), table.rectOfRow(10)) << "not even one row of padding fits";
    table.setHasEnclosingScrollView(false);
    EXPECT_EQ(ktPaddedRectOfRow(table, 10, 1), table.rectOfRow(10));
}

// Every step starts from the offset the previous one left, so their order matters. The table moves
// only as far as needed to bring the row and its padding into view.
TEST_F(ScrollingTable, RowsBelowAlignAtTheBottomAndRowsAboveAtTheTop)
{
    selectRowAndScrollToVisible(table, 10, 1);
    settle();
    EXPECT_EQ(table.selectedRowIndexes(), IndexSet {10});
    EXPECT_EQ(table.scrollOrigin().y(), 240 - 80) << "row 11's bottom meets the visible bottom";

    // Row 9 with its padding covers 160 to 220, inside the visible 160 to 240.
    scrollRowToVisible(table, 9, 1);
    settle();
    EXPECT_EQ(table.scrollOrigin().y(), 160) << "already visible with its padding: no move";

    // This variant takes no padding argument yet keeps one row: row 3 begins at 60, and the offset
    // becomes 40.
    ktSelectAndScrollRowToVisible(table, 3);
    settle();
    EXPECT_EQ(table.scrollOrigin().y(), 40) << "row 2's top meets the visible top";

    ktSelectAndScrollRowToVisible(table, 29);
    settle();
    EXPECT_EQ(table.scrollOrigin().y(), 600 - 80);
    ktSelectAndScrollRowToVisible(table, 0);
    settle();
    EXPECT_EQ(table.scrollOrigin().y(), 0);

    table.setHasEnclosingScrollView(false);
    scrollRowToVisible(table, 20, 1);
    settle();
    EXPECT_EQ(table.scrollOrigin().y(), 0) << "a table without a scroll view does not scroll";
}

// A row that does not exist clears the selection instead of leaving the old one in place. The
// values cover one before the first row, one past the last and one far outside.
TEST_F(ScrollingTable, SelectingAMissingRowLeavesNoSelection)
{
    table.selectRowIndexes({4}, false);
    for (const int row : {-1, 30, 1000}) {
        ktSelectRow(table, row);
        EXPECT_TRUE(table.selectedRowIndexes().isEmpty()) << row;
        // Selects again so that the next round has a selection to lose.
        table.selectRowIndexes({4}, false);
    }
    selectRowAndScrollToVisible(table, -1, 1);
    EXPECT_TRUE(table.selectedRowIndexes().isEmpty());
    EXPECT_EQ(ktFirstSelectedRow(table), KTNotFound);
    table.selectRowIndexes({7, 3, 12}, false);
    // The lowest selected row counts, whatever order the rows were given in.
    EXPECT_EQ(ktFirstSelectedRow(table), 3);
}

// Answers row by row from a list that a test can extend while the table is using it.
class Refusing : public TableViewDelegate
{
public:
    std::optional<bool> shouldSelectRow(TableView &, int row) override { return !refused.contains(row); }
    QList<int> refused;
};

// Allows odd rows through the proposed selection and refuses all rows one by one. The two answers
// contradict each other on purpose, so an allowed row proves which method was asked.
class Proposing : public TableViewDelegate
{
public:
    std::optional<IndexSet> selectionIndexesForProposedSelection(TableView &, const IndexSet &proposed) override
    {
        IndexSet kept;
        for (const int row : proposed) {
            if (row % 2 == 1)
                kept.insert(row);
        }
        return kept;
    }
    std::optional<bool> shouldSelectRow(TableView &, int) override { return false; }
};

// The search runs inwards from either end until the delegate agrees: with 0, 1 and 29 refused, it
// ends at 2 and 28. Scrolling goes to the end of the list, not to the row found.
TEST_F(ScrollingTable, FirstAndLastSelectableRowsAskTheDelegate)
{
    Refusing refusing;
    refusing.refused = {0, 1, 29};
    table.setTableDelegate(&refusing);
    // Starts in the middle, so that reaching the top is a real movement.
    table.setScrollOrigin({0, 300});
    ktSelectAndScrollToFirstSelectableRow(table);
    EXPECT_EQ(table.selectedRowIndexes(), IndexSet {2});
    EXPECT_EQ(table.scrollOrigin().y(), 0) << "the top of the list comes into view, not the chosen row";
    ktSelectAndScrollToLastSelectableRow(table);
    EXPECT_EQ(table.selectedRowIndexes(), IndexSet {28});
    // Row 28 ends at 580 and would need only an offset of 500; 520 shows the very end of the list.
    EXPECT_EQ(table.scrollOrigin().y(), 600 - 80);

    for (int row = 0; row < 30; ++row)
        refusing.refused << row;
    table.selectRowIndexes({5}, false);
    ktSelectAndScrollToLastSelectableRow(table);
    ktSelectAndScrollToFirstSelectableRow(table);
    EXPECT_EQ(table.selectedRowIndexes(), IndexSet {5}) << "nothing allowed: nothing changes";

    // The proposed-selection message wins over the per-row one.
    Proposing proposing;
    table.setTableDelegate(&proposing);
    EXPECT_TRUE(ktTableViewDelegateAllowsSelectionOfItemAtRow(table, 3));
    EXPECT_FALSE(ktTableViewDelegateAllowsSelectionOfItemAtRow(table, 4));
    // Without a delegate every row may be selected. It also detaches the table from the local
    // delegate before that goes out of scope.
    table.setTableDelegate(nullptr);
    EXPECT_TRUE(ktTableViewDelegateAllowsSelectionOfItemAtRow(table, 4));
}

// Saves a changed layout, undoes the changes and applies the saved one. The second dictionary must
// then equal the first in order and widths.
TEST(KTTableViewUtilities, TheColumnLayoutRoundTrips)
{
    Rows rows(3);
    TableView table;
    for (const QString &identifier : {u"a"_s, u"b"_s, u"c"_s}) {
        auto column = std::make_shared<TableColumn>(identifier);
        column->setWidth(60);
        column->setResizingMask(TableColumn::UserResizingMask);
        table.addTableColumn(column);
    }
    table.setDataSource(&rows);
    table.tableColumnWithIdentifier(u"b"_s)->setWidth(140);
    // Moves the last column to the front, which makes the order c, a, b and gives c the index 0.
    table.moveColumn(2, 0);
    const QVariantMap saved = ktDictionaryForAutosavingLayout(table);
    EXPECT_EQ(saved.value(u"c"_s).toMap().value(u"AutosavedColumnIndex"_s).toInt(), 0);
    EXPECT_EQ(saved.value(u"b"_s).toMap().value(u"AutosavedColumnWidth"_s).toDouble(), 140);

    table.moveColumn(0, 2);
    table.tableColumnWithIdentifier(u"b"_s)->setWidth(60);
    QVariantMap withStranger = saved;
    // An entry for a column the table does not have. It claims index 0, the same as c, and must
    // not push the real columns out of place.
    withStranger.insert(u"gone"_s, QVariantMap {{kAutosavedColumnIndexKey, 0}, {kAutosavedColumnWidthKey, 10.0}});
    ktAdjustLayoutForAutosavedDictionary(table, withStranger);
    EXPECT_EQ(ktDictionaryForAutosavingLayout(table), saved);
    // Restoring widths must leave the user's ability to resize a column as it was.
    EXPECT_EQ(table.tableColumnWithIdentifier(u"b"_s)->resizingMask(), int(TableColumn::UserResizingMask));
    // Column c was saved at 0 and a at 1, so c sorts first; equal indexes give 0.
    EXPECT_EQ(ktCompareByAutosavedIndex(saved.value(u"c"_s).toMap(), saved.value(u"a"_s).toMap()), -1);
    EXPECT_EQ(ktCompareByAutosavedIndex(saved.value(u"a"_s).toMap(), saved.value(u"a"_s).toMap()), 0);
}

TEST(KTTableViewUtilities, OneColumnCarriesTheIndicator)
{
    TableView table;
    for (const QString &identifier : {u"a"_s, u"b"_s})
        table.addTableColumn(std::make_shared<TableColumn>(identifier));
    QImage arrow(8, 8, QImage::Format_ARGB32);
    arrow.fill(Qt::black);
    ktSetExclusiveIndicatorImage(table, arrow, table.tableColumns()[0]);
    // Moving the image to the second column has to clear the first, so at no time do two columns
    // look like the sorted one.
    ktSetExclusiveIndicatorImage(table, arrow, table.tableColumns()[1]);
    EXPECT_TRUE(table.tableColumns()[0]->indicatorImage().isNull());
    EXPECT_FALSE(table.tableColumns()[1]->indicatorImage().isNull());
}

// Items are found by their row. An unknown item has none, and in that case the selection stays as
// it is, unlike ktSelectRow() with a missing row, which clears it.
TEST(KTTableViewUtilities, OutlineItemsAreSelectedByRow)
{
    class Flat : public OutlineViewDataSource, public OutlineViewDelegate
    {
    public:
        int numberOfChildren(OutlineView &, const OutlineItem &item) override { return item.isValid() ? 0 : 4; }
        OutlineItem child(OutlineView &, int index, const OutlineItem &) override { return u"item %1"_s.arg(index); }
        bool isItemExpandable(OutlineView &, const OutlineItem &) override { return false; }
        QVariant objectValue(OutlineView &, TableColumn *, const OutlineItem &item) override { return item; }
        // Refuses the first item only, so the search for the first selectable row has to go on to
        // row 1.
        std::optional<bool> shouldSelectItem(OutlineView &, const OutlineItem &item) override { return item.toString() != u"item 0"_s; }
    } flat;
    OutlineView outline;
    outline.addTableColumn(std::make_shared<TableColumn>(u"c"_s));
    outline.setOutlineDataSource(&flat);
    outline.setOutlineDelegate(&flat);
    EXPECT_FALSE(selectedItem(outline).isValid());
    ktSelectAndScrollItemRowToVisible(outline, u"item 2"_s);
    EXPECT_EQ(selectedItem(outline), QVariant(u"item 2"_s));
    ktSelectAndScrollItemRowToVisible(outline, u"nothing"_s);
    EXPECT_EQ(selectedItem(outline), QVariant(u"item 2"_s));
    EXPECT_FALSE(ktOutlineViewDelegateAllowsSelectionOfItemAtRow(outline, 0));
    ktSelectAndScrollToFirstSelectableRow(outline);
    EXPECT_EQ(selectedItem(outline), QVariant(u"item 1"_s));
}

// --- Table-hugging scroll view -------------------------------------------------------------------------

struct HuggingCase
{
    const char *name;
    int rows;
    int minimum;
    int maximum;
    double height;
};

class HuggingHeights : public ::testing::TestWithParam<HuggingCase>
{
};

// A row takes 17 + 2 = 19 points. Up to the maximum the height is rows times 19, but never less
// than the minimum asks for. With more rows, half a row is added to hint at the rest: 3.5 * 19 =
// 66.5.
TEST_P(HuggingHeights, FollowTheRows)
{
    const HuggingCase &c = GetParam();
    Rows rows(c.rows);
    KTTableViewHuggingScrollView scrollView;
    auto *table = new TableView;
    table->setRowHeight(17);
    table->setIntercellSpacing({3, 2});
    // The header and the frame are left out so that the expected heights consist of rows alone.
    table->horizontalHeader()->hide();
    table->setFrameShape(QFrame::NoFrame);
    table->setDataSource(&rows);
    scrollView.setDocumentView(table);
    scrollView.setMinimumVisibleRows(c.minimum);
    scrollView.setMaximumVisibleRows(c.maximum);
    EXPECT_DOUBLE_EQ(scrollView.heightForCurrentRows(), c.height);
    table->setDataSource(nullptr);
}

// If the minimum exceeds the maximum, the maximum wins: with 5 and 2, an empty table gets 2 * 19 =
// 38 and four rows get 2.5 * 19 = 47.5.
INSTANTIATE_TEST_SUITE_P(Cases, HuggingHeights,
    ::testing::Values(HuggingCase {"NoRows", 0, 1, 3, 19}, HuggingCase {"OneRow", 1, 1, 3, 19}, HuggingCase {"TwoRows", 2, 1, 3, 38},
        HuggingCase {"ThreeRows", 3, 1, 3, 57}, HuggingCase {"FourRowsShowThreeAndAHalf", 4, 1, 3, 66.5}, HuggingCase {"ManyRows", 40, 1, 3, 66.5},
        HuggingCase {"MinimumAboveMaximum", 0, 5, 2, 38}, HuggingCase {"MinimumAboveMaximumWithRows", 4, 5, 2, 47.5}),
    [](const auto &info) { return std::string(info.param.name); });

// The view works out its height when constraints are updated, not when rows change. Code that
// changes the rows therefore has to call setNeedsUpdateConstraints() itself.
TEST(KTTableViewHuggingScrollView, TheHeightConstraintFollowsOnlyWhenConstraintsUpdate)
{
    Rows rows(2);
    View window;
    auto *scrollView = new KTTableViewHuggingScrollView(&window);
    EXPECT_EQ(scrollView->heightForCurrentRows(), 20.0) << "no table inside";
    auto *table = new TableView;
    table->setRowHeight(17);
    table->setIntercellSpacing({3, 2});
    table->setFrameShape(QFrame::NoFrame);
    table->setDataSource(&rows);
    scrollView->setDocumentView(table);
    const int header = table->horizontalHeader()->sizeHint().height();
    setTranslatesAutoresizingMaskIntoConstraints(scrollView, false);
    // Only the top and the sides are tied to the window. The height is left to the view's own
    // constraint, which is the thing under test.
    LayoutAnchor(scrollView, LayoutAttribute::Top).constraintEqualTo({&window, LayoutAttribute::Top})->setActive(true);
    LayoutAnchor(scrollView, LayoutAttribute::Leading).constraintEqualTo({&window, LayoutAttribute::Leading})->setActive(true);
    LayoutAnchor(scrollView, LayoutAttribute::Trailing).constraintEqualTo({&window, LayoutAttribute::Trailing})->setActive(true);
    window.resize(200, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.layoutSubtreeIfNeeded();
    ASSERT_TRUE(scrollView->heightConstraint());
    EXPECT_EQ(scrollView->height(), 38 + header) << "the header comes on top of the rows";
    EXPECT_EQ(table->geometry(), scrollView->rect());

    const LayoutConstraintPtr first = scrollView->heightConstraint();
    rows.count = 9;
    table->reloadData();
    window.layoutSubtreeIfNeeded();
    EXPECT_EQ(scrollView->height(), 38 + header) << "the view does not watch the table";
    scrollView->setNeedsUpdateConstraints();
    window.layoutSubtreeIfNeeded();
    // The existing constraint is adjusted and not replaced, so a reference to it stays valid
    // across updates.
    EXPECT_EQ(scrollView->heightConstraint(), first);
    // Nine rows exceed the maximum, so three and a half are shown. Widget heights are whole
    // numbers, hence the tolerance of half a point.
    EXPECT_NEAR(scrollView->height(), 66.5 + header, 0.5);
    table->setDataSource(nullptr);
}

} // namespace
