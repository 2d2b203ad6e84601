#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Dates/TimeZone.h>

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

class KTCalendarDate;

namespace platform
{
class DateFormatter;
}

/**
 * A calendar day (year, month, day of month) in the time zone where it is a day: the publication date of
 * a puzzle.
 *
 * An immutable value. No range checks are made: a date decoded from JSON keeps whatever numbers it held,
 * and date() and dayOfCommonEra() read them through a lenient Gregorian calendar, which rolls them over
 * (month 13 of 2023 is January 2024). Equal dates have equal numbers and equal zones, so one day in two
 * zones is two dates. Any thread may use a date.
 */
class KTFOUNDATION_EXPORT KTGregorianDate
{
public:
    /** The day of `moment` in `timeZone`. */
    KTGregorianDate(platform::Date moment, const platform::TimeZone &timeZone);
    /** The day of the calendar date's moment in the time zone of its own calendar. */
    explicit KTGregorianDate(const KTCalendarDate &calendarDate);
    /** A date holding exactly these numbers, as decoding makes one. */
    KTGregorianDate(qint64 dayOfMonth, qint64 month, qint64 year, const platform::TimeZone &timeZone);

    /**
     * Parses "MM-dd-yyyy z" (01-15-2024 GMT). The zone in the text only places the moment: the result is the
     * day of that moment in the system's current time zone, and carries that zone. Nothing when the text
     * does not match.
     */
    [[nodiscard]] static std::optional<KTGregorianDate> fromString(const QString &text);

    qint64 dayOfMonth() const { return m_dayOfMonth; }
    qint64 month() const { return m_month; }
    qint64 year() const { return m_year; }
    const platform::TimeZone &timeZone() const { return m_timeZone; }

    /** The first moment of this day in timeZone(): midnight, or the first existing moment where the zone skips it. */
    platform::Date date() const;
    /** The day number, 1 January of year 1 being day 1; the same in every zone. */
    qint64 dayOfCommonEra() const;

    /** {"dayOfMonth", "month", "year", "timeZone": {"identifier"}} in that order. */
    nlohmann::ordered_json toJSON() const;
    /**
     * Decodes the form toJSON() writes; other keys are ignored.
     * \throws KTDecodingError when a key is missing, a value has the wrong type or the zone is unknown.
     */
    static KTGregorianDate fromJSON(const nlohmann::ordered_json &json);

    bool operator==(const KTGregorianDate &other) const;

private:
    qint64 m_dayOfMonth = 0;
    qint64 m_month = 0;
    qint64 m_year = 0;
    platform::TimeZone m_timeZone;
};

/** The formatter's text for the first moment of `date`, in the formatter's own zone, locale and styles. */
KTFOUNDATION_EXPORT QString ktStringFromDate(const platform::DateFormatter &formatter, const KTGregorianDate &date);

/** nlohmann::json support, so documents can write `json.get<KTGregorianDate>()`. */
template<>
struct nlohmann::adl_serializer<KTGregorianDate>
{
    static KTGregorianDate from_json(const nlohmann::ordered_json &json) { return KTGregorianDate::fromJSON(json); }
    static void to_json(nlohmann::ordered_json &json, const KTGregorianDate &date) { json = date.toJSON(); }
};
