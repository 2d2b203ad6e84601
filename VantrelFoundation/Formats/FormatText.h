#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QString>
#include <QStringList>

/** Text as the puzzle formats count it: in user-perceived characters (grapheme clusters), not UTF-16 units. */
class VANTRELFOUNDATION_EXPORT FormatText
{
public:
    static qsizetype characterCount(const QString &text);
    /** The text split into its characters. */
    static QStringList characters(const QString &text);
};
