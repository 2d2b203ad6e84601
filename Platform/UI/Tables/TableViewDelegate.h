#pragma once

#include <Platform/UI/Tables/IndexSet.h>
#include <Platform/UI/Tables/TableColumn.h>

#include <QVariant>

#include <optional>

class QMimeData;

namespace platform
{

class Pasteboard;
class TableView;

/** Where a drop lands: on a row, or between rows (above it). */
enum class DropOperation { On = 0, Above = 1 };

/** What a drag does; combined in masks. */
enum DragOperation : int { DragOperationNone = 0, DragOperationCopy = 1, DragOperationLink = 2, DragOperationMove = 16 };

/** A drop in progress over a table. */
struct PLATFORMUI_EXPORT DraggingInfo
{
    /** The widget the drag started in; null for drags from other applications. */
    QObject *source = nullptr;
    /** The operations the source offers (DragOperation flags). */
    int sourceOperationMask = DragOperationNone;
    const QMimeData *data = nullptr;
};

/**
 * The rows of a table: their number and values, and, optionally, editing and drag and drop. Not owned by the
 * table. Main thread only.
 */
class PLATFORMUI_EXPORT TableViewDataSource
{
public:
    virtual ~TableViewDataSource();
    virtual int numberOfRows(TableView &table) = 0;
    virtual QVariant objectValue(TableView &table, TableColumn *column, int row) = 0;
    /** Stores an edited value. */
    virtual void setObjectValue(TableView &table, const QVariant &value, TableColumn *column, int row);
    /** Fills \a pasteboard for a drag of \a rows; false refuses the drag. */
    virtual bool writeRows(TableView &table, const IndexSet &rows, Pasteboard &pasteboard);
    /** The operation a drop at \a row would do; may retarget the drop with TableView::setDropRow(). */
    virtual int validateDrop(TableView &table, const DraggingInfo &info, int row, DropOperation operation);
    virtual bool acceptDrop(TableView &table, const DraggingInfo &info, int row, DropOperation operation);
};

/**
 * Optional messages a table sends its delegate. A message a delegate does not implement answers none (or
 * does nothing), as if it had not been sent. Not owned by the table. Main thread only.
 */
class PLATFORMUI_EXPORT TableViewDelegate
{
public:
    virtual ~TableViewDelegate();
    /** The rows to select instead of \a proposed, when the delegate filters selections. */
    virtual std::optional<IndexSet> selectionIndexesForProposedSelection(TableView &table, const IndexSet &proposed);
    /** Whether the user may select \a row, when the delegate decides. */
    virtual std::optional<bool> shouldSelectRow(TableView &table, int row);
    /** The height of \a row, when rows differ. */
    virtual std::optional<double> heightOfRow(TableView &table, int row);
    /** A renderer for one cell instead of the column's data cell. */
    virtual std::shared_ptr<CellRenderer> rendererForCell(TableView &table, TableColumn *column, int row);
    virtual void selectionDidChange(TableView &table);
    virtual void columnDidResize(TableView &table, TableColumn *column);
};

} // namespace platform
