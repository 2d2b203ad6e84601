#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Dates/TimeZone.h>

#include <QFlags>
#include <QString>

#include <memory>
#include <optional>

namespace platform
{

/** The fields of a calendar date; the values match those stored by the platform this design came from. */
enum class CalendarUnit : unsigned {
    Era = 1u << 1,
    Year = 1u << 2,
    Month = 1u << 3,
    Day = 1u << 4,
    Hour = 1u << 5,
    Minute = 1u << 6,
    Second = 1u << 7,
    Weekday = 1u << 9,
    WeekdayOrdinal = 1u << 10,
    WeekOfMonth = 1u << 12,
    WeekOfYear = 1u << 13,
    YearForWeekOfYear = 1u << 14,
    Nanosecond = 1u << 15,
    TimeZone = 1u << 21,
};
Q_DECLARE_FLAGS(CalendarUnits, CalendarUnit)
Q_DECLARE_OPERATORS_FOR_FLAGS(CalendarUnits)

/**
 * Calendar fields, each present or absent. Months and days count from 1, weekday 1 is Sunday.
 */
struct PLATFORMCORE_EXPORT DateComponents
{
    std::optional<int> era;
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    std::optional<int> hour;
    std::optional<int> minute;
    std::optional<int> second;
    std::optional<int> nanosecond;
    std::optional<int> weekday;
    std::optional<int> weekdayOrdinal;
    std::optional<int> weekOfYear;
    std::optional<int> weekOfMonth;
    std::optional<int> yearForWeekOfYear;
    std::optional<TimeZone> timeZone;

    std::optional<int> value(CalendarUnit unit) const;
    void setValue(CalendarUnit unit, std::optional<int> value);

    bool operator==(const DateComponents &) const = default;
};

/** A span of calendar values, such as days 1 to 30 of a month (location 1, length 30). */
struct CalendarRange
{
    int location = 0;
    int length = 0;
    bool operator==(const CalendarRange &) const = default;
};

class CalendarPrivate;

/**
 * A Gregorian calendar with a time zone and a locale, mapping moments to calendar fields and back.
 *
 * Field values out of range roll over into the next field (month 13 is January of the next year, day 0
 * the last day of the previous month). A Calendar is cheap to copy (copies share their settings). Its const
 * members may be called from any number of threads at once; a setter must not run while another thread
 * uses the same object.
 */
class PLATFORMCORE_EXPORT Calendar
{
public:
    enum class Identifier {
        Gregorian,
        /** Gregorian with weeks starting on Monday and the first week holding at least four days. */
        ISO8601,
    };

    /** A calendar in the system's time zone and the user's locale. */
    explicit Calendar(Identifier identifier = Identifier::Gregorian);
    /** A Gregorian calendar in the system's time zone and the user's locale. */
    static Calendar current();
    Calendar(const Calendar &other);
    Calendar &operator=(const Calendar &other);
    Calendar(Calendar &&) noexcept;
    Calendar &operator=(Calendar &&) noexcept;
    ~Calendar();

    Identifier identifier() const;
    TimeZone timeZone() const;
    void setTimeZone(const TimeZone &timeZone);
    /**
     * The locale identifier ("en_US"); setting it also sets the locale's first weekday and first-week rule.
     * An empty identifier means the user's locale.
     */
    QString locale() const;
    void setLocale(const QString &localeIdentifier);
    /** 1 is Sunday. */
    int firstWeekday() const;
    void setFirstWeekday(int weekday);
    int minimumDaysInFirstWeek() const;
    void setMinimumDaysInFirstWeek(int days);

    /** The fields named in units at a moment, in this calendar's time zone. */
    DateComponents components(CalendarUnits units, Date date) const;
    /** All fields at a moment in a zone; the result carries the zone. */
    DateComponents components(Date date, const TimeZone &timeZone) const;
    int component(CalendarUnit unit, Date date) const;
    /**
     * The difference from one moment to another in the units asked for, largest unit first (1 year, 2 months,
     * 3 days...); negative when to is before from. Units other than Era, Year, Month, Day, Hour, Minute,
     * Second and Nanosecond are left absent.
     */
    DateComponents components(CalendarUnits units, Date from, Date to) const;

    /**
     * The moment the fields name, in the fields' own time zone if they carry one, else this calendar's.
     * Absent fields default to the start of their period (year 1, January, day 1, midnight).
     */
    std::optional<Date> dateFromComponents(const DateComponents &components) const;
    Date startOfDay(Date date) const;
    std::optional<Date> dateByAddingComponents(const DateComponents &components, Date date) const;
    std::optional<Date> dateByAddingUnit(CalendarUnit unit, int value, Date date) const;

    /** The values smaller can take within the larger unit holding a moment, e.g. Day in Month. */
    std::optional<CalendarRange> rangeOfUnit(CalendarUnit smaller, CalendarUnit larger, Date date) const;
    /**
     * Which smaller unit of the larger one a moment falls in, counting from 1 (Day in Era, Day in Year...).
     * \note Dates before 15 October 1582 are Julian here, so Day in Era is two more than the proleptic
     * Gregorian day number for later dates.
     */
    std::optional<int> ordinality(CalendarUnit smaller, CalendarUnit larger, Date date) const;

    bool isDate(Date date, Date inSameDayAs) const;
    /** Compares with the process clock's now. */
    bool isDateInToday(Date date) const;

private:
    std::unique_ptr<CalendarPrivate> d;
    friend class CalendarPrivate;
};

} // namespace platform
