/*
 * Turns a proposed window size into one whose grid area holds whole square cells, and picks the
 * cell a new window opens with. A resize limits the proposal to the screen and the minimum size,
 * derives one cell from each axis, takes one of the two and rebuilds the frame from it. The last
 * proposal and its answer are kept between calls, because the direction of the next resize is
 * judged against them.
 */
#include <VantrelUI/Window/PuzzleWindowSizing.h>

#include <Gridscape/Grid/PuzzleGridGeometry.h>

#include <algorithm>
#include <cmath>

namespace
{

double alignedToBackingPixel(double value, double scale)
{
    return scale > 0 ? std::round(value * scale) / scale : value;
}

} // namespace

QSizeF PuzzleWindowSizer::constrainedWindowSizeForProposedSize(QSizeF proposed, const PuzzleWindowGeometry &geometry)
{
    if (proposed == m_lastProposedSize)
        return m_lastConstrainedSize;
    // A zero last size means nothing was asked before. Growing along just one axis already counts
    // as growing.
    const bool shrinking = m_lastProposedSize == QSizeF(0, 0) || geometry.zooming
        || (m_lastProposedSize.width() >= proposed.width() && m_lastProposedSize.height() >= proposed.height());
    m_lastProposedSize = proposed;

    QSizeF constrained = geometry.constrainToScreen ? geometry.constrainToScreen(proposed) : proposed;
    constrained = constrained.expandedTo(geometry.minimumSize);

    const double columns = std::max(1, geometry.gridDimensions.width());
    const double rows = std::max(1, geometry.gridDimensions.height());
    const double cellForWidth = std::floor((constrained.width() - geometry.chromeSize.width()) / columns);
    const double cellForHeight = std::floor((constrained.height() - geometry.chromeSize.height()) / rows);
    // With 100 points of chrome each way and a 10 × 10 grid, 420 × 380 gives cells of 32 and 28:
    // growing takes 32, so dragging one edge is enough to enlarge the grid, while shrinking takes
    // 28.
    double cell = (shrinking || geometry.fullScreen) ? std::min(cellForWidth, cellForHeight) : std::max(cellForWidth, cellForHeight);
    cell = std::max(minimumCellSize, cell);
    // The grid view draws its lines by the same rule, so the window and the grid agree on the lines.
    const double lineWidth = PuzzleGridGeometry::puzzleGridLineWidth(cell, geometry.backingScale);

    const QSizeF size(alignedToBackingPixel(geometry.chromeSize.width() + columns * cell + lineWidth, geometry.backingScale),
        alignedToBackingPixel(geometry.chromeSize.height() + rows * cell + lineWidth, geometry.backingScale));
    m_lastConstrainedSize = size;
    return size;
}

double PuzzleWindowSizer::initialCellSize(double preferredCell, QSize gridDimensions, QSizeF chromeSize, std::optional<QSizeF> available, double backingScale)
{
    const int columns = std::max(1, gridDimensions.width());
    const int rows = std::max(1, gridDimensions.height());
    // The 1 taken off is the closing line: a 15 × 15 grid gets at least 450 / 15 = 30, a 5 × 5
    // grid 90.
    double cell = std::max(preferredCell, std::floor((minimumNewGridExtent - 1) / double(std::max(columns, rows))));
    if (available) {
        const auto fits = [&](double candidate) {
            const double lineWidth = PuzzleGridGeometry::puzzleGridLineWidth(candidate, backingScale);
            return chromeSize.width() + columns * candidate + lineWidth <= available->width()
                && chromeSize.height() + rows * candidate + lineWidth <= available->height();
        };
        if (!fits(cell)) {
            // The largest whole cell that fits: start from the widest the room allows and step down.
            double largest
                = std::floor(std::min((available->width() - chromeSize.width() - 1) / columns, (available->height() - chromeSize.height() - 1) / rows));
            // The estimate reserves one point for the line; a thicker line can still overflow,
            // which costs another cell step.
            while (largest > minimumCellSize && !fits(largest))
                largest -= 1;
            cell = std::min(cell, largest);
        }
    }
    return std::max(minimumCellSize, cell);
}
