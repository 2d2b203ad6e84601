/*
 * Supplies the default grid line width by applying the shared geometry rule at the host's own
 * backing scale.
 */
#include <Gridscape/Grid/PuzzleGridHost.h>

#include <Gridscape/Grid/PuzzleGridGeometry.h>

PuzzleGridHost::~PuzzleGridHost() = default;

double PuzzleGridHost::puzzleGridLineWidthForCellMagnitude(double cellMagnitude) const
{
    return PuzzleGridGeometry::puzzleGridLineWidth(cellMagnitude, backingScale());
}
