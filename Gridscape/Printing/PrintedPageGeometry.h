#pragma once

#include <Gridscape/gridscape_export.h>

#include <Gridscape/Printing/PuzzlePrintConfig.h>

#include <QList>
#include <QRectF>
#include <QSizeF>

/**
 * The arithmetic of a printed page: the grid's size and corner, the area kept free of clue text around it and
 * the rectangles of the clue columns. Coordinates are those of the pages' container: y grows downward.
 */
namespace PrintedPageGeometry
{

/**
 * The starting cell size: `fraction` of the content rectangle's smaller side, divided by the grid's column
 * count, rounded to whole backing pixels (halves away from zero) at `backingScale` pixels per point.
 */
GRIDSCAPE_EXPORT qreal initialCellSize(const QRectF &content, qint64 gridColumns, qreal fraction, qreal backingScale);

/** The grid's size for a cell size: columns × cell + 1 by rows × cell + 1 (room for the outer line). */
GRIDSCAPE_EXPORT QSizeF gridSize(qint64 columns, qint64 rows, qreal cellSize);

/**
 * The grid's top-left corner in the content rectangle. With clues the corner follows the position
 * (bottom-right, bottom-left, top-right; any other the top-left); without clues it is always the top-left.
 */
GRIDSCAPE_EXPORT QPointF gridOrigin(GridPagePosition position, bool withClues, const QRectF &content, QSizeF gridSize);

/**
 * The area clue columns keep clear of: the grid frame widened by 2 points on the left and 10 on the right,
 * from 10 points below its top to 30 points below its bottom. A null frame stands for the empty rectangle at
 * the origin.
 */
GRIDSCAPE_EXPORT QRectF gridArea(const QRectF &gridFrame);

/**
 * The clue columns of a content rectangle, left to right. Columns are about `sampleWidth` wide: a run of
 * columns shares the grid's width `gridWidth` (0 without a grid) and a run fills the width beside the grid,
 * in the position's order. A column meeting the grid area keeps the band of the content rectangle beside it
 * (the lower band for the top positions, the upper band otherwise). Columns not taller than 6 × `fontSize`
 * or not wider than 8 × `fontSize` are dropped.
 */
GRIDSCAPE_EXPORT QList<QRectF> columnRects(
    GridPagePosition position, const QRectF &content, const QRectF &gridArea, qreal gridWidth, qreal sampleWidth, qreal fontSize);

} // namespace PrintedPageGeometry
