/*
 * Shows a data source's rows in a QTableView and lets an optional delegate steer selection, row
 * heights and renderers. TableModel answers Qt from the table's columns and stored row count,
 * TableItemDelegate paints through each cell's renderer, and TableSelectionModel sends user
 * selections through filteredSelection(). Two flags mark changes the table makes itself:
 * m_programmaticSelection skips that filter, m_syncingColumns ignores the header resizes they
 * cause. Columns and row count change inside TableModel::reset(), which clears the selection, so
 * callers save it first and put it back afterwards. Rects and points are in table coordinates,
 * which do not move with scrolling.
 */
#include "TableView.h"

#include "CellRenderer.h"
#include "TableView_p.h"

#include <Platform/UI/Events/CurrentEvent.h>
#include <Platform/UI/Responders/ResponderChain.h>
#include <Platform/UI/Services/Pasteboard.h>

#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QtMath>

namespace platform
{

TableViewDataSource::~TableViewDataSource() = default;

// By default an edited value is dropped, and the cell shows the data source's value again when it
// is next read.
void TableViewDataSource::setObjectValue(TableView &, const QVariant &, TableColumn *, int) { }

// False means nothing was written, which makes startDrag() give up before a drag begins.
bool TableViewDataSource::writeRows(TableView &, const IndexSet &, Pasteboard &)
{
    return false;
}

int TableViewDataSource::validateDrop(TableView &, const DraggingInfo &, int, DropOperation)
{
    return DragOperationNone;
}

bool TableViewDataSource::acceptDrop(TableView &, const DraggingInfo &, int, DropOperation)
{
    return false;
}

TableViewDelegate::~TableViewDelegate() = default;

// No answer makes filteredSelection() ask shouldSelectRow() about each newly proposed row instead;
// no answer there either counts as yes.
std::optional<IndexSet> TableViewDelegate::selectionIndexesForProposedSelection(TableView &, const IndexSet &)
{
    return std::nullopt;
}

std::optional<bool> TableViewDelegate::shouldSelectRow(TableView &, int)
{
    return std::nullopt;
}

// No answer means the table's default height. For row 0 it also means that applyRowHeights() asks
// about no further rows.
std::optional<double> TableViewDelegate::heightOfRow(TableView &, int)
{
    return std::nullopt;
}

// Null falls back to the column's own data cell in TableView::rendererForCell().
std::shared_ptr<CellRenderer> TableViewDelegate::rendererForCell(TableView &, TableColumn *, int)
{
    return nullptr;
}

void TableViewDelegate::selectionDidChange(TableView &) { }

void TableViewDelegate::columnDidResize(TableView &, TableColumn *) { }

// --- Model -------------------------------------------------------------------------------------------

TableModel::TableModel(TableView *table)
    : QAbstractTableModel(table)
    , m_table(table)
{
}

// A table has no child rows, so a valid parent has none. The count is the stored one, not a fresh
// question to the data source: rows added there stay unknown to Qt until reloadData().
int TableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table->m_numberOfRows;
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table->m_columns.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    TableColumn *column = m_table->m_columns.at(index.column()).get();
    if (role == Qt::AccessibleTextRole) {
        // Rows are painted from values of any type: the cell's renderer says what a screen reader reads.
        const QVariant value = m_table->valueForCell(column, index.row());
        const std::shared_ptr<CellRenderer> renderer = m_table->rendererForCell(column, index.row());
        return renderer ? renderer->accessibleText(value) : value.toString();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return m_table->valueForCell(column, index.row());
}

bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the edit role is stored. Returning false tells Qt that the value was not taken.
    if (!index.isValid() || role != Qt::EditRole || !m_table->m_dataSource)
        return false;
    m_table->m_dataSource->setObjectValue(*m_table, value, m_table->m_columns.at(index.column()).get(), index.row());
    Q_EMIT dataChanged(index, index);
    return true;
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the area outside the cells; it must accept drops so that rows
    // can be dropped below the last one or into an empty table.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // editColumn() sets forcedEditIndex to open an editor in a column that is not editable; just
    // that one cell gains the flag.
    if (index == forcedEditIndex || m_table->m_columns.at(index.column())->isEditable())
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_table->m_columns.size())
        return {};
    const TableColumn &column = *m_table->m_columns.at(section);
    switch (role) {
    case Qt::DisplayRole:
        return column.headerCell().stringValue;
    case Qt::DecorationRole:
        return column.indicatorImage().isNull() ? QVariant() : QVariant(column.indicatorImage());
    default:
        return {};
    }
}

// Runs the change between the begin and end of a model reset, so Qt never sees a column list or
// row count that differs from what it was told. A reset drops the selection, the current cell and
// all indexes; the callers restore the selection themselves.
void TableModel::reset(const std::function<void()> &change)
{
    beginResetModel();
    change();
    endResetModel();
}

void TableModel::cellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    Q_EMIT dataChanged(index(firstRow, firstColumn), index(lastRow, lastColumn));
}

// --- Painting ----------------------------------------------------------------------------------------

TableItemDelegate::TableItemDelegate(TableView *table)
    : QStyledItemDelegate(table)
    , m_table(table)
{
}

void TableItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool active = option.state.testFlag(QStyle::State_Active);
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    // The highlight fills the full cell, spacing included, so neighbouring selected cells join
    // into one unbroken bar; only the content is inset below.
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    TableColumn *column = m_table->m_columns.at(index.column()).get();
    const int row = index.row();
    CellRenderState state;
    state.row = row;
    state.column = index.column();
    state.selected = selected;
    state.active = active;
    state.font = m_table->font();
    state.textColor = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QSizeF spacing = m_table->m_intercellSpacing;
    // Half of the spacing goes to each side: a cell 100 wide with a horizontal spacing of 4 leaves
    // 96 for its content, starting 2 from the left.
    QRectF rect = QRectF(option.rect).adjusted(spacing.width() / 2, spacing.height() / 2, -spacing.width() / 2, -spacing.height() / 2);
    // The decoration gets the rect before the leading inset is taken off, so a subclass such as
    // OutlineView can draw in the space that the inset then keeps free of the value.
    m_table->drawCellDecoration(*painter, rect, index.column(), row);
    rect.setLeft(rect.left() + m_table->leadingInsetForCell(index.column(), row));
    if (const std::shared_ptr<CellRenderer> renderer = m_table->rendererForCell(column, row)) {
        // Clipping to the full cell keeps a renderer from painting over its neighbours; save and
        // restore undo the clip and whatever the renderer changed on the painter, which Qt goes on
        // using for the next cells.
        painter->save();
        painter->setClipRect(option.rect);
        renderer->draw(*painter, rect, m_table->valueForCell(column, row), state);
        painter->restore();
    }
}

// --- Selection ---------------------------------------------------------------------------------------

namespace
{

// Collapses a selection of cells to row numbers. A row covered by several ranges, for example one
// for each column, counts once.
IndexSet rowsOf(const QItemSelection &selection)
{
    IndexSet rows;
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.insert(row);
    }
    return rows;
}

// Turns row numbers into full-width ranges, one for each run of consecutive rows: rows 1, 2, 3 and
// 7 give the ranges 1 to 3 and 7 to 7. This needs the set to iterate in ascending order.
QItemSelection selectionOfRows(const QAbstractItemModel *model, const IndexSet &rows)
{
    QItemSelection selection;
    const int lastColumn = qMax(0, model->columnCount() - 1);
    int start = -1;
    // Starts at -2 so that row 0 differs from previous + 1 and opens a run; with -1 it would look
    // like the continuation of a run that never began.
    int previous = -2;
    const auto flush = [&] {
        if (start >= 0)
            selection.select(model->index(start, 0), model->index(previous, lastColumn));
    };
    for (const int row : rows) {
        if (row != previous + 1) {
            flush();
            start = row;
        }
        previous = row;
    }
    // The loop closes a run only when the next one starts, so the last run is still open here.
    // With no rows, start is still -1 and nothing is added.
    flush();
    return selection;
}

} // namespace

TableSelectionModel::TableSelectionModel(TableView *table, QAbstractItemModel *model)
    : QItemSelectionModel(model, table)
    , m_table(table)
{
}

void TableSelectionModel::select(const QModelIndex &index, QItemSelectionModel::SelectionFlags command)
{
    select(QItemSelection(index, index), command);
}

// Works out the row set that a user action would lead to, lets the table filter it, and then
// selects the result as a whole. The filter therefore judges the final selection rather than the
// single step Qt asked for.
void TableSelectionModel::select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command)
{
    // The table's own changes go to Qt unfiltered: restoring rows after a reset must not ask the
    // delegate again, and selections made by the program are not subject to it.
    if (m_table->m_programmaticSelection || command == NoUpdate) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    const IndexSet current = m_table->selectedRowIndexes();
    // With rows 1 and 2 selected, a plain click on 5 clears first and proposes only 5, while
    // toggling 2 starts from both rows and proposes only 1.
    IndexSet proposed = command.testFlag(Clear) ? IndexSet() : current;
    const IndexSet touched = rowsOf(selection);
    for (const int row : touched) {
        if (command.testFlag(Toggle))
            proposed.contains(row) ? proposed.remove(row) : proposed.insert(row);
        else if (command.testFlag(Deselect))
            proposed.remove(row);
        else if (command.testFlag(Select))
            proposed.insert(row);
    }
    const IndexSet accepted = m_table->filteredSelection(current, proposed);
    // Replaces the whole selection instead of applying the original command, because the delegate
    // may have answered with rows that the command never touched.
    QItemSelectionModel::select(selectionOfRows(model(), accepted), ClearAndSelect | Rows);
}

// --- The table ---------------------------------------------------------------------------------------

TableView::TableView(QWidget *parent)
    : QTableView(parent)
    , m_model(new TableModel(this))
{
    setModel(m_model);
    // Has to follow setModel(), which installs a selection model of Qt's own, and come before the
    // connection to selectionChanged below, which would otherwise listen to the replaced one.
    setSelectionModel(new TableSelectionModel(this, m_model));
    setItemDelegate(new TableItemDelegate(this));
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    // No click or key opens an editor through Qt; editColumn() starts editing explicitly.
    setEditTriggers(NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    // Scrolling by pixel makes a scroll bar's value a distance in table coordinates, which
    // scrollOrigin() and setScrollOrigin() rely on.
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    verticalHeader()->hide();
    // Lets rows be as low as one pixel, the lower bound used when row heights are applied; Qt's
    // style-dependent minimum would enlarge small rows.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(qRound(m_rowHeight + m_intercellSpacing.height()));
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { noteSelectionChanged(); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // Resizes that applyColumns() makes are skipped: there the width came from the column, and
        // writing the rounded size back would lose its fraction and report a resize nobody made.
        if (m_syncingColumns || section < 0 || section >= m_columns.size())
            return;
        TableColumn *column = m_columns.at(section).get();
        // Writes the field directly, since setWidth() would call back into applyColumns() and set
        // every section again in the middle of the user's drag.
        column->m_width = qBound(column->m_minWidth, double(size), qMax(column->m_minWidth, column->m_maxWidth));
        if (m_delegate)
            m_delegate->columnDidResize(*this, column);
        Q_EMIT columnDidResize(column);
    });
}

TableView::~TableView()
{
    // Columns are shared and may outlive the table; without the link their setters just store
    // values.
    for (const TableColumnPtr &column : std::as_const(m_columns))
        column->m_table = nullptr;
}

void TableView::setDataSource(TableViewDataSource *dataSource)
{
    m_dataSource = dataSource;
    reloadData();
}

void TableView::setTableDelegate(TableViewDelegate *delegate)
{
    m_delegate = delegate;
    applyRowHeights();
}

int TableView::queryNumberOfRows()
{
    // A negative count is treated as zero, and so is a table without a data source.
    return m_dataSource ? qMax(0, m_dataSource->numberOfRows(*this)) : 0;
}

// Reads the row count again and keeps the selection by row number, not by content. With rows 1 and
// 4 selected and only 3 rows left, row 1 stays selected. If the data source has moved its rows,
// the caller has to select the right ones afterwards.
void TableView::reloadData()
{
    const IndexSet previous = selectedRowIndexes();
    const int previousLead = m_lastSelectedRow;
    m_programmaticSelection = true;
    m_model->reset([this] { m_numberOfRows = queryNumberOfRows(); });
    // Follows the reset because sections can only be sized once the header has one for each
    // column; the same holds for the rows in the next step.
    applyColumns();
    applyRowHeights();
    IndexSet kept;
    for (const int row : previous) {
        if (row < m_numberOfRows)
            kept.insert(row);
    }
    selectionModel()->select(selectionOfRows(m_model, kept), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_programmaticSelection = false;
    // The row selected last is remembered as long as it survives; otherwise the last of the kept
    // rows takes its place.
    m_lastSelectedRow = kept.contains(previousLead) ? previousLead : kept.last();
    // A reset clears the selection without a signal, and selecting nothing sends none either, so
    // when no selected row survives, the change is reported from here. If the selection above was
    // already reported, the rows compare equal and this does nothing.
    noteSelectionChanged();
}

// Announces the cells as changed so that their values are read again. The row count is not asked
// for, and rows or columns past the end are skipped, so added or removed rows need reloadData().
void TableView::reloadDataForRowIndexes(const IndexSet &rows, const IndexSet &columns)
{
    if (m_columns.isEmpty())
        return;
    for (const int row : rows) {
        if (row >= m_numberOfRows)
            continue;
        for (const int column : columns) {
            if (column < m_columns.size())
                m_model->cellsChanged(row, row, column, column);
        }
    }
    viewport()->update();
}

void TableView::noteHeightOfRowsWithIndexesChanged(const IndexSet &rows)
{
    const double pitchDefault = m_rowHeight + m_intercellSpacing.height();
    for (const int row : rows) {
        if (row >= m_numberOfRows)
            continue;
        const std::optional<double> height = m_delegate ? m_delegate->heightOfRow(*this, row) : std::nullopt;
        // The spacing is part of the section, so it is added to the delegate's height: 17.5 with a
        // spacing of 2 makes 19.5, rounded to 20 pixels. A result below one pixel is raised to
        // one.
        verticalHeader()->resizeSection(row, qMax(1, qRound(height ? *height + m_intercellSpacing.height() : pitchDefault)));
    }
}

void TableView::applyRowHeights()
{
    verticalHeader()->setDefaultSectionSize(qMax(1, qRound(m_rowHeight + m_intercellSpacing.height())));
    if (!m_delegate || m_numberOfRows == 0)
        return;
    // A delegate that gives no height for row 0 gives none at all: every row keeps the default.
    if (!m_delegate->heightOfRow(*this, 0))
        return;
    noteHeightOfRowsWithIndexesChanged(IndexSet::range(0, m_numberOfRows));
}

void TableView::addTableColumn(const TableColumnPtr &column)
{
    if (!column)
        return;
    // A column belongs to one table, so it is taken out of its former one first; adding it again
    // to the same table does nothing.
    if (column->m_table && column->m_table != this)
        column->m_table->removeTableColumn(column);
    else if (m_columns.contains(column))
        return;
    column->m_table = this;
    // Read before the reset, which clears it. The same rows are selected again afterwards, now
    // reaching across the new column too.
    const IndexSet selection = selectedRowIndexes();
    m_programmaticSelection = true;
    m_model->reset([&] { m_columns.append(column); });
    applyColumns();
    selectionModel()->select(selectionOfRows(m_model, selection), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_programmaticSelection = false;
}

void TableView::removeTableColumn(const TableColumnPtr &column)
{
    const int index = int(m_columns.indexOf(column));
    if (index < 0)
        return;
    const IndexSet selection = selectedRowIndexes();
    m_programmaticSelection = true;
    m_model->reset([&] { m_columns.removeAt(index); });
    // Cleared after the column has left the list, so that later changes to it no longer reach this
    // table.
    column->m_table = nullptr;
    applyColumns();
    selectionModel()->select(selectionOfRows(m_model, selection), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_programmaticSelection = false;
}

void TableView::moveColumn(int from, int to)
{
    if (from < 0 || from >= m_columns.size() || to < 0 || to >= m_columns.size() || from == to)
        return;
    const IndexSet selection = selectedRowIndexes();
    m_programmaticSelection = true;
    // Reorders the list itself instead of moving header sections, so a section's index stays the
    // index of its column. Moving 0 to 2 turns a, b, c into b, c, a.
    m_model->reset([&] { m_columns.move(from, to); });
    applyColumns();
    selectionModel()->select(selectionOfRows(m_model, selection), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_programmaticSelection = false;
}

// The first match wins when several columns share an identifier; -1 means none.
int TableView::columnWithIdentifier(const QString &identifier) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i)->identifier() == identifier)
            return i;
    }
    return -1;
}

TableColumnPtr TableView::tableColumnWithIdentifier(const QString &identifier) const
{
    const int index = columnWithIdentifier(identifier);
    return index < 0 ? nullptr : m_columns.at(index);
}

void TableView::columnDidChange(TableColumn *column)
{
    Q_UNUSED(column);
    applyColumns();
}

// Copies each column's resizing mode and width to the header section of the same index. It needs a
// header that already matches m_columns, so changes to the list call it after the reset.
void TableView::applyColumns()
{
    m_syncingColumns = true;
    QHeaderView *header = horizontalHeader();
    for (int i = 0; i < m_columns.size(); ++i) {
        const TableColumn &column = *m_columns.at(i);
        header->setSectionResizeMode(i, (column.resizingMask() & TableColumn::UserResizingMask) ? QHeaderView::Interactive : QHeaderView::Fixed);
        header->resizeSection(i, qRound(column.width()));
    }
    m_syncingColumns = false;
    // Makes the header read titles and indicator images again; without columns the range is still
    // 0 to 0.
    m_model->headerDataChanged(Qt::Horizontal, 0, qMax(0, int(m_columns.size()) - 1));
}

void TableView::setRowHeight(double height)
{
    m_rowHeight = qMax(1.0, height);
    applyRowHeights();
}

void TableView::setIntercellSpacing(const QSizeF &spacing)
{
    m_intercellSpacing = spacing;
    applyRowHeights();
    viewport()->update();
}

// In table coordinates, with the spacing included; empty for a row out of range.
QRectF TableView::rectOfRow(int row) const
{
    if (row < 0 || row >= m_numberOfRows)
        return {};
    return QRectF(0, verticalHeader()->sectionPosition(row), horizontalHeader()->length(), verticalHeader()->sectionSize(row));
}

QRectF TableView::rectOfColumn(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return {};
    return QRectF(horizontalHeader()->sectionPosition(column), 0, horizontalHeader()->sectionSize(column), verticalHeader()->length());
}

QRectF TableView::tableBounds() const
{
    return QRectF(0, 0, horizontalHeader()->length(), verticalHeader()->length());
}

int TableView::rowAtPoint(const QPointF &point) const
{
    if (point.y() < 0 || point.y() >= verticalHeader()->length() || m_numberOfRows == 0)
        return -1;
    // The header expects a viewport position and adds the scroll offset itself, so the offset is
    // taken off here. Scrolled by 300, table position 310 is passed as 10.
    return verticalHeader()->logicalIndexAt(qFloor(point.y()) - verticalOffset());
}

int TableView::columnAtPoint(const QPointF &point) const
{
    if (point.x() < 0 || point.x() >= horizontalHeader()->length())
        return -1;
    return horizontalHeader()->logicalIndexAt(qFloor(point.x()) - horizontalOffset());
}

QPointF TableView::tablePointFromViewport(const QPointF &point) const
{
    return point + QPointF(horizontalOffset(), verticalOffset());
}

IndexSet TableView::selectedRowIndexes() const
{
    IndexSet rows;
    if (!selectionModel())
        return rows;
    return rowsOf(selectionModel()->selection());
}

// The row selected last by the user or the program, or the last selected row if that one has since
// been deselected; -1 when nothing is selected.
int TableView::selectedRow() const
{
    const IndexSet rows = selectedRowIndexes();
    if (rows.isEmpty())
        return -1;
    return rows.contains(m_lastSelectedRow) ? m_lastSelectedRow : rows.last();
}

// Selects rows for the program: the delegate is not asked for permission but still hears of the
// change through noteSelectionChanged(). Rows past the end are dropped. With extend the rows join
// the selection, without it they replace it, so an empty set then deselects everything.
void TableView::selectRowIndexes(const IndexSet &rows, bool extend)
{
    IndexSet valid;
    for (const int row : rows) {
        if (row < m_numberOfRows)
            valid.insert(row);
    }
    m_programmaticSelection = true;
    const QItemSelectionModel::SelectionFlags flags = (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) | QItemSelectionModel::Rows;
    if (valid.isEmpty() && !extend)
        selectionModel()->clearSelection();
    else
        selectionModel()->select(selectionOfRows(m_model, valid), flags);
    if (!valid.isEmpty()) {
        m_lastSelectedRow = valid.last();
        // A table without focus has no current row: screen readers would report a focused row in it.
        if (focusPolicy() != Qt::NoFocus)
            selectionModel()->setCurrentIndex(m_model->index(valid.last(), 0), QItemSelectionModel::NoUpdate);
        else if (selectionModel()->currentIndex().isValid())
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    m_programmaticSelection = false;
}

void TableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // QTableView's own announces the current cell as focused; a table the keyboard never reaches skips that.
    if (focusPolicy() == Qt::NoFocus)
        QAbstractItemView::currentChanged(current, previous);
    else
        QTableView::currentChanged(current, previous);
}

void TableView::deselectAll()
{
    selectRowIndexes({}, false);
}

// Decides which rows of a proposal become selected. A delegate that answers for the whole set has
// the last word; otherwise rows already selected stay without a question and only new ones are put
// to shouldSelectRow().
IndexSet TableView::filteredSelection(const IndexSet &current, const IndexSet &proposed) const
{
    if (!m_delegate)
        return proposed;
    // The delegate's messages take a table that is not const.
    auto &self = const_cast<TableView &>(*this);
    if (const std::optional<IndexSet> answer = m_delegate->selectionIndexesForProposedSelection(self, proposed))
        return *answer;
    IndexSet accepted;
    bool refusedNew = false;
    for (const int row : proposed) {
        if (current.contains(row)) {
            accepted.insert(row);
            continue;
        }
        const std::optional<bool> allowed = m_delegate->shouldSelectRow(self, row);
        if (allowed.value_or(true))
            accepted.insert(row);
        else
            refusedNew = true;
    }
    // A click on a refused row leaves the selection as it was instead of emptying it.
    if (refusedNew && accepted.isEmpty() && !current.isEmpty())
        return current;
    return accepted;
}

// Reports a selection only if its rows differ from those last reported, because Qt also signals
// when ranges change and a restored selection signals again after a reset.
void TableView::noteSelectionChanged()
{
    const IndexSet rows = selectedRowIndexes();
    if (rows == m_lastSelection)
        return;
    // Only newly added rows can become the row selected last; when several are added at once, the
    // last one visited wins.
    for (const int row : rows) {
        if (!m_lastSelection.contains(row))
            m_lastSelectedRow = row;
    }
    // Stored before anyone is told, so a handler that changes the selection again is compared with
    // the new state and does not report the old change twice.
    m_lastSelection = rows;
    if (m_delegate)
        m_delegate->selectionDidChange(*this);
    Q_EMIT selectionDidChange();
}

// The table owns the menu if it is its parent: a menu without a parent is adopted here and deleted
// when replaced, while one with another parent is only referred to.
void TableView::setTableMenu(QMenu *menu)
{
    if (m_menu && m_menu->parent() == this && m_menu != menu)
        delete m_menu.data();
    m_menu = menu;
    if (menu && !menu->parent())
        menu->setParent(this, menu->windowFlags());
}

QMenu *TableView::menuForEvent(const QPoint &viewportPoint)
{
    Q_UNUSED(viewportPoint);
    return m_menu;
}

void TableView::presentMenu(QMenu *menu, const QPoint &globalPosition)
{
    if (menu && !menu->isEmpty())
        menu->popup(globalPosition);
}

// Opens an editor in a cell even if its column is not editable. With select the whole text is
// selected, otherwise the cursor goes to the end. A cell out of range is ignored.
void TableView::editColumn(int column, int row, bool select)
{
    if (column < 0 || column >= m_columns.size() || row < 0 || row >= m_numberOfRows)
        return;
    const QModelIndex index = m_model->index(row, column);
    // Must be set before edit(), which checks the cell's flags; it is cleared if no editor opens,
    // and by closeEditor() otherwise.
    m_model->forcedEditIndex = index;
    scrollTo(index);
    if (!edit(index, AllEditTriggers, nullptr)) {
        m_model->forcedEditIndex = QModelIndex();
        return;
    }
    m_editedRow = row;
    m_editedColumn = column;
    if (auto *line = qobject_cast<QLineEdit *>(indexWidget(index))) {
        if (select)
            line->selectAll();
        else
            line->end(false);
    }
}

void TableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // The permission lasts for one editor: left in place, it would keep the cell editable.
    m_model->forcedEditIndex = QModelIndex();
    m_editedRow = -1;
    m_editedColumn = -1;
}

// Without a scroll view both bars are hidden and scrollRowToVisible() does nothing.
void TableView::setHasEnclosingScrollView(bool has)
{
    m_hasScrollView = has;
    const Qt::ScrollBarPolicy policy = has ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setVerticalScrollBarPolicy(policy);
    setHorizontalScrollBarPolicy(policy);
}

QRectF TableView::clipBounds() const
{
    return QRectF(QPointF(horizontalOffset(), verticalOffset()), QSizeF(viewport()->size()));
}

QPointF TableView::scrollOrigin() const
{
    return {double(horizontalScrollBar()->value()), double(verticalScrollBar()->value())};
}

void TableView::setScrollOrigin(const QPointF &origin)
{
    horizontalScrollBar()->setValue(qRound(origin.x()));
    verticalScrollBar()->setValue(qRound(origin.y()));
}

// Moves the rect inside the table without changing its size. In a table 500 high, a rect 200 high
// at 400 moves up to 300; one larger than the table goes to 0.
QRectF TableView::constrainBoundsRect(const QRectF &rect) const
{
    const QRectF bounds = tableBounds();
    QRectF result = rect;
    result.moveTop(qBound(0.0, rect.top(), qMax(0.0, bounds.height() - rect.height())));
    result.moveLeft(qBound(0.0, rect.left(), qMax(0.0, bounds.width() - rect.width())));
    return result;
}

void TableView::scrollRowToVisible(int row)
{
    if (row < 0 || row >= m_numberOfRows || !m_hasScrollView)
        return;
    const QRectF target = rectOfRow(row);
    const QRectF visible = clipBounds();
    if (visible.top() <= target.top() && target.bottom() <= visible.bottom())
        return;
    // Scrolls the shortest way: a row above goes to the top edge, a row below to the bottom edge.
    // With 0 to 100 visible, a row from 200 to 220 moves the top to 120.
    const double y = target.top() < visible.top() ? target.top() : target.bottom() - visible.height();
    setScrollOrigin(constrainBoundsRect(QRectF(QPointF(visible.left(), y), visible.size())).topLeft());
}

void TableView::registerForDraggedTypes(const QStringList &types)
{
    m_draggedTypes = types;
    setAcceptDrops(!types.isEmpty());
    viewport()->setAcceptDrops(!types.isEmpty());
    setDropIndicatorShown(true);
    // An empty list turns off dragging rows out as well as dropping.
    setDragDropMode(types.isEmpty() ? NoDragDrop : DragDrop);
}

// Lets the data source pick another target from within validateDrop(). The change lasts until the
// next drag event, which proposes a target anew.
void TableView::setDropRow(int row, DropOperation operation)
{
    m_dropRow = row;
    m_dropOperation = operation;
}

QVariant TableView::valueForCell(TableColumn *column, int row)
{
    if (!m_dataSource || row < 0 || row >= m_numberOfRows)
        return {};
    return m_dataSource->objectValue(*this, column, row);
}

// The delegate comes first and may choose a renderer for each cell; null leaves it to the column.
std::shared_ptr<CellRenderer> TableView::rendererForCell(TableColumn *column, int row)
{
    if (m_delegate) {
        if (std::shared_ptr<CellRenderer> renderer = m_delegate->rendererForCell(*this, column, row))
            return renderer;
    }
    return column->dataCell();
}

double TableView::leadingInsetForCell(int, int) const
{
    return 0;
}

void TableView::drawCellDecoration(QPainter &, const QRectF &, int, int) const { }

// Hook for subclasses: the key arrives translated, while the Qt event is what the default handling
// passes on.
void TableView::keyDown(const KeyEvent &key, QKeyEvent *event)
{
    Q_UNUSED(key);
    QTableView::keyPressEvent(event);
}

void TableView::mouseDown(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
}

void TableView::keyPressEvent(QKeyEvent *event)
{
    keyDown(KeyEvent::fromQKeyEvent(*event), event);
}

void TableView::mousePressEvent(QMouseEvent *event)
{
    const QPointF point = tablePointFromViewport(event->position());
    // Stored before mouseDown(), so an override and any action sent on release can tell which cell
    // was hit; -1 means outside the rows or columns.
    m_clickedRow = rowAtPoint(point);
    m_clickedColumn = columnAtPoint(point);
    // The click count is taken only while the current event is a mouse press; without a usable
    // count the press is a single click.
    const int counted = currentEvent().type == Event::Type::MouseDown ? currentEvent().clickCount : 0;
    m_pressClickCount = counted > 0 ? counted : 1;
    mouseDown(event);
}

void TableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double click as this event instead of a press: it is that press here,
    // counted as the second click, so its release sends the double action.
    mousePressEvent(event);
}

void TableView::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt finishes its own handling first, so a receiver of the action sees the settled selection.
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Only the second click sends the double action, after the first has already sent the normal
    // one. A third click, or a second without a double action set, sends the normal action.
    if (m_pressClickCount == 2 && !m_doubleAction.isEmpty())
        sendAction(m_doubleAction, m_target, this);
    else if (!m_action.isEmpty())
        sendAction(m_action, m_target, this);
}

void TableView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = menuForEvent(event->pos());
    // Accepted even without a menu, so the event does not travel on to the parent widget.
    event->accept();
    presentMenu(menu, event->globalPos());
}

// Divides a row into a top quarter, a middle half and a bottom quarter. For row 2 from 80 to 120,
// above 90 means before row 2, below 110 before row 3, and between them on row 2. Beyond the rows
// the target is the start or the end of the table.
std::optional<std::pair<int, DropOperation>> TableView::dropTargetForPoint(const QPointF &viewportPoint) const
{
    const QPointF point = tablePointFromViewport(viewportPoint);
    const int row = rowAtPoint(point);
    if (row < 0)
        return std::pair {point.y() < 0 ? 0 : m_numberOfRows, DropOperation::Above};
    const QRectF rect = rectOfRow(row);
    if (point.y() < rect.top() + rect.height() / 4)
        return std::pair {row, DropOperation::Above};
    if (point.y() > rect.bottom() - rect.height() / 4)
        return std::pair {row + 1, DropOperation::Above};
    return std::pair {row, DropOperation::On};
}

DraggingInfo TableView::draggingInfo(const QDropEvent *event) const
{
    DraggingInfo info;
    info.source = event->source();
    info.data = event->mimeData();
    // Holding Ctrl asks for a copy; otherwise the source offers both and a move is preferred.
    info.sourceOperationMask = event->modifiers().testFlag(Qt::ControlModifier) ? DragOperationCopy : (DragOperationCopy | DragOperationMove);
    return info;
}

// Shared by enter, move and drop. Refuses data without a registered type before asking the data
// source, and returns the operation to perform.
int TableView::validateDropEvent(QDropEvent *event)
{
    if (!m_dataSource || !event->mimeData())
        return DragOperationNone;
    bool offered = false;
    for (const QString &type : std::as_const(m_draggedTypes))
        offered = offered || event->mimeData()->hasFormat(type);
    if (!offered)
        return DragOperationNone;
    const auto proposal = dropTargetForPoint(event->position());
    // Stored before the data source is asked, so that a setDropRow() call made during
    // validateDrop() is kept and used by the drop.
    m_dropRow = proposal->first;
    m_dropOperation = proposal->second;
    return m_dataSource->validateDrop(*this, draggingInfo(event), m_dropRow, m_dropOperation);
}

void TableView::dragEnterEvent(QDragEnterEvent *event)
{
    const int operation = validateDropEvent(event);
    if (operation == DragOperationNone) {
        event->ignore();
        return;
    }
    // Only a plain copy shows as a copy; an answer that allows both counts as a move.
    event->setDropAction(operation == DragOperationCopy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void TableView::dragMoveEvent(QDragMoveEvent *event)
{
    const int operation = validateDropEvent(event);
    if (operation == DragOperationNone) {
        event->ignore();
        return;
    }
    event->setDropAction(operation == DragOperationCopy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
    viewport()->update();
}

void TableView::dropEvent(QDropEvent *event)
{
    const int operation = validateDropEvent(event);
    // The target is worked out again for the drop itself, and the row passed on is the stored one,
    // which the data source may have changed. Without a data source the validation answers none,
    // so the pointer is not used.
    if (operation == DragOperationNone || !m_dataSource->acceptDrop(*this, draggingInfo(event), m_dropRow, m_dropOperation)) {
        event->ignore();
        return;
    }
    event->setDropAction(operation == DragOperationCopy ? Qt::CopyAction : Qt::MoveAction);
    // The data source has moved the rows itself: Qt must not remove the originals again.
    event->accept();
}

void TableView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    if (!m_dataSource)
        return;
    const IndexSet rows = selectedRowIndexes();
    if (rows.isEmpty())
        return;
    auto *data = new QMimeData;
    Pasteboard pasteboard(data);
    if (!m_dataSource->writeRows(*this, rows, pasteboard)) {
        // No drag exists yet to own the data, so it is freed here; after setMimeData() it belongs
        // to the drag.
        delete data;
        return;
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // Runs until the drag ends. Its result is not used, so no rows are removed here after a move.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

} // namespace platform
