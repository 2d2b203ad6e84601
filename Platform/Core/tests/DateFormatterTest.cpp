/*
 * Checks date formatting and parsing against fixed moments written in UTC, so the results do not
 * depend on the machine's locale or zone. The small helpers build an exact date and a formatter
 * with a fixed locale, zone and pattern. Two parameterised suites run tables of texts through
 * parsing, where an empty expectation means the text must be refused. The single tests then change
 * one setting at a time, such as style, leniency, two-digit start or calendar, and look at what it
 * does to the same formatter.
 */
#include <Platform/Core/Dates/DateFormatter.h>

#include <gtest/gtest.h>

#include <QDateTime>

#include <limits>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{

// Months and days count from 1, and a time left out means midnight UTC, so utcDate(2024, 3, 15) is
// the first moment of that day.
Date utcDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC));
}

// The POSIX locale pins month, weekday and zone names. The zone lookup is dereferenced unchecked,
// so callers must pass an identifier that exists.
DateFormatter posixFormatter(const QString &pattern, const QString &zone = u"UTC"_s)
{
    DateFormatter formatter;
    formatter.setLocale(u"en_US_POSIX"_s);
    formatter.setTimeZone(*TimeZone::fromIdentifier(zone));
    formatter.setDateFormat(pattern);
    return formatter;
}

} // namespace

struct ParseCase
{
    const char *name;
    const char16_t *text;
    // No value means that parsing must fail.
    std::optional<Date> expected;
};

class DateFormatterZoneParse : public testing::TestWithParam<ParseCase>
{
};

// The zone written in the text decides the moment, whatever the formatter's own zone.
TEST_P(DateFormatterZoneParse, MonthDayYearAndZone)
{
    // Tokyo is nine hours ahead of UTC. Were its zone used instead of the one in the text,
    // "03-15-2024 GMT" would come out as 15:00 UTC on the 14th.
    const DateFormatter formatter = posixFormatter(u"MM-dd-yyyy z"_s, u"Asia/Tokyo"_s);
    EXPECT_EQ(formatter.dateFromString(QString::fromUtf16(GetParam().text)), GetParam().expected);
}

// Midnight in the named zone is turned into UTC: EST adds five hours, EDT four and PDT seven,
// while GMT+02:00 goes back to 22:00 on the day before. The refused texts show that the whole text
// must match the pattern, with nothing missing or left over.
INSTANTIATE_TEST_SUITE_P(DateFormatter, DateFormatterZoneParse,
    testing::Values(ParseCase {"GMT", u"03-15-2024 GMT", utcDate(2024, 3, 15)}, ParseCase {"EasternStandard", u"01-02-2024 EST", utcDate(2024, 1, 2, 5)},
        ParseCase {"EasternDaylight", u"07-04-2024 EDT", utcDate(2024, 7, 4, 4)}, ParseCase {"PacificDaylight", u"07-04-2024 PDT", utcDate(2024, 7, 4, 7)},
        ParseCase {"OffsetForm", u"07-04-2024 GMT+02:00", utcDate(2024, 7, 3, 22)}, ParseCase {"TrailingText", u"03-15-2024 GMT tomorrow", std::nullopt},
        ParseCase {"MissingZone", u"03-15-2024", std::nullopt}, ParseCase {"MonthOutOfRange", u"13-15-2024 GMT", std::nullopt},
        ParseCase {"Empty", u"", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DateFormatter, FormatsAcrossADaylightSavingChange)
{
    const DateFormatter formatter = posixFormatter(u"yyyy-MM-dd HH:mm zzz"_s, u"America/New_York"_s);
    // 2024-03-10 02:00 EST: the last minute before and the first after the clocks went forward.
    EXPECT_EQ(formatter.stringFromDate(utcDate(2024, 3, 10, 6, 59)), u"2024-03-10 01:59 EST"_s);
    // One minute of real time moves the wall clock from 01:59 to 03:00, since the offset goes from
    // five hours to four at 07:00 UTC.
    EXPECT_EQ(formatter.stringFromDate(utcDate(2024, 3, 10, 7, 0)), u"2024-03-10 03:00 EDT"_s);
    // The hour repeated in November is told apart by the zone name.
    EXPECT_EQ(formatter.stringFromDate(utcDate(2024, 11, 3, 5, 30)), u"2024-11-03 01:30 EDT"_s);
    EXPECT_EQ(formatter.stringFromDate(utcDate(2024, 11, 3, 6, 30)), u"2024-11-03 01:30 EST"_s);
}

TEST(DateFormatter, RoundTripsHttpDates)
{
    DateFormatter formatter = posixFormatter(u"EEE, dd MMM yyyy HH:mm:ss zzz"_s, u"GMT"_s);
    const Date date = utcDate(2015, 10, 21, 7, 28);
    EXPECT_EQ(formatter.stringFromDate(date), u"Wed, 21 Oct 2015 07:28:00 GMT"_s);
    EXPECT_EQ(formatter.dateFromString(u"Wed, 21 Oct 2015 07:28:00 GMT"_s), date);
}

TEST(DateFormatter, FractionalSecondsAreTruncated)
{
    const DateFormatter formatter = posixFormatter(u"HH:mm:ss.SSS"_s);
    // Rounding 59.9999 seconds up would carry through to midnight of the next day, so the digits
    // beyond the third are cut off.
    EXPECT_EQ(formatter.stringFromDate(utcDate(2024, 1, 1, 23, 59, 59).addingSeconds(0.9999)), u"23:59:59.999"_s);
    // Moments ICU cannot hold format as nothing rather than as a clamped, wrong time.
    EXPECT_EQ(formatter.stringFromDate(Date::fromSecondsSinceReferenceDate(std::numeric_limits<double>::infinity())), QString());
}

TEST(DateFormatter, LocalesAndStyles)
{
    DateFormatter formatter;
    formatter.setTimeZone(TimeZone::utc());
    EXPECT_EQ(formatter.stringFromDate(Date()), QString()); // neither pattern nor style
    formatter.setLocale(u"de_DE"_s);
    formatter.setDateFormat(u"EEEE, d. MMMM yyyy"_s);
    EXPECT_EQ(formatter.stringFromDate(utcDate(2024, 3, 5)), u"Dienstag, 5. März 2024"_s);

    formatter.setLocale(u"en_US"_s);
    // Setting a style replaces the explicit pattern set above, and the pattern read back is the
    // one the locale gives for that style.
    formatter.setDateStyle(DateFormatter::Style::Short);
    EXPECT_EQ(formatter.dateFormat(), u"M/d/yy"_s);
    EXPECT_EQ(formatter.stringFromDate(utcDate(2024, 3, 5)), u"3/5/24"_s);
    formatter.setDateStyle(DateFormatter::Style::Long);
    EXPECT_EQ(formatter.stringFromDate(utcDate(2024, 3, 5)), u"March 5, 2024"_s);
}

TEST(DateFormatter, LenientParsingAcceptsRolledOverFields)
{
    DateFormatter formatter = posixFormatter(u"yyyy-MM-dd"_s);
    EXPECT_FALSE(formatter.dateFromString(u"2023-02-30"_s));
    // February 2023 has 28 days, so the 30th runs two days over and becomes 2 March. The strict
    // default refuses the same text.
    formatter.setLenient(true);
    EXPECT_EQ(formatter.dateFromString(u"2023-02-30"_s), utcDate(2023, 3, 2));
}

TEST(DateFormatter, TwoDigitYearsFollowTheStartDate)
{
    DateFormatter formatter = posixFormatter(u"yy-MM-dd"_s);
    // Two-digit years fall in the hundred years from this date. 49 would be 1949, before the
    // start, so it becomes 2049, while 50 is 1950.
    formatter.setTwoDigitStartDate(utcDate(1950, 1, 1));
    EXPECT_EQ(formatter.dateFromString(u"49-06-01"_s), utcDate(2049, 6, 1));
    EXPECT_EQ(formatter.dateFromString(u"50-06-01"_s), utcDate(1950, 6, 1));
}

TEST(DateFormatter, CalendarRulesApplyButTheFormatterKeepsItsZone)
{
    // YYYY is the year the week belongs to, not the calendar year, which is why a day in January
    // 2021 prints as 2020. The quoted W is literal text.
    DateFormatter formatter = posixFormatter(u"YYYY-'W'ww-e"_s);
    Calendar iso(Calendar::Identifier::ISO8601);
    iso.setTimeZone(*TimeZone::fromIdentifier(u"Asia/Tokyo"_s));
    formatter.setCalendar(iso);
    // 2021-01-03 00:30 UTC: a Sunday in week 53 of 2020 under ISO rules, seventh day of a Monday week.
    EXPECT_EQ(formatter.stringFromDate(utcDate(2021, 1, 3, 0, 30)), u"2020-W53-7"_s);

    // In New York the same moment is 19:30 on Saturday, hence day 6. Changing the copy's zone must
    // leave the first formatter at UTC, which the last check confirms.
    DateFormatter copy = formatter;
    copy.setTimeZone(*TimeZone::fromIdentifier(u"America/New_York"_s));
    EXPECT_EQ(copy.stringFromDate(utcDate(2021, 1, 3, 0, 30)), u"2020-W53-6"_s);
    EXPECT_EQ(formatter.timeZone(), TimeZone::utc());
}

struct PatternParseCase
{
    const char *name;
    const char16_t *pattern;
    const char16_t *text;
    std::optional<Date> expected;
};

class DateFormatterW3CForms : public testing::TestWithParam<PatternParseCase>
{
};

// Dates without a zone are read in the formatter's zone (here UTC-5 in winter).
TEST_P(DateFormatterW3CForms, ParseWholeText)
{
    const PatternParseCase &c = GetParam();
    EXPECT_EQ(posixFormatter(QString::fromUtf16(c.pattern), u"America/New_York"_s).dateFromString(QString::fromUtf16(c.text)), c.expected);
}

// Fields absent from the pattern start at their first value, so "2024" is midnight on 1 January in
// New York, or 05:00 UTC. An offset in the text wins over that zone: 10:30+0500 is 05:30 UTC. A
// pattern that asks for an offset refuses a text without one.
INSTANTIATE_TEST_SUITE_P(DateFormatter, DateFormatterW3CForms,
    testing::Values(PatternParseCase {"Year", u"yyyy", u"2024", utcDate(2024, 1, 1, 5)},
        PatternParseCase {"YearMonth", u"yyyy'-'MM", u"2024-02", utcDate(2024, 2, 1, 5)},
        PatternParseCase {"Day", u"yyyy'-'MM'-'dd", u"2024-02-29", utcDate(2024, 2, 29, 5)},
        PatternParseCase {"MinutesWithOffset", u"yyyy'-'MM'-'dd'T'HH:mmZ", u"2024-02-29T10:30+0500", utcDate(2024, 2, 29, 5, 30)},
        PatternParseCase {"Fraction", u"yyyy'-'MM'-'dd'T'HH:mm:ss'.'SSSZ", u"2024-02-29T10:30:00.500+0000", utcDate(2024, 2, 29, 10, 30).addingSeconds(0.5)},
        PatternParseCase {"TimeWithoutZone", u"yyyy'-'MM'-'dd'T'HH:mm:ssZ", u"2024-02-29T10:30:00", std::nullopt},
        PatternParseCase {"NotALeapYear", u"yyyy'-'MM'-'dd", u"2023-02-29", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });
