#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Dates/DateFormatter.h>
#include <Platform/Core/Dates/TimeZone.h>

#include <nlohmann/json.hpp>

#include <QString>
#include <QVariant>

#include <compare>
#include <optional>

/**
 * A moment together with the calendar in which its year, month, day and hour are read.
 *
 * Equality and ordering look at the moment only: two dates with one moment and different calendars are
 * equal. The moment never changes; setCalendar() changes every component read afterwards, so a date whose
 * calendar is being replaced must not be read from another thread at the same time. The parsers and
 * formatters make their own formatter objects per call and may run on any thread.
 */
class KTFOUNDATION_EXPORT KTCalendarDate
{
public:
    /** The current moment in the default calendar. */
    KTCalendarDate();
    /** `interval` seconds after the reference date in the default calendar. */
    explicit KTCalendarDate(double timeIntervalSinceReferenceDate);
    /** `interval` seconds after the reference date in `calendar`, or the default calendar when none is given. */
    KTCalendarDate(double timeIntervalSinceReferenceDate, std::optional<platform::Calendar> calendar);
    KTCalendarDate(platform::Date date, platform::Calendar calendar);

    /**
     * A new Gregorian calendar in the system's time zone whose first weekday is the user's locale's;
     * nothing else of the locale is taken over. A new one on every call.
     */
    static platform::Calendar defaultCalendar();
    /** The current moment in the default calendar. */
    static KTCalendarDate calendarDate() { return KTCalendarDate(); }

    /**
     * Converts a dynamic value: a KTCalendarDate is returned as it is, a platform::Date or QDateTime becomes a
     * date in the default calendar, anything else (an invalid variant included) the current moment.
     * \throws KTException named "Postwick Data Error" for a string, which means stored data holds text where
     * a date belongs.
     */
    static KTCalendarDate ktCalendarDateWithDate(const QVariant &value);

    double timeIntervalSinceReferenceDate() const { return m_timeSinceReferenceDate; }
    /** The plain moment. */
    platform::Date date() const { return platform::Date::fromSecondsSinceReferenceDate(m_timeSinceReferenceDate); }
    const platform::Calendar &calendar() const { return m_calendar; }
    void setCalendar(const platform::Calendar &calendar) { m_calendar = calendar; }

    qint64 monthOfYear() const;
    qint64 dayOfMonth() const;
    /** The weekday counted from 0: with the Gregorian calendar 0 is Sunday and 6 Saturday. */
    qint64 dayOfWeek() const;
    qint64 hourOfDay() const;
    /** The day number of the date's year, month and day, 1 January of year 1 being day 1. */
    qint64 dayOfCommonEra() const;
    /**
     * 1 January of year 1 as made by the calendar of the first date asked, kept for the rest of the process
     * and returned to every later caller.
     */
    KTCalendarDate dateForStartOfCommonEra() const;
    /** Whole years from dateForStartOfCommonEra() to this date, plus 1. */
    qint64 yearOfCommonEra() const;
    /** The same time of day on the first day of this date's month. */
    KTCalendarDate firstDayOfMonth() const;
    bool isInSameDayAs(const KTCalendarDate &other) const;
    bool isInSameMonthAs(const KTCalendarDate &other) const;

    /** This date moved by the six amounts through its calendar (overflowing months are resolved by it). */
    KTCalendarDate dateByAddingYears(int years, int months, int days, int hours, int minutes, int seconds) const;
    bool isEarlierThan(const KTCalendarDate &other) const { return *this < other; }

    bool operator==(const KTCalendarDate &other) const { return m_timeSinceReferenceDate == other.m_timeSinceReferenceDate; }
    std::partial_ordering operator<=>(const KTCalendarDate &other) const { return m_timeSinceReferenceDate <=> other.m_timeSinceReferenceDate; }

    /** A formatter for a Unicode pattern with the default calendar and the "en_US_POSIX" locale, in the system zone. */
    static platform::DateFormatter dateFormatterWithFormat(const QString &unicodeDateFormat);

    /** Parses with dateFormatterWithFormat(); the whole text must match. */
    [[nodiscard]] static std::optional<KTCalendarDate> dateWithString(const QString &string, const QString &unicodeDateFormat);
    /** Parses with KTLegacyDateFormatter after turning a trailing "Z" into "+0000". */
    [[nodiscard]] static std::optional<KTCalendarDate> dateWithStringLegacyCalendarFormat(const QString &string, const QString &legacyFormat);
    /** Logs that the caller should say which kind of format it means, then parses as dateWithString(). */
    [[nodiscard]] static std::optional<KTCalendarDate> dateWithStringCalendarFormat(const QString &string, const QString &format);
    /** `string` with a trailing "Z" replaced by "+0000". */
    static QString dateStringWithTrailingZNormalized(const QString &string);
    /**
     * Parses a W3C date-time: "2024", "2024-01", "2024-01-05" (local midnight), or a date and time with a
     * zone designator ("Z", "+05:00", "-0800"), seconds and fractions optional. Nothing without a zone.
     */
    [[nodiscard]] static std::optional<KTCalendarDate> dateWithW3CDatetimeString(const QString &string);
    /** Parses the ISO 8601 forms, extended and basic, with or without seconds and zone; see the source for the list. */
    [[nodiscard]] static std::optional<KTCalendarDate> dateWithISO8601DatetimeString(const QString &string);

    /** This date in `unicodeDateFormat`, in `timeZone` and `locale` (none: the user's locale). */
    QString descriptionWithUnicodeDateFormat(const QString &unicodeDateFormat, const platform::TimeZone &timeZone, const std::optional<QString> &locale) const;
    QString descriptionWithUnicodeDateFormat(const QString &unicodeDateFormat, const platform::TimeZone &timeZone) const;
    /** In the time zone of the date's calendar. */
    QString descriptionWithUnicodeDateFormat(const QString &unicodeDateFormat) const;
    /** "yyyyMMdd'T'HH:mm:ss'Z'" in GMT. */
    QString descriptionAsGMTISO8601Format() const;

    /** {"timeIntervalSinceReferenceDate": seconds}; the calendar is not written. */
    nlohmann::ordered_json toJSON() const;
    /** \throws KTDecodingError when the key is missing or not a number. The result has the default calendar. */
    static KTCalendarDate fromJSON(const nlohmann::ordered_json &json);

private:
    double m_timeSinceReferenceDate = 0.0;
    platform::Calendar m_calendar;
};

/** The day number of `date` (see KTCalendarDate::dayOfCommonEra) read through the default calendar. */
KTFOUNDATION_EXPORT qint64 ktCompatibleDayOfCommonEra(platform::Date date);
KTFOUNDATION_EXPORT qint64 ktCompatibleDayOfCommonEra(const KTCalendarDate &date);

Q_DECLARE_METATYPE(KTCalendarDate)
