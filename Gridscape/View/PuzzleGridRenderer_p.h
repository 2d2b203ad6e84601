#pragma once

#include <VantrelFoundation/Model/GridPosition.h>
#include <VantrelFoundation/Model/PuzzleCellState.h>

#include <Gridscape/Grid/PuzzleGridGeometry.h>

#include <Platform/UI/Colors/Color.h>

#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class AbstractPuzzleView;
class CrosswordPuzzle;
class QPainter;

/**
 * The grid's one renderer: paints the part of a grid view's puzzle inside a dirty rectangle with a painter,
 * whatever the painter draws on (the widget, an image at any device pixel ratio, a printer). It reads the
 * view's state and changes nothing; made for one paint.
 */
class PuzzleGridRenderer
{
public:
    PuzzleGridRenderer(const AbstractPuzzleView &view, QPainter &painter);

    void draw(const QRectF &dirtyRect);
    void drawDirectClueNumberString(const QString &digits);

private:
    void drawFocusedWordHighlight(const QRectF &dirty);
    void drawGridStructure(PuzzleGridGeometry::IndexRange rows, PuzzleGridGeometry::IndexRange columns);
    void drawCellContents(PuzzleGridGeometry::IndexRange rows, PuzzleGridGeometry::IndexRange columns);
    void drawOverlayImage();
    std::optional<platform::Color> entryFillColor(GridPosition square) const;
    double drawClueNumber(qint64 number, bool selected, const QRectF &cell);
    void drawAnswerText(GridPosition square);
    void drawStatusSymbol(const QRectF &cell, PuzzleCellState status);
    void drawCircle(GridPosition square, double clueNumberEdge);
    void drawShadowedText(
        const QPointF &origin, const QString &text, const QFont &font, const QColor &color, const std::optional<QColor> &shadow, double height);

    QFont sizedFont(double pointSize, bool bold = false) const;
    QRectF innerRect(const QRectF &cell) const;
    double alignedDimension(double length) const;
    QPointF alignedPoint(QPointF point) const;
    bool isDark() const;

    const AbstractPuzzleView &m_view;
    QPainter &m_painter;
    const CrosswordPuzzle *m_puzzle = nullptr;
    QSizeF m_cellSize;
    double m_lineWidth = 1;
    double m_scale = 1;
};
