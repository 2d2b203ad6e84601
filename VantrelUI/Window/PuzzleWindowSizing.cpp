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
    const bool shrinking = m_lastProposedSize == QSizeF(0, 0) || geometry.zooming
        || (m_lastProposedSize.width() >= proposed.width() && m_lastProposedSize.height() >= proposed.height());
    m_lastProposedSize = proposed;

    QSizeF constrained = geometry.constrainToScreen ? geometry.constrainToScreen(proposed) : proposed;
    constrained = constrained.expandedTo(geometry.minimumSize);

    const double columns = std::max(1, geometry.gridDimensions.width());
    const double rows = std::max(1, geometry.gridDimensions.height());
    const double cellForWidth = std::floor((constrained.width() - geometry.chromeSize.width()) / columns);
    const double cellForHeight = std::floor((constrained.height() - geometry.chromeSize.height()) / rows);
    double cell = (shrinking || geometry.fullScreen) ? std::min(cellForWidth, cellForHeight) : std::max(cellForWidth, cellForHeight);
    cell = std::max(minimumCellSize, cell);
    // The grid view draws its lines by the same rule, so the window and the grid agree on the lines.
    const double lineWidth = PuzzleGridGeometry::puzzleGridLineWidth(cell, geometry.backingScale);

    const QSizeF size(alignedToBackingPixel(geometry.chromeSize.width() + columns * cell + lineWidth, geometry.backingScale),
        alignedToBackingPixel(geometry.chromeSize.height() + rows * cell + lineWidth, geometry.backingScale));
    m_lastConstrainedSize = size;
    return size;
}
