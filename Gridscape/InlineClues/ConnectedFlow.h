#pragma once

#include <Gridscape/InlineClues/InlineClueTypes.h>
#include <Gridscape/gridscape_export.h>

#include <QList>
#include <QRectF>
#include <QString>

#include <utility>
#include <vector>

namespace inlineclues
{

/**
 * Headings and rows running through several columns as one flow, like text through linked frames: each column
 * shows the part that follows the previous column. A plain value; every operation is a pure function of its
 * fields.
 *
 * A position is a fractional item index between 0 and the item count: its whole part names an item, its
 * fraction how far into that item, by the item's height. Items are as tall as their column's width makes
 * them, so one position lies at different offsets in different columns. Every column but the first starts at
 * a whole position.
 *
 * Operations take column indexes within the columns and finite positions.
 */
struct GRIDSCAPE_EXPORT ConnectedFlow
{
    QString id;
    QList<WrappedLayoutItem> items;
    /** Never empty, in flow order. */
    QList<QRectF> columnFrames;
    /** Per column, the height of every item at that column's width. */
    std::vector<std::vector<double>> itemHeights;
    /** Per column, the running sums of the heights: one more entry than items, the last the total. */
    std::vector<std::vector<double>> itemTops;
    /** The smallest first-column start at which the last column shows the end of the flow (0 when it always does). */
    double maximumFirstColumnStart = 0;
    /** Per column, the positions it can show over every scroll state. */
    std::vector<std::pair<double, double>> columnRanges;

    ConnectedFlow() = default;
    /** Builds the tops, the largest useful first-column start and the column ranges. */
    ConnectedFlow(QString id, QList<WrappedLayoutItem> items, QList<QRectF> columnFrames, std::vector<std::vector<double>> itemHeights);

    int itemCount() const { return int(items.size()); }
    int columnCount() const { return int(columnFrames.size()); }

    /** The vertical offset of \a position in \a column's content; a negative position extends item 0 upward. */
    double offsetOfPosition(double position, int column) const;
    /** The position at \a offset in \a column: the inverse of offsetOfPosition(), 0 above the top, n past the end. */
    double positionAtOffset(double offset, int column) const;
    /** Where the column after \a column starts when \a column starts at \a start: the item its bottom edge cuts. */
    double nextColumnStart(int column, double start) const;
    /** The start of every column for a first-column start. */
    std::vector<double> columnStarts(double firstColumnStart) const;
    /** How much of each column is shown: up to where the next column takes over, the whole frame for the last. */
    std::vector<double> visibleHeights(const std::vector<double> &columnStarts) const;
    /** Whether some column shows \a item from its top to its bottom. */
    bool showsItemWhole(int item, const std::vector<double> &columnStarts) const;
    /**
     * The first-column start, nearest \a preferred, at which \a column begins at the reachable position nearest
     * \a target; always within 0 … maximumFirstColumnStart. For column 0, the target itself clamped.
     */
    double firstColumnStart(int column, double target, double preferred) const;

    bool operator==(const ConnectedFlow &) const = default;

private:
    /** Entry \a column of columnStarts(\a firstStart), computing no further columns. */
    double columnStart(int column, double firstStart) const;
    /** The smallest first start whose column \a column starts at \a position or later (40 halvings). */
    double smallestFirstStartReaching(int column, double position) const;
};

} // namespace inlineclues
