#pragma once

#include <VantrelFoundation/Model/PuzzleFocusDirection.h>

#include <QtGlobal>

/**
 * What the coding of a puzzle and its clue lists shares while one document is written or read: the grid
 * width (to turn squares into cell offsets and back), the direction of the clue list being coded and the
 * index the next decoded clue takes in its list. Made fresh for each document; passed by pointer so clue
 * decoding can advance nextClueIndex.
 */
struct CrosswordCodingContext
{
    qint64 gridWidth = 0;
    PuzzleFocusDirection clueDirection = PuzzleFocusDirection::across;
    qint64 nextClueIndex = 0;
};
