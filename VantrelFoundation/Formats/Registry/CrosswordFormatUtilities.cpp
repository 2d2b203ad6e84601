/*
 * Forwards to CrosswordFormat, so both entry points give the same list.
 */
#include "CrosswordFormatUtilities.h"

#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>

QList<PuzzleContentType> CrosswordFormatUtilities::readableUTTypes()
{
    return CrosswordFormat::readableUTTypes();
}
