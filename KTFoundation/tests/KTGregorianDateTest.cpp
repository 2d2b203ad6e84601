/*
 * Checks a calendar date that carries a time zone, from construction through day numbers, text and
 * JSON. The same moment can fall on different days in different zones, so most tests fix a UTC
 * moment or a zone and compare against results worked out by hand. Day numbers depend on the
 * stored year, month and day alone, whereas date() gives the first moment of that day in its zone.
 * The text tests also rely on the process running with America/New_York as its system zone.
 */
#include <KTFoundation/Dates/KTCalendarDate.h>
#include <KTFoundation/Dates/KTGregorianDate.h>
#include <KTFoundation/Errors/KTDecodingError.h>

#include <Platform/Core/Dates/DateFormatter.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Date;
using platform::TimeZone;
using Json = nlohmann::ordered_json;

namespace
{
// Throws because a function returning a value cannot use a fatal GoogleTest assertion. GoogleTest
// reports the uncaught exception as a failure of the running test.
TimeZone zone(const char16_t *identifier)
{
    std::optional<TimeZone> timeZone = TimeZone::fromIdentifier(QString::fromUtf16(identifier));
    if (!timeZone)
        throw std::runtime_error("unknown zone in test");
    return *timeZone;
}

Date utc(int year, int month, int day, int hour = 0, int minute = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC));
}

// Zones from UTC−11 to UTC+14, with and without daylight saving.
const std::array<const char16_t *, 5> kZones {u"UTC", u"America/New_York", u"Pacific/Kiritimati", u"Pacific/Pago_Pago", u"Australia/Lord_Howe"};
} // namespace

TEST(KTGregorianDate, DayOfAMomentDependsOnTheZone)
{
    // 03:00 UTC on 6 January is 22:00 on the 5th in New York, five hours behind, so the two dates
    // differ by one day number.
    const Date moment = utc(2024, 1, 6, 3);
    const KTGregorianDate newYork(moment, zone(u"America/New_York"));
    EXPECT_EQ(newYork.year(), 2024);
    EXPECT_EQ(newYork.month(), 1);
    EXPECT_EQ(newYork.dayOfMonth(), 5);
    EXPECT_EQ(newYork.timeZone(), zone(u"America/New_York"));

    const KTGregorianDate inUTC(moment, TimeZone::utc());
    EXPECT_EQ(inUTC.dayOfMonth(), 6);
    EXPECT_EQ(inUTC.dayOfCommonEra(), newYork.dayOfCommonEra() + 1);
}

TEST(KTGregorianDate, EqualityNeedsTheSameZone)
{
    // The arguments run day, month, year, the reverse of the utc() helper above.
    const KTGregorianDate a(5, 1, 2024, zone(u"America/New_York"));
    EXPECT_EQ(a, KTGregorianDate(5, 1, 2024, zone(u"America/New_York")));
    EXPECT_NE(a, KTGregorianDate(5, 1, 2024, TimeZone::utc()));
    EXPECT_NE(a, KTGregorianDate(6, 1, 2024, zone(u"America/New_York")));
    // Still the same day number.
    EXPECT_EQ(a.dayOfCommonEra(), KTGregorianDate(5, 1, 2024, TimeZone::utc()).dayOfCommonEra());
}

struct DayNumberCase
{
    const char *name;
    qint64 year;
    qint64 month;
    qint64 day;
    qint64 expected;
};

class KTGregorianDayOfCommonEra : public testing::TestWithParam<DayNumberCase>
{
};

// Stored files and database rows are keyed by these numbers: they must never change.
TEST_P(KTGregorianDayOfCommonEra, IsTheOrdinalDayInEveryZone)
{
    const DayNumberCase &c = GetParam();
    // The day number counts calendar days, not elapsed time, so the same date must give the same
    // number in every zone, however far its midnight lies from UTC's.
    for (const char16_t *identifier : kZones) {
        const KTGregorianDate date(c.day, c.month, c.year, zone(identifier));
        EXPECT_EQ(date.dayOfCommonEra(), c.expected) << QString::fromUtf16(identifier).toStdString();
        // Out-of-range numbers are rolled over when read, but kept as stored.
        EXPECT_EQ(date.month(), c.month);
        EXPECT_EQ(date.dayOfMonth(), c.day);
    }
}

// The neighbouring rows check leap years: 1 March follows 28 February directly in 1900, while 2000
// has a 29th in between. Rolled-over input must agree with the normal form: month 13 of 2023 gives
// 738886, the same as 1 January 2024, and day 0 of March 2024 gives 738945, one less than 1 March.
INSTANTIATE_TEST_SUITE_P(Table, KTGregorianDayOfCommonEra,
    testing::Values(DayNumberCase {"FirstDayOfYearOne", 1, 1, 1, 1}, DayNumberCase {"Y2K", 2000, 1, 1, 730120},
        DayNumberCase {"LeapDay2000", 2000, 2, 29, 730179}, DayNumberCase {"AfterLeapDay2000", 2000, 3, 1, 730180},
        DayNumberCase {"EndOfFebruary1900", 1900, 2, 28, 693654}, DayNumberCase {"March1900IsNotLeap", 1900, 3, 1, 693655},
        DayNumberCase {"NewYearsEve2023", 2023, 12, 31, 738885}, DayNumberCase {"NewYear2024", 2024, 1, 1, 738886},
        DayNumberCase {"FifthOfJanuary2024", 2024, 1, 5, 738890}, DayNumberCase {"March2024", 2024, 3, 1, 738946},
        DayNumberCase {"MonthThirteenRollsIntoNextYear", 2023, 13, 1, 738886}, DayNumberCase {"DayZeroIsLastDayOfPreviousMonth", 2024, 3, 0, 738945}),
    [](const testing::TestParamInfo<DayNumberCase> &info) { return std::string(info.param.name); });

TEST(KTGregorianDate, FirstMomentOfTheDay)
{
    // Local midnight in UTC is 05:00 in the New York winter and 04:00 in summer. Kiritimati is 14
    // hours ahead, so its 5 January begins at 10:00 UTC on the 4th.
    EXPECT_EQ(KTGregorianDate(5, 1, 2024, zone(u"America/New_York")).date(), utc(2024, 1, 5, 5));
    EXPECT_EQ(KTGregorianDate(1, 7, 2024, zone(u"America/New_York")).date(), utc(2024, 7, 1, 4));
    EXPECT_EQ(KTGregorianDate(5, 1, 2024, zone(u"Pacific/Kiritimati")).date(), utc(2024, 1, 4, 10));
}

TEST(KTGregorianDate, DayWhoseMidnightIsSkippedStartsAtTheFirstExistingMoment)
{
    // Daylight saving began at midnight in São Paulo on 4 November 2018: the day starts at 01:00 (−02:00).
    const KTGregorianDate date(4, 11, 2018, zone(u"America/Sao_Paulo"));
    // 01:00 at UTC−2 is 03:00 UTC, the instant at which the clocks jumped forward.
    EXPECT_EQ(date.date(), utc(2018, 11, 4, 3));
    EXPECT_EQ(date.dayOfCommonEra(), KTGregorianDate(4, 11, 2018, TimeZone::utc()).dayOfCommonEra());
    // Taking a moment even slightly too early would land on 3 November, so the round trip guards
    // the choice of the first moment.
    EXPECT_EQ(KTGregorianDate(date.date(), date.timeZone()), date);
}

TEST(KTGregorianDate, FromCalendarDateUsesTheCalendarsZone)
{
    platform::Calendar tokyo(platform::Calendar::Identifier::Gregorian);
    tokyo.setTimeZone(zone(u"Asia/Tokyo"));
    // 20:00 UTC is 05:00 the next morning in Tokyo, so the calendar's zone turns the 5th into the
    // 6th.
    const KTGregorianDate date(KTCalendarDate(utc(2024, 1, 5, 20), tokyo));
    EXPECT_EQ(date, KTGregorianDate(6, 1, 2024, zone(u"Asia/Tokyo")));
}

TEST(KTGregorianDate, FromTextPlacesTheMomentThenTakesTheSystemZone)
{
    // The tests run in America/New_York: midnight GMT on the 15th is the evening of the 14th there.
    const std::optional<KTGregorianDate> date = KTGregorianDate::fromString(u"01-15-2024 GMT"_s);
    ASSERT_TRUE(date);
    EXPECT_EQ(*date, KTGregorianDate(14, 1, 2024, TimeZone::systemDefault()));
    EXPECT_EQ(date->timeZone().identifier(), u"America/New_York"_s);

    // Midnight EST is also midnight in New York in January, so here the day stays the 15th.
    EXPECT_EQ(KTGregorianDate::fromString(u"01-15-2024 EST"_s), KTGregorianDate(15, 1, 2024, TimeZone::systemDefault()));
    EXPECT_EQ(KTGregorianDate::fromString(u"2024-01-15"_s), std::nullopt);
    // The zone is a required part of the text, and the whole string has to match; trailing text is
    // refused rather than ignored.
    EXPECT_EQ(KTGregorianDate::fromString(u"01-15-2024"_s), std::nullopt);
    EXPECT_EQ(KTGregorianDate::fromString(u"01-15-2024 GMT trailing"_s), std::nullopt);
    EXPECT_EQ(KTGregorianDate::fromString(QString()), std::nullopt);
}

TEST(KTGregorianDate, FormatterUsesItsOwnZone)
{
    platform::DateFormatter formatter;
    formatter.setLocale(u"en_US_POSIX"_s);
    formatter.setDateFormat(u"yyyy-MM-dd"_s);
    formatter.setTimeZone(zone(u"America/New_York"));
    EXPECT_EQ(ktStringFromDate(formatter, KTGregorianDate(5, 1, 2024, zone(u"America/New_York"))), u"2024-01-05"_s);
    // Midnight in Tokyo is still the previous day in New York.
    EXPECT_EQ(ktStringFromDate(formatter, KTGregorianDate(5, 1, 2024, zone(u"Asia/Tokyo"))), u"2024-01-04"_s);
}

TEST(KTGregorianDate, JSONFormAndRoundTrip)
{
    const KTGregorianDate date(5, 1, 2024, zone(u"America/New_York"));
    const Json json = date.toJSON();
    // Comparing the dumped text also fixes the key order, which holds because ordered_json keeps
    // keys in insertion order.
    EXPECT_EQ(json.dump(), R"({"dayOfMonth":5,"month":1,"year":2024,"timeZone":{"identifier":"America/New_York"}})");
    EXPECT_EQ(KTGregorianDate::fromJSON(json), date);
    EXPECT_EQ(Json(date).get<KTGregorianDate>(), date);

    // Numbers are kept as stored; other keys are ignored.
    const Json odd = Json::parse(R"({"extra":true,"timeZone":{"identifier":"UTC"},"year":2023,"month":13,"dayOfMonth":1.0})");
    // The day is written as 1.0 and still accepted, since it has no fractional part; 5.5 is
    // refused in the failure cases below. Month 13 is kept as stored and rolled over only for the
    // day number, giving 1 January 2024.
    const KTGregorianDate decoded = KTGregorianDate::fromJSON(odd);
    EXPECT_EQ(decoded.month(), 13);
    EXPECT_EQ(decoded.dayOfCommonEra(), 738886);
}

struct DecodingFailureCase
{
    const char *name;
    const char *json;
    KTDecodingError::Kind kind;
};

class KTGregorianDateDecoding : public testing::TestWithParam<DecodingFailureCase>
{
};

TEST_P(KTGregorianDateDecoding, Fails)
{
    const DecodingFailureCase &c = GetParam();
    // Only KTDecodingError is caught. Any other exception, including a parse error from malformed
    // JSON, escapes and fails the test, so the inputs must be valid JSON with the wrong content.
    try {
        KTGregorianDate::fromJSON(Json::parse(c.json));
        FAIL() << "decoded";
    } catch (const KTDecodingError &error) {
        EXPECT_EQ(error.kind(), c.kind) << error.what();
    }
}

// The kinds separate four situations: a key is absent, a value is null, a value has the wrong JSON
// type, or the type is right but the value cannot be used, such as day 5.5 or an unknown zone.
// Keys are case-sensitive, so "DayOfMonth" counts as absent.
INSTANTIATE_TEST_SUITE_P(Cases, KTGregorianDateDecoding,
    testing::Values(DecodingFailureCase {"MissingTimeZone", R"({"dayOfMonth":5,"month":1,"year":2024})", KTDecodingError::Kind::keyNotFound},
        DecodingFailureCase {"YearAsText", R"({"dayOfMonth":5,"month":1,"year":"2024","timeZone":{"identifier":"UTC"}})", KTDecodingError::Kind::typeMismatch},
        DecodingFailureCase {"NullMonth", R"({"dayOfMonth":5,"month":null,"year":2024,"timeZone":{"identifier":"UTC"}})", KTDecodingError::Kind::valueNotFound},
        DecodingFailureCase {
            "FractionalDay", R"({"dayOfMonth":5.5,"month":1,"year":2024,"timeZone":{"identifier":"UTC"}})", KTDecodingError::Kind::dataCorrupted},
        DecodingFailureCase {
            "UnknownZone", R"({"dayOfMonth":5,"month":1,"year":2024,"timeZone":{"identifier":"Mars/Olympus_Mons"}})", KTDecodingError::Kind::dataCorrupted},
        DecodingFailureCase {"ZoneWithoutIdentifier", R"({"dayOfMonth":5,"month":1,"year":2024,"timeZone":{}})", KTDecodingError::Kind::keyNotFound},
        DecodingFailureCase {"ZoneAsText", R"({"dayOfMonth":5,"month":1,"year":2024,"timeZone":"UTC"})", KTDecodingError::Kind::typeMismatch},
        DecodingFailureCase {
            "KeysDifferInCase", R"({"DayOfMonth":5,"month":1,"year":2024,"timeZone":{"identifier":"UTC"}})", KTDecodingError::Kind::keyNotFound},
        DecodingFailureCase {"NotAnObject", R"([5,1,2024])", KTDecodingError::Kind::typeMismatch}),
    [](const testing::TestParamInfo<DecodingFailureCase> &info) { return std::string(info.param.name); });

TEST(KTGregorianDate, HugeStoredNumbersDoNotBreakTheDayNumber)
{
    // The largest 64-bit year leaves no room for ordinary day arithmetic, so both calls below must
    // cope with values that would overflow.
    const KTGregorianDate date(1, 1, std::numeric_limits<qint64>::max(), TimeZone::utc());
    // No particular value is promised for a date no calendar can hold; it must simply not fail.
    (void)date.dayOfCommonEra();
    (void)date.date();
}
