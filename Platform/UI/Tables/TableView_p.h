#pragma once

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>

namespace platform
{

class TableView;

// The rows and columns of a TableView as Qt's views see them; values come from the data source.
class TableModel : public QAbstractTableModel
{
public:
    explicit TableModel(TableView *table);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reset(const std::function<void()> &change);
    void cellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn);

    QModelIndex forcedEditIndex;

private:
    TableView *m_table;
};

// Paints each cell through its renderer.
class TableItemDelegate : public QStyledItemDelegate
{
public:
    explicit TableItemDelegate(TableView *table);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TableView *m_table;
};

// Passes the user's selection changes through the table's delegate first.
class TableSelectionModel : public QItemSelectionModel
{
public:
    TableSelectionModel(TableView *table, QAbstractItemModel *model);
    void select(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override;

private:
    TableView *m_table;
};

} // namespace platform
