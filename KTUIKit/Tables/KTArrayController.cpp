/*
 * Adds in-place editing of new rows and drag reordering to an array controller. A drag puts row
 * numbers, not objects, on the pasteboard; validateDrop() picks the operation to show, and
 * acceptDrop() decodes and checks the numbers, then moves or copies the objects and selects them
 * at their new place. Row numbers mean something only against the current arrangement, so
 * everything is checked again at the drop. Moving and copying both walk the rows from last to
 * first, correcting indexes for the changes already made.
 */
#include "KTArrayController.h"

#include <KTFoundation/Preferences/KTCoder.h>
#include <KTFoundation/Preferences/KTKeyedArchiving.h>
#include <Platform/UI/Services/Pasteboard.h>

#include <QHeaderView>
#include <QMimeData>

using namespace Qt::StringLiterals;
using platform::DragOperation;
using platform::IndexSet;

const QString kKTRTVMovedRowsType = u"com.fenwary.KTRTVArrayController"_s;

KTArrayController::KTArrayController(Origin origin, QObject *parent)
    : ArrayController(parent)
    , m_editRowWhenInserted(origin == Origin::Layout)
    , m_indexOfColumnToMakeEditable(origin == Origin::Layout ? 1 : 0)
{
}

void KTArrayController::addObject(const QVariant &object)
{
    ArrayController::addObject(object);
    // The row to edit is taken from the selection after the base class has added the object, so
    // editing depends on the new object being selected.
    if (m_tableView && m_editRowWhenInserted && selectionIndex() >= 0)
        m_tableView->editColumn(m_indexOfColumnToMakeEditable, selectionIndex(), true);
}

KTRTVArrayController::KTRTVArrayController(Origin origin, QObject *parent)
    : KTArrayController(origin, parent)
{
}

void KTRTVArrayController::setOTableView(platform::TableView *table)
{
    m_oTableView = table;
    bindTableView(table);
    if (table) {
        connect(table, &platform::TableView::columnDidResize, this, [this] { tableViewColumnDidResize(); });
        table->setDragEnabled(true);
    }
}

void KTRTVArrayController::awakeFromNib()
{
    if (m_oTableView)
        m_oTableView->registerForDraggedTypes({kKTRTVMovedRowsType});
    setDraggingEnabled(true);
}

bool KTRTVArrayController::writeRows(platform::TableView &, const IndexSet &rows, platform::Pasteboard &pasteboard)
{
    if (!m_draggingEnabled)
        return false;
    QVariantList list;
    for (const int row : rows)
        list << row;
    const std::optional<QByteArray> data = ktArchivedDataWithRootObject(list);
    if (!data)
        return false;
    pasteboard.declareTypes({kKTRTVMovedRowsType});
    pasteboard.setData(kKTRTVMovedRowsType, *data);
    return true;
}

int KTRTVArrayController::validateDrop(platform::TableView &table, const platform::DraggingInfo &info, int row, platform::DropOperation)
{
    // Retargets the drop to the gap above a row, so rows are never dropped onto another row.
    table.setDropRow(row, platform::DropOperation::Above);
    if (info.source != &table)
        return platform::DragOperationNone;
    if (info.sourceOperationMask == platform::DragOperationCopy && tableObjectsSupportCopying())
        return platform::DragOperationCopy;
    return platform::DragOperationMove;
}

bool KTRTVArrayController::acceptDrop(platform::TableView &table, const platform::DraggingInfo &info, int row, platform::DropOperation)
{
    row = qMax(0, row);
    if (info.source != &table || !info.data || !info.data->hasFormat(kKTRTVMovedRowsType))
        return false;
    const std::optional<QVariantList> rows = ktUnarchivedArrayOfClass(KTCoder::NumberClass, info.data->data(kKTRTVMovedRowsType));
    if (!rows)
        return false;
    const IndexSet indexes = indexSetFromRows(*rows);
    // Rows that are not among the objects (a stale or forged drag) would move or copy what is not there.
    const int count = int(arrangedObjects().size());
    // The set discards duplicates and unusable values, so a differing count reveals them: rows 2,
    // 2, 5 give two indexes for three entries and are refused. A row equal to count is valid and
    // means the end.
    if (indexes.isEmpty() || indexes.count() != rows->size() || indexes.last() >= count || row > count)
        return false;
    int above = 0;
    if (info.sourceOperationMask == platform::DragOperationCopy && tableObjectsSupportCopying()) {
        copyObjectsInArrangedObjectsFromIndexes(indexes, row);
    } else {
        moveObjectsInArrangedObjectsFromIndexes(indexes, row);
        above = rowsAboveRow(row, indexes);
    }
    // Moved rows that lay above the target leave gaps that shift the block up: moving rows 1 and 4
    // to row 3 gives above = 1 and selects rows 2 and 3. Copying removes nothing, so above stays
    // 0.
    setSelectionIndexes(IndexSet::range(row - above, indexes.count()));
    return true;
}

bool KTRTVArrayController::tableObjectsSupportCopying() const
{
    const QVariantList objects = arrangedObjects();
    return !objects.isEmpty() && copyOfObject(objects.first()).has_value();
}

// Inserting each copy at the same index in descending order keeps the rows' order. Only sources at
// or after the index are shifted by earlier insertions, which n counts: copying rows 3 and 4 to 3
// reads row 4, then row 3 + 1. An object that cannot be copied is inserted itself.
void KTRTVArrayController::copyObjectsInArrangedObjectsFromIndexes(const IndexSet &indexes, int index)
{
    int n = 0;
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        const int i = *it;
        const QVariant object = arrangedObjects().value(i < index ? i : i + n);
        insertObjectAtArrangedObjectIndex(copyOfObject(object).value_or(object), index);
        if (i >= index)
            ++n;
    }
}

// With A B C D E, moving rows 1 and 4 to 3 first takes E from 4 to 3, then B from 1 to 2, giving A
// C B E D. Taking a row from above the insertion point lowers that point by one; taking one from
// below shifts the remaining lower sources down by one, which n counts.
void KTRTVArrayController::moveObjectsInArrangedObjectsFromIndexes(const IndexSet &indexes, int index)
{
    int n = 0;
    int insertion = index;
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        const int i = *it;
        int current;
        if (i < insertion) {
            current = i;
            --insertion;
        } else {
            current = i + n;
            ++n;
        }
        const QVariant object = arrangedObjects().value(current);
        removeObjectAtArrangedObjectIndex(current);
        insertObjectAtArrangedObjectIndex(object, insertion);
    }
}

int KTRTVArrayController::rowsAboveRow(int row, const IndexSet &indexes)
{
    int count = 0;
    for (const int index : indexes) {
        if (index < row)
            ++count;
    }
    return count;
}

IndexSet KTRTVArrayController::indexSetFromRows(const QVariantList &rows)
{
    IndexSet set;
    for (const QVariant &row : rows) {
        bool ok = false;
        const qlonglong value = row.toLongLong(&ok);
        // The range is checked before narrowing, so a value too large for int is left out instead
        // of wrapping to another row.
        if (ok && value >= 0 && value <= std::numeric_limits<int>::max())
            set.insert(int(value));
    }
    return set;
}

void KTRTVArrayController::tableViewColumnDidResize()
{
    if (m_oTableView)
        m_oTableView->horizontalHeader()->viewport()->update();
}
