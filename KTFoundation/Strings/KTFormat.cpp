/*
 * Expands printf-like formats against a typed argument list, so that a format text replaced at run
 * time still works from the arguments it was given. The main loop copies plain text and parses one
 * conversion at a time. A counter picks the next argument, and three converters turn whichever
 * variant kind it holds into the kind the conversion wants. Flags and width are parsed but have no
 * effect on the output.
 */
#include "KTFormat_p.h"

#include <vector>

namespace ktformat
{

namespace
{

QString asText(const Argument &argument)
{
    if (const auto *text = std::get_if<QString>(&argument))
        return *text;
    if (const auto *integer = std::get_if<quint64>(&argument))
        return QString::number(*integer);
    return QString::number(std::get<double>(argument), 'f', 6);
}

quint64 asInteger(const Argument &argument)
{
    if (const auto *integer = std::get_if<quint64>(&argument))
        return *integer;
    // Converting a negative double to an unsigned type is undefined in C++, so negatives become 0;
    // fractions are cut, 3.9 giving 3.
    if (const auto *number = std::get_if<double>(&argument))
        return *number < 0 ? 0 : quint64(*number);
    // A text that is not a whole number yields 0, as toULongLong does on failure.
    return std::get<QString>(argument).toULongLong();
}

double asDouble(const Argument &argument)
{
    if (const auto *number = std::get_if<double>(&argument))
        return *number;
    if (const auto *integer = std::get_if<quint64>(&argument))
        return double(*integer);
    return std::get<QString>(argument).toDouble();
}

} // namespace

QString format(const QString &format, std::initializer_list<Argument> arguments)
{
    const std::vector<Argument> args(arguments);
    std::size_t next = 0;
    QString result;
    result.reserve(format.size() + 16);
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != u'%' || i + 1 >= n) {
            result += c;
            continue;
        }
        // Parse flags, width, precision and length modifiers up to the conversion character.
        qsizetype j = i + 1;
        // -1 marks a format without a precision, which later means 6 digits; "%.f" gives 0 instead
        // and "%.2f" gives 2.
        int precision = -1;
        while (j < n && QStringView(u"-+ #0").contains(format.at(j)))
            ++j;
        while (j < n && format.at(j).isDigit())
            ++j;
        // Capping at 64 on each digit keeps a very long precision from overflowing the int.
        if (j < n && format.at(j) == u'.') {
            ++j;
            precision = 0;
            while (j < n && format.at(j).isDigit())
                precision = std::min(precision * 10 + format.at(j++).digitValue(), 64);
        }
        while (j < n && QStringView(u"hlqLzjt").contains(format.at(j)))
            ++j;
        // The format ended inside a conversion, so the rest is written as it stands, from its
        // percent sign on.
        if (j >= n) {
            result += QStringView(format).mid(i);
            break;
        }
        const QChar conversion = format.at(j);
        if (conversion == u'%') {
            result += u'%';
            i = j;
            continue;
        }
        // Null once the arguments are used up; the known conversions then write nothing.
        const Argument *argument = next < args.size() ? &args[next] : nullptr;
        switch (conversion.unicode()) {
        case u'@':
        case u's':
            ++next;
            if (argument)
                result += asText(*argument);
            break;
        case u'd':
        case u'i':
        case u'u':
            ++next;
            if (argument)
                result += QString::number(asInteger(*argument));
            break;
        case u'x':
        case u'X':
            ++next;
            if (argument) {
                const QString hex = QString::number(asInteger(*argument), 16);
                result += conversion == u'X' ? hex.toUpper() : hex;
            }
            break;
        case u'f':
        case u'F':
        case u'e':
        case u'g':
            ++next;
            if (argument)
                result += QString::number(asDouble(*argument), conversion == u'F' ? 'f' : char(conversion.unicode()), precision < 0 ? 6 : precision);
            break;
        // No argument is consumed here, so later conversions still get theirs.
        default:
            // Not a conversion we know: keep the text as written.
            result += QStringView(format).mid(i, j - i + 1);
            break;
        }
        i = j;
    }
    return result;
}

} // namespace ktformat
