#pragma once

#include <VantrelFoundation/Formats/Registry/PuzzleContentType.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QList>

/** The registry's answers for callers that hold no CrosswordFormat value (open panels, scripting). */
class VANTRELFOUNDATION_EXPORT CrosswordFormatUtilities
{
public:
    /** The same list as CrosswordFormat::readableUTTypes(). */
    static QList<PuzzleContentType> readableUTTypes();
};
