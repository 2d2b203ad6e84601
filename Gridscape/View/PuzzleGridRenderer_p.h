#pragma once

#include <VantrelFoundation/Model/GridPosition.h>
#include <VantrelFoundation/Model/PuzzleCellState.h>

#include <Gridscape/Grid/PuzzleGridGeometry.h>

#include <Platform/UI/Colors/Color.h>

#include <QColor>
#include <QFont>
#include <QHash>
#include <QRectF>
#include <QSet>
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

    /** WCAG's contrast ratio of two opaque colours (1 to 21). */
    static double contrastRatio(const QColor &first, const QColor &second);
    /**
     * \a colour when it stands out from \a background (as painted over white) by at least 4.5:1. Else, opaque: the
     * colour moved towards white when it is lighter than the background (towards black when darker) just far
     * enough; or, when white (black) itself falls short, black (white).
     */
    static QColor legibleColor(const QColor &colour, const QColor &background);

private:
    void drawFocusedWordHighlight(const QRectF &dirty);
    void drawGridStructure(PuzzleGridGeometry::IndexRange rows, PuzzleGridGeometry::IndexRange columns);
    void drawCellContents(PuzzleGridGeometry::IndexRange rows, PuzzleGridGeometry::IndexRange columns);
    void drawOverlayImage();
    std::optional<platform::Color> entryFillColor(GridPosition square) const;
    double drawClueNumber(qint64 number, GridPosition square, const QRectF &cell);
    void drawAnswerText(GridPosition square);
    /** The font an answer's text is drawn in, shrunk to fit a square \a boxWidth wide, and its measures. */
    struct FittedAnswerText
    {
        QFont font;
        double width = 0;
        double capitalHeight = 0;
    };
    /** Nothing when the text fits no legible size. */
    std::optional<FittedAnswerText> fittedAnswerText(const QString &text, double boxWidth);
    void drawStatusSymbol(GridPosition square, const QRectF &cell, PuzzleCellState status);
    /** The colour the drawing leaves under a square's contents: background, shading, highlight, entry fill. */
    QColor squareBackground(GridPosition square) const;
    static QColor shadedSquareColor();
    QColor selectedSquareColor() const;
    /** Whether the word highlight tints what is under it (raster devices) or covers it (printers). */
    bool blendsWordHighlight() const;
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
    /** The squares of the highlighted word (none when the view highlights nothing). */
    QSet<GridPosition> m_highlightedSquares;
    /** Fitted answer texts by text, with the box width they were fitted to. */
    QHash<QString, std::pair<double, std::optional<FittedAnswerText>>> m_fittedAnswers;
};
