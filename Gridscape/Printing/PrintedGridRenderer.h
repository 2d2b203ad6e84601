#pragma once

#include <Gridscape/gridscape_export.h>

#include <Gridscape/Printing/PuzzlePrintConfig.h>

#include <QColor>
#include <QFont>
#include <QRectF>

#include <memory>
#include <optional>

class CrosswordPuzzle;
class QPainter;
class PrintedPuzzleView;

/**
 * How a printed page draws its crossword grid: the seam between the printed page and the grid's renderer.
 * The page decides the grid's frame and what it shows; a renderer draws the puzzle's squares into that frame
 * with any QPainter (screen, PDF, printer, image). GridViewPrintedGridRenderer draws through the grid view's
 * own renderer, so the page shows what the screen shows.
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
    /** Draws the whole grid of `puzzle` into `frame` (columns × cell + line wide, rows × cell + line high). */
    virtual void draw(QPainter &painter, const std::shared_ptr<CrosswordPuzzle> &puzzle, const QRectF &frame, const Options &options) const = 0;
};

/**
 * The grid as the grid view draws it (shading, circles with their gaps, status marks, no numbers in a
 * diagramless puzzle), in the light appearance, without the selection or the word highlight, in the
 * options' inks. It keeps one off-screen grid view between drawings. Main thread only.
 */
class GRIDSCAPE_EXPORT GridViewPrintedGridRenderer : public PrintedGridRenderer
{
public:
    /** How the grid's lines meet the dots of the device drawn on. */
    enum class LineAlignment {
        /** One-point lines on at least two dots a point: paper, PDF and screens. */
        points,
        /**
         * For images a few pixels a square, such as file-manager thumbnails: every square's edge on a whole pixel
         * of the device, every line the same whole number of pixels (the printed point rounded, at least one),
         * and the grid framed by a border twice as heavy, inside the frame. A device that rotates or shears
         * gets the points' drawing.
         */
        devicePixels,
    };

    explicit GridViewPrintedGridRenderer(LineAlignment alignment = LineAlignment::points);
    ~GridViewPrintedGridRenderer() override;
    void draw(QPainter &painter, const std::shared_ptr<CrosswordPuzzle> &puzzle, const QRectF &frame, const Options &options) const override;

private:
    /** The view showing \a puzzle in \a options' inks, \a size points large at \a scale dots a point, lines \a lineWidth wide or its own. */
    PrintedPuzzleView &preparedView(const std::shared_ptr<CrosswordPuzzle> &puzzle, const Options &options, QSizeF size, double scale,
        std::optional<double> lineWidth = std::nullopt) const;
    void drawOnDevicePixels(QPainter &painter, const std::shared_ptr<CrosswordPuzzle> &puzzle, const QRectF &frame, const Options &options) const;

    LineAlignment m_alignment;
    mutable std::unique_ptr<PrintedPuzzleView> m_view;
};
