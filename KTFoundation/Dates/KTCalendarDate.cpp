/*
 * Reads the fields of a moment through a calendar, moves the moment by calendar amounts, and
 * converts it from and to text, dynamic values and JSON. The moment is a count of seconds and each
 * field is worked out anew through m_calendar, so replacing the calendar changes the fields but
 * not the moment. The parsers choose a pattern, hand the text to a Unicode or a legacy formatter
 * and return a date in the default calendar. The start of the common era is kept once for the
 * whole process and feeds yearOfCommonEra().
 */
#include <KTFoundation/Dates/KTCalendarDate.h>

#include <KTFoundation/Dates/KTDayOfCommonEra_p.h>
#include <KTFoundation/Dates/KTLegacyDateFormatter.h>
#include <KTFoundation/Errors/KTDecodingError.h>
#include <KTFoundation/Errors/KTException.h>
#include <KTFoundation/Logging.h>

#include <QDateTime>

#include <array>
#include <tuple>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using platform::CalendarUnit;

namespace
{

const QString kPOSIXLocale = u"en_US_POSIX"_s;

platform::DateComponents componentsOf(const platform::Calendar &calendar, platform::Date date)
{
    return calendar.components(
        CalendarUnit::Year | CalendarUnit::Month | CalendarUnit::Day | CalendarUnit::Hour | CalendarUnit::Minute | CalendarUnit::Second | CalendarUnit::Weekday,
        date);
}

// The user's locale: what a formatter uses when nobody sets one.
QString userLocale()
{
    return platform::DateFormatter().locale();
}

} // namespace

KTCalendarDate::KTCalendarDate()
    : KTCalendarDate(platform::Date::now().secondsSinceReferenceDate)
{
}

KTCalendarDate::KTCalendarDate(double timeIntervalSinceReferenceDate)
    : KTCalendarDate(timeIntervalSinceReferenceDate, std::nullopt)
{
}

// The constructors that take no calendar delegate to this one, so the default is chosen here, and
// a new calendar is built for each such date.
KTCalendarDate::KTCalendarDate(double timeIntervalSinceReferenceDate, std::optional<platform::Calendar> calendar)
    : m_timeSinceReferenceDate(timeIntervalSinceReferenceDate)
    , m_calendar(calendar ? std::move(*calendar) : defaultCalendar())
{
}

KTCalendarDate::KTCalendarDate(platform::Date date, platform::Calendar calendar)
    : m_timeSinceReferenceDate(date.secondsSinceReferenceDate)
    , m_calendar(std::move(calendar))
{
}

platform::Calendar KTCalendarDate::defaultCalendar()
{
    // A plain Gregorian calendar: only the first weekday comes from the user's locale.
    platform::Calendar calendar(platform::Calendar::Identifier::Gregorian);
    calendar.setLocale(kPOSIXLocale);
    // Set after the locale, so the user's first weekday stands whatever the locale above implies.
    calendar.setFirstWeekday(platform::Calendar::current().firstWeekday());
    return calendar;
}

// The checks compare exact types. A KTCalendarDate keeps its own calendar; the other kinds carry
// over only their moment, so a QDateTime's time zone is dropped. An invalid QDateTime falls
// through to the current moment.
KTCalendarDate KTCalendarDate::ktCalendarDateWithDate(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<KTCalendarDate>())
        return value.value<KTCalendarDate>();
    // Must come before the fallback: otherwise misplaced text would silently turn into the current
    // moment.
    if (value.metaType() == QMetaType::fromType<QString>())
        throw KTException(u"Postwick Data Error"_s,
            u"The application expected an NSDate type but a string was discovered instead. Please report this error to Fenwary Software!"_s);
    if (value.metaType() == QMetaType::fromType<platform::Date>())
        return KTCalendarDate(value.value<platform::Date>().secondsSinceReferenceDate);
    if (value.metaType() == QMetaType::fromType<QDateTime>() && value.toDateTime().isValid())
        return KTCalendarDate(platform::Date::fromQDateTime(value.toDateTime()).secondsSinceReferenceDate);
    return KTCalendarDate();
}

qint64 KTCalendarDate::monthOfYear() const
{
    return m_calendar.component(CalendarUnit::Month, date());
}

qint64 KTCalendarDate::dayOfMonth() const
{
    return m_calendar.component(CalendarUnit::Day, date());
}

qint64 KTCalendarDate::dayOfWeek() const
{
    return m_calendar.component(CalendarUnit::Weekday, date()) - 1;
}

qint64 KTCalendarDate::hourOfDay() const
{
    return m_calendar.component(CalendarUnit::Hour, date());
}

// The number comes from the fields, not from elapsed seconds, so all moments of one calendar day
// give the same result. For 5 March 2024, y is 2023 and 365 * 2023 + 505 - 20 + 5 = 738885; adding
// 59 days before March, 5 for the day and 1 for the leap day gives 738950.
qint64 KTCalendarDate::dayOfCommonEra() const
{
    return KTDates::dayOfCommonEra(m_calendar, date());
}

KTCalendarDate KTCalendarDate::dateForStartOfCommonEra() const
{
    // Made once by whichever date asks first; a function-local static is initialised exactly once even
    // when first requests race on several threads.
    static const double start = [this] {
        platform::DateComponents components;
        components.year = 1;
        components.month = 1;
        components.day = 1;
        return m_calendar.dateFromComponents(components).value_or(platform::Date::distantPast()).secondsSinceReferenceDate;
    }();
    // The static holds only the seconds; the date returned has the default calendar, whichever
    // calendar made the value.
    return KTCalendarDate(start);
}

// Subtracts the year fields, takes one off if the last year is incomplete, then adds 1 because
// counting starts at year 1. With a start of midnight on 1 January of year 1, 5 March 2024 gives
// 2024 - 1 = 2023 and a result of 2024.
qint64 KTCalendarDate::yearOfCommonEra() const
{
    const KTCalendarDate start = dateForStartOfCommonEra();
    const platform::DateComponents from = componentsOf(m_calendar, start.date());
    const platform::DateComponents to = componentsOf(m_calendar, date());
    qint64 years = qint64(to.year.value_or(0)) - from.year.value_or(0);
    const auto withinYear = [](const platform::DateComponents &c) {
        // Tuples compare from left to right, so the day counts only when the months are equal, and
        // so on down to the second.
        return std::make_tuple(c.month.value_or(0), c.day.value_or(0), c.hour.value_or(0), c.minute.value_or(0), c.second.value_or(0));
    };
    // Whole years only: a year is complete once the same point of the following year is reached.
    if (years > 0 && withinYear(to) < withinYear(from))
        --years;
    return years + 1;
}

KTCalendarDate KTCalendarDate::firstDayOfMonth() const
{
    // On the 17th this adds 1 - 17 = -16 days, on the 1st 0. Moving by days rather than seconds
    // leaves it to the calendar to keep the time of day.
    return dateByAddingYears(0, 0, int(1 - dayOfMonth()), 0, 0, 0);
}

// Both moments are read through this date's calendar and the other's is ignored, so swapping the
// two dates can change the answer when their time zones differ.
bool KTCalendarDate::isInSameDayAs(const KTCalendarDate &other) const
{
    return m_calendar.isDate(date(), other.date());
}

bool KTCalendarDate::isInSameMonthAs(const KTCalendarDate &other) const
{
    const platform::CalendarUnits units = CalendarUnit::Year | CalendarUnit::Month;
    const platform::DateComponents mine = m_calendar.components(units, date());
    const platform::DateComponents theirs = m_calendar.components(units, other.date());
    return mine.year == theirs.year && mine.month == theirs.month;
}

// The result keeps this date's calendar, whereas the parsers return dates in the default one.
// Negative amounts move backwards, which firstDayOfMonth() relies on.
KTCalendarDate KTCalendarDate::dateByAddingYears(int years, int months, int days, int hours, int minutes, int seconds) const
{
    platform::DateComponents components;
    components.year = years;
    components.month = months;
    components.day = days;
    components.hour = hours;
    components.minute = minutes;
    components.second = seconds;
    const std::optional<platform::Date> result = m_calendar.dateByAddingComponents(components, date());
    // Only amounts beyond what the calendar can represent fail; the date then stays where it is.
    return KTCalendarDate(result.value_or(date()), m_calendar);
}

platform::DateFormatter KTCalendarDate::dateFormatterWithFormat(const QString &unicodeDateFormat)
{
    platform::DateFormatter formatter;
    formatter.setLocale(kPOSIXLocale);
    formatter.setCalendar(defaultCalendar());
    formatter.setDateFormat(unicodeDateFormat);
    return formatter;
}

std::optional<KTCalendarDate> KTCalendarDate::dateWithString(const QString &string, const QString &unicodeDateFormat)
{
    const std::optional<platform::Date> parsed = dateFormatterWithFormat(unicodeDateFormat).dateFromString(string);
    if (!parsed)
        return std::nullopt;
    return KTCalendarDate(parsed->secondsSinceReferenceDate);
}

std::optional<KTCalendarDate> KTCalendarDate::dateWithStringLegacyCalendarFormat(const QString &string, const QString &legacyFormat)
{
    if (string.isNull())
        return std::nullopt;
    const std::optional<platform::Date> parsed = KTLegacyDateFormatter(legacyFormat).dateFromString(dateStringWithTrailingZNormalized(string));
    if (!parsed)
        return std::nullopt;
    return KTCalendarDate(parsed->secondsSinceReferenceDate);
}

std::optional<KTCalendarDate> KTCalendarDate::dateWithStringCalendarFormat(const QString &string, const QString &format)
{
    qCWarning(lcKTFoundation, "Programmer error: Don't use calendarFormat, use unicodeDateFormat or legacyCalendarFormat to clarify intent");
    return dateWithString(string, format);
}

// Only a capital "Z" at the very end is replaced. The result no longer ends in "Z", so a second
// pass changes nothing; dateWithISO8601DatetimeString() makes one through the legacy parser.
QString KTCalendarDate::dateStringWithTrailingZNormalized(const QString &string)
{
    if (string.endsWith(u'Z'))
        return string.chopped(1) + u"+0000"_s;
    return string;
}

// The pattern is chosen from the length and punctuation of the normalised text, so the order of
// steps matters. In "2024-01-05T10:30+05:00" the zone's colon is removed first, leaving one colon,
// which picks the pattern without seconds; with both colons still there, the pattern with seconds
// would be picked.
std::optional<KTCalendarDate> KTCalendarDate::dateWithW3CDatetimeString(const QString &string)
{
    if (string.isEmpty())
        return std::nullopt;
    QString text = dateStringWithTrailingZNormalized(string);

    // "+05:00" becomes "+0500", the form the zone pattern reads.
    if (text.size() >= 6) {
        const QStringView tail = QStringView(text).right(6);
        // Plain dates reach this test too: "2024-01-05" ends in "-01-05", which starts with a sign
        // but has no colon in fourth place, so it stays unchanged.
        if ((tail[0] == u'+' || tail[0] == u'-') && tail[3] == u':' && tail[1].isDigit() && tail[2].isDigit() && tail[4].isDigit() && tail[5].isDigit())
            text = text.left(text.size() - 3) + text.right(2);
    }

    QString format;
    if (text.size() == 4)
        format = u"yyyy"_s;
    else if (text.size() == 7)
        format = u"yyyy'-'MM"_s;
    else if (text.size() == 10)
        format = u"yyyy'-'MM'-'dd"_s;
    else if (text.contains(u'.'))
        format = u"yyyy'-'MM'-'dd'T'HH:mm:ss'.'SSSZ"_s;
    else if (text.count(u':') == 1)
        format = u"yyyy'-'MM'-'dd'T'HH:mmZ"_s;
    else
        format = u"yyyy'-'MM'-'dd'T'HH:mm:ssZ"_s;
    return dateWithString(text, format);
}

std::optional<KTCalendarDate> KTCalendarDate::dateWithISO8601DatetimeString(const QString &string)
{
    // Extended forms first, then the basic ones; within each, the most precise first.
    static constexpr std::array<const char16_t *, 12> formats {
        u"%Y-%m-%dT%H:%M:%S%z",
        u"%Y-%m-%dT%H:%M:%S",
        u"%Y-%m-%dT%H:%M%z",
        u"%Y-%m-%dT%H:%M",
        u"%Y-%m-%dT%H%z",
        u"%Y-%m-%d",
        u"%Y%m%dT%H:%M:%S%z",
        u"%Y%m%dT%H:%M:%S",
        u"%Y%m%dT%H:%M%z",
        u"%Y%m%dT%H:%M",
        u"%Y%m%dT%H%z",
        u"%Y%m%d",
    };
    const QString text = dateStringWithTrailingZNormalized(string);
    // The first pattern that parses wins, so the order of the table decides between patterns that
    // could both accept a text.
    for (const char16_t *format : formats) {
        if (std::optional<KTCalendarDate> date = dateWithStringLegacyCalendarFormat(text, QString::fromUtf16(format)))
            return date;
    }
    return std::nullopt;
}

QString KTCalendarDate::descriptionWithUnicodeDateFormat(
    const QString &unicodeDateFormat, const platform::TimeZone &timeZone, const std::optional<QString> &locale) const
{
    // The helper supplies the default Gregorian calendar and it stays in place: m_calendar does
    // not shape the text, except that the shortest overload passes its time zone.
    platform::DateFormatter formatter = dateFormatterWithFormat(unicodeDateFormat);
    formatter.setTimeZone(timeZone);
    formatter.setLocale(locale.value_or(userLocale()));
    formatter.setDateFormat(unicodeDateFormat);
    return formatter.stringFromDate(date());
}

QString KTCalendarDate::descriptionWithUnicodeDateFormat(const QString &unicodeDateFormat, const platform::TimeZone &timeZone) const
{
    return descriptionWithUnicodeDateFormat(unicodeDateFormat, timeZone, std::nullopt);
}

QString KTCalendarDate::descriptionWithUnicodeDateFormat(const QString &unicodeDateFormat) const
{
    return descriptionWithUnicodeDateFormat(unicodeDateFormat, m_calendar.timeZone());
}

QString KTCalendarDate::descriptionAsGMTISO8601Format() const
{
    // A machine-readable stamp: in the user's locale it could come out in another script's digits.
    return descriptionWithUnicodeDateFormat(u"yyyyMMdd'T'HH:mm:ss'Z'"_s, platform::TimeZone::fromSecondsFromGMT(0), kPOSIXLocale);
}

// Reading this back gives an equal date, since equality looks at the moment alone, but one with
// the default calendar.
Json KTCalendarDate::toJSON() const
{
    Json json = Json::object();
    json["timeIntervalSinceReferenceDate"] = m_timeSinceReferenceDate;
    return json;
}

// The checks run from the outside in, so each failure gets its own kind. The path is empty while
// the object itself is at fault and names the key once its value is. Whole numbers are accepted as
// well as fractions.
KTCalendarDate KTCalendarDate::fromJSON(const Json &json)
{
    const QString key = u"timeIntervalSinceReferenceDate"_s;
    if (!json.is_object())
        throw KTDecodingError(KTDecodingError::Kind::typeMismatch, {}, u"Expected an object but found %1 instead."_s.arg(QString::fromUtf8(json.type_name())));
    const auto it = json.find("timeIntervalSinceReferenceDate");
    if (it == json.end())
        throw KTDecodingError(KTDecodingError::Kind::keyNotFound, {}, u"No value associated with key \"%1\"."_s.arg(key));
    if (it->is_null())
        throw KTDecodingError(KTDecodingError::Kind::valueNotFound, {key}, u"Expected a number but found null instead."_s);
    if (!it->is_number())
        throw KTDecodingError(KTDecodingError::Kind::typeMismatch, {key}, u"Expected a number but found %1 instead."_s.arg(QString::fromUtf8(it->type_name())));
    return KTCalendarDate(it->get<double>());
}

qint64 ktCompatibleDayOfCommonEra(platform::Date date)
{
    return KTCalendarDate(date.secondsSinceReferenceDate).dayOfCommonEra();
}

// Uses the date's own calendar, unlike the overload for a plain moment, so near midnight the two
// can give different day numbers for the same moment.
qint64 ktCompatibleDayOfCommonEra(const KTCalendarDate &date)
{
    return date.dayOfCommonEra();
}
