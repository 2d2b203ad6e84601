/*
 * Finds three numbers in parentheses in a file name and turns them into a calendar day. The stages
 * are matching, conversion to integers, choosing the field order, completing the year and checking
 * the day; a failure at any of them gives nothing.
 */
#include "FileNameDate.h"

#include <Platform/Core/Text/Regex.h>

using namespace Qt::StringLiterals;

namespace FileNameDate
{

bool isCalendarDay(qint64 month, qint64 day, std::optional<qint64> year)
{
    // February has 29 days here so that a date without a year passes; with one, 2000 passes the
    // test below and 1900 fails.
    static constexpr qint64 daysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth[month - 1])
        return false;
    if (month == 2 && day == 29 && year) {
        const qint64 y = *year;
        return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    }
    return true;
}

qint64 withCentury(qint64 year)
{
    return year < 100 ? year + 2000 : year;
}

std::optional<qint64> integer(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<CalendarDay> dateInFileName(const QString &fileName)
{
    // A constant pattern: should it ever fail to compile, no name carries a date.
    static const auto expression = platform::Regex::make(u"\\((\\d+)-(\\d+)-(\\d+)\\)"_s);
    if (!expression)
        return std::nullopt;
    const auto match = expression->firstMatch(fileName);
    if (!match)
        return std::nullopt;
    const auto a = integer(match->captured(fileName, 1));
    const auto b = integer(match->captured(fileName, 2));
    const auto c = integer(match->captured(fileName, 3));
    if (!a || !b || !c)
        return std::nullopt;
    // (3-14-21) is March 14, 2021; (2021-3-14) starts with 13 or more and gives the same day.
    CalendarDay date = *a < 13 ? CalendarDay {*a, *b, *c} : CalendarDay {*b, *c, *a};
    date.year = withCentury(date.year);
    if (!isCalendarDay(date.month, date.day, date.year))
        return std::nullopt;
    return date;
}

} // namespace FileNameDate
