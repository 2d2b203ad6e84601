/*
 * Handles a day, month and year in a time zone, rather than a moment. The three numbers are stored
 * as given, with no range check, and equality and JSON work on them directly. What needs a real
 * day goes through date(), where the Gregorian calendar rolls odd values over: 30 February 2023
 * becomes 2 March. Reading JSON relies on helpers that throw KTDecodingError with a path to the
 * place at fault.
 */
#include <KTFoundation/Dates/KTGregorianDate.h>

#include <KTFoundation/Dates/KTCalendarDate.h>
#include <KTFoundation/Dates/KTDayOfCommonEra_p.h>
#include <KTFoundation/Errors/KTDecodingError.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/DateFormatter.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace
{

platform::Calendar gregorianCalendar(const platform::TimeZone &timeZone)
{
    platform::Calendar calendar(platform::Calendar::Identifier::Gregorian);
    calendar.setTimeZone(timeZone);
    return calendar;
}

// The calendar takes int fields; decoded numbers beyond that are clamped rather than wrapped.
int clampedToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString jsonTypeName(const Json &value)
{
    return QString::fromUtf8(value.type_name());
}

// Returns a reference into the given JSON, which must therefore outlive the result. A missing key
// is reported at the path of the enclosing object, a null at the path of the member itself.
const Json &requiredMember(const Json &json, const char *key, const QStringList &path)
{
    if (!json.is_object())
        throw KTDecodingError(KTDecodingError::Kind::typeMismatch, path, u"Expected an object but found %1 instead."_s.arg(jsonTypeName(json)));
    const auto it = json.find(key);
    if (it == json.end())
        throw KTDecodingError(KTDecodingError::Kind::keyNotFound, path, u"No value associated with key \"%1\"."_s.arg(QLatin1StringView(key)));
    if (it->is_null())
        throw KTDecodingError(
            KTDecodingError::Kind::valueNotFound, path + QStringList {QString::fromLatin1(key)}, u"Expected a value but found null instead."_s);
    return *it;
}

qint64 requiredInteger(const Json &json, const char *key)
{
    const Json &value = requiredMember(json, key, {});
    const QStringList path {QString::fromLatin1(key)};
    // Tested before is_number_integer(), which is also true for unsigned numbers; there a value
    // above the signed maximum would wrap to a negative one.
    if (value.is_number_unsigned()) {
        if (value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, path, u"Number does not fit in a signed 64-bit integer."_s);
        return qint64(value.get<quint64>());
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Accepts 5.0 as 5 and refuses 5.5. The bounds lie just inside the 64-bit range of about
        // 9.22e18, so the cast cannot overflow; infinity fails them, and NaN already fails the
        // equality.
        if (std::trunc(number) == number && number >= -9.2e18 && number <= 9.2e18)
            return qint64(number);
        throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, path, u"Number is not a whole signed 64-bit integer."_s);
    }
    throw KTDecodingError(KTDecodingError::Kind::typeMismatch, path, u"Expected an integer but found %1 instead."_s.arg(jsonTypeName(value)));
}

platform::TimeZone requiredTimeZone(const Json &json)
{
    const Json &zone = requiredMember(json, "timeZone", {});
    const Json &identifier = requiredMember(zone, "identifier", {u"timeZone"_s});
    const QStringList path {u"timeZone"_s, u"identifier"_s};
    if (!identifier.is_string())
        throw KTDecodingError(KTDecodingError::Kind::typeMismatch, path, u"Expected a string but found %1 instead."_s.arg(jsonTypeName(identifier)));
    const QString name = QString::fromStdString(identifier.get<std::string>());
    std::optional<platform::TimeZone> timeZone = platform::TimeZone::fromIdentifier(name);
    if (!timeZone)
        throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, path, u"Unknown time zone identifier \"%1\"."_s.arg(name));
    return *timeZone;
}

} // namespace

// The zone decides which day a moment falls on: 02:00 GMT on 1 January 2024 is still 31 December
// 2023 in a zone five hours behind.
KTGregorianDate::KTGregorianDate(platform::Date moment, const platform::TimeZone &timeZone)
    : m_timeZone(timeZone)
{
    const platform::DateComponents components
        = gregorianCalendar(timeZone).components(platform::CalendarUnit::Year | platform::CalendarUnit::Month | platform::CalendarUnit::Day, moment);
    m_dayOfMonth = components.day.value_or(0);
    m_month = components.month.value_or(0);
    m_year = components.year.value_or(0);
}

// Takes only the moment and the time zone; the fields are read in the Gregorian calendar even if
// the given date uses another.
KTGregorianDate::KTGregorianDate(const KTCalendarDate &calendarDate)
    : KTGregorianDate(calendarDate.date(), calendarDate.calendar().timeZone())
{
}

KTGregorianDate::KTGregorianDate(qint64 dayOfMonth, qint64 month, qint64 year, const platform::TimeZone &timeZone)
    : m_dayOfMonth(dayOfMonth)
    , m_month(month)
    , m_year(year)
    , m_timeZone(timeZone)
{
}

std::optional<KTGregorianDate> KTGregorianDate::fromString(const QString &text)
{
    // The zone in the text fixes the moment. The fields are then read in the zone of the default
    // calendar, which is the system's.
    const std::optional<KTCalendarDate> parsed = KTCalendarDate::dateWithString(text, u"MM-dd-yyyy z"_s);
    if (!parsed)
        return std::nullopt;
    return KTGregorianDate(*parsed);
}

platform::Date KTGregorianDate::date() const
{
    platform::DateComponents components;
    components.year = clampedToInt(m_year);
    components.month = clampedToInt(m_month);
    components.day = clampedToInt(m_dayOfMonth);
    // The calendar is lenient and rolls any field over, so only numbers too large for it to represent at all
    // fail; those have no day, and the reference date stands in rather than an arbitrary moment.
    return gregorianCalendar(m_timeZone).dateFromComponents(components).value_or(platform::Date {});
}

// Goes through date() so that rolled-over fields count as the day they stand for: 30 February 2023
// gives the number of 2 March 2023, although operator== tells the two apart.
qint64 KTGregorianDate::dayOfCommonEra() const
{
    return KTDates::dayOfCommonEra(gregorianCalendar(m_timeZone), date());
}

Json KTGregorianDate::toJSON() const
{
    Json json = Json::object();
    json["dayOfMonth"] = m_dayOfMonth;
    json["month"] = m_month;
    json["year"] = m_year;
    Json zone = Json::object();
    zone["identifier"] = m_timeZone.identifier().toStdString();
    json["timeZone"] = std::move(zone);
    return json;
}

// The members are read in this order, so the first faulty one decides the error. A month of 14 is
// accepted and kept as it is until date() rolls it over.
KTGregorianDate KTGregorianDate::fromJSON(const Json &json)
{
    const qint64 dayOfMonth = requiredInteger(json, "dayOfMonth");
    const qint64 month = requiredInteger(json, "month");
    const qint64 year = requiredInteger(json, "year");
    return KTGregorianDate(dayOfMonth, month, year, requiredTimeZone(json));
}

bool KTGregorianDate::operator==(const KTGregorianDate &other) const
{
    return m_dayOfMonth == other.m_dayOfMonth && m_month == other.m_month && m_year == other.m_year && m_timeZone == other.m_timeZone;
}

// Only the moment is passed on, so the formatter's own time zone decides which day is printed; it
// has to match the date's zone for the same day to appear.
QString ktStringFromDate(const platform::DateFormatter &formatter, const KTGregorianDate &date)
{
    return formatter.stringFromDate(date.date());
}
