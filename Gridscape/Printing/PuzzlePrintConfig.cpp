/*
 * Checks stored grid positions and derives the clue size and the grid's letters from the plain
 * values of a print configuration.
 */
#include "PuzzlePrintConfig.h"

std::optional<GridPagePosition> gridPagePositionFromRawValue(int rawValue)
{
    // The range check relies on the enumerators running without gaps from unspecified to
    // separatePage; a value added after separatePage needs a new upper bound here.
    if (rawValue < int(GridPagePosition::unspecified) || rawValue > int(GridPagePosition::separatePage))
        return std::nullopt;
    return GridPagePosition(rawValue);
}

PuzzlePrintConfig::PuzzlePrintConfig(const QFont &font, QSizeF paperSize, QRectF printableRect, QList<PuzzlePrintElement> elements,
    GridPagePosition gridPosition, bool fitSinglePage, qreal inkValue, qreal inkValueForText, qreal clueSizePriority, qreal gridSizePriority)
    : baseFont(font)
    , paperSize(paperSize)
    , printableRect(printableRect)
    , elements(std::move(elements))
    , gridPosition(gridPosition)
    , fitSinglePage(fitSinglePage)
    , inkValue(inkValue)
    , inkValueForText(inkValueForText)
    , clueSizePriority(clueSizePriority)
    , gridSizePriority(gridSizePriority)
{
}

qreal PuzzlePrintConfig::clueFontPointSize() const
{
    // With a base of 12 points, a priority of 0.5 gives 18 and -1 gives 9. The base font needs a
    // size in points, because QFont reports -1 for one set in pixels.
    return baseFont.pointSizeF() + clueSizePriority * (clueSizePriority >= 0 ? 12 : 3);
}

PrintedGridLetters PuzzlePrintConfig::gridLetters(bool printAsDiagramless) const
{
    if (printAsDiagramless)
        return PrintedGridLetters::none;
    // Solution letters are offered only for puzzles that are not scrambled; with both asked for, the
    // solver's entries win.
    if (contains(PuzzlePrintElement::gridUserLetters))
        return PrintedGridLetters::user;
    // Reached when the solver's letters were not asked for, so the order of the two tests is what
    // settles a request for both.
    if (contains(PuzzlePrintElement::gridSolutionLetters))
        return PrintedGridLetters::solution;
    return PrintedGridLetters::none;
}
