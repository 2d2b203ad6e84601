/*
 * Holds a column's settings and keeps its width within its limits. Each setter here stores its
 * value and ends in changed(), which has the table holding the column, if there is one, bring its
 * header up to date. TableView sets and clears that link itself.
 */
#include "TableColumn.h"

#include "CellRenderer.h"
#include "TableView.h"

#include <QFontMetricsF>

#include <cmath>

namespace platform
{

QSizeF TableHeaderCell::cellSize() const
{
    const QFontMetricsF metrics(font);
    // The header's text inset on each side and its border.
    return {std::ceil(metrics.horizontalAdvance(stringValue)) + 12.0, std::ceil(metrics.height()) + 4.0};
}

TableColumn::TableColumn(QString identifier)
    : m_identifier(std::move(identifier))
    , m_dataCell(std::make_shared<TextCellRenderer>())
{
}

TableColumn::~TableColumn() = default;

void TableColumn::setWidth(double width)
{
    // When the limits cross, the minimum wins: with a minimum of 50 and a maximum of 30 the upper
    // bound becomes 50, so every request gives 50.
    m_width = qBound(m_minWidth, width, qMax(m_minWidth, m_maxWidth));
    changed();
}

void TableColumn::setMinWidth(double width)
{
    m_minWidth = qMax(0.0, width);
    if (m_width < m_minWidth)
        m_width = m_minWidth;
    changed();
}

void TableColumn::setMaxWidth(double width)
{
    m_maxWidth = width;
    if (m_width > m_maxWidth)
        m_width = qMax(m_minWidth, m_maxWidth);
    changed();
}

void TableColumn::setResizingMask(int mask)
{
    m_resizingMask = mask;
    changed();
}

void TableColumn::headerCellChanged()
{
    changed();
}

void TableColumn::setDataCell(std::shared_ptr<CellRenderer> cell)
{
    m_dataCell = cell ? std::move(cell) : std::make_shared<TextCellRenderer>();
    changed();
}

void TableColumn::setIndicatorImage(const QImage &image)
{
    m_indicatorImage = image;
    changed();
}

void TableColumn::changed()
{
    if (m_table)
        m_table->columnDidChange(this);
}

} // namespace platform
