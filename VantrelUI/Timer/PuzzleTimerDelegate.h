#pragma once

#include <VantrelUI/vantrelui_export.h>

class PuzzleTimer;

/** Told of a PuzzleTimer's events, on the main thread. */
class VANTRELUI_EXPORT PuzzleTimerDelegate
{
public:
    virtual ~PuzzleTimerDelegate();

    virtual void puzzleTimerTicked(PuzzleTimer &timer) = 0;
    virtual void puzzleTimerDidStart(PuzzleTimer &timer) = 0;
    virtual void puzzleTimerDidStop(PuzzleTimer &timer) = 0;
    virtual void puzzleTimerDidReset(PuzzleTimer &timer) = 0;
};
