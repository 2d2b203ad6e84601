/*
 * Free functions for selecting, scrolling, sizing and saving the layout of tables and outlines.
 * Scrolling computes a target rectangle around a row, works out the nearest origin that shows it
 * and animates there; a counter kept as a property on the table lets a newer scroll cancel an
 * older one. The selection helpers ask the table's or the outline's own delegate before choosing a
 * row. The layout helpers write widths and positions into a dictionary by column identifier and
 * later restore them from it.
 */
#include "KTTableViewUtilities.h"

#include <Platform/UI/Animation/AnimationContext.h>
#include <Platform/UI/Events/CurrentEvent.h>
#include <Platform/UI/Tables/CellRenderer.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QFontMetricsF>
#include <QHeaderView>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using platform::IndexSet;
using platform::OutlineView;
using platform::TableView;

// Both are keys in saved layouts; after a rename, layouts saved earlier would read as width 0 and
// index 0.
const QString kAutosavedColumnWidthKey = u"AutosavedColumnWidth"_s;
const QString kAutosavedColumnIndexKey = u"AutosavedColumnIndex"_s;

namespace
{

// Each scroll animation of a table carries a generation; starting another one stops the earlier one where it is.
const char *const ScrollGenerationProperty = "_kt_scrollGeneration";

int nextScrollGeneration(TableView &table)
{
    // A table without the property reads as 0, so its first scroll gets generation 1.
    const int generation = table.property(ScrollGenerationProperty).toInt() + 1;
    table.setProperty(ScrollGenerationProperty, generation);
    return generation;
}

void animateScrollOrigin(TableView &table, const QPointF &target, double duration)
{
    const int generation = nextScrollGeneration(table);
    const QPointF start = table.scrollOrigin();
    // The animation may outlive the table, so the callback holds a weak pointer rather than the
    // reference.
    QPointer<TableView> guarded(&table);
    platform::AnimationContext::runAnimationGroup([&](platform::AnimationContext &context) {
        context.setDuration(duration);
        context.animate(&table, [guarded, start, target, generation](double progress) {
            // An overtaken animation may still be called, but does nothing: once generation 4
            // starts, callbacks carrying 3 no longer move the origin.
            if (!guarded || guarded->property(ScrollGenerationProperty).toInt() != generation)
                return;
            guarded->setScrollOrigin(start + (target - start) * progress);
        });
    });
}

} // namespace

void ktSelectRow(TableView &table, int row)
{
    platform::checkMainThread("ktSelectRow");
    // A row out of range, -1 included, clears the selection instead of being ignored.
    if (row < 0 || row >= table.numberOfRows()) {
        table.deselectAll();
        return;
    }
    table.selectRowIndexes({row}, false);
}

QRectF ktVisibleRowArea(const TableView &table)
{
    // The header sits outside the scrolled area and there are no content insets, so nothing covers rows.
    QRectF area = table.clipBounds();
    if (area.height() < 0)
        area.setHeight(0);
    return area;
}

QRectF ktPaddedRectOfRow(const TableView &table, int row, int padding)
{
    const QRectF rect = table.rectOfRow(row);
    if (padding <= 0)
        return rect;
    // Without a scroll view the height is 0, no padded rectangle fits and the plain row is
    // returned.
    const double visibleHeight = table.hasEnclosingScrollView() ? ktVisibleRowArea(table).height() : 0;
    const QRectF bounds = table.tableBounds();
    const int last = table.numberOfRows() - 1;
    // Tries the full padding first and shrinks it until the result fits the visible height. For
    // row 5 with padding 2 it tries rows 3 to 7, then 4 to 6, and finally falls back to row 5
    // alone.
    for (int k = padding; k >= 1; --k) {
        // The first row has no neighbour above, so a strip at the table's top edge stands in and
        // brings that edge into view; the last row does the same at the bottom. Elsewhere the
        // neighbour is clamped to the existing rows.
        const QRectF above = row == 0 ? QRectF(bounds.left(), bounds.top(), bounds.width(), 1) : table.rectOfRow(std::max(row - k, 0));
        const QRectF below = row == last ? QRectF(bounds.left(), bounds.bottom() - 1, bounds.width(), 1) : table.rectOfRow(std::min(row + k, last));
        const QRectF united = rect.united(above).united(below);
        if (visibleHeight >= united.height())
            return united;
    }
    return rect;
}

void scrollRowToVisible(TableView &table, int row, int padding)
{
    platform::checkMainThread("scrollRowToVisible");
    if (!table.hasEnclosingScrollView())
        return;
    const QRectF target = ktPaddedRectOfRow(table, row, padding);
    const QRectF bounds = table.clipBounds();
    const QRectF visible = ktVisibleRowArea(table);
    if (visible.contains(target)) {
        // Where it already is: a scroll still running stops here.
        animateScrollOrigin(table, bounds.topLeft(), 0);
        return;
    }
    const double top = visible.top() - bounds.top();
    const double bottom = visible.bottom() - bounds.top();
    // Moves only as far as needed. With 100 to 300 visible, a target at 340 to 360 gives 360 - 200
    // = 160 and lands at the bottom edge, while one at 40 to 60 gives 40 and lands at the top. A
    // target sticking out at both ends is aligned at its top.
    const double y = target.top() < visible.top() ? target.top() - top : target.bottom() - bottom;
    const QRectF constrained = table.constrainBoundsRect(QRectF(bounds.left(), y, bounds.width(), bounds.height()));
    animateScrollOrigin(table, constrained.topLeft(), platform::DefaultAnimationDuration);
}

void selectRowAndScrollToVisible(TableView &table, int row, int padding)
{
    ktSelectRow(table, row);
    scrollRowToVisible(table, row, padding);
}

void ktSelectAndScrollRowToVisible(TableView &table, int row)
{
    platform::checkMainThread("ktSelectAndScrollRowToVisible");
    selectRowAndScrollToVisible(table, row, 1);
}

bool ktCurrentEventIsInHeaderView(const TableView &table)
{
    const platform::Event &event = platform::currentEvent();
    const QHeaderView *header = table.horizontalHeader();
    // Comparing the windows also protects the mapping below, since mapFrom() needs the event's
    // window to be an ancestor of the header.
    if (!event.isMouseEvent() || !header || header->isHidden() || !event.window || event.window != table.window())
        return false;
    const QPoint point = header->mapFrom(event.window.data(), event.locationInWindow.toPoint());
    return header->rect().contains(point);
}

void ktSetExclusiveIndicatorImage(TableView &table, const QImage &image, const platform::TableColumnPtr &column)
{
    const QList<platform::TableColumnPtr> columns = table.tableColumns();
    // The other columns lose their image, so at most one shows an indicator; a null column clears
    // them all.
    for (const platform::TableColumnPtr &other : columns) {
        if (other != column)
            other->setIndicatorImage(QImage());
    }
    if (column)
        column->setIndicatorImage(image);
}

double ktTableRowHeightForLineHeight(double lineHeight, bool usingTableViewStylePadding)
{
    // Rounded down to whole units: a line height of 16 gives 19.8, so 19, with the table style
    // padding, and 26.8, so 26, without it.
    return usingTableViewStylePadding ? std::floor(lineHeight * 1.05 + 3.0) : std::floor(lineHeight * 1.3 + 6.0);
}

double ktTableRowHeightForFont(const QFont &font, bool usingTableViewStylePadding)
{
    return ktTableRowHeightForLineHeight(QFontMetricsF(font).lineSpacing(), usingTableViewStylePadding);
}

double ktTableRowHeightForFont(const TableView &table, const QFont &font)
{
    return ktTableRowHeightForFont(font, ktUsesTableViewStylePaddingByDefault(table));
}

bool ktUsesTableViewStylePaddingByDefault(const TableView &table)
{
    // An outline is a table as well, so its type decides: outlines get the roomier row height,
    // other tables the tighter one.
    return !qobject_cast<const OutlineView *>(&table);
}

void ktAdjustTableViewForFont(TableView &table, const QFont &font, bool usingTableViewStylePadding)
{
    table.setRowHeight(ktTableRowHeightForFont(font, usingTableViewStylePadding));
    table.setFont(font);
    const QList<platform::TableColumnPtr> columns = table.tableColumns();
    for (const platform::TableColumnPtr &column : columns)
        column->dataCell()->setFont(font);
    // Only an outline is told that the height of every row changed; a plain table relies on
    // setRowHeight() alone.
    if (qobject_cast<OutlineView *>(&table))
        table.noteHeightOfRowsWithIndexesChanged(IndexSet::range(0, table.numberOfRows()));
    table.viewport()->update();
}

void ktAdjustTableViewForFont(TableView &table, const QFont &font)
{
    ktAdjustTableViewForFont(table, font, ktUsesTableViewStylePaddingByDefault(table));
}

bool ktTableViewDelegateAllowsSelectionOfItemAtRow(TableView &table, int row)
{
    platform::TableViewDelegate *delegate = table.tableDelegate();
    if (!delegate)
        return true;
    // An answer to the proposed set settles the matter and the per-row question is not asked.
    // Proposing {2} and getting {3} back means row 2 is refused. A delegate that answers neither
    // question allows the row.
    if (const std::optional<IndexSet> answer = delegate->selectionIndexesForProposedSelection(table, {row}))
        return answer->contains(row);
    return delegate->shouldSelectRow(table, row).value_or(true);
}

bool ktOutlineViewDelegateAllowsSelectionOfItemAtRow(OutlineView &outline, int row)
{
    platform::OutlineViewDelegate *delegate = outline.outlineDelegate();
    if (!delegate)
        return true;
    if (const std::optional<IndexSet> answer = delegate->selectionIndexesForProposedSelection(outline, {row}))
        return answer->contains(row);
    return delegate->shouldSelectItem(outline, outline.itemAtRow(row)).value_or(true);
}

namespace
{

bool allowsRow(TableView &table, int row)
{
    // Checked first because an outline also passes as a table, and the table version would ask the
    // table delegate instead of the outline delegate.
    if (auto *outline = qobject_cast<OutlineView *>(&table))
        return ktOutlineViewDelegateAllowsSelectionOfItemAtRow(*outline, row);
    return ktTableViewDelegateAllowsSelectionOfItemAtRow(table, row);
}

} // namespace

void ktSelectAndScrollToFirstSelectableRow(TableView &table)
{
    const int rows = table.numberOfRows();
    for (int row = 0; row < rows; ++row) {
        if (allowsRow(table, row)) {
            table.selectRowIndexes({row}, false);
            // Scrolls to the very top, not to the selected row: if rows 0 and 1 are refused, row 2
            // is selected while row 0 is brought into view. If no row is allowed, neither
            // selection nor scroll position changes.
            table.scrollRowToVisible(0);
            return;
        }
    }
}

void ktSelectAndScrollToLastSelectableRow(TableView &table)
{
    const int rows = table.numberOfRows();
    for (int row = rows - 1; row >= 0; --row) {
        if (allowsRow(table, row)) {
            table.selectRowIndexes({row}, false);
            // The mirror case: the last row is brought into view even if the selected one lies
            // above it.
            table.scrollRowToVisible(rows - 1);
            return;
        }
    }
}

int ktFirstSelectedRow(const TableView &table)
{
    const IndexSet selected = table.selectedRowIndexes();
    if (selected.count() <= 0)
        return KTNotFound;
    // Starts from the last row as an upper bound and stops early at 0, as nothing can be smaller.
    // A selection of 2, 4 and 7 gives 2.
    int smallest = table.numberOfRows() - 1;
    for (const int row : selected) {
        smallest = std::min(smallest, row);
        if (smallest == 0)
            break;
    }
    return smallest;
}

void ktSelectAndScrollItemRowToVisible(OutlineView &outline, const platform::OutlineItem &item)
{
    const int row = outline.rowForItem(item);
    // An item that has no row leaves both the selection and the scroll position as they are.
    if (row != -1)
        ktSelectAndScrollRowToVisible(outline, row);
}

void ktReloadDataForItem(OutlineView &outline, const platform::OutlineItem &item)
{
    const int row = outline.rowForItem(item);
    if (row != -1)
        outline.reloadDataForRowIndexes({row}, IndexSet::range(0, outline.numberOfColumns()));
}

platform::OutlineItem selectedItem(const OutlineView &outline)
{
    return outline.itemAtRow(outline.selectedRow());
}

QVariantMap ktDictionaryForAutosavingLayout(const TableView &table)
{
    QVariantMap layout;
    const QList<platform::TableColumnPtr> columns = table.tableColumns();
    for (const platform::TableColumnPtr &column : columns) {
        // Keyed by identifier, so columns sharing one would share a single entry.
        layout.insert(column->identifier(),
            QVariantMap {{kAutosavedColumnWidthKey, column->width()}, {kAutosavedColumnIndexKey, qint32(table.columnWithIdentifier(column->identifier()))}});
    }
    return layout;
}

int ktCompareByAutosavedIndex(const QVariantMap &entry, const QVariantMap &other)
{
    // A missing index reads as 0, so such an entry sorts with the first column.
    const qint64 a = entry.value(kAutosavedColumnIndexKey).toLongLong();
    const qint64 b = other.value(kAutosavedColumnIndexKey).toLongLong();
    return a < b ? -1 : (a > b ? 1 : 0);
}

void ktAdjustLayoutForAutosavedDictionary(TableView &table, const QVariantMap &layout)
{
    QStringList identifiers = layout.keys();
    // Columns must be placed from the lowest saved index upwards, so that a later move does not
    // shift those already placed. With A, B, C saved and C, A, B shown, moving A to 0 gives A, C,
    // B, and moving B to 1 gives A, B, C.
    std::stable_sort(identifiers.begin(), identifiers.end(),
        [&](const QString &a, const QString &b) { return ktCompareByAutosavedIndex(layout.value(a).toMap(), layout.value(b).toMap()) < 0; });
    for (const QString &identifier : std::as_const(identifiers)) {
        const QVariantMap entry = layout.value(identifier).toMap();
        const int current = table.columnWithIdentifier(identifier);
        // A saved column the table no longer has is skipped.
        if (current < 0)
            continue;
        table.moveColumn(current, qint32(entry.value(kAutosavedColumnIndexKey).toLongLong()));
        if (const platform::TableColumnPtr column = table.tableColumnWithIdentifier(identifier)) {
            const int mask = column->resizingMask();
            // The column is marked as not resizing while its saved width is set, and its own mask
            // is put back afterwards.
            column->setResizingMask(platform::TableColumn::NoResizing);
            column->setWidth(entry.value(kAutosavedColumnWidthKey).toDouble());
            column->setResizingMask(mask);
        }
    }
}
