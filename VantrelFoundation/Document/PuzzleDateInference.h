#pragma once

#include <VantrelFoundation/Document/PuzzleDate.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QString>

#include <optional>

/**
 * The steps PuzzleDate::correction() is made of: reading dates out of file names, titles and copyright
 * lines. Every month and day they answer lies in its calendar range (months 1 to 12, days within the
 * month when the year is known, else 1 to 31): a text naming a day that does not exist names no day.
 */
namespace PuzzleDateInference
{

/** A date where month, day and year may each be absent. */
struct PartialDate
{
    std::optional<qint64> month;
    std::optional<qint64> day;
    std::optional<qint64> year;

    bool isComplete() const { return month && day && year; }
    bool operator==(const PartialDate &) const = default;
};

/**
 * The date of the first "(a-b-c)" in a file name: month a, day b, year c, or year a, month b, day c when a
 * is 13 or more; two-digit years are 20xx. The library names its files month-day-year whatever the user's
 * locale, so no locale takes part.
 */
VANTRELFOUNDATION_EXPORT std::optional<PuzzleDate> dateInFileName(const QString &fileName);

/** The month a word names: a full name, a three-letter start, or a name within two edits ("Agust"). */
VANTRELFOUNDATION_EXPORT std::optional<qint64> monthNumber(const QString &name);

/** The first date found in a title or copyright line by the patterns publishers use; nothing when none fits. */
VANTRELFOUNDATION_EXPORT std::optional<PartialDate> partialDate(const QString &text);

/**
 * The partial date filled from a complete hint. A month without a year that lies more than half a month
 * away from the hint's day in another month takes the neighbouring year (December after a January hint
 * is the year before).
 */
VANTRELFOUNDATION_EXPORT PuzzleDate completed(const PartialDate &partial, const PuzzleDate &hint);

/** The name with "(M-D-YY)" of the date in place of its dates, or added before ".vantrel" or at the end. */
VANTRELFOUNDATION_EXPORT QString correctedFileName(const QString &fileName, const PuzzleDate &date);

/** Whether month and day name a day of the calendar (the year only decides February 29). */
VANTRELFOUNDATION_EXPORT bool isCalendarDay(qint64 month, qint64 day, std::optional<qint64> year);

} // namespace PuzzleDateInference
