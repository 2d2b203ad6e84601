#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

class CrosswordPuzzle;
class SolvingStep;

/**
 * Told of every step applied to a puzzle where it was made (not of replayed steps).
 *
 * The puzzle holds its delegate weakly (std::weak_ptr), so the delegate's owner keeps it alive. The call
 * comes on the thread that applied the step, after the grid changed and before the step notification.
 */
class VANTRELFOUNDATION_EXPORT SolvingStepDelegate
{
public:
    virtual ~SolvingStepDelegate();

    virtual void crosswordPuzzleDidApply(CrosswordPuzzle &puzzle, const SolvingStep &step) = 0;
};
