/*
 * Turns view size, grid size and backing scale into square sizes, rectangles, index ranges and
 * font sizes. The frame width first decides the line width, the line width then decides the square
 * size, and that size is what callers pass back in for rectangles and for the rows and columns to
 * redraw. Nothing is stored between calls, so results agree only if callers use the same square
 * size and scale throughout. Edges go through the platform's pixel alignment, outward for areas to
 * paint and inward for sizes that must fit.
 */
#include <Gridscape/Grid/PuzzleGridGeometry.h>

#include <Platform/UI/Views/BackingAlignment.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace PuzzleGridGeometry
{

namespace
{

// The letter font aims at this share of the square's width, in steps of this many points.
constexpr double LetterToSquareRatio = 0.6;
constexpr double FontFittingStep = 0.5;
// Squares this wide or wider get thick lines on standard-resolution screens.
constexpr double ThickLineThreshold = 30.0;

// Infinite and NaN scales count as 1 as well, so pixel alignment is given a positive, finite
// scale.
double effectiveScale(double backingScale)
{
    return backingScale > 0 && std::isfinite(backingScale) ? backingScale : 1.0;
}

// A quotient as a grid index, safe for infinite or huge values (the cast itself would be undefined).
qint64 indexFrom(double value)
{
    // NaN passes through std::clamp unchanged, so it has to be caught before the cast.
    if (std::isnan(value))
        return 0;
    constexpr double limit = double(std::numeric_limits<qint32>::max());
    return qint64(std::clamp(value, -limit, limit));
}

// Converts two edges into inclusive cell indices clipped to the grid. An empty result is {0, 0},
// which looks the same as a range holding just the first cell, so callers cannot tell the two
// apart.
IndexRange indexRange(double minEdge, double maxEdge, double cellExtent, qint64 count, bool roundLastUp)
{
    // Written as a negated comparison so that a NaN extent is rejected together with zero and
    // negative ones.
    if (count <= 0 || !(cellExtent > 0))
        return {};
    const qint64 first = std::max<qint64>(0, indexFrom(std::floor(minEdge / cellExtent)));
    const double lastQuotient = maxEdge / cellExtent;
    // With cells 30 wide and a far edge at 65, the quotient is about 2.17: rounding down ends at
    // index 2, rounding up at index 3, in both cases no further than count - 1.
    const qint64 last = std::min(count - 1, indexFrom(roundLastUp ? std::ceil(lastQuotient) : std::floor(lastQuotient)));
    if (last < first)
        return {};
    return IndexRange {first, last};
}

} // namespace

double puzzleGridLineWidth(double cellMagnitude, double backingScale)
{
    return cellMagnitude < ThickLineThreshold || effectiveScale(backingScale) >= 2.0 ? 1.0 : 2.0;
}

double cellMagnitudeForLineWidth(QSizeF frameSize, qint64 gridWidth)
{
    return frameSize.width() / (gridWidth < 2 ? 1.0 : double(gridWidth));
}

QSizeF cellSize(QSizeF frameSize, qint64 gridWidth, qint64 gridHeight, double backingScale)
{
    // The line width comes from the undivided frame width, since the final square size itself
    // depends on the line width. For a 601 × 601 frame with 15 columns and rows at scale 1, the
    // magnitude is about 40.07, so lines are 2 wide, and 599 / 15 = 39.93 is aligned down to 39.
    return cellSize(frameSize, gridWidth, gridHeight, backingScale, puzzleGridLineWidth(cellMagnitudeForLineWidth(frameSize, gridWidth), backingScale));
}

QSizeF cellSize(QSizeF frameSize, qint64 gridWidth, qint64 gridHeight, double backingScale, double lineWidth)
{
    if (!(frameSize.width() > 0) || !(frameSize.height() > 0))
        return QSizeF(0, 0);
    const double across = gridWidth < 2 ? 1.0 : double(gridWidth);
    const double down = gridHeight < 2 ? 1.0 : double(gridHeight);
    const QSizeF raw((frameSize.width() - lineWidth) / across, (frameSize.height() - lineWidth) / down);
    const QSizeF aligned = backingAlignedSizeInward(raw, backingScale);
    // A frame 10 wide with 15 columns and 1-wide lines gives 0.6, which aligns to 0 at scale 1;
    // the fallback keeps squares from vanishing and later divisions from meeting a zero extent.
    if (aligned.width() == 0 || aligned.height() == 0)
        return QSizeF(lineWidth, lineWidth);
    return aligned;
}

// Sizes from cellSize() are already whole device pixels, so alignment matters for other sizes: at
// scale 1, column 2 of squares 19.5 wide spans 39 to 58.5 and is widened to 39 to 59, overlapping
// its neighbour.
QRectF displayRect(GridPosition square, QSizeF cellSize, double backingScale)
{
    const QRectF rect(double(square.column) * cellSize.width(), double(square.row) * cellSize.height(), cellSize.width(), cellSize.height());
    return backingAlignedRectOutward(rect, backingScale);
}

QRectF displayRect(const QList<GridPosition> &squares, QSizeF cellSize, double backingScale)
{
    // Starts as a null rectangle, which QRectF::united() ignores, so the view's origin is not
    // drawn into the union.
    QRectF united;
    for (const GridPosition &square : squares)
        united = united.united(displayRect(square, cellSize, backingScale));
    return united;
}

QRectF insetDisplayRect(GridPosition square, QSizeF cellSize, double backingScale)
{
    const QRectF rect = displayRect(square, cellSize, backingScale);
    return QRectF(rect.x() + 2, rect.y() + 2, rect.width() - 4, rect.height() - 4);
}

// QRectF's bottom() is exactly top plus height, without the one-off of the integer QRect. An edge
// lying exactly on a row boundary therefore includes the row below it.
IndexRange rowRange(const QRectF &rect, QSizeF cellSize, qint64 gridHeight)
{
    return indexRange(rect.top(), rect.bottom(), cellSize.height(), gridHeight, false);
}

IndexRange columnRange(const QRectF &rect, QSizeF cellSize, qint64 gridWidth)
{
    return indexRange(rect.left(), rect.right(), cellSize.width(), gridWidth, true);
}

// Jumps straight to the size a half-point walk would reach, which may lie just past the target.
// For squares 30 wide the target is 18: starting at 13.7 takes 9 steps up to 18.2, and starting at
// 20.2 takes 5 steps down to 17.7.
double fittedLetterFontPointSize(double pointSize, double cellWidth)
{
    if (!(cellWidth > 0) || !std::isfinite(cellWidth) || !std::isfinite(pointSize))
        return pointSize;
    // The half-point walk stops on the first size past the target ratio. The number of steps follows from
    // the distance to the target; the ratio test of the walk then settles the last step either way, since the
    // division may round differently from the subtraction.
    const auto ratio = [cellWidth](double size) { return size / cellWidth; };
    double result;
    // A starting size exactly on the target takes the shrinking branch, where zero steps are
    // allowed; growing needs at least one step.
    if (ratio(pointSize) < LetterToSquareRatio) {
        double steps = std::max(1.0, std::ceil((LetterToSquareRatio * cellWidth - pointSize) / FontFittingStep));
        // Drops a step if the size before it had already reached the target; the next test adds
        // one if the target is still not reached.
        if (steps > 1 && !(ratio(pointSize + (steps - 1) * FontFittingStep) < LetterToSquareRatio))
            steps -= 1;
        if (ratio(pointSize + steps * FontFittingStep) < LetterToSquareRatio)
            steps += 1;
        result = pointSize + steps * FontFittingStep;
    } else {
        double steps = std::max(0.0, std::ceil((pointSize - LetterToSquareRatio * cellWidth) / FontFittingStep));
        if (steps > 0 && !(ratio(pointSize - (steps - 1) * FontFittingStep) > LetterToSquareRatio))
            steps -= 1;
        if (ratio(pointSize - steps * FontFittingStep) > LetterToSquareRatio)
            steps += 1;
        result = pointSize - steps * FontFittingStep;
    }
    // For squares 0.5 wide the target is 0.3, and shrinking from 1 takes two steps to 0; the
    // minimum raises that to 0.5.
    return std::max(result, MinimumLetterFontPointSize);
}

QRectF backingAlignedRectOutward(const QRectF &rect, double backingScale)
{
    return platform::backingAlignedRect(rect, platform::AlignAllEdgesOutward, effectiveScale(backingScale));
}

QSizeF backingAlignedSizeInward(QSizeF size, double backingScale)
{
    const QRectF aligned = platform::backingAlignedRect(QRectF(QPointF(0, 0), size), platform::AlignAllEdgesInward, effectiveScale(backingScale));
    // Clamped because inward edges may cross when the size is smaller than a device pixel.
    return QSizeF(std::max(0.0, aligned.width()), std::max(0.0, aligned.height()));
}

} // namespace PuzzleGridGeometry
