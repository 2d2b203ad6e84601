#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Tables/ArrayController.h>

/**
 * An array controller that starts editing a cell of the row an added object went to, so that a freshly
 * added item can be named at once. Main thread only.
 */
class KTUIKIT_EXPORT KTArrayController : public platform::ArrayController
{
    Q_OBJECT
public:
    /** Where the controller comes from: code, or a window layout (which edits column 1 on insertion). */
    enum class Origin { Code, Layout };

    explicit KTArrayController(Origin origin = Origin::Code, QObject *parent = nullptr);

    /** The table in which the inserted row is edited. */
    platform::TableView *tableView() const { return m_tableView; }
    void setTableView(platform::TableView *table) { m_tableView = table; }
    bool editRowWhenInserted() const { return m_editRowWhenInserted; }
    void setEditRowWhenInserted(bool edit) { m_editRowWhenInserted = edit; }
    int indexOfColumnToMakeEditable() const { return m_indexOfColumnToMakeEditable; }
    void setIndexOfColumnToMakeEditable(int index) { m_indexOfColumnToMakeEditable = index; }

    void addObject(const QVariant &object) override;

private:
    QPointer<platform::TableView> m_tableView;
    bool m_editRowWhenInserted;
    int m_indexOfColumnToMakeEditable;
};

/** The private pasteboard type of dragged rows: "com.fenwary.KTRTVArrayController". */
KTUIKIT_EXPORT extern const QString kKTRTVMovedRowsType;

/**
 * An array controller whose table's rows can be dragged within the table to move them or, holding Ctrl
 * with objects that can be copied, to copy them. The controller is its table's data source; drags from any
 * other table or application are refused, and so is a drop whose rows lie outside the objects.
 */
class KTUIKIT_EXPORT KTRTVArrayController : public KTArrayController
{
    Q_OBJECT
public:
    explicit KTRTVArrayController(Origin origin = Origin::Code, QObject *parent = nullptr);

    platform::TableView *oTableView() const { return m_oTableView; }
    /** Binds the table whose rows are dragged. */
    void setOTableView(platform::TableView *table);
    /** Registers the table for the rows' type and enables dragging (what a layout does after building). */
    void awakeFromNib();

    bool draggingEnabled() const { return m_draggingEnabled; }
    void setDraggingEnabled(bool enabled) { m_draggingEnabled = enabled; }

    bool writeRows(platform::TableView &table, const platform::IndexSet &rows, platform::Pasteboard &pasteboard) override;
    int validateDrop(platform::TableView &table, const platform::DraggingInfo &info, int row, platform::DropOperation operation) override;
    bool acceptDrop(platform::TableView &table, const platform::DraggingInfo &info, int row, platform::DropOperation operation) override;

    /** Whether the first object can be copied. */
    bool tableObjectsSupportCopying() const;
    void copyObjectsInArrangedObjectsFromIndexes(const platform::IndexSet &indexes, int index);
    void moveObjectsInArrangedObjectsFromIndexes(const platform::IndexSet &indexes, int index);
    /** How many of \a indexes are below \a row. */
    static int rowsAboveRow(int row, const platform::IndexSet &indexes);
    static platform::IndexSet indexSetFromRows(const QVariantList &rows);
    /** Repaints the table's header corner after a column resize. */
    void tableViewColumnDidResize();

private:
    QPointer<platform::TableView> m_oTableView;
    bool m_draggingEnabled = false;
};
