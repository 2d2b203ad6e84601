#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QtGlobal>

/**
 * The bounds every reader applies to puzzle data from outside before parsing it: a puzzle file is a few
 * kilobytes, so anything much larger is refused at once instead of being parsed at length.
 */
class VANTRELFOUNDATION_EXPORT PuzzleDataLimits
{
public:
    /** The largest puzzle file any reader accepts (16 MB). */
    static constexpr qsizetype MaximumDataSize = 16 * 1024 * 1024;
    /** The deepest nesting a JSON puzzle document may have. */
    static constexpr int MaximumJSONDepth = 256;

    /** \throws CrosswordPuzzleError (invalidPuzzleDataError, "the file is larger than 16 MB") for larger data. */
    static void checkDataSize(qsizetype size);
};
