#pragma once

// Small text helpers of the HTTP layer (not exported).

#include <QString>
#include <QStringList>

namespace kthttp
{

/**
 * Fills a format of the string table: each "%@", "%d", "%ld", "%lu" or "%s" takes the next argument in order,
 * "%%" writes "%". A conversion without an argument writes nothing, so a translated format cannot read past
 * its arguments.
 */
inline QString fillFormat(const QString &format, const QStringList &arguments)
{
    QString result;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar character = format.at(i);
        if (character != u'%' || i + 1 >= format.size()) {
            result += character;
            continue;
        }
        qsizetype end = i + 1;
        while (end < format.size() && format.at(end) == u'l')
            ++end;
        if (end < format.size() && QStringView(u"@dsui").contains(format.at(end))) {
            if (next < arguments.size())
                result += arguments.at(next);
            ++next;
            i = end;
        } else if (format.at(i + 1) == u'%') {
            result += u'%';
            ++i;
        } else {
            result += character;
        }
    }
    return result;
}

} // namespace kthttp
