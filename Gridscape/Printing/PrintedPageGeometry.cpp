/*
 * Works out where the grid and the clue columns of a page go, with functions that keep no state.
 * Their results are made to be chained: the cell size gives the grid's size, the size its corner,
 * and the frame from both gives the area that the columns are cut around.
 */
#include "PrintedPageGeometry.h"

#include <cmath>

namespace PrintedPageGeometry
{

qreal initialCellSize(const QRectF &content, qint64 gridColumns, qreal fraction, qreal backingScale)
{
    if (gridColumns <= 0 || backingScale <= 0)
        return 0;
    const qreal cell = std::min(content.width(), content.height()) * fraction / qreal(gridColumns);
    // For a content side of 500, a fraction of 0.65 and 15 columns the cell is 21.67 points; at
    // scale 2 that is 43.33 pixels, rounded to 43, so 21.5 points.
    return std::round(cell * backingScale) / backingScale;
}

QSizeF gridSize(qint64 columns, qint64 rows, qreal cellSize)
{
    return QSizeF(qreal(columns) * cellSize + 1, qreal(rows) * cellSize + 1);
}

QPointF gridOrigin(GridPagePosition position, bool withClues, const QRectF &content, QSizeF gridSize)
{
    if (!withClues)
        return content.topLeft();
    switch (position) {
    case GridPagePosition::bottomRight:
        return QPointF(content.right() - gridSize.width(), content.bottom() - gridSize.height());
    case GridPagePosition::bottomLeft:
        return QPointF(content.left(), content.bottom() - gridSize.height());
    case GridPagePosition::topRight:
        return QPointF(content.right() - gridSize.width(), content.top());
    default:
        return content.topLeft();
    }
}

QRectF gridArea(const QRectF &gridFrame)
{
    // QRectF::isNull() looks at width and height alone, so a frame without size loses its position
    // too.
    const QRectF frame = gridFrame.isNull() ? QRectF() : gridFrame;
    return QRectF(frame.x() - 2, frame.y() + 10, frame.width() + 12, frame.height() + 20);
}

QList<QRectF> columnRects(GridPagePosition position, const QRectF &content, const QRectF &gridArea, qreal gridWidth, qreal sampleWidth, qreal fontSize)
{
    QList<QRectF> columns;
    // Written as a negation so that NaN ends here as well as zero and negative widths.
    if (!(sampleWidth > 0))
        return columns;
    const qreal besideWidth = std::max<qreal>(gridWidth > 0 ? content.width() - gridArea.width() : content.width(), 0);
    // Rounding to a whole number of columns stretches or shrinks them a little: a grid 300 wide
    // with a sample of 140 gives two columns of 150.
    const qint64 sharing = std::llround(gridWidth / sampleWidth);
    const qint64 beside = std::llround(besideWidth / sampleWidth);
    const qreal sharingWidth = sharing > 0 ? gridWidth / qreal(sharing) : 0;
    const qreal besideColumnWidth = beside > 0 ? besideWidth / qreal(beside) : 0;

    const bool gridOnTheRight = position == GridPagePosition::topRight || position == GridPagePosition::bottomRight;
    qint64 firstRunCount = gridOnTheRight ? beside : sharing;
    qreal width = gridOnTheRight ? besideColumnWidth : sharingWidth;
    const qreal secondWidth = gridOnTheRight ? sharingWidth : besideColumnWidth;
    const qreal secondStart = gridOnTheRight ? gridArea.left() : gridArea.right();
    bool switchPending = true;
    // No column fits the first run, for example on a page without a grid, so the second run's
    // width applies from the start and no switch follows.
    if (firstRunCount == 0) {
        width = secondWidth;
        switchPending = false;
    }
    if (!(width > 0) || content.width() < width)
        return columns;

    const bool keepLowerBand = position == GridPagePosition::topLeft || position == GridPagePosition::topRight;
    qreal x = content.left();
    qreal remaining = content.width();
    qint64 placed = 0;
    while (width > 0 && remaining >= width) {
        QRectF column(x, content.top(), width, content.height());
        if (column.intersects(gridArea)) {
            // What the grid area leaves of the height: a column 700 high that overlaps it by 400
            // keeps a band of 300.
            const qreal band = content.height() - column.intersected(gridArea).height();
            column = keepLowerBand ? QRectF(x, content.bottom() - band, width, band) : QRectF(x, content.top(), width, band);
        }
        if (column.height() > 6 * fontSize && column.width() > 8 * fontSize)
            columns.append(column);
        // A dropped column still takes its place, so the ones after it stay aligned with the grid.
        x += width;
        remaining -= width;
        ++placed;
        if (switchPending && placed == firstRunCount) {
            switchPending = false;
            width = secondWidth;
            // The grid area is wider than the grid, so the second run skips the gap: two columns
            // of 150 under a grid at 0 end at 300, while the area ends at 310. The skipped 10
            // points also leave the remaining width.
            if (secondStart >= x) {
                remaining -= secondStart - x;
                x = secondStart;
            }
        }
    }
    return columns;
}

} // namespace PrintedPageGeometry
