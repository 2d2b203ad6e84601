#pragma once

#include <Platform/UI/Tables/TableView.h>

#include <QSet>
#include <QVariant>

#include <memory>
#include <vector>

namespace platform
{

class OutlineView;

/** An item of an outline: any value that compares equal to itself; an invalid value is the root. */
using OutlineItem = QVariant;

/** The items of an outline. Not owned by the outline. Main thread only. */
class PLATFORMUI_EXPORT OutlineViewDataSource
{
public:
    virtual ~OutlineViewDataSource();
    virtual int numberOfChildren(OutlineView &outline, const OutlineItem &item) = 0;
    virtual OutlineItem child(OutlineView &outline, int index, const OutlineItem &item) = 0;
    virtual bool isItemExpandable(OutlineView &outline, const OutlineItem &item) = 0;
    virtual QVariant objectValue(OutlineView &outline, TableColumn *column, const OutlineItem &item) = 0;
};

/** Optional messages of an outline; one that is not implemented answers none. Main thread only. */
class PLATFORMUI_EXPORT OutlineViewDelegate
{
public:
    virtual ~OutlineViewDelegate();
    virtual std::optional<IndexSet> selectionIndexesForProposedSelection(OutlineView &outline, const IndexSet &proposed);
    virtual std::optional<bool> shouldSelectItem(OutlineView &outline, const OutlineItem &item);
    virtual std::optional<double> heightOfRowByItem(OutlineView &outline, const OutlineItem &item);
    /** After an item was expanded, by the user or by the program. */
    virtual void itemDidExpand(OutlineView &outline, const OutlineItem &item);
    /** Before an expanded item collapses, while its children are still rows. */
    virtual void itemWillCollapse(OutlineView &outline, const OutlineItem &item);
    /** After an item collapsed. */
    virtual void itemDidCollapse(OutlineView &outline, const OutlineItem &item);
};

/**
 * A table whose rows are the visible items of a tree: each expanded item's children follow it, indented
 * by level in the outline column, which shows a disclosure triangle for expandable items. Rows, selection
 * and scrolling are the table's; items map to rows through rowForItem() and itemAtRow(). Main thread only.
 */
class PLATFORMUI_EXPORT OutlineView : public TableView
{
    Q_OBJECT
public:
    explicit OutlineView(QWidget *parent = nullptr);
    ~OutlineView() override;

    OutlineViewDataSource *outlineDataSource() const { return m_outlineDataSource; }
    void setOutlineDataSource(OutlineViewDataSource *dataSource);
    OutlineViewDelegate *outlineDelegate() const { return m_outlineDelegate; }
    void setOutlineDelegate(OutlineViewDelegate *delegate);

    /** The column that shows the tree; the first column until another is set. */
    TableColumnPtr outlineTableColumn() const;
    void setOutlineTableColumn(const TableColumnPtr &column);

    OutlineItem itemAtRow(int row) const;
    /** The row showing the item; -1 when it is not visible. */
    int rowForItem(const OutlineItem &item) const;
    int levelForRow(int row) const;
    bool isItemExpanded(const OutlineItem &item) const;
    void expandItem(const OutlineItem &item);
    void collapseItem(const OutlineItem &item);
    /** Indentation per level. */
    double indentationPerLevel() const { return m_indentation; }

protected:
    int queryNumberOfRows() override;
    QVariant valueForCell(TableColumn *column, int row) override;
    double leadingInsetForCell(int column, int row) const override;
    void drawCellDecoration(QPainter &painter, const QRectF &rect, int column, int row) const override;
    void mouseDown(QMouseEvent *event) override;

private:
    class Adapter;
    struct Row
    {
        OutlineItem item;
        int level = 0;
        bool expandable = false;
    };
    void flatten(const OutlineItem &parent, int level);
    bool isOutlineColumn(int column) const;
    QRectF disclosureRect(int row) const;

    OutlineViewDataSource *m_outlineDataSource = nullptr;
    OutlineViewDelegate *m_outlineDelegate = nullptr;
    std::unique_ptr<Adapter> m_adapter;
    std::weak_ptr<TableColumn> m_outlineColumn;
    std::vector<Row> m_rows;
    QList<OutlineItem> m_expanded;
    double m_indentation = 16;
};

} // namespace platform
