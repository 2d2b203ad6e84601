#pragma once

#include <Platform/Core/Dates/Calendar.h>

#include <QtGlobal>

#include <array>

namespace KTDates
{

/** Days of a common year before each month; index 0 is no month. */
inline constexpr std::array<int, 13> cumulativeDays {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

constexpr bool isLeapYear(qint64 year)
{
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

/**
 * The day number of a year, month and day, 1 January of year 1 being day 1 (the proleptic Gregorian
 * ordinal from year 1 on). Divisions truncate toward zero. Stored files and database keys depend on this
 * number. A month outside 1…12 (from a calendar with thirteen months) adds no month days rather than
 * reading past the table.
 */
constexpr qint64 dayOfCommonEra(qint64 year, qint64 month, qint64 day)
{
    const qint64 y = year - 1;
    const qint64 monthDays = month >= 0 && month < qint64(cumulativeDays.size()) ? cumulativeDays[std::size_t(month)] : 0;
    qint64 result = 365 * y + y / 4 - y / 100 + y / 400 + monthDays + day;
    if (month >= 3 && isLeapYear(year))
        ++result;
    return result;
}

/** dayOfCommonEra() of the year, month and day of a moment read through `calendar` (missing fields are 0). */
inline qint64 dayOfCommonEra(const platform::Calendar &calendar, platform::Date moment)
{
    const platform::DateComponents c = calendar.components(platform::CalendarUnit::Year | platform::CalendarUnit::Month | platform::CalendarUnit::Day, moment);
    return dayOfCommonEra(c.year.value_or(0), c.month.value_or(0), c.day.value_or(0));
}

} // namespace KTDates
