/*
 * Turns a moment into text by asking first whether it falls on a day next to now. nearbyDayPrefix
 * compares starts of days in the current calendar and gives back a translated template holding
 * "%@", or an empty string. The template's "%@" is then filled with the time alone, while an empty
 * result selects the short date and time. Both outputs come from process-wide formatters, each
 * behind its own lock.
 */
#include <KTFoundation/Dates/KTNaturalLanguageDate.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/DateFormatter.h>

#include <QCoreApplication>

#include <cmath>
#include <mutex>

using namespace Qt::StringLiterals;
using platform::CalendarUnit;
using platform::Date;

namespace
{

// Two days and a second: nothing further away can be today, yesterday or tomorrow in any zone.
constexpr double kNearbyLimit = 172801.0;

// One formatter per style for the whole process. A formatter serves one thread at a time, so each is used
// under its own lock; function-local statics make each exactly once even when first uses race.
class SharedFormatter
{
public:
    SharedFormatter(platform::DateFormatter::Style dateStyle, platform::DateFormatter::Style timeStyle)
    {
        m_formatter.setDateStyle(dateStyle);
        m_formatter.setTimeStyle(timeStyle);
    }

    QString stringFromDate(Date date)
    {
        std::lock_guard lock(m_mutex);
        return m_formatter.stringFromDate(date);
    }

private:
    std::mutex m_mutex;
    platform::DateFormatter m_formatter;
};

SharedFormatter &naturalFormatter()
{
    static SharedFormatter formatter(platform::DateFormatter::Style::None, platform::DateFormatter::Style::Short);
    return formatter;
}

SharedFormatter &dateFormatter()
{
    static SharedFormatter formatter(platform::DateFormatter::Style::Short, platform::DateFormatter::Style::Short);
    return formatter;
}

// Only era, year, month and day are copied, so the time of day is dropped and two moments of one
// day give the same result. The era matters because year numbers repeat across eras.
std::optional<Date> startOfDay(const platform::Calendar &calendar, Date date)
{
    const platform::DateComponents c = calendar.components(CalendarUnit::Era | CalendarUnit::Year | CalendarUnit::Month | CalendarUnit::Day, date);
    platform::DateComponents day;
    day.era = c.era;
    day.year = c.year;
    day.month = c.month;
    day.day = c.day;
    return calendar.dateFromComponents(day);
}

QString nearbyDayPrefix(Date date)
{
    // Read once, so the distance, today's start and the before-or-after choice below all refer to
    // the same moment.
    const Date now = Date::now();
    // Written as a negated "less than" so that a NaN distance also leaves here. The limit is only
    // a cheap first filter: at Wednesday 10:00, Monday 12:00 is 46 hours away and passes, but
    // matches none of the days below.
    if (!(std::abs(date.secondsSince(now)) < kNearbyLimit))
        return {};
    const platform::Calendar calendar = platform::Calendar::current();
    const std::optional<Date> dayStart = startOfDay(calendar, date);
    const std::optional<Date> todayStart = startOfDay(calendar, now);
    if (!dayStart || !todayStart)
        return {};
    if (*dayStart == *todayStart)
        return QCoreApplication::translate("KTNaturalLanguage", "Today, %@");
    if (date < now) {
        // The calendar steps by a day instead of subtracting 86400 seconds, because a day on which
        // the clocks change may last 23 or 25 hours.
        if (calendar.dateByAddingUnit(CalendarUnit::Day, -1, *todayStart) == dayStart)
            return QCoreApplication::translate("KTNaturalLanguage", "Yesterday, %@");
    } else if (calendar.dateByAddingUnit(CalendarUnit::Day, 1, *todayStart) == dayStart) {
        return QCoreApplication::translate("KTNaturalLanguage", "Tomorrow, %@");
    }
    return {};
}

} // namespace

QString ktNaturalLanguageDescription(Date date)
{
    QString prefix = nearbyDayPrefix(date);
    if (prefix.isEmpty())
        return dateFormatter().stringFromDate(date);
    // The time goes in after translation, so a translator may put "%@" anywhere in the sentence.
    return prefix.replace(u"%@"_s, naturalFormatter().stringFromDate(date));
}
