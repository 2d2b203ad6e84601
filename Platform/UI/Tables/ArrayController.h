#pragma once

#include <Platform/UI/Tables/TableView.h>

#include <QObject>
#include <QPointer>
#include <QVariantList>

namespace platform
{

/**
 * The objects of a list and their selection, shown by a bound table: the controller is the table's data
 * source (a column shows each object's value under the column's identifier when the object is a dictionary,
 * else the object itself) and follows the table's selection. Objects are values; an object held as a QObject
 * pointer has identity and cannot be copied. Main thread only.
 */
class PLATFORMUI_EXPORT ArrayController : public QObject, public TableViewDataSource
{
    Q_OBJECT
public:
    explicit ArrayController(QObject *parent = nullptr);
    ~ArrayController() override;

    QVariantList arrangedObjects() const { return m_objects; }
    void setContent(const QVariantList &objects);

    IndexSet selectionIndexes() const { return m_selection; }
    /** Selects the indexes that exist; true when the selection changed. */
    bool setSelectionIndexes(const IndexSet &indexes);
    /** The first selected index; -1 when none. */
    int selectionIndex() const { return m_selection.first(); }

    /** Whether added and inserted objects become the selection (the default). */
    bool selectsInsertedObjects() const { return m_selectsInserted; }
    void setSelectsInsertedObjects(bool selects) { m_selectsInserted = selects; }

    /** Adds the object at the end. */
    virtual void addObject(const QVariant &object);
    /** Inserts the object at \a index (at most the count). */
    void insertObjectAtArrangedObjectIndex(const QVariant &object, int index);
    void removeObjectAtArrangedObjectIndex(int index);

    /** A copy of \a object, or none when it has identity (a QObject) and cannot be copied. */
    static std::optional<QVariant> copyOfObject(const QVariant &object);

    /** The table that shows the objects; the controller becomes its data source. */
    TableView *boundTableView() const { return m_table; }
    void bindTableView(TableView *table);

    int numberOfRows(TableView &table) override;
    QVariant objectValue(TableView &table, TableColumn *column, int row) override;
    void setObjectValue(TableView &table, const QVariant &value, TableColumn *column, int row) override;

Q_SIGNALS:
    void arrangedObjectsChanged();
    void selectionChanged();

private:
    void contentChanged();
    void pushSelectionToTable();

    QVariantList m_objects;
    IndexSet m_selection;
    bool m_selectsInserted = true;
    bool m_pushingSelection = false;
    QPointer<TableView> m_table;
};

} // namespace platform
