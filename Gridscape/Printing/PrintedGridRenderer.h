#pragma once

#include <Gridscape/gridscape_export.h>

#include <Gridscape/Printing/PuzzlePrintConfig.h>

#include <QColor>
#include <QFont>
#include <QRectF>

class CrosswordPuzzle;
class QPainter;

/**
 * How a printed page draws its crossword grid: the seam between the printed page and the grid's renderer.
 * The page decides the grid's frame and what it shows; a renderer draws the puzzle's squares into that frame
 * with any QPainter (screen, PDF, printer, image). SimplePrintedGridRenderer is the plain implementation
 * used until the grid view's own renderer takes its place.
 */
class GRIDSCAPE_EXPORT PrintedGridRenderer
{
public:
    /** What the printed grid shows and in which inks. */
    struct Options
    {
        /** The family (and style) of the numbers and letters; their sizes follow the squares. */
        QFont font;
        bool drawsClueNumbers = true;
        /** The solver's entries, each square's first accepted answer, or no letters. */
        PrintedGridLetters letters = PrintedGridLetters::none;
        /** Lines and letters. */
        QColor structureColor = Qt::black;
        /** Black squares. */
        QColor fillColor = Qt::black;
        /** White squares (clear: the paper shows). */
        QColor backgroundColor = Qt::transparent;

        bool operator==(const Options &) const = default;
    };

    virtual ~PrintedGridRenderer();
    /** Draws the whole grid of `puzzle` into `frame` (columns × cell + 1 wide, rows × cell + 1 high). */
    virtual void draw(QPainter &painter, const CrosswordPuzzle &puzzle, const QRectF &frame, const Options &options) const = 0;
};

/** Squares, black squares, circles, clue numbers and letters: enough for a readable printed grid. */
class GRIDSCAPE_EXPORT SimplePrintedGridRenderer : public PrintedGridRenderer
{
public:
    void draw(QPainter &painter, const CrosswordPuzzle &puzzle, const QRectF &frame, const Options &options) const override;
};
