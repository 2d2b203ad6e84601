/*
 * Converts between moments and calendar fields, and adds, subtracts and measures in calendar
 * units, on top of ICU's Gregorian calendar. A Calendar holds a prototype that is replaced and
 * never edited, tagged with a configuration number that changes with each replacement. ICU
 * calendars change while they are queried, so a query borrows a working copy through
 * CalendarLease, which keeps a few per thread and matches them by that number. A query must first
 * set the time or clear the copy, because it still holds the state of the previous one.
 */
#include <Platform/Core/Dates/Calendar.h>

#include <Platform/Core/Dates/Calendar_p.h>
#include <Platform/Core/Dates/TimeZone_p.h>

#include <unicode/gregocal.h>
#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace platform
{

namespace
{

// Nanosecond and TimeZone have no row in the table, so methods that support them handle them
// outside the loop. The offset applies to field values only; differences and additions are amounts
// and ignore it.
struct FieldOfUnit
{
    CalendarUnit unit;
    UCalendarDateFields field;
    int offset; // added to ICU's value to give ours (months count from 0 in ICU)
};

// Largest first: the order in which fields are added to a date.
constexpr std::array<FieldOfUnit, 12> s_fields {{
    {CalendarUnit::Era, UCAL_ERA, 0},
    {CalendarUnit::Year, UCAL_YEAR, 0},
    {CalendarUnit::YearForWeekOfYear, UCAL_YEAR_WOY, 0},
    {CalendarUnit::Month, UCAL_MONTH, 1},
    {CalendarUnit::WeekOfYear, UCAL_WEEK_OF_YEAR, 0},
    {CalendarUnit::WeekOfMonth, UCAL_WEEK_OF_MONTH, 0},
    {CalendarUnit::WeekdayOrdinal, UCAL_DAY_OF_WEEK_IN_MONTH, 0},
    {CalendarUnit::Weekday, UCAL_DAY_OF_WEEK, 0},
    {CalendarUnit::Day, UCAL_DATE, 0},
    {CalendarUnit::Hour, UCAL_HOUR_OF_DAY, 0},
    {CalendarUnit::Minute, UCAL_MINUTE, 0},
    {CalendarUnit::Second, UCAL_SECOND, 0},
}};

std::unique_ptr<icu::Calendar> makeCalendar(const TimeZone &zone, const QString &locale, Calendar::Identifier identifier)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.toUtf8().constData());
    auto calendar = std::make_unique<icu::GregorianCalendar>(TimeZonePrivate::icuZone(zone), icuLocale, status);
    if (U_FAILURE(status))
        calendar = std::make_unique<icu::GregorianCalendar>(TimeZonePrivate::icuZone(zone), icu::Locale::getRoot(), status);
    // Lenient mode lets fields outside their usual range roll over instead of failing: month 13
    // becomes January of the next year.
    calendar->setLenient(true);
    // The week rules the constructor took from the locale are overridden here, so this must come
    // after it. With Monday first and four days needed, 1 January 2021, a Friday, has only three
    // days of its week in 2021 and so falls in week 53 of 2020.
    if (identifier == Calendar::Identifier::ISO8601) {
        calendar->setFirstDayOfWeek(UCAL_MONDAY);
        calendar->setMinimalDaysInFirstWeek(4);
    }
    return calendar;
}

/**
 * Largest field magnitudes passed to ICU: beyond them its day arithmetic overflows 32-bit integers
 * instead of failing. They still allow a million years either side, and a hundred million days, hours,
 * minutes or seconds.
 */
bool fieldsInRange(const DateComponents &parts)
{
    // An absent field passes. Nanoseconds are not tested at all, since they are added to the
    // finished Date and never reach ICU.
    auto within = [](std::optional<int> value, int limit) { return !value || (*value >= -limit && *value <= limit); };
    constexpr int yearLimit = 1'000'000;
    constexpr int otherLimit = 100'000'000;
    return within(parts.era, yearLimit) && within(parts.year, yearLimit) && within(parts.yearForWeekOfYear, yearLimit) && within(parts.month, 12 * yearLimit)
        && within(parts.day, otherLimit) && within(parts.weekday, otherLimit) && within(parts.weekdayOrdinal, otherLimit)
        && within(parts.weekOfYear, otherLimit) && within(parts.weekOfMonth, otherLimit) && within(parts.hour, otherLimit) && within(parts.minute, otherLimit)
        && within(parts.second, otherLimit);
}

/** ICU keeps milliseconds; the fraction below them is carried separately so no precision is lost. */
double wholeMilliseconds(Date date)
{
    // Floor, not truncation, keeps the remainder from being negative before 1970 too: -0.25 ms
    // splits into -1 and 0.75.
    return std::floor(toUDate(date));
}

// Counting starts at 1 because 0 marks a slot that has never been filled.
std::atomic<quint64> s_nextConfiguration {1};

// Working copies of the calendars this thread queried last. Four covers the usual mix (a view's calendar, the
// user's current one, a formatter's) without keeping many ICU calendars per thread.
struct ThreadCalendars
{
    // One cached ICU calendar, with the number of the prototype it was cloned from and the count
    // at its last use. While busy is set, a lease is working on it and no other may take it.
    struct Slot
    {
        quint64 configuration = 0;
        quint64 lastUse = 0;
        bool busy = false;
        std::unique_ptr<icu::Calendar> calendar;
    };
    std::array<Slot, 4> slots;
    quint64 uses = 0;
};

// Being per thread, the cache needs no lock. A lease must therefore end on the thread that made
// it, because its destructor frees a slot of the current thread.
thread_local ThreadCalendars t_calendars;

} // namespace

void CalendarPrivate::setPrototype(std::unique_ptr<icu::Calendar> calendar)
{
    // Copies of the owning Calendar may still hold the old prototype, so it is swapped for the new
    // one and left unchanged.
    prototype = std::shared_ptr<const icu::Calendar>(std::move(calendar));
    // The new number makes cached clones of the old prototype stop matching. Relaxed order is
    // enough, as the number only has to be unique and publishes no other data.
    configuration = s_nextConfiguration.fetch_add(1, std::memory_order_relaxed);
}

std::unique_ptr<icu::Calendar> CalendarPrivate::editablePrototype() const
{
    // The clone belongs to the caller, who changes it and hands it to setPrototype; until then
    // queries still see the old settings.
    return std::unique_ptr<icu::Calendar>(prototype->clone());
}

CalendarLease::CalendarLease(const CalendarPrivate &calendar)
{
    ThreadCalendars &cache = t_calendars;
    const quint64 use = ++cache.uses;
    ThreadCalendars::Slot *chosen = nullptr;
    // One pass looks for an idle slot of the same configuration and meanwhile remembers the idle
    // one used longest ago. Unused slots have lastUse 0 and so are filled first: with 5, 3, 0, 0
    // the third is chosen.
    for (auto &slot : cache.slots) {
        if (slot.busy)
            continue;
        if (slot.configuration == calendar.configuration && slot.calendar) {
            chosen = &slot;
            break;
        }
        if (!chosen || slot.lastUse < chosen->lastUse)
            chosen = &slot;
    }
    if (!chosen) {
        // Every slot is taken by queries further up this thread's stack.
        m_own.reset(calendar.prototype->clone());
        m_calendar = m_own.get();
        return;
    }
    // Cloning happens only on a miss. After a hit the calendar keeps the time and fields of its
    // last query.
    if (chosen->configuration != calendar.configuration || !chosen->calendar) {
        chosen->calendar.reset(calendar.prototype->clone());
        chosen->configuration = calendar.configuration;
    }
    // This stops a query nested inside another on the same thread from moving the outer one's
    // calendar.
    chosen->busy = true;
    chosen->lastUse = use;
    m_slot = int(chosen - cache.slots.data());
    m_calendar = chosen->calendar.get();
}

CalendarLease::~CalendarLease()
{
    // Only the slot is released; its calendar stays cached for the next lease.
    if (m_slot >= 0)
        t_calendars.slots[std::size_t(m_slot)].busy = false;
}

std::optional<int> DateComponents::value(CalendarUnit unit) const
{
    switch (unit) {
    case CalendarUnit::Era:
        return era;
    case CalendarUnit::Year:
        return year;
    case CalendarUnit::Month:
        return month;
    case CalendarUnit::Day:
        return day;
    case CalendarUnit::Hour:
        return hour;
    case CalendarUnit::Minute:
        return minute;
    case CalendarUnit::Second:
        return second;
    case CalendarUnit::Nanosecond:
        return nanosecond;
    case CalendarUnit::Weekday:
        return weekday;
    case CalendarUnit::WeekdayOrdinal:
        return weekdayOrdinal;
    case CalendarUnit::WeekOfYear:
        return weekOfYear;
    case CalendarUnit::WeekOfMonth:
        return weekOfMonth;
    case CalendarUnit::YearForWeekOfYear:
        return yearForWeekOfYear;
    // A time zone is not an integer, so it gives nothing here and is read from the timeZone member
    // instead.
    case CalendarUnit::TimeZone:
        break;
    }
    return std::nullopt;
}

void DateComponents::setValue(CalendarUnit unit, std::optional<int> newValue)
{
    switch (unit) {
    case CalendarUnit::Era:
        era = newValue;
        break;
    case CalendarUnit::Year:
        year = newValue;
        break;
    case CalendarUnit::Month:
        month = newValue;
        break;
    case CalendarUnit::Day:
        day = newValue;
        break;
    case CalendarUnit::Hour:
        hour = newValue;
        break;
    case CalendarUnit::Minute:
        minute = newValue;
        break;
    case CalendarUnit::Second:
        second = newValue;
        break;
    case CalendarUnit::Nanosecond:
        nanosecond = newValue;
        break;
    case CalendarUnit::Weekday:
        weekday = newValue;
        break;
    case CalendarUnit::WeekdayOrdinal:
        weekdayOrdinal = newValue;
        break;
    case CalendarUnit::WeekOfYear:
        weekOfYear = newValue;
        break;
    case CalendarUnit::WeekOfMonth:
        weekOfMonth = newValue;
        break;
    case CalendarUnit::YearForWeekOfYear:
        yearForWeekOfYear = newValue;
        break;
    // The value is dropped, so dateByAddingUnit with TimeZone adds nothing and does not fail.
    case CalendarUnit::TimeZone:
        break;
    }
}

Calendar::Calendar(Identifier identifier)
    : d(std::make_unique<CalendarPrivate>())
{
    d->identifier = identifier;
    d->timeZone = TimeZone::systemDefault();
    // ICU's default locale is read once, so a later change of it does not reach this calendar
    // unless setLocale is called with an empty name.
    d->locale = QString::fromUtf8(icu::Locale::getDefault().getName());
    d->setPrototype(makeCalendar(d->timeZone, d->locale, identifier));
}

Calendar Calendar::current()
{
    return Calendar(Identifier::Gregorian);
}

// Copies share the prototype, which nobody changes: copying a calendar is cheap.
Calendar::Calendar(const Calendar &other)
    : d(std::make_unique<CalendarPrivate>(*other.d))
{
}

Calendar &Calendar::operator=(const Calendar &other)
{
    // The temporary makes this call the move assignment instead of itself, and if copying throws,
    // this calendar is left as it was.
    if (this != &other)
        *this = Calendar(other);
    return *this;
}

Calendar::Calendar(Calendar &&) noexcept = default;
Calendar &Calendar::operator=(Calendar &&) noexcept = default;
Calendar::~Calendar() = default;

Calendar::Identifier Calendar::identifier() const
{
    return d->identifier;
}

TimeZone Calendar::timeZone() const
{
    return d->timeZone;
}

void Calendar::setTimeZone(const TimeZone &timeZone)
{
    // Editing a clone keeps the first weekday and minimum days already set, which building a new
    // calendar would lose.
    auto calendar = d->editablePrototype();
    calendar->setTimeZone(TimeZonePrivate::icuZone(timeZone));
    d->setPrototype(std::move(calendar));
    d->timeZone = timeZone;
}

QString Calendar::locale() const
{
    return d->locale;
}

void Calendar::setLocale(const QString &localeIdentifier)
{
    d->locale = localeIdentifier.isEmpty() ? QString::fromUtf8(icu::Locale::getDefault().getName()) : localeIdentifier;
    // The calendar is built anew, so values set earlier with setFirstWeekday or
    // setMinimumDaysInFirstWeek are replaced by those of the locale, or by the ISO rules for
    // ISO8601. Call those setters after this one.
    d->setPrototype(makeCalendar(d->timeZone, d->locale, d->identifier));
}

int Calendar::firstWeekday() const
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU's numbering is passed on as it is: 1 is Sunday and 7 is Saturday.
    return int(d->prototype->getFirstDayOfWeek(status));
}

void Calendar::setFirstWeekday(int weekday)
{
    // A weekday outside 1 to 7 is ignored without notice and the old setting stays; this also
    // guards the cast to ICU's enum.
    if (weekday < 1 || weekday > 7)
        return;
    auto calendar = d->editablePrototype();
    calendar->setFirstDayOfWeek(UCalendarDaysOfWeek(weekday));
    d->setPrototype(std::move(calendar));
}

int Calendar::minimumDaysInFirstWeek() const
{
    return d->prototype->getMinimalDaysInFirstWeek();
}

void Calendar::setMinimumDaysInFirstWeek(int days)
{
    // The check comes before the narrowing to uint8_t, which would turn 257 into 1.
    if (days < 1 || days > 7)
        return;
    auto calendar = d->editablePrototype();
    calendar->setMinimalDaysInFirstWeek(uint8_t(days));
    d->setPrototype(std::move(calendar));
}

DateComponents Calendar::components(CalendarUnits units, Date date) const
{
    DateComponents result;
    // A date out of range gives components with no field set, not even the time zone if it was
    // asked for.
    if (!isRepresentable(date))
        return result;
    UErrorCode status = U_ZERO_ERROR;
    const double millis = wholeMilliseconds(date);
    const CalendarLease calendar(*d);
    calendar->setTime(millis, status);
    for (const FieldOfUnit &entry : s_fields) {
        if (units.testFlag(entry.unit)) {
            const int value = calendar->get(entry.field, status);
            // ICU's calls do nothing once status holds an error, so after a failure the remaining
            // units of this loop stay empty.
            if (U_SUCCESS(status))
                result.setValue(entry.unit, value + entry.offset);
        }
    }
    if (units.testFlag(CalendarUnit::Nanosecond)) {
        const int millisecond = calendar->get(UCAL_MILLISECOND, status);
        // ICU knows whole milliseconds only, so the part below is added back: 250 ms and a
        // remainder of 0.5 ms give 250,500,000 nanoseconds.
        const double belowMillisecond = toUDate(date) - millis;
        result.nanosecond = int(std::lround(millisecond * 1e6 + belowMillisecond * 1e6));
    }
    if (units.testFlag(CalendarUnit::TimeZone))
        result.timeZone = d->timeZone;
    return result;
}

DateComponents Calendar::components(Date date, const TimeZone &timeZone) const
{
    Calendar inZone(*this);
    // Only the copy changes zone; week settings carry over. It gets a new configuration number on
    // each call, so the query below cannot reuse a cached calendar and clones one.
    inZone.setTimeZone(timeZone);
    return inZone.components(CalendarUnit::Era | CalendarUnit::Year | CalendarUnit::Month | CalendarUnit::Day | CalendarUnit::Hour | CalendarUnit::Minute
            | CalendarUnit::Second | CalendarUnit::Nanosecond | CalendarUnit::Weekday | CalendarUnit::WeekdayOrdinal | CalendarUnit::WeekOfYear
            | CalendarUnit::WeekOfMonth | CalendarUnit::YearForWeekOfYear | CalendarUnit::TimeZone,
        date);
}

DateComponents Calendar::components(CalendarUnits units, Date from, Date to) const
{
    DateComponents result;
    if (!isRepresentable(from) || !isRepresentable(to))
        return result;
    UErrorCode status = U_ZERO_ERROR;
    const CalendarLease lease(*d);
    icu::Calendar &calendar = *lease;
    const double fromMillis = wholeMilliseconds(from);
    // The start's fraction is taken off the end as well, so both are measured from a whole
    // millisecond. From 10.75 ms to 1010.5 ms, ICU compares 10 with 1009.75 and finds 0 full
    // seconds; without the shift it would count one.
    const double fromFraction = toUDate(from) - fromMillis;
    calendar.setTime(fromMillis, status);
    // fieldDifference moves the calendar forward by the difference it returns, so each smaller unit
    // measures what is left after the larger ones.
    for (const FieldOfUnit &entry : s_fields) {
        // Week and weekday units are left empty in a difference even when asked for.
        const bool supported = entry.unit == CalendarUnit::Era || entry.unit == CalendarUnit::Year || entry.unit == CalendarUnit::Month
            || entry.unit == CalendarUnit::Day || entry.unit == CalendarUnit::Hour || entry.unit == CalendarUnit::Minute || entry.unit == CalendarUnit::Second;
        if (supported && units.testFlag(entry.unit)) {
            // From 31 January to 1 March 2023, asking for months and days gives 1 month, which
            // moves the calendar to 28 February, and then 1 day. The result is negative when the
            // end lies before the start.
            const int difference = calendar.fieldDifference(toUDate(to) - fromFraction, entry.field, status);
            if (U_FAILURE(status))
                return DateComponents {};
            result.setValue(entry.unit, difference);
        }
    }
    if (units.testFlag(CalendarUnit::Nanosecond)) {
        const double reached = calendar.getTime(status) + fromFraction;
        // The clamp keeps the conversion to int defined. Asked for alone over a span of more than
        // two seconds, nanoseconds stop at 2,000,000,000 either way.
        result.nanosecond = int(std::clamp(std::round((toUDate(to) - reached) * 1e6), -2e9, 2e9));
    }
    return result;
}

int Calendar::component(CalendarUnit unit, Date date) const
{
    // A result of 0 can also mean no value: a date out of range or the TimeZone unit gives it too.
    return components(unit, date).value(unit).value_or(0);
}

std::optional<Date> Calendar::dateFromComponents(const DateComponents &parts) const
{
    if (!fieldsInRange(parts))
        return std::nullopt;
    const CalendarLease lease(*d);
    icu::Calendar &calendar = *lease;
    // Fields left from the previous query could otherwise take part in resolving this date.
    calendar.clear();
    // The leased calendar may serve later queries of this configuration, so a zone set here has to
    // be put back before the method returns.
    if (parts.timeZone)
        calendar.setTimeZone(TimeZonePrivate::icuZone(*parts.timeZone));
    // ICU resolves the day from the most recently set group of fields, so the group the caller gave is set last.
    calendar.set(UCAL_ERA, parts.era.value_or(1));
    // Absent fields fall back to the start of their range: hour 9 alone means 09:00 on 1 January
    // of year 1.
    calendar.set(UCAL_YEAR, parts.year.value_or(1));
    calendar.set(UCAL_MONTH, parts.month.value_or(1) - 1);
    // The first complete group wins, so a day overrides any weekday or week given with it. A day
    // past the month's end rolls over: 31 February 2023 becomes 3 March.
    if (parts.day) {
        calendar.set(UCAL_DATE, *parts.day);
    } else if (parts.weekday && parts.weekdayOrdinal) {
        // Weekday 2 with ordinal 3 means the third Monday of the month.
        calendar.set(UCAL_DAY_OF_WEEK, *parts.weekday);
        calendar.set(UCAL_DAY_OF_WEEK_IN_MONTH, *parts.weekdayOrdinal);
    } else if (parts.weekOfYear && parts.yearForWeekOfYear) {
        calendar.set(UCAL_YEAR_WOY, *parts.yearForWeekOfYear);
        calendar.set(UCAL_WEEK_OF_YEAR, *parts.weekOfYear);
        // Without a weekday, the week's first day under this calendar's settings is used.
        calendar.set(UCAL_DAY_OF_WEEK, parts.weekday.value_or(calendar.getFirstDayOfWeek()));
    } else if (parts.weekday && parts.weekOfMonth) {
        calendar.set(UCAL_WEEK_OF_MONTH, *parts.weekOfMonth);
        calendar.set(UCAL_DAY_OF_WEEK, *parts.weekday);
    } else {
        calendar.set(UCAL_DATE, 1);
    }
    calendar.set(UCAL_HOUR_OF_DAY, parts.hour.value_or(0));
    calendar.set(UCAL_MINUTE, parts.minute.value_or(0));
    calendar.set(UCAL_SECOND, parts.second.value_or(0));
    calendar.set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    // The fields are resolved here, so this must run while the caller's zone is still set.
    const double millis = calendar.getTime(status);
    if (parts.timeZone)
        calendar.setTimeZone(TimeZonePrivate::icuZone(d->timeZone));
    // Nanoseconds are added afterwards because ICU's fields end at milliseconds.
    const Date result = fromUDate(millis).addingSeconds(parts.nanosecond.value_or(0) / 1e9);
    if (U_FAILURE(status) || !isRepresentable(result))
        return std::nullopt;
    return result;
}

Date Calendar::startOfDay(Date date) const
{
    if (!isRepresentable(date))
        return date;
    UErrorCode status = U_ZERO_ERROR;
    const CalendarLease lease(*d);
    icu::Calendar &calendar = *lease;
    calendar.setTime(wholeMilliseconds(date), status);
    // Only the time fields are set; getTime then works out the moment of that midnight in the
    // calendar's zone, which allows for a clock change earlier in the day.
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    const double millis = calendar.getTime(status);
    // On failure the caller gets the date back unchanged, as there is no empty result to tell the
    // two apart.
    return U_SUCCESS(status) ? fromUDate(millis) : date;
}

std::optional<Date> Calendar::dateByAddingComponents(const DateComponents &parts, Date date) const
{
    if (!isRepresentable(date) || !fieldsInRange(parts))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const CalendarLease lease(*d);
    icu::Calendar &calendar = *lease;
    const double millis = wholeMilliseconds(date);
    const double fraction = toUDate(date) - millis;
    calendar.setTime(millis, status);
    // The order affects the result: 30 January 2023 plus one month and one day goes to 28 February
    // and then 1 March, while adding the day first would end on 28 February.
    for (const FieldOfUnit &entry : s_fields) {
        if (const std::optional<int> amount = parts.value(entry.unit); amount && *amount != 0) {
            // Adding weekdays means adding days, as does adding weekday ordinals (weeks).
            const UCalendarDateFields field = entry.unit == CalendarUnit::Weekday ? UCAL_DATE
                : entry.unit == CalendarUnit::WeekdayOrdinal                      ? UCAL_WEEK_OF_YEAR
                                                                                  : entry.field;
            calendar.add(field, *amount, status);
        }
    }
    // The fraction set aside before ICU's whole-millisecond arithmetic returns here, together with
    // any nanoseconds to add.
    const Date result = fromUDate(calendar.getTime(status) + fraction).addingSeconds(parts.nanosecond.value_or(0) / 1e9);
    if (U_FAILURE(status) || !isRepresentable(result))
        return std::nullopt;
    return result;
}

std::optional<Date> Calendar::dateByAddingUnit(CalendarUnit unit, int value, Date date) const
{
    DateComponents parts;
    parts.setValue(unit, value);
    return dateByAddingComponents(parts, date);
}

std::optional<CalendarRange> Calendar::rangeOfUnit(CalendarUnit smaller, CalendarUnit larger, Date date) const
{
    if (!isRepresentable(date))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const CalendarLease lease(*d);
    icu::Calendar &calendar = *lease;
    calendar.setTime(wholeMilliseconds(date), status);
    auto actual = [&](UCalendarDateFields field, int offset) -> std::optional<CalendarRange> {
        const int low = calendar.getActualMinimum(field, status);
        const int high = calendar.getActualMaximum(field, status);
        if (U_FAILURE(status))
            return std::nullopt;
        // The range is a first value and a count: days of February 2024 run from 1 to 29 and give
        // {1, 29}; months run from 0 to 11 and, with offset 1, give {1, 12}.
        return CalendarRange {low + offset, high - low + 1};
    };
    using U = CalendarUnit;
    if (smaller == U::Day && larger == U::Month)
        return actual(UCAL_DATE, 0);
    if (smaller == U::Day && larger == U::Year)
        return actual(UCAL_DAY_OF_YEAR, 0);
    if (smaller == U::Month && larger == U::Year)
        return actual(UCAL_MONTH, 1);
    if (smaller == U::WeekOfMonth && larger == U::Month)
        return actual(UCAL_WEEK_OF_MONTH, 0);
    if (smaller == U::WeekOfYear && larger == U::Year)
        return actual(UCAL_WEEK_OF_YEAR, 0);
    if (smaller == U::Weekday && (larger == U::WeekOfYear || larger == U::WeekOfMonth))
        return CalendarRange {1, 7};
    // This is the nominal day: it stays 24 even on a date when the clocks change.
    if (smaller == U::Hour && larger == U::Day)
        return CalendarRange {0, 24};
    if (smaller == U::Minute && larger == U::Hour)
        return CalendarRange {0, 60};
    if (smaller == U::Second && larger == U::Minute)
        return CalendarRange {0, 60};
    // A pair not listed above gives nothing, including one with the units swapped.
    return std::nullopt;
}

std::optional<int> Calendar::ordinality(CalendarUnit smaller, CalendarUnit larger, Date date) const
{
    if (!isRepresentable(date))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const CalendarLease lease(*d);
    icu::Calendar &calendar = *lease;
    calendar.setTime(wholeMilliseconds(date), status);
    using U = CalendarUnit;
    std::optional<int> result;
    if (smaller == U::Day && larger == U::Era) {
        const int julianDay = calendar.get(UCAL_JULIAN_DAY, status);
        // The era must be read before clear() wipes the fields; it then sets the calendar to the
        // first day of that era's year 1. In era 1, adding 1 to the distance makes 1 January of
        // year 1 day 1.
        const int era = calendar.get(UCAL_ERA, status);
        calendar.clear();
        calendar.set(UCAL_ERA, era);
        calendar.set(UCAL_YEAR, 1);
        calendar.set(UCAL_MONTH, UCAL_JANUARY);
        calendar.set(UCAL_DATE, 1);
        const int firstJulianDay = calendar.get(UCAL_JULIAN_DAY, status);
        result = era == 1 ? julianDay - firstJulianDay + 1 : firstJulianDay - julianDay + 1;
    } else if (smaller == U::Day && larger == U::Year) {
        result = calendar.get(UCAL_DAY_OF_YEAR, status);
    } else if (smaller == U::Day && larger == U::Month) {
        result = calendar.get(UCAL_DATE, status);
    } else if (smaller == U::Month && larger == U::Year) {
        result = calendar.get(UCAL_MONTH, status) + 1;
    } else if (smaller == U::Hour && larger == U::Day) {
        // Ordinals count from 1 while hours count from 0, so any time from 13:00 to 13:59 is in
        // hour 14 of the day.
        result = calendar.get(UCAL_HOUR_OF_DAY, status) + 1;
    } else if (smaller == U::Weekday && (larger == U::WeekOfYear || larger == U::WeekOfMonth)) {
        // Adding 7 keeps the remainder from being negative. With Monday (2) first, Sunday (1)
        // gives (1 - 2 + 7) % 7 + 1 = 7.
        result = (calendar.get(UCAL_DAY_OF_WEEK, status) - int(calendar.getFirstDayOfWeek()) + 7) % 7 + 1;
    }
    if (U_FAILURE(status))
        return std::nullopt;
    return result;
}

bool Calendar::isDate(Date date, Date inSameDayAs) const
{
    // Without this check two dates out of range would both give empty components and compare as
    // the same day.
    if (!isRepresentable(date) || !isRepresentable(inSameDayAs))
        return false;
    // The era is included so that the same day and year number before and after year 1 do not
    // match.
    const CalendarUnits units = CalendarUnit::Era | CalendarUnit::Year | CalendarUnit::Month | CalendarUnit::Day;
    return components(units, date) == components(units, inSameDayAs);
}

bool Calendar::isDateInToday(Date date) const
{
    // Today is judged in this calendar's time zone, with the current moment read at each call.
    return isDate(date, Date::now());
}

} // namespace platform
