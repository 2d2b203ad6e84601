/*
 * Looks for a "<" byte before the costlier parse, then asks for a "crossword" root element.
 */
#include "UclickXMLImporter.h"

#include <KTWebClientCore/XML/KTXMLDocument.h>

using namespace Qt::StringLiterals;

bool UclickXMLImporter::dataLooksLikeUclickXMLPuzzle(const QByteArray &data)
{
    if (!data.contains('<'))
        return false;
    const auto document = KTXMLDocument::makeWithData(data);
    return document && document->xmlItemForXPath(u"/crossword"_s);
}
