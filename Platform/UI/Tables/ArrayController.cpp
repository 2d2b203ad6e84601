/*
 * Holds a list of values with a set of selected positions and keeps a bound table in step with
 * both. Edits from code change m_objects and m_selection first, then contentChanged() reloads the
 * table and pushes the selection back. The table's own selection changes come in through
 * selectionDidChange, and m_pushingSelection tells these apart from the echoes of a push. Selected
 * indexes are positions, so insertion and removal renumber them.
 */
#include "ArrayController.h"

namespace platform
{

ArrayController::ArrayController(QObject *parent)
    : QObject(parent)
{
}

ArrayController::~ArrayController()
{
    // The table may have been given another data source since; only this controller's own
    // registration is withdrawn.
    if (m_table && m_table->dataSource() == this)
        m_table->setDataSource(nullptr);
}

void ArrayController::setContent(const QVariantList &objects)
{
    m_objects = objects;
    IndexSet kept;
    for (const int index : std::as_const(m_selection)) {
        // Positions survive, not objects: with {1, 4} selected and three new objects, {1} stays
        // selected.
        if (index < m_objects.size())
            kept.insert(index);
    }
    m_selection = kept;
    contentChanged();
}

bool ArrayController::setSelectionIndexes(const IndexSet &indexes)
{
    IndexSet valid;
    for (const int index : indexes) {
        if (index < m_objects.size())
            valid.insert(index);
    }
    // Compared after the filtering, so a request that differs only by indexes past the end counts
    // as no change and emits nothing.
    if (valid == m_selection)
        return false;
    m_selection = valid;
    pushSelectionToTable();
    Q_EMIT selectionChanged();
    return true;
}

void ArrayController::addObject(const QVariant &object)
{
    insertObjectAtArrangedObjectIndex(object, int(m_objects.size()));
}

void ArrayController::insertObjectAtArrangedObjectIndex(const QVariant &object, int index)
{
    index = qBound(0, index, int(m_objects.size()));
    m_objects.insert(index, object);
    IndexSet shifted;
    // Inserting at 1 with {0, 1, 2} selected gives {0, 2, 3}: the same objects stay selected.
    for (const int selected : std::as_const(m_selection))
        shifted.insert(selected >= index ? selected + 1 : selected);
    m_selection = m_selectsInserted ? IndexSet {index} : shifted;
    contentChanged();
}

void ArrayController::removeObjectAtArrangedObjectIndex(int index)
{
    if (index < 0 || index >= m_objects.size())
        return;
    m_objects.removeAt(index);
    IndexSet shifted;
    for (const int selected : std::as_const(m_selection)) {
        // Removing 1 with {0, 1, 3} selected gives {0, 2}.
        if (selected != index)
            shifted.insert(selected > index ? selected - 1 : selected);
    }
    m_selection = shifted;
    contentChanged();
}

std::optional<QVariant> ArrayController::copyOfObject(const QVariant &object)
{
    if (object.metaType().flags().testFlag(QMetaType::PointerToQObject))
        return std::nullopt;
    return object;
}

void ArrayController::bindTableView(TableView *table)
{
    m_table = table;
    if (!table)
        return;
    table->setDataSource(this);
    connect(table, &TableView::selectionDidChange, this, [this] {
        if (m_pushingSelection || !m_table)
            return;
        if (m_table->selectedRowIndexes() != m_selection) {
            m_selection = m_table->selectedRowIndexes();
            Q_EMIT selectionChanged();
        }
    });
    pushSelectionToTable();
}

int ArrayController::numberOfRows(TableView &)
{
    return int(m_objects.size());
}

QVariant ArrayController::objectValue(TableView &, TableColumn *column, int row)
{
    // An out-of-range row yields an invalid QVariant.
    const QVariant object = m_objects.value(row);
    if (column && object.typeId() == QMetaType::QVariantMap)
        return object.toMap().value(column->identifier());
    return object;
}

void ArrayController::setObjectValue(TableView &, const QVariant &value, TableColumn *column, int row)
{
    if (row < 0 || row >= m_objects.size())
        return;
    QVariant &object = m_objects[row];
    if (column && object.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = object.toMap();
        map.insert(column->identifier(), value);
        object = map;
    } else {
        object = value;
    }
    Q_EMIT arrangedObjectsChanged();
}

void ArrayController::contentChanged()
{
    if (m_table) {
        // A reload may alter the table's selection; the flag keeps that from overwriting
        // m_selection before it is pushed.
        m_pushingSelection = true;
        m_table->reloadData();
        m_pushingSelection = false;
        pushSelectionToTable();
    }
    Q_EMIT arrangedObjectsChanged();
    Q_EMIT selectionChanged();
}

void ArrayController::pushSelectionToTable()
{
    if (!m_table)
        return;
    m_pushingSelection = true;
    m_table->selectRowIndexes(m_selection, false);
    m_pushingSelection = false;
}

} // namespace platform
