#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

/**
 * Connects the readers of the foreign puzzle formats (Across Lite, NYT JSON, Uclick XML) to the puzzle
 * model's PuzzleReaderRegistry.
 *
 * The library registers them once when it is loaded; calling this again re-registers them, which tests
 * use after replacing an entry with a double. Thread-safe.
 */
class VANTRELFOUNDATION_EXPORT PuzzleFormatReaders
{
public:
    static void registerAll();
};
