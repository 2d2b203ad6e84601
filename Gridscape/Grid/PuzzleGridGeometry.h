#pragma once

#include <Gridscape/gridscape_export.h>

#include <VantrelFoundation/Model/GridPosition.h>

#include <QList>
#include <QRectF>
#include <QSizeF>

/**
 * The grid's geometry as pure functions of the view's size, the grid's size and the backing scale (device
 * pixels per device-independent pixel, Qt's devicePixelRatioF). Lengths are device-independent pixels, the
 * unit the view, its fonts and its drawing use; the origin is the view's top-left corner and row 0 is at the top.
 *
 * Rectangles are aligned to whole device pixels so that lines and fills stay crisp at any scale. A backing
 * scale of 0 or less counts as 1.
 */
namespace PuzzleGridGeometry
{

/** An inclusive range of rows or columns. */
struct IndexRange
{
    qint64 first = 0;
    qint64 last = 0;

    bool operator==(const IndexRange &) const = default;
};

/**
 * The width of the grid lines for squares \a cellMagnitude wide: 1 below 30 or at a backing scale of 2 or
 * more, else 2 (thick lines only on standard-resolution screens with large squares).
 */
GRIDSCAPE_EXPORT double puzzleGridLineWidth(double cellMagnitude, double backingScale);

/**
 * The size of one square in a view of \a frameSize showing a grid \a gridWidth × \a gridHeight (a dimension
 * below 2, or a missing grid given as 0, counts as 1). (0, 0) when the view has no width or height. The
 * frame less one grid line is shared among the squares and each dimension rounded down to whole device
 * pixels; when that leaves a dimension of 0, both dimensions become the grid line width. Squares are not
 * forced square.
 */
GRIDSCAPE_EXPORT QSizeF cellSize(QSizeF frameSize, qint64 gridWidth, qint64 gridHeight, double backingScale);
/** cellSize() with grid lines \a lineWidth wide, for a view that draws lines of its own width. */
GRIDSCAPE_EXPORT QSizeF cellSize(QSizeF frameSize, qint64 gridWidth, qint64 gridHeight, double backingScale, double lineWidth);
/** The squares' magnitude that decides the grid line width in cellSize(): the frame's width shared among the columns. */
GRIDSCAPE_EXPORT double cellMagnitudeForLineWidth(QSizeF frameSize, qint64 gridWidth);

/** The rectangle of one square: (column × w, row × h, w, h) for \a cellSize (w, h), its edges moved outward to whole device pixels. */
GRIDSCAPE_EXPORT QRectF displayRect(GridPosition square, QSizeF cellSize, double backingScale);
/** The union of the squares' rectangles; the null rectangle for no squares. */
GRIDSCAPE_EXPORT QRectF displayRect(const QList<GridPosition> &squares, QSizeF cellSize, double backingScale);
/** The square's rectangle moved in by 2 on every side: where its letter is set. */
GRIDSCAPE_EXPORT QRectF insetDisplayRect(GridPosition square, QSizeF cellSize, double backingScale);

/**
 * The rows \a rect touches in a grid of \a gridHeight rows: floor(minY ÷ h) (at least 0) to floor(maxY ÷ h)
 * (at most the last row). 0 to 0 when that is empty, without rows or with squares of no height.
 */
GRIDSCAPE_EXPORT IndexRange rowRange(const QRectF &rect, QSizeF cellSize, qint64 gridHeight);
/**
 * The columns \a rect touches in a grid of \a gridWidth columns: floor(minX ÷ w) (at least 0) to
 * ceiling(maxX ÷ w) (at most the last column). 0 to 0 when that is empty, without columns or with squares of no width.
 */
GRIDSCAPE_EXPORT IndexRange columnRange(const QRectF &rect, QSizeF cellSize, qint64 gridWidth);

/** The smallest letter font size the grid uses; Qt refuses sizes of 0 or less. */
inline constexpr double MinimumLetterFontPointSize = 0.5;

/**
 * The letter font size for squares \a cellWidth wide, starting from \a pointSize: the size reached by
 * stepping half a point at a time toward 0.6 × the square width, growing while the size is below it and
 * shrinking while it is above it, the direction decided by the starting size. So the result is within half a
 * point of 0.6 × the width (14 → 18 and 30 → 18 for squares 30 wide). Computed at once, never below
 * MinimumLetterFontPointSize. A width of 0 or less (or not finite) leaves \a pointSize unchanged.
 */
GRIDSCAPE_EXPORT double fittedLetterFontPointSize(double pointSize, double cellWidth);

/** @name Alignment to device pixels
 * @{ */
/** \a rect with every edge moved outward to the nearest whole device pixel. */
GRIDSCAPE_EXPORT QRectF backingAlignedRectOutward(const QRectF &rect, double backingScale);
/** The size of (0, 0, width, height) with its edges moved inward to whole device pixels. */
GRIDSCAPE_EXPORT QSizeF backingAlignedSizeInward(QSizeF size, double backingScale);
/** @} */

} // namespace PuzzleGridGeometry
