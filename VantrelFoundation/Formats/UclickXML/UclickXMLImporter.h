#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QByteArray>

/** Recognises Uclick XML crossword documents. */
class VANTRELFOUNDATION_EXPORT UclickXMLImporter
{
public:
    /** True when the bytes parse (leniently) as an XML document whose root is "crossword". */
    static bool dataLooksLikeUclickXMLPuzzle(const QByteArray &data);
};
