/*
 * Throws for puzzle data above the shared size limit; exactly 16 MB still passes.
 */
#include "PuzzleDataLimits.h"

#include "CrosswordPuzzleError.h"

void PuzzleDataLimits::checkDataSize(qsizetype size)
{
    if (size > MaximumDataSize)
        throw CrosswordPuzzleError::invalidData(QStringLiteral("the file is larger than %1 MB").arg(MaximumDataSize / (1024 * 1024)));
}
