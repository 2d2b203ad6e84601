/*
 * Shows a tree in a flat table by listing the visible items, parents before children, in m_rows.
 * queryNumberOfRows() rebuilds that list from the outline data source and m_expanded; the Adapter
 * then answers the table's row questions by looking up the item at each row. Expanding or
 * collapsing changes m_expanded, reloads, and tells the delegate. Row numbers hold only until the
 * next rebuild, whereas items are found again by equality. Indentation, triangle and click area
 * are all worked out from a row's level.
 */
#include "OutlineView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace platform
{

namespace
{
constexpr double DisclosureWidth = 14;
}

OutlineViewDataSource::~OutlineViewDataSource() = default;
OutlineViewDelegate::~OutlineViewDelegate() = default;

std::optional<IndexSet> OutlineViewDelegate::selectionIndexesForProposedSelection(OutlineView &, const IndexSet &)
{
    return std::nullopt;
}

std::optional<bool> OutlineViewDelegate::shouldSelectItem(OutlineView &, const OutlineItem &)
{
    return std::nullopt;
}

std::optional<double> OutlineViewDelegate::heightOfRowByItem(OutlineView &, const OutlineItem &)
{
    return std::nullopt;
}

// Presents the outline's items and delegate to the table underneath.
void OutlineViewDelegate::itemDidExpand(OutlineView &, const OutlineItem &) { }

void OutlineViewDelegate::itemWillCollapse(OutlineView &, const OutlineItem &) { }

void OutlineViewDelegate::itemDidCollapse(OutlineView &, const OutlineItem &) { }

// Row numbers are turned into items through m_rows, and each delegate question gets nullopt while
// no outline delegate is set. The outline owns the adapter, so the bare back pointer stays valid
// for the adapter's life.
class OutlineView::Adapter : public TableViewDataSource, public TableViewDelegate
{
public:
    explicit Adapter(OutlineView *outline)
        : m_outline(outline)
    {
    }
    // Reads the list as last flattened, so queryNumberOfRows() has to run before this count is
    // right.
    int numberOfRows(TableView &) override { return int(m_outline->m_rows.size()); }
    QVariant objectValue(TableView &, TableColumn *column, int row) override
    {
        if (!m_outline->m_outlineDataSource)
            return {};
        return m_outline->m_outlineDataSource->objectValue(*m_outline, column, m_outline->itemAtRow(row));
    }
    std::optional<IndexSet> selectionIndexesForProposedSelection(TableView &, const IndexSet &proposed) override
    {
        if (!m_outline->m_outlineDelegate)
            return std::nullopt;
        return m_outline->m_outlineDelegate->selectionIndexesForProposedSelection(*m_outline, proposed);
    }
    std::optional<bool> shouldSelectRow(TableView &, int row) override
    {
        if (!m_outline->m_outlineDelegate)
            return std::nullopt;
        return m_outline->m_outlineDelegate->shouldSelectItem(*m_outline, m_outline->itemAtRow(row));
    }
    std::optional<double> heightOfRow(TableView &, int row) override
    {
        if (!m_outline->m_outlineDelegate)
            return std::nullopt;
        return m_outline->m_outlineDelegate->heightOfRowByItem(*m_outline, m_outline->itemAtRow(row));
    }

private:
    OutlineView *m_outline;
};

OutlineView::OutlineView(QWidget *parent)
    : TableView(parent)
    , m_adapter(std::make_unique<Adapter>(this))
{
    setTableDelegate(m_adapter.get());
}

OutlineView::~OutlineView()
{
    // m_adapter is destroyed before the TableView base, so the base must first let go of its
    // pointers to it.
    setTableDelegate(nullptr);
    setDataSource(nullptr);
}

void OutlineView::setOutlineDataSource(OutlineViewDataSource *dataSource)
{
    m_outlineDataSource = dataSource;
    setDataSource(m_adapter.get());
}

void OutlineView::setOutlineDelegate(OutlineViewDelegate *delegate)
{
    m_outlineDelegate = delegate;
    setTableDelegate(m_adapter.get());
}

TableColumnPtr OutlineView::outlineTableColumn() const
{
    // The column is held weakly and may also have left the table; then the first column takes
    // over, or null when there are none.
    if (TableColumnPtr column = m_outlineColumn.lock(); column && tableColumns().contains(column))
        return column;
    return tableColumns().value(0);
}

void OutlineView::setOutlineTableColumn(const TableColumnPtr &column)
{
    m_outlineColumn = column;
    viewport()->update();
}

int OutlineView::queryNumberOfRows()
{
    m_rows.clear();
    if (m_outlineDataSource)
        flatten(OutlineItem(), 0);
    // Items that went away are no longer expanded.
    QList<OutlineItem> stillThere;
    // m_rows holds visible items only, so an expanded item under a collapsed parent is dropped too
    // and shows closed when the parent opens again.
    for (const Row &row : m_rows) {
        if (m_expanded.contains(row.item))
            stillThere.append(row.item);
    }
    m_expanded = stillThere;
    return int(m_rows.size());
}

// Walks depth first: an expanded A with children A1 and A2, followed by B, gives levels 0, 1, 1,
// 0. The invalid item stands for the root. An expanded item must not be its own descendant, or the
// recursion would not end.
void OutlineView::flatten(const OutlineItem &parent, int level)
{
    const int count = m_outlineDataSource->numberOfChildren(*this, parent);
    for (int i = 0; i < count; ++i) {
        const OutlineItem item = m_outlineDataSource->child(*this, i, parent);
        const bool expandable = m_outlineDataSource->isItemExpandable(*this, item);
        m_rows.push_back({item, level, expandable});
        if (expandable && m_expanded.contains(item))
            flatten(item, level + 1);
    }
}

OutlineItem OutlineView::itemAtRow(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    return m_rows[row].item;
}

int OutlineView::rowForItem(const OutlineItem &item) const
{
    // An invalid item means the root, which has no row.
    if (!item.isValid())
        return -1;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (m_rows[row].item == item)
            return row;
    }
    return -1;
}

int OutlineView::levelForRow(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return -1;
    return m_rows[row].level;
}

bool OutlineView::isItemExpanded(const OutlineItem &item) const
{
    return m_expanded.contains(item);
}

void OutlineView::expandItem(const OutlineItem &item)
{
    const int row = rowForItem(item);
    // Only an item with a row can be expanded; one hidden under a collapsed parent is ignored.
    if (row < 0 || !m_rows[row].expandable || m_expanded.contains(item))
        return;
    // Added before the reload because flatten() reads m_expanded; the delegate hears of it once
    // the reload is done.
    m_expanded.append(item);
    reloadData();
    if (m_outlineDelegate)
        m_outlineDelegate->itemDidExpand(*this, item);
}

void OutlineView::collapseItem(const OutlineItem &item)
{
    if (!m_expanded.contains(item))
        return;
    if (m_outlineDelegate)
        m_outlineDelegate->itemWillCollapse(*this, item);
    // itemWillCollapse() may itself have collapsed the item, and then nothing is left to reload or
    // announce here.
    if (!m_expanded.removeOne(item))
        return;
    reloadData();
    if (m_outlineDelegate)
        m_outlineDelegate->itemDidCollapse(*this, item);
}

QVariant OutlineView::valueForCell(TableColumn *column, int row)
{
    return TableView::valueForCell(column, row);
}

bool OutlineView::isOutlineColumn(int column) const
{
    const TableColumnPtr outline = outlineTableColumn();
    return outline && tableColumns().value(column) == outline;
}

double OutlineView::leadingInsetForCell(int column, int row) const
{
    if (!isOutlineColumn(column))
        return 0;
    // Rows without a triangle get its width too, so siblings' texts line up: level 2 with an
    // indentation of 16 gives 46.
    return levelForRow(row) * m_indentation + DisclosureWidth;
}

QRectF OutlineView::disclosureRect(int row) const
{
    const TableColumnPtr outline = outlineTableColumn();
    if (!outline || row < 0 || row >= int(m_rows.size()))
        return {};
    const QRectF cell = rectOfColumn(columnWithIdentifier(outline->identifier())).intersected(rectOfRow(row));
    // In table coordinates: with the cell at 0, spacing 4, level 2 and indentation 16, it spans 34
    // to 48 and takes the full cell height.
    return QRectF(cell.left() + intercellSpacing().width() / 2 + m_rows[row].level * m_indentation, cell.top(), DisclosureWidth, cell.height());
}

void OutlineView::drawCellDecoration(QPainter &painter, const QRectF &rect, int column, int row) const
{
    if (!isOutlineColumn(column) || row < 0 || row >= int(m_rows.size()) || !m_rows[row].expandable)
        return;
    const double size = qMin(8.0, rect.height() - 2);
    const QPointF centre(rect.left() + m_rows[row].level * m_indentation + DisclosureWidth / 2, rect.center().y());
    QPainterPath triangle;
    if (m_expanded.contains(m_rows[row].item)) {
        // Points down: size 8 gives corners (-4, -2), (4, -2) and (0, 4) around the centre.
        triangle.moveTo(centre + QPointF(-size / 2, -size / 4));
        triangle.lineTo(centre + QPointF(size / 2, -size / 4));
        triangle.lineTo(centre + QPointF(0, size / 2));
    } else {
        triangle.moveTo(centre + QPointF(-size / 4, -size / 2));
        triangle.lineTo(centre + QPointF(size / 2, 0));
        triangle.lineTo(centre + QPointF(-size / 4, size / 2));
    }
    triangle.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(isRowSelected(row) ? QPalette::HighlightedText : QPalette::PlaceholderText));
    painter.drawPath(triangle);
    painter.restore();
}

void OutlineView::mouseDown(QMouseEvent *event)
{
    const QPointF point = tablePointFromViewport(event->position());
    const int row = rowAtPoint(point);
    // The row test comes first because it guards the index; event types other than a press go on
    // to TableView.
    if (row >= 0 && m_rows[row].expandable && disclosureRect(row).contains(point) && event->type() == QEvent::MouseButtonPress) {
        // A copy, since toggling can rebuild m_rows and a reference into it would dangle.
        const OutlineItem item = m_rows[row].item;
        if (isItemExpanded(item))
            collapseItem(item);
        else
            expandItem(item);
        return;
    }
    TableView::mouseDown(event);
}

} // namespace platform
