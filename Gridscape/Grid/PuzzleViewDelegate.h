#pragma once

#include <Gridscape/gridscape_export.h>

#include <VantrelFoundation/Model/GridPosition.h>

class PuzzleGridController;

/**
 * What a grid's owner (the puzzle window) is told and asked. The grid holds its delegate weakly: the
 * implementing object must also be a QObject, and once it is destroyed the grid has no delegate. Without a
 * delegate every question counts as false and no one is told of selections.
 */
class GRIDSCAPE_EXPORT PuzzleViewDelegate
{
public:
    virtual ~PuzzleViewDelegate();

    /** After every selection of a square. */
    virtual void squareSelected(GridPosition square) = 0;
    /** Whether the advance after a letter skips to the next blank square of the word. */
    virtual bool puzzleViewSkipsToBlankAfterLetterEntry(const PuzzleGridController &grid) = 0;
    /** Whether a move to another word lands on its first blank square and passes over complete words. */
    virtual bool puzzleViewSkipsToBlankAfterChangingWords(const PuzzleGridController &grid) = 0;
    /** Whether finishing a word moves on to the next word. */
    virtual bool puzzleViewSkipsToNextWordAfterFinishingWord(const PuzzleGridController &grid) = 0;
};
