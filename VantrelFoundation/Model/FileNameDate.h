#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QString>

#include <optional>

/**
 * Reading a day out of a puzzle file's name, which the model needs to date puzzles that store no
 * publication date, and the calendar checks every date reader shares. Stateless; any thread.
 */
namespace FileNameDate
{

/** A day as month, day and year numbers. */
struct CalendarDay
{
    qint64 month = 0;
    qint64 day = 0;
    qint64 year = 0;

    bool operator==(const CalendarDay &) const = default;
};

/**
 * The date of the first "(a-b-c)" in a file name: month a, day b, year c, or year a, month b, day c when a
 * is 13 or more; two-digit years are 20xx. The library names its files month-day-year whatever the user's
 * locale, so no locale takes part. Nothing when the numbers name no calendar day.
 */
VANTRELFOUNDATION_EXPORT std::optional<CalendarDay> dateInFileName(const QString &fileName);

/** Whether month and day name a day of the calendar (the year only decides February 29). */
VANTRELFOUNDATION_EXPORT bool isCalendarDay(qint64 month, qint64 day, std::optional<qint64> year);

/** A two-digit year as 20xx; other years as they are. */
VANTRELFOUNDATION_EXPORT qint64 withCentury(qint64 year);

/** The decimal number a whole text spells, if it spells one that fits. */
VANTRELFOUNDATION_EXPORT std::optional<qint64> integer(const QString &text);

} // namespace FileNameDate
