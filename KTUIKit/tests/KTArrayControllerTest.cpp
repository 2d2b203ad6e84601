// Array controllers: editing an added row; moving and copying rows by dragging them within their table.

#include <KTUIKit/Tables/KTArrayController.h>

#include <KTFoundation/Preferences/KTKeyedArchiving.h>
#include <Platform/UI/Services/Pasteboard.h>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMimeData>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace platform;

namespace
{

// Runs two array controllers against a table view: KTArrayController, which opens an editor in a
// newly added row, and KTRTVArrayController, which moves or copies rows dragged within its table.
// letters supplies the contents a, b, c and so on, and joined turns an arrangement back into a
// string, so orders are easy to compare. No mouse is involved in the drags: writeRows puts the row
// numbers into mime data as an archive, and acceptDrop reads them back.
QVariantList letters(int count)
{
    QVariantList list;
    for (int i = 0; i < count; ++i)
        list << QString(QChar(u'a' + i));
    return list;
}

// An object without a text form shows as "?", so it still takes up its place in the string.
QString joined(const QVariantList &objects)
{
    QString text;
    for (const QVariant &object : objects)
        text += object.canConvert<QString>() ? object.toString() : u"?"_s;
    return text;
}

TEST(KTArrayController, AnAddedRowIsEditedInTheChosenColumn)
{
    TableView table;
    table.addTableColumn(std::make_shared<TableColumn>(u"kind"_s));
    table.addTableColumn(std::make_shared<TableColumn>(u"name"_s));
    table.resize(300, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));

    KTArrayController fromCode;
    EXPECT_FALSE(fromCode.editRowWhenInserted());
    EXPECT_EQ(fromCode.indexOfColumnToMakeEditable(), 0);

    // Coming from a layout changes the defaults: editing is on and the column is 1, which is
    // "name" in this table, instead of off and 0.
    KTArrayController controller(KTArrayController::Origin::Layout);
    EXPECT_TRUE(controller.editRowWhenInserted());
    EXPECT_EQ(controller.indexOfColumnToMakeEditable(), 1);
    controller.bindTableView(&table);
    controller.setTableView(&table);
    controller.setContent({QVariantMap {{u"kind"_s, u"x"_s}, {u"name"_s, u"First"_s}}});
    // The new object lands in row 1, which becomes selected and opens for editing with its old
    // text selected.
    controller.addObject(QVariantMap {{u"kind"_s, u"y"_s}, {u"name"_s, u"New item"_s}});

    EXPECT_EQ(controller.selectionIndexes(), IndexSet {1});
    EXPECT_EQ(table.selectedRowIndexes(), IndexSet {1});
    EXPECT_EQ(table.editedRow(), 1);
    EXPECT_EQ(table.editedColumn(), 1);
    auto *editor = table.viewport()->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->selectedText(), u"New item"_s);
    editor->setText(u"Renamed"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    // Handles events still queued after the key press, before the content is read back.
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.arrangedObjects().value(1).toMap().value(u"name"_s), u"Renamed"_s);
}

// A table of five rows with its reorderable controller.
class Reordering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.addTableColumn(std::make_shared<TableColumn>(u"c"_s));
        controller.setOTableView(&table);
        // Waking registers the drag type on the table, which is why the table is set first.
        controller.awakeFromNib();
        controller.setContent(letters(5));
    }
    // Only the raw bytes are returned, so a test can just as well hand drop() bytes it made
    // itself.
    QByteArray dragData(const IndexSet &rows)
    {
        QMimeData data;
        Pasteboard pasteboard(&data);
        EXPECT_TRUE(controller.writeRows(table, rows, pasteboard));
        return data.data(kKTRTVMovedRowsType);
    }
    // Without a source the drag counts as coming from the fixture's own table; passing another
    // object makes it a foreign one.
    bool drop(const QByteArray &bytes, int row, int mask, QObject *source = nullptr)
    {
        QMimeData data;
        data.setData(kKTRTVMovedRowsType, bytes);
        const DraggingInfo info {source ? source : &table, mask, &data};
        return controller.acceptDrop(table, info, row, DropOperation::Above);
    }

    // Declared before the controller, so it is destroyed after it and the controller's table
    // outlives the controller.
    TableView table;
    KTRTVArrayController controller;
};

// dropRow counts rows as they are before the move, while selection holds the row numbers after it.
struct MoveCase
{
    const char *name;
    IndexSet rows;
    int dropRow;
    QString order;
    IndexSet selection;
};

class ReorderingMoves : public Reordering, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(ReorderingMoves, MoveTheRowsAsARunAndSelectThem)
{
    const MoveCase &c = GetParam();
    // With both operations on offer the rows are moved; copying takes a mask of copy alone.
    ASSERT_TRUE(drop(dragData(c.rows), c.dropRow, DragOperationCopy | DragOperationMove));
    EXPECT_EQ(joined(controller.arrangedObjects()), c.order);
    EXPECT_EQ(controller.selectionIndexes(), c.selection);
    EXPECT_EQ(table.selectedRowIndexes(), c.selection);
}

// In AboveRowFour, a and c leave abcde, so bde remains. Two of the rows above row 4 are gone, so
// the run goes in at 4 − 2 = 2, giving bdace with rows 2 and 3 selected. A drop row of 5 means
// below the last row, and −1 is taken as the top.
INSTANTIATE_TEST_SUITE_P(Cases, ReorderingMoves,
    ::testing::Values(MoveCase {"ToTheTop", {1, 3}, 0, u"bdace"_s, {0, 1}}, MoveCase {"AboveRowFour", {0, 2}, 4, u"bdace"_s, {2, 3}},
        MoveCase {"BelowTheLastRow", {0}, 5, u"bcdea"_s, {4}}, MoveCase {"ProposedRowMinusOne", {4}, -1, u"eabcd"_s, {0}},
        MoveCase {"OntoItself", {2}, 2, u"abcde"_s, {2}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Reordering, CopiesWithCtrlWhenTheObjectsCanBeCopied)
{
    EXPECT_TRUE(controller.tableObjectsSupportCopying());
    EXPECT_EQ(controller.validateDrop(table, {&table, DragOperationCopy, nullptr}, 3, DropOperation::On), int(DragOperationCopy));
    EXPECT_EQ(table.dropOperation(), DropOperation::Above) << "drops always fall between rows";
    ASSERT_TRUE(drop(dragData({1, 3}), 0, DragOperationCopy));
    // The originals stay, so five rows become seven, with the copies of b and d selected at the
    // top.
    EXPECT_EQ(joined(controller.arrangedObjects()), u"bdabcde"_s);
    EXPECT_EQ(controller.selectionIndexes(), (IndexSet {0, 1}));

    // Objects with identity cannot be copied: the same drop moves them.
    QObject first, second, third;
    controller.setContent({QVariant::fromValue(&first), QVariant::fromValue(&second), QVariant::fromValue(&third)});
    EXPECT_FALSE(controller.tableObjectsSupportCopying());
    // Only a copy was asked for, but the answer is a move, which the drop below then carries out.
    EXPECT_EQ(controller.validateDrop(table, {&table, DragOperationCopy, nullptr}, 0, DropOperation::Above), int(DragOperationMove));
    ASSERT_TRUE(drop(dragData({2}), 0, DragOperationCopy));
    EXPECT_EQ(controller.arrangedObjects(), (QVariantList {QVariant::fromValue(&third), QVariant::fromValue(&first), QVariant::fromValue(&second)}));
}

TEST_F(Reordering, RefusesDragsFromElsewhereAndRowsThatAreNotThere)
{
    TableView other;
    EXPECT_EQ(controller.validateDrop(table, {&other, DragOperationMove, nullptr}, 1, DropOperation::Above), int(DragOperationNone));
    // A drag without a source object is refused just like one from another table.
    EXPECT_EQ(controller.validateDrop(table, {nullptr, DragOperationMove, nullptr}, 1, DropOperation::Above), int(DragOperationNone));
    EXPECT_FALSE(drop(dragData({1}), 0, DragOperationMove, &other));

    // Builds the archive by hand to carry rows that do not exist. With five rows, 7 and −2 are out
    // of range, and an empty list has nothing to move.
    const auto archive = [](const QVariantList &rows) { return *ktArchivedDataWithRootObject(rows); };
    EXPECT_FALSE(drop(archive({7}), 0, DragOperationMove)) << "a row past the objects";
    EXPECT_FALSE(drop(archive({-2}), 0, DragOperationMove));
    EXPECT_FALSE(drop(archive({}), 0, DragOperationMove));
    EXPECT_FALSE(drop("not an archive", 0, DragOperationMove));
    EXPECT_FALSE(drop(dragData({1}), 9, DragOperationMove)) << "a drop row past the end";
    // Checked after the refusals above, so a drop that failed halfway and changed the order would
    // show here.
    EXPECT_EQ(joined(controller.arrangedObjects()), u"abcde"_s);

    controller.setDraggingEnabled(false);
    QMimeData data;
    Pasteboard pasteboard(&data);
    EXPECT_FALSE(controller.writeRows(table, {1}, pasteboard));
}

TEST(KTRTVArrayController, Helpers)
{
    // Only rows 0 and 2 lie strictly above row 3; row 3 itself does not count.
    EXPECT_EQ(KTRTVArrayController::rowsAboveRow(3, {0, 2, 3, 7}), 2);
    // A row named twice counts once.
    EXPECT_EQ(KTRTVArrayController::indexSetFromRows({3, 1, 3}), (IndexSet {1, 3}));
    TableView table;
    KTRTVArrayController controller;
    controller.setOTableView(&table);
    // Setting the table registers nothing by itself; drops are accepted only once the controller
    // has woken.
    EXPECT_TRUE(table.registeredDraggedTypes().isEmpty());
    controller.awakeFromNib();
    EXPECT_EQ(table.registeredDraggedTypes(), QStringList {u"com.fenwary.KTRTVArrayController"_s});
    EXPECT_TRUE(controller.draggingEnabled());
    EXPECT_FALSE(controller.tableObjectsSupportCopying()) << "no objects";
}

} // namespace
