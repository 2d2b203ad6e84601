// Table and outline views: data source and delegate, selection as index sets, geometry, renderers, clicks,
// actions and drops.

#include <Platform/UI/Responders/ActionHandlers.h>
#include <Platform/UI/Services/Pasteboard.h>
#include <Platform/UI/Tables/CellRenderer.h>
#include <Platform/UI/Tables/OutlineView.h>
#include <Platform/UI/Tables/TableView.h>

#include <TimedClicks.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace platform;

namespace
{

using vantrel::test::clickTimes;
using vantrel::test::sendMouse;

// Gives every cell a value of the form "column:name", such as "value:Row 2", so a test can tell
// from the text alone which column was asked. Both columns of a row share one entry in the names
// list, and edits are written back to that entry.
class Rows : public TableViewDataSource
{
public:
    explicit Rows(int count)
    {
        for (int i = 0; i < count; ++i)
            names << u"Row %1"_s.arg(i);
    }
    int numberOfRows(TableView &) override { return int(names.size()); }
    // A row past the end gives just the prefix, such as "name:", because value() returns an empty
    // string there instead of failing.
    QVariant objectValue(TableView &, TableColumn *column, int row) override { return QString(column->identifier() + u':' + names.value(row)); }
    // The new text is stored as typed, without a column prefix, and the column is ignored. The row
    // must exist, since operator[] does not grow the list.
    void setObjectValue(TableView &, const QVariant &value, TableColumn *, int row) override { names[row] = value.toString(); }
    QStringList names;
};

// A delegate whose answers are switched on by filling its containers. While a container is empty
// the matching method returns nullopt, which leaves the decision to the table, so each test sets
// just the rule it is about.
class SelectionRules : public TableViewDelegate
{
public:
    std::optional<bool> shouldSelectRow(TableView &, int row) override
    {
        if (refused.isEmpty())
            return std::nullopt;
        // Once any row is refused, the answer is an explicit yes or no for each row asked about,
        // no longer nullopt.
        return !refused.contains(row);
    }
    std::optional<double> heightOfRow(TableView &, int row) override
    {
        if (heights.isEmpty())
            return std::nullopt;
        // A row without an entry gets 16, the same height the fixture sets on the table, so only
        // the listed rows differ.
        return heights.value(row, 16);
    }
    void selectionDidChange(TableView &) override { ++selectionChanges; }
    QList<int> refused;
    QHash<int, double> heights;
    // Counts calls since construction. Selections made during setup may already have been counted,
    // so tests compare against a value read beforehand.
    int selectionChanges = 0;
};

// A table of two columns in a shown window, rows of 18 points (16 + spacing 2).
class TableFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The viewport gets room for exactly five rows of 18, so 90 points, once the header and
        // the frame above and below are added. Forty rows need 720, so the table can scroll. The
        // width of 300 exceeds the two columns' 240.
        table.resize(300, 18 * 5 + table.horizontalHeader()->sizeHint().height() + 2 * table.frameWidth());
        for (const QString &identifier : {u"name"_s, u"value"_s}) {
            auto column = std::make_shared<TableColumn>(identifier);
            column->headerCell().stringValue = identifier;
            column->setWidth(120);
            table.addTableColumn(column);
        }
        table.setRowHeight(16);
        table.setIntercellSpacing({3, 2});
        table.setTableDelegate(&rules);
        table.setDataSource(&rows);
        table.show();
        // A failed assertion here makes the test framework skip the test body. The wait matters
        // because the tests send mouse events to the window and grab its picture, which need a
        // laid-out, exposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    }
    // Finds a viewport position inside the given row for a mouse click. Row rectangles are in
    // table coordinates, so the scroll origin is subtracted: unscrolled, row 1 spans 18 to 36 and
    // gives (20, 27). The x of 20 falls in the first column, which is why clicks report column 0.
    // The row should be scrolled into view, rows 0 to 4 at the start.
    QPoint viewportPointOfRow(int row) const
    {
        const QRectF rect = table.rectOfRow(row);
        return (QPointF(20, rect.center().y()) - table.scrollOrigin()).toPoint();
    }

    // The order of these members matters: they are destroyed in reverse, so the table goes first,
    // while the data source and delegate whose addresses it was given still exist.
    Rows rows {40};
    SelectionRules rules;
    TableView table;
};

TEST_F(TableFixture, RowsAndPointsMapBothWays)
{
    EXPECT_EQ(table.numberOfRows(), 40);
    // 240 is the two columns of 120 side by side, and 18 is the row height plus the vertical
    // spacing. Row 3 then starts at 3 × 18 = 54, and all 40 rows end at 720.
    EXPECT_EQ(table.rectOfRow(0), QRectF(0, 0, 240, 18));
    EXPECT_EQ(table.rectOfRow(3), QRectF(0, 54, 240, 18));
    EXPECT_TRUE(table.rectOfRow(40).isEmpty());
    EXPECT_TRUE(table.rectOfRow(-1).isEmpty());
    EXPECT_EQ(table.tableBounds(), QRectF(0, 0, 240, 720));
    EXPECT_EQ(table.rowAtPoint({5, 55}), 3);
    // The bottom edge is exclusive: row 39 covers 702 up to but not including 720.
    EXPECT_EQ(table.rowAtPoint({5, 720}), -1) << "below the last row";
    // The second column starts at 120, so 125 is in it, while 245 is past the last column's end at
    // 240.
    EXPECT_EQ(table.columnAtPoint({125, 5}), 1);
    EXPECT_EQ(table.columnAtPoint({245, 5}), -1);

    // Table coordinates do not move when the table scrolls.
    table.setScrollOrigin({0, 100});
    EXPECT_EQ(table.scrollOrigin(), QPointF(0, 100));
    EXPECT_EQ(table.clipBounds().top(), 100);
    EXPECT_EQ(table.rowAtPoint({5, 55}), 3);
    // Viewport y 1 with the origin at 100 is table y 101, and row 5 covers 90 to 108.
    EXPECT_EQ(table.rowAtPoint(table.tablePointFromViewport({5, 1})), 5);
    // The furthest a 90-point-high view may scroll is 720 - 90 = 630, where its bottom meets the
    // last row's. A request above the table is held at 0.
    EXPECT_EQ(table.constrainBoundsRect(QRectF(0, 5000, 100, 90)).top(), 720 - 90);
    EXPECT_EQ(table.constrainBoundsRect(QRectF(0, -5, 100, 90)).top(), 0);
}

TEST_F(TableFixture, ProgrammaticSelectionIgnoresRowsOutsideTheTableAndTheDelegate)
{
    rules.refused = {2};
    // The second argument says whether to extend: false replaces the selection, true adds to it,
    // as the next call does with row 7.
    table.selectRowIndexes({2, 4}, false);
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet {2, 4})) << "the delegate filters only the user's choices";
    table.selectRowIndexes({7}, true);
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet {2, 4, 7}));
    EXPECT_EQ(table.selectedRow(), 7);
    // Indexes outside the table are dropped before the replacement, so a set holding nothing else
    // clears the earlier selection instead of leaving it alone. Row 40, used below, is one past
    // the last row.
    table.selectRowIndexes({-1}, false);
    EXPECT_TRUE(table.selectedRowIndexes().isEmpty());
    table.selectRowIndexes({40, 99}, false);
    EXPECT_TRUE(table.selectedRowIndexes().isEmpty());
    EXPECT_EQ(table.selectedRow(), -1);
}

TEST_F(TableFixture, ClicksSelectThroughTheDelegate)
{
    // Read before the click so that the check further down sees exactly one notification for one
    // click, whatever the count was.
    const int before = rules.selectionChanges;
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, viewportPointOfRow(1));
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet {1}));
    EXPECT_EQ(table.clickedRow(), 1);
    EXPECT_EQ(table.clickedColumn(), 0);
    EXPECT_EQ(rules.selectionChanges, before + 1);

    rules.refused = {3};
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, viewportPointOfRow(3));
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet {1})) << "a refused row leaves the selection as it was";
    // With Control held, row 2 is added to the selection. A plain click would have replaced row 1.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ControlModifier, viewportPointOfRow(2));
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet {1, 2}));

    // Arrow keys move the selection, still through the delegate.
    rules.refused = {4};
    // Starts from a known single row and also sets where the arrow key moves from. Row 3 can be
    // reached now because the refused list was replaced with row 4 alone.
    table.selectRowIndexes({2}, false);
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet {3}));
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet {3})) << "row 4 is refused";
}

TEST_F(TableFixture, ReloadKeepsTheRowsThatStillExist)
{
    // One row on each side of the later count of 10: row 3 survives the reload, row 38 is dropped
    // from the selection.
    table.selectRowIndexes({3, 38}, false);
    // Shrinking the list does not tell the table anything. The reload that follows makes it ask
    // for the count again.
    rows.names.resize(10);
    table.reloadData();
    EXPECT_EQ(table.numberOfRows(), 10);
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet {3}));
}

TEST_F(TableFixture, RowHeightsComeFromTheDelegate)
{
    rules.heights = {{1, 40}};
    // Tells the table to ask for the heights again. The range covers row 1, the only row with a
    // new height.
    table.noteHeightOfRowsWithIndexesChanged(IndexSet::range(0, 3));
    // The spacing is added to a delegate's height too: 40 + 2 = 42. Row 1 still starts at 18, and
    // row 2 moves to 18 + 42 = 60.
    EXPECT_EQ(table.rectOfRow(1), QRectF(0, 18, 240, 42));
    EXPECT_EQ(table.rectOfRow(2).top(), 60);
    // With no heights left the delegate answers nullopt, so the reload falls back to the table's
    // own 16 and row 2 returns to 2 × 18 = 36.
    rules.heights.clear();
    table.reloadData();
    EXPECT_EQ(table.rectOfRow(2).top(), 36);
}

TEST_F(TableFixture, ColumnsMoveAndResizeWithoutLosingTheSelection)
{
    table.selectRowIndexes({4}, false);
    // Moves "value" in front of "name". Column numbers follow the new order from here on, in
    // lookups by identifier as well as in the header's model.
    table.moveColumn(1, 0);
    EXPECT_EQ(table.columnWithIdentifier(u"value"_s), 0);
    EXPECT_EQ(table.columnWithIdentifier(u"name"_s), 1);
    EXPECT_EQ(table.columnWithIdentifier(u"missing"_s), -1);
    EXPECT_EQ(table.horizontalHeader()->model()->headerData(0, Qt::Horizontal).toString(), u"value"_s);
    EXPECT_EQ(table.selectedRowIndexes(), (IndexSet {4}));

    const TableColumnPtr name = table.tableColumnWithIdentifier(u"name"_s);
    // The minimum has to be set before the width for this check: the later request for 20 is then
    // raised to 50. The header section is 1, since "name" is now the second column.
    name->setMinWidth(50);
    name->setWidth(20);
    EXPECT_EQ(name->width(), 50);
    EXPECT_EQ(table.horizontalHeader()->sectionSize(1), 50);

    // A drag of the divider is a resize the column learns of.
    int resized = 0;
    // Connected after the width was set above, so the counter sees only the resize of the header
    // section.
    QObject::connect(&table, &TableView::columnDidResize, &table, [&] { ++resized; });
    // Resizing the section directly does what dragging its divider does. The width must travel
    // from the header back to the column object, with one signal for one change.
    table.horizontalHeader()->resizeSection(1, 90);
    EXPECT_EQ(name->width(), 90);
    EXPECT_EQ(resized, 1);
}

TEST_F(TableFixture, RowsArePaintedByTheirRenderers)
{
    // Paints flat colours in place of text so that single pixels tell which value and state the
    // renderer was given. The test on "Row 1" does not match rows such as 11 or 21, whose text
    // ends differently.
    class Swatch : public CellRenderer
    {
    public:
        void draw(QPainter &painter, const QRectF &rect, const QVariant &value, const CellRenderState &state) const override
        {
            painter.fillRect(rect, value.toString().endsWith(u"Row 1"_s) ? QColor(Qt::red) : QColor(Qt::blue));
            // Green covers only the left half, so the right half still shows the colour chosen by
            // value.
            if (state.selected)
                painter.fillRect(rect.adjusted(0, 0, -rect.width() / 2, 0), Qt::green);
        }
    };
    table.tableColumnWithIdentifier(u"value"_s)->setDataCell(std::make_shared<Swatch>());
    table.selectRowIndexes({2}, false);
    const QImage image = table.viewport()->grab().toImage();
    // The grabbed picture is in device pixels. On a screen with a ratio of 2, the point (180, 27)
    // is pixel (360, 54).
    const double scale = image.devicePixelRatio();
    const auto pixel = [&](double x, double y) { return image.pixelColor(QPointF(x * scale, y * scale).toPoint()); };
    // The second column starts at x 120, and adding 9 to a row's top gives its middle: 27 is in
    // row 1, 9 in row 0 and 45 in the selected row 2. At x 130 the sample lies in the left half of
    // the cell, where the selection is drawn.
    EXPECT_EQ(pixel(180, 18 + 9), QColor(Qt::red));
    EXPECT_EQ(pixel(230, 9), QColor(Qt::blue));
    EXPECT_EQ(pixel(130, 36 + 9), QColor(Qt::green)) << "the renderer knows the row is selected";
    // The intercell spacing is left between rows.
    EXPECT_NE(pixel(180, 18), QColor(Qt::red));
}

// Rows are painted, not made of widgets: what a screen reader reads of a cell comes from its renderer.
TEST_F(TableFixture, ScreenReadersReadEachCellAsItsRendererTellsIt)
{
    rows.names[1] = u"<b>Bold</b> words"_s;
    // Only the "value" column gets this renderer, so the same stored text is read through two
    // renderers in one row.
    table.tableColumnWithIdentifier(u"value"_s)->setDataCell(std::make_shared<HTMLCellRenderer>());
    table.reloadData();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&table);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->tableInterface(), nullptr);
    // A missing cell yields a readable text that matches no expectation, so the check fails with a
    // message instead of crashing on a null pointer.
    const auto cellText = [&](int row, int column) {
        QAccessibleInterface *cell = accessible->tableInterface()->cellAt(row, column);
        return cell ? cell->text(QAccessible::Name) : u"(no cell)"_s;
    };
    EXPECT_EQ(cellText(1, 0), u"name:<b>Bold</b> words"_s) << "plain text is read as it stands";
    EXPECT_EQ(cellText(1, 1), u"value:Bold words"_s) << "marked-up text is read without its markup";
    EXPECT_EQ(cellText(0, 1), u"value:Row 0"_s);
}

// A table the keyboard never reaches (a list beside the view that has it) shows its selection as selected rows
// only: a screen reader is never told of a focused row in it, which it would speak in the middle of the user's
// typing. (The focus event Qt sends for a new current row is checked through the real program's bridge.)
TEST_F(TableFixture, OnlyATableThatTakesFocusReportsAFocusedRow)
{
    // Both cases run on the same table. Deselecting first makes row 3 selected afresh under each
    // policy, so nothing carries over from the previous round.
    for (const auto &[policy, reportsFocus] : {std::pair {Qt::StrongFocus, true}, std::pair {Qt::NoFocus, false}}) {
        SCOPED_TRACE(reportsFocus ? "takes focus" : "takes no focus");
        table.setFocusPolicy(policy);
        table.deselectAll();
        table.selectRowIndexes({3}, false);
        QAccessibleInterface *cell = QAccessible::queryAccessibleInterface(&table)->tableInterface()->cellAt(3, 0);
        ASSERT_NE(cell, nullptr);
        // The selected state is expected in both rounds. Only the focused state depends on the
        // policy.
        EXPECT_TRUE(cell->state().selected);
        EXPECT_EQ(bool(cell->state().focused), reportsFocus);
        EXPECT_EQ(table.selectedRow(), 3);
    }
}

TEST_F(TableFixture, ClicksSendTheActionAndDoubleClicksTheDoubleAction)
{
    // Records the order in which actions arrive. The handlers are registered under the full names,
    // colon included, that the table is later given as its action and double action.
    class Target : public QObject, public ActionHandlers
    {
    public:
        Target()
        {
            setActionHandler(u"open:"_s, [this](QObject *) { sent << u"open"_s; });
            setActionHandler(u"pick:"_s, [this](QObject *) { sent << u"pick"_s; });
        }
        QStringList sent;
    } target;
    table.setTarget(&target);
    table.setAction(u"pick:"_s);
    table.setDoubleAction(u"open:"_s);
    clickTimes(table.viewport(), viewportPointOfRow(2), 1, 1000000);
    EXPECT_EQ(target.sent, QStringList {u"pick"_s});
    // Cleared so that the next check sees only what the two clicks on row 4 send.
    target.sent.clear();
    clickTimes(table.viewport(), viewportPointOfRow(4), 2, 2000000);
    // The double action replaces the action of the second click: two clicks send one "pick" and
    // one "open", not two picks.
    EXPECT_EQ(target.sent, (QStringList {u"pick"_s, u"open"_s})) << "the first click of the two is a click";
    EXPECT_EQ(table.clickedRow(), 4);
}

TEST_F(TableFixture, EditingStartsInPlaceWithTheTextSelected)
{
    // The column comes first and the row second, so this edits "value" in row 2. The last argument
    // asks for the text to be selected.
    table.editColumn(1, 2, true);
    // The editor is looked up as a child of the viewport, which is where it has to be placed to
    // sit over its cell.
    auto *editor = table.viewport()->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(table.editedRow(), 2);
    // The editor starts with the cell's value as the data source gives it, prefix included. What
    // is stored after Return is the typed text alone.
    EXPECT_EQ(editor->selectedText(), u"value:Row 2"_s);
    editor->setText(u"Renamed"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets anything queued by the Return key run, such as closing the editor, before the results
    // are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(rows.names[2], u"Renamed"_s);
    EXPECT_EQ(table.editedRow(), -1);
    table.editColumn(5, 2, true);
    EXPECT_EQ(table.editedRow(), -1) << "no such column";
}

TEST(TableCellRenderers, HTMLTextIsLaidOutWithItsMarkup)
{
    HTMLCellRenderer renderer;
    QFont font(u"DejaVu Sans"_s, 12);
    const QSizeF plain = renderer.cellSize(u"Clue text"_s, font, 0);
    const QSizeF bold = renderer.cellSize(u"<b>Clue text</b>"_s, font, 0);
    EXPECT_GT(bold.width(), plain.width());
    // In a width of 80 the text must take at least two lines. The 8 is slack, so the two heights
    // need not be exact multiples.
    EXPECT_GT(renderer.cellSize(u"A long clue that wraps over more than one line of the row"_s, font, 80).height(), 2 * plain.height() - 8);

    QImage image(200, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CellRenderState state;
    state.font = font;
    state.textColor = Qt::black;
    renderer.draw(painter, QRectF(0, 0, 200, 30), u"<i>שלום</i> clue"_s, state);
    // Ends painting before the pixels are read back from the image.
    painter.end();
    // Counts dark pixels along the middle row of the image. A few are enough to show that the text
    // was drawn, without depending on exact glyph shapes.
    int dark = 0;
    for (int x = 0; x < 200; ++x)
        dark += image.pixelColor(x, 15).lightness() < 128;
    EXPECT_GT(dark, 3);
}

// A tree: "A" with children "A1", "A2" (which has "A2a"), then "B".
class Tree : public OutlineViewDataSource, public OutlineViewDelegate
{
public:
    int numberOfChildren(OutlineView &, const OutlineItem &item) override { return int(children(item).size()); }
    OutlineItem child(OutlineView &, int index, const OutlineItem &item) override { return children(item).value(index); }
    bool isItemExpandable(OutlineView &, const OutlineItem &item) override { return !children(item).isEmpty(); }
    // The item is its own value: items are plain strings, so each name must occur once in the tree
    // for rows and items to be matched.
    QVariant objectValue(OutlineView &, TableColumn *, const OutlineItem &item) override { return item; }
    // Answers yes or no for every item, never nullopt, so the outline's default is not used.
    std::optional<bool> shouldSelectItem(OutlineView &, const OutlineItem &item) override { return item.toString() != u"B"_s; }

    QStringList children(const OutlineItem &item) const
    {
        // An invalid item stands for the invisible root, whose children are the top-level rows.
        if (!item.isValid())
            return {u"A"_s, u"B"_s};
        if (item.toString() == u"A"_s)
            return {u"A1"_s, u"A2"_s};
        if (item.toString() == u"A2"_s)
            return {u"A2a"_s};
        return {};
    }
};

/** Shows \a outline with one "title" column over \a tree, which is its data source and delegate. */
void showOutline(OutlineView &outline, Tree &tree)
{
    // The outline is given the tree's address twice, so the tree must outlive it; the tests
    // declare the tree first for that reason. Waiting for the window is left to each test, because
    // a failed assertion in here would return only from this function.
    outline.resize(300, 200);
    auto title = std::make_shared<TableColumn>(u"title"_s);
    title->setWidth(250);
    outline.addTableColumn(title);
    outline.setOutlineDataSource(&tree);
    outline.setOutlineDelegate(&tree);
    outline.show();
}

TEST(OutlineView, ItemsFlattenIntoRowsAsTheyExpand)
{
    Tree tree;
    OutlineView outline;
    showOutline(outline, tree);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outline));

    EXPECT_EQ(outline.numberOfRows(), 2);
    outline.expandItem(u"A"_s);
    // The rows are now A, A1, A2, B: the children are placed straight after their parent, and B
    // moves from row 1 to row 3.
    EXPECT_EQ(outline.numberOfRows(), 4);
    EXPECT_EQ(outline.itemAtRow(2), QVariant(u"A2"_s));
    EXPECT_EQ(outline.levelForRow(2), 1);
    EXPECT_EQ(outline.rowForItem(u"B"_s), 3);
    EXPECT_EQ(outline.rowForItem(u"A2a"_s), -1) << "not visible";
    EXPECT_FALSE(outline.itemAtRow(9).isValid());

    // A click on the disclosure triangle expands; one on the text selects.
    const QRectF a2 = outline.rectOfRow(2);
    // A2 is one level deep, so its triangle lies one indentation further right than a top-level
    // one. The click goes 8 points into that area.
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, QPoint(qRound(outline.indentationPerLevel() + 8), qRound(a2.center().y())));
    EXPECT_TRUE(outline.isItemExpanded(u"A2"_s));
    EXPECT_EQ(outline.itemAtRow(3), QVariant(u"A2a"_s));
    EXPECT_TRUE(outline.selectedRowIndexes().isEmpty());
    // The rectangle taken before the expansion is still right, since the new row A2a appears below
    // A2.
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, QPoint(150, qRound(a2.center().y())));
    EXPECT_EQ(outline.selectedRowIndexes(), (IndexSet {2}));

    // The outline delegate decides by item.
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, QPoint(150, qRound(outline.rectOfRow(4).center().y())));
    EXPECT_EQ(outline.selectedRowIndexes(), (IndexSet {2})) << "B may not be selected";

    // Selects A2a, a row that collapsing A takes away, so the collapse also has to cope with a
    // selected row disappearing.
    outline.selectRowIndexes({3}, false);
    outline.collapseItem(u"A"_s);
    EXPECT_EQ(outline.numberOfRows(), 2);
    outline.expandItem(u"A"_s);
    EXPECT_FALSE(outline.isItemExpanded(u"A2"_s)) << "collapsing forgets the hidden items' state";
}

// The delegate hears of every expansion and collapse, by the program or by a click; before a collapse the
// children are still rows.
class RecordingTree : public Tree
{
public:
    QStringList events;
    // Each entry also holds the number of rows at the moment of the call, which shows whether the
    // delegate is told before or after the rows change.
    void itemDidExpand(OutlineView &outline, const OutlineItem &item) override { events.append(u"expanded "_s + item.toString() + rows(outline)); }
    void itemWillCollapse(OutlineView &outline, const OutlineItem &item) override { events.append(u"collapsing "_s + item.toString() + rows(outline)); }
    void itemDidCollapse(OutlineView &outline, const OutlineItem &item) override { events.append(u"collapsed "_s + item.toString() + rows(outline)); }

private:
    static QString rows(OutlineView &outline) { return u" ("_s + QString::number(outline.numberOfRows()) + u" rows)"_s; }
};

TEST(OutlineView, TheDelegateHearsOfExpansionsAndCollapses)
{
    RecordingTree tree;
    OutlineView outline;
    showOutline(outline, tree);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outline));

    outline.expandItem(u"A"_s);
    // Neither this repeat nor expanding B, which has no children, may add an event.
    outline.expandItem(u"A"_s);
    outline.expandItem(u"B"_s);
    // A is at the top level, so 8 points from the left edge hits its triangle and collapses it.
    // The call after it finds A collapsed already.
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, QPoint(8, qRound(outline.rectOfRow(0).center().y())));
    outline.collapseItem(u"A"_s);
    EXPECT_EQ(tree.events, (QStringList {u"expanded A (4 rows)"_s, u"collapsing A (4 rows)"_s, u"collapsed A (2 rows)"_s}))
        << "nothing for an item already expanded, one that cannot expand or one already collapsed";
}

// Drops: the data source sees the proposed row and whether the drag came from this table.
class DropRows : public Rows
{
public:
    DropRows()
        : Rows(5)
    {
    }
    // Records what was proposed, then aims the drop above the row even if it was proposed on it. A
    // move is offered only when the drag started in this very table, by pointer comparison; any
    // other source, or none, gets no operation.
    int validateDrop(TableView &table, const DraggingInfo &info, int row, DropOperation operation) override
    {
        validated << row;
        lastOperation = operation;
        lastSource = info.source;
        lastMask = info.sourceOperationMask;
        table.setDropRow(row, DropOperation::Above);
        return info.source == &table ? DragOperationMove : DragOperationNone;
    }
    bool acceptDrop(TableView &, const DraggingInfo &, int row, DropOperation) override
    {
        accepted << row;
        return true;
    }
    QList<int> validated;
    QList<int> accepted;
    DropOperation lastOperation = DropOperation::On;
    QObject *lastSource = nullptr;
    int lastMask = 0;
};

TEST(TableDrops, AreAimedBetweenOrOnRowsAndOnlyForRegisteredTypes)
{
    DropRows source;
    TableView table;
    table.resize(200, 200);
    table.addTableColumn(std::make_shared<TableColumn>(u"c"_s));
    table.setRowHeight(18);
    table.setDataSource(&source);
    EXPECT_FALSE(table.acceptDrops());
    table.registerForDraggedTypes({u"application/x-rows"_s});
    // Checked on the viewport, since in a Qt scroll area that is the widget under the pointer that
    // receives the drag events.
    EXPECT_TRUE(table.viewport()->acceptDrops());
    EXPECT_EQ(table.registeredDraggedTypes(), QStringList {u"application/x-rows"_s});

    // Rows are 20 points apart (18 + spacing 2).
    using Target = std::pair<int, DropOperation>;
    // Row 2 covers 40 to 60. Near its top edge (41) the target is above row 2, in its middle (50)
    // it is on row 2, and near its bottom edge (58) it is above row 3.
    EXPECT_EQ(table.dropTargetForPoint({20, 41}), (Target {2, DropOperation::Above}));
    EXPECT_EQ(table.dropTargetForPoint({20, 50}), (Target {2, DropOperation::On}));
    EXPECT_EQ(table.dropTargetForPoint({20, 58}), (Target {3, DropOperation::Above}));
    // The five rows end at 100. Below them the target row is 5, the row count, which is a valid
    // place to insert but not an existing row.
    EXPECT_EQ(table.dropTargetForPoint({20, 150}), (Target {5, DropOperation::Above})) << "below the last row: at the end";
}

} // namespace
