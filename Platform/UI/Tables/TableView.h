#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Events/KeyEvent.h>
#include <Platform/UI/Tables/IndexSet.h>
#include <Platform/UI/Tables/TableColumn.h>
#include <Platform/UI/Tables/TableViewDelegate.h>

#include <QMenu>
#include <QPointer>
#include <QTableView>

#include <memory>

namespace platform
{

class TableModel;

/**
 * A table of rows and columns over QTableView, in the vocabulary the kit's lists use: a data source gives the
 * number of rows and each cell's value, renderers paint the rows, a delegate may filter selections and give
 * row heights, and the selection is a set of row indexes.
 *
 * Coordinates: "table coordinates" are those of the whole table, row 0 at y = 0, whatever is scrolled into
 * view (rectOfRow(), rowAtPoint(), tableBounds()). The table is its own scroll view: clipBounds() is the
 * visible part in table coordinates and scrollOrigin() its top-left corner. The header sits above the
 * scrolled area, never over it, and there are no content insets.
 *
 * Keys reach keyDown() as platform key events and presses reach mouseDown() before the table handles them;
 * a subclass overrides those to take events first. Main thread only.
 */
class PLATFORMUI_EXPORT TableView : public QTableView
{
    Q_OBJECT
public:
    explicit TableView(QWidget *parent = nullptr);
    ~TableView() override;

    /** @name Data */
    ///@{
    TableViewDataSource *dataSource() const { return m_dataSource; }
    /** Sets the data source (not owned) and reloads. */
    void setDataSource(TableViewDataSource *dataSource);
    TableViewDelegate *tableDelegate() const { return m_delegate; }
    /** Sets the delegate (not owned). */
    void setTableDelegate(TableViewDelegate *delegate);
    /** The number of rows as of the last reload. */
    int numberOfRows() const { return m_numberOfRows; }
    /** Asks the data source again for everything; selected rows that still exist stay selected. */
    void reloadData();
    /** Repaints the given cells from the data source. */
    void reloadDataForRowIndexes(const IndexSet &rows, const IndexSet &columns);
    /** Asks the delegate again for the heights of \a rows. */
    void noteHeightOfRowsWithIndexesChanged(const IndexSet &rows);
    ///@}

    /** @name Columns */
    ///@{
    QList<TableColumnPtr> tableColumns() const { return m_columns; }
    int numberOfColumns() const { return int(m_columns.size()); }
    /** Adds the column at the end (taking it from another table first). */
    void addTableColumn(const TableColumnPtr &column);
    void removeTableColumn(const TableColumnPtr &column);
    /** Moves the column at \a from so that it ends at index \a to. */
    void moveColumn(int from, int to);
    /** The index of the first column with that identifier; -1 when there is none. */
    int columnWithIdentifier(const QString &identifier) const;
    TableColumnPtr tableColumnWithIdentifier(const QString &identifier) const;
    ///@}

    /** @name Geometry */
    ///@{
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    QSizeF intercellSpacing() const { return m_intercellSpacing; }
    void setIntercellSpacing(const QSizeF &spacing);
    /** The row's rectangle in table coordinates (all columns, spacing included); empty for a row that does not exist. */
    QRectF rectOfRow(int row) const;
    QRectF rectOfColumn(int column) const;
    /** The whole table: its columns' width by its rows' height. */
    QRectF tableBounds() const;
    /** The row at a point in table coordinates; -1 when none. */
    int rowAtPoint(const QPointF &point) const;
    int columnAtPoint(const QPointF &point) const;
    /** A point of the viewport in table coordinates. */
    QPointF tablePointFromViewport(const QPointF &point) const;
    ///@}

    /** @name Selection */
    ///@{
    IndexSet selectedRowIndexes() const;
    int numberOfSelectedRows() const { return selectedRowIndexes().count(); }
    /** The last row selected; -1 when none is. */
    int selectedRow() const;
    /**
     * Selects the rows (added to the selection when \a extend) without asking the delegate. Indexes outside
     * the table are ignored, so an empty or out-of-range set without \a extend leaves nothing selected.
     */
    void selectRowIndexes(const IndexSet &rows, bool extend);
    void deselectAll();
    bool isRowSelected(int row) const { return selectedRowIndexes().contains(row); }
    ///@}

    /** @name Clicks, actions and the context menu */
    ///@{
    /** The row and column of the last click in the table; -1 outside any. */
    int clickedRow() const { return m_clickedRow; }
    int clickedColumn() const { return m_clickedColumn; }
    QObject *target() const { return m_target; }
    void setTarget(QObject *target) { m_target = target; }
    /** Sent (through platform::sendAction) when a click ends. */
    void setAction(const QString &action) { m_action = action; }
    QString action() const { return m_action; }
    /** Sent when a double click ends, instead of the action. */
    void setDoubleAction(const QString &action) { m_doubleAction = action; }
    QString doubleAction() const { return m_doubleAction; }
    /** The table's own menu (owned by the table from now on); null for none. */
    QMenu *tableMenu() const { return m_menu; }
    void setTableMenu(QMenu *menu);
    /** The menu for a context-menu request at a viewport point: the table's menu unless a subclass decides. */
    virtual QMenu *menuForEvent(const QPoint &viewportPoint);
    ///@}

    /** @name Editing */
    ///@{
    /** Starts editing the cell in place, its text selected (or the cursor at the end). */
    void editColumn(int column, int row, bool select);
    int editedRow() const { return m_editedRow; }
    int editedColumn() const { return m_editedColumn; }
    ///@}

    /** @name Scrolling */
    ///@{
    /** Whether the table scrolls its rows (the default). A table shown at its full height in another container has no scroll view. */
    bool hasEnclosingScrollView() const { return m_hasScrollView; }
    void setHasEnclosingScrollView(bool has);
    /** The visible part of the table, in table coordinates. */
    QRectF clipBounds() const;
    QPointF scrollOrigin() const;
    void setScrollOrigin(const QPointF &origin);
    /** \a rect moved so that it stays within the scrollable range. */
    QRectF constrainBoundsRect(const QRectF &rect) const;
    /** Scrolls just enough to show the row, at once. */
    void scrollRowToVisible(int row);
    ///@}

    /** @name Drag and drop */
    ///@{
    /** Accepts drops carrying one of \a types. */
    void registerForDraggedTypes(const QStringList &types);
    QStringList registeredDraggedTypes() const { return m_draggedTypes; }
    /** Retargets the drop being validated. */
    void setDropRow(int row, DropOperation operation);
    int dropRow() const { return m_dropRow; }
    /**
     * Where a drop at a viewport point would go: on a row over its middle half, above it over its top quarter,
     * below it (above the next) over its bottom quarter, at the end below the last row.
     */
    std::optional<std::pair<int, DropOperation>> dropTargetForPoint(const QPointF &viewportPoint) const;
    DropOperation dropOperation() const { return m_dropOperation; }
    ///@}

    /** Called when a column's settings change; applies them to the header. */
    void columnDidChange(TableColumn *column);

Q_SIGNALS:
    void selectionDidChange();
    void columnDidResize(platform::TableColumn *column);

protected:
    /** Every key press, translated; the default hands it to QTableView. */
    virtual void keyDown(const KeyEvent &key, QKeyEvent *event);
    /** Every press (and double-click press); the default lets QTableView track it. */
    virtual void mouseDown(QMouseEvent *event);
    /** Shows a context menu; a subclass may record it instead. */
    virtual void presentMenu(QMenu *menu, const QPoint &globalPosition);
    /** The value of a cell as painted: the data source's. */
    virtual QVariant valueForCell(TableColumn *column, int row);
    /** The renderer of a cell: the delegate's, else the column's. */
    virtual std::shared_ptr<CellRenderer> rendererForCell(TableColumn *column, int row);
    /** Extra space before a cell's contents (an outline's indentation). */
    virtual double leadingInsetForCell(int column, int row) const;
    /** Paints anything a cell shows besides its value (an outline's disclosure triangle). */
    virtual void drawCellDecoration(QPainter &painter, const QRectF &rect, int column, int row) const;
    /** Asks the data source for the row count again. */
    virtual int queryNumberOfRows();

    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    /** A table that takes no focus tells assistive technologies of no focused row (the selection is its state). */
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    friend class TableModel;
    friend class TableItemDelegate;
    friend class TableSelectionModel;

    void applyColumns();
    void applyRowHeights();
    IndexSet filteredSelection(const IndexSet &current, const IndexSet &proposed) const;
    void noteSelectionChanged();
    int validateDropEvent(QDropEvent *event);
    DraggingInfo draggingInfo(const QDropEvent *event) const;

    TableModel *m_model = nullptr;
    TableViewDataSource *m_dataSource = nullptr;
    TableViewDelegate *m_delegate = nullptr;
    QList<TableColumnPtr> m_columns;
    int m_numberOfRows = 0;
    double m_rowHeight = 17;
    QSizeF m_intercellSpacing {3, 2};
    bool m_hasScrollView = true;
    bool m_programmaticSelection = false;
    bool m_syncingColumns = false;
    IndexSet m_lastSelection;
    int m_lastSelectedRow = -1;
    int m_clickedRow = -1;
    int m_clickedColumn = -1;
    int m_pressClickCount = 0;
    QPointer<QObject> m_target;
    QString m_action;
    QString m_doubleAction;
    QPointer<QMenu> m_menu;
    int m_editedRow = -1;
    int m_editedColumn = -1;
    QStringList m_draggedTypes;
    int m_dropRow = -1;
    DropOperation m_dropOperation = DropOperation::Above;
};

} // namespace platform
