#pragma once

#include <Gridscape/gridscape_export.h>

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

/** A part of a printed puzzle page. */
enum class PuzzlePrintElement : quint8 {
    /** The grid is drawn. */
    grid = 0,
    /** The grid shows the solver's letters. */
    gridUserLetters = 1,
    /** The grid shows the solution (each white square's first accepted answer). */
    gridSolutionLetters = 2,
    /** The Across and Down clue lists, in columns. */
    clues = 3,
    /** The puzzle's title and author head each page. */
    header = 4,
    /** The copyright and the program's credit line close each page. */
    footer = 5,
};

/**
 * Where the grid stands relative to the clue columns. Without clues the grid always stands at the top-left
 * corner of the content area.
 */
enum class GridPagePosition : int {
    /** Top-left corner; the columns sharing the grid's width keep the top of the page, as for the bottom positions. */
    unspecified = 0,
    /** Top-right corner: columns left of the grid at full height, then under the grid. */
    topRight = 1,
    /** Top-left corner: columns under the grid, then right of it at full height. */
    topLeft = 2,
    /** Bottom-left corner, moved up to 10 points under the text above it: columns above the grid, then right of it. */
    bottomLeft = 3,
    /** Bottom-right corner, moved up likewise: columns left of the grid, then above it. */
    bottomRight = 4,
    /** The grid alone at the top-left of page 1; the clues start on page 2. */
    separatePage = 5,
};

/** The position of a stored value 0–5; nothing for any other value. */
GRIDSCAPE_EXPORT std::optional<GridPagePosition> gridPagePositionFromRawValue(int rawValue);

/** Which letters a printed grid shows. */
enum class PrintedGridLetters {
    none,
    /** What the solver entered. */
    user,
    /** Each white square's first accepted answer. */
    solution,
};

/**
 * What to put on a printed puzzle page and how: a plain value, copied on assignment. The print options build
 * one per print (and again on every option change); the preview builds one with fixed values.
 */
struct GRIDSCAPE_EXPORT PuzzlePrintConfig
{
    /** The font the clue size is derived from (normally Helvetica at 12 points). */
    QFont baseFont;
    /** Paper size in points. */
    QSizeF paperSize;
    /** The imageable area in paper coordinates; its size is the size of one printed page. */
    QRectF printableRect;
    /** The parts to print; only membership matters. */
    QList<PuzzlePrintElement> elements;
    GridPagePosition gridPosition = GridPagePosition::unspecified;
    /** Shrink grid and text until everything fits on one page; else add pages as needed. */
    bool fitSinglePage = false;
    /** Grey level of the grid (0 black, 1 white): fill at this level, structure at half of it. */
    qreal inkValue = 0;
    /** Grey level of every printed text. */
    qreal inkValueForText = 0;
    /** Change of the clue size: +12 points per unit when zero or more, +3 points per unit when negative. */
    qreal clueSizePriority = 0;
    /** Fraction of the content area's smaller side that the grid starts at (0.65 with fitSinglePage). */
    qreal gridSizePriority = 0.65;

    PuzzlePrintConfig() = default;
    PuzzlePrintConfig(const QFont &font, QSizeF paperSize, QRectF printableRect, QList<PuzzlePrintElement> elements, GridPagePosition gridPosition,
        bool fitSinglePage, qreal inkValue, qreal inkValueForText, qreal clueSizePriority, qreal gridSizePriority);

    bool contains(PuzzlePrintElement element) const { return elements.contains(element); }
    /** The configured clue size: the base font's size changed by clueSizePriority. */
    qreal clueFontPointSize() const;
    /**
     * The letters the printed grid shows: the solver's when gridUserLetters is asked for, else the solution
     * when gridSolutionLetters is, else none; none at all for a diagramless print.
     */
    PrintedGridLetters gridLetters(bool printAsDiagramless = false) const;

    bool operator==(const PuzzlePrintConfig &) const = default;
};
