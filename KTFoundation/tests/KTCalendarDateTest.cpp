/*
 * Checks the calendar-bound date type: parsing, components, day counts, arithmetic, conversion,
 * JSON and text output, along with the wording for nearby days. Expected values are built as UTC
 * moments by the helpers at the top, so that they do not depend on the local zone, while the code
 * under test runs in New York time. The parsers are driven by tables of ParseCase, where an absent
 * expectation means the text must be refused. Tests that depend on the current time install a
 * manual clock for their scope. Two tests use several threads, released together by a latch, to
 * show that shared values stay the same.
 */
#include <KTFoundation/Dates/KTCalendarDate.h>
#include <KTFoundation/Dates/KTNaturalLanguageDate.h>
#include <KTFoundation/Errors/KTDecodingError.h>
#include <KTFoundation/Errors/KTException.h>

#include <Platform/Core/Dates/Clock.h>

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <array>
#include <latch>
#include <thread>

using namespace Qt::StringLiterals;
using platform::Calendar;
using platform::Date;
using platform::TimeZone;
using Json = nlohmann::ordered_json;

namespace
{
Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC));
}

// The zone is dereferenced without a check, so the identifier must be one that the platform knows.
Calendar calendarIn(const char16_t *identifier)
{
    Calendar calendar(Calendar::Identifier::Gregorian);
    calendar.setTimeZone(*TimeZone::fromIdentifier(QString::fromUtf16(identifier)));
    return calendar;
}

KTCalendarDate utcDate(int year, int month, int day, int hour = 0, int minute = 0)
{
    return KTCalendarDate(utc(year, month, day, hour, minute), calendarIn(u"UTC"));
}

// One row of a parser table; expected is empty when the text must be refused.
struct ParseCase
{
    const char *name;
    const char16_t *text;
    std::optional<Date> expected;
};

// GoogleTest accepts just letters, digits and underscores in these names, and they must be unique
// within a table.
std::string caseName(const testing::TestParamInfo<ParseCase> &info)
{
    return info.param.name;
}
} // namespace

// The tests run in America/New_York, so "local midnight" is 05:00 UTC in winter and 04:00 UTC in summer.
class KTCalendarDateW3C : public testing::TestWithParam<ParseCase>
{
};

TEST_P(KTCalendarDateW3C, Parses)
{
    const std::optional<KTCalendarDate> parsed = KTCalendarDate::dateWithW3CDatetimeString(QString::fromUtf16(GetParam().text));
    // Stops the test on a mismatch, so the expected value below is dereferenced only when it
    // exists.
    ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value());
    if (parsed) {
        EXPECT_EQ(parsed->date(), *GetParam().expected);
    }
}

// Dates without a time mean local midnight, while an offset is subtracted to reach UTC:
// 10:30+05:00 is 05:30 and 10:30-08:00 is 18:30. A time without a zone is refused here, unlike in
// the ISO 8601 table.
INSTANTIATE_TEST_SUITE_P(Table, KTCalendarDateW3C,
    testing::Values(ParseCase {"YearIsLocalMidnightOfNewYear", u"2024", utc(2024, 1, 1, 5)}, ParseCase {"YearMonth", u"2024-01", utc(2024, 1, 1, 5)},
        ParseCase {"Date", u"2024-01-05", utc(2024, 1, 5, 5)}, ParseCase {"SummerDate", u"2024-07-05", utc(2024, 7, 5, 4)},
        ParseCase {"Zulu", u"2024-01-05T10:30:00Z", utc(2024, 1, 5, 10, 30)},
        ParseCase {"OffsetWithColon", u"2024-01-05T10:30:00+05:00", utc(2024, 1, 5, 5, 30)},
        ParseCase {"OffsetWithoutColon", u"2024-01-05T10:30:00+0530", utc(2024, 1, 5, 5, 0)},
        ParseCase {"MinutesOnlyNegativeOffset", u"2024-01-05T10:30-08:00", utc(2024, 1, 5, 18, 30)},
        ParseCase {"FractionKept", u"2024-01-05T10:30:00.250Z", utc(2024, 1, 5, 10, 30).addingSeconds(0.25)},
        ParseCase {"NoZoneGivesNothing", u"2024-01-05T10:30", std::nullopt}, ParseCase {"SecondsWithoutZone", u"2024-01-05T10:30:00", std::nullopt},
        ParseCase {"Empty", u"", std::nullopt}, ParseCase {"Garbage", u"yesterday", std::nullopt}),
    caseName);

class KTCalendarDateISO8601 : public testing::TestWithParam<ParseCase>
{
};

TEST_P(KTCalendarDateISO8601, Parses)
{
    const std::optional<KTCalendarDate> parsed = KTCalendarDate::dateWithISO8601DatetimeString(QString::fromUtf16(GetParam().text));
    ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value());
    if (parsed) {
        EXPECT_EQ(parsed->date(), *GetParam().expected);
    }
}

// A time without a zone is local here: 10:30 is 15:30 UTC in winter and 14:30 in summer. Some
// forms are read in part. 20240105T103000Z keeps just its date and gives 05:00 UTC, and
// 10:30:00.5Z loses both fraction and zone, so it is read as 10:30 local time.
INSTANTIATE_TEST_SUITE_P(Table, KTCalendarDateISO8601,
    testing::Values(ParseCase {"BasicDateExtendedTimeZulu", u"20240105T10:30:00Z", utc(2024, 1, 5, 10, 30)},
        ParseCase {"BasicTimeFallsBackToDateOnly", u"20240105T103000Z", utc(2024, 1, 5, 5)},
        ParseCase {"OffsetHoursMinutes", u"2024-01-05T10:30:00+0530", utc(2024, 1, 5, 5, 0)},
        ParseCase {"NoZoneIsLocal", u"2024-01-05T10:30:00", utc(2024, 1, 5, 15, 30)},
        ParseCase {"NoZoneInSummerIsLocal", u"2024-07-05T10:30:00", utc(2024, 7, 5, 14, 30)},
        ParseCase {"MinutesWithZone", u"2024-01-05T10:30-0100", utc(2024, 1, 5, 11, 30)}, ParseCase {"HourWithZone", u"2024-01-05T10Z", utc(2024, 1, 5, 10)},
        ParseCase {"DateIsLocalMidnight", u"2024-01-05", utc(2024, 1, 5, 5)}, ParseCase {"BasicDate", u"20240105", utc(2024, 1, 5, 5)},
        ParseCase {"FractionAndZoneDropped", u"2024-01-05T10:30:00.5Z", utc(2024, 1, 5, 15, 30)}, ParseCase {"Garbage", u"5 January 2024", std::nullopt},
        ParseCase {"Empty", u"", std::nullopt}),
    caseName);

TEST(KTCalendarDate, UnicodeFormatMustMatchWholeText)
{
    EXPECT_EQ(KTCalendarDate::dateWithString(u"2024-01-05"_s, u"yyyy-MM-dd"_s)->date(), utc(2024, 1, 5, 5));
    // Text left over after the pattern makes the whole parse fail.
    EXPECT_EQ(KTCalendarDate::dateWithString(u"2024-01-05 and more"_s, u"yyyy-MM-dd"_s), std::nullopt);
    EXPECT_EQ(KTCalendarDate::dateWithStringCalendarFormat(u"2024-01-05"_s, u"yyyy-MM-dd"_s)->date(), utc(2024, 1, 5, 5));
    // The closing Z satisfies %z and stands for UTC, so the result is 10:00 UTC, not local time.
    EXPECT_EQ(KTCalendarDate::dateWithStringLegacyCalendarFormat(u"2024-01-05T10:00:00Z"_s, u"%Y-%m-%dT%H:%M:%S%z"_s)->date(), utc(2024, 1, 5, 10));
    EXPECT_EQ(KTCalendarDate::dateWithStringLegacyCalendarFormat(QString(), u"%Y"_s), std::nullopt);
    EXPECT_EQ(KTCalendarDate::dateStringWithTrailingZNormalized(u"10:00Z"_s), u"10:00+0000"_s);
    // A Z that is not the last character is left alone.
    EXPECT_EQ(KTCalendarDate::dateStringWithTrailingZNormalized(u"Zulu"_s), u"Zulu"_s);
}

TEST(KTCalendarDate, ComponentsReadThroughItsCalendar)
{
    KTCalendarDate date = utcDate(2024, 3, 15, 2, 20);
    EXPECT_EQ(date.monthOfYear(), 3);
    EXPECT_EQ(date.dayOfMonth(), 15);
    EXPECT_EQ(date.hourOfDay(), 2);
    EXPECT_EQ(date.dayOfWeek(), 5); // a Friday

    // Another calendar changes every component read afterwards, not the moment.
    date.setCalendar(calendarIn(u"America/Los_Angeles"));
    // Los Angeles is seven hours behind UTC by mid-March, so 02:20 on the 15th reads as 19:20 on
    // the 14th.
    EXPECT_EQ(date.dayOfMonth(), 14);
    EXPECT_EQ(date.hourOfDay(), 19);
    EXPECT_EQ(date, utcDate(2024, 3, 15, 2, 20));

    // Weekdays count from Sunday as 0 to Saturday as 6.
    EXPECT_EQ(utcDate(2024, 1, 7).dayOfWeek(), 0); // Sunday
    EXPECT_EQ(utcDate(2024, 1, 6).dayOfWeek(), 6); // Saturday
}

TEST(KTCalendarDate, DayOfCommonEraFollowsTheCalendarsDay)
{
    // The count takes 1 January of year 1 in the proleptic Gregorian calendar as day 1. The number
    // holds from midnight to midnight, as the next line shows.
    EXPECT_EQ(utcDate(2000, 1, 1, 0).dayOfCommonEra(), 730120);
    EXPECT_EQ(utcDate(2000, 1, 1, 23, 59).dayOfCommonEra(), 730120);
    // From 1 January 2000 there are 24 years with six leap days, 8766 days in all, then 60 more to
    // 1 March: 730120 + 8766 + 60 = 738946.
    EXPECT_EQ(utcDate(2024, 3, 1, 12).dayOfCommonEra(), 738946);
    // 03:00 UTC on 1 March is still 29 February in New York.
    EXPECT_EQ(KTCalendarDate(utc(2024, 3, 1, 3), calendarIn(u"America/New_York")).dayOfCommonEra(), 738945);
    // This function receives no calendar. Noon UTC falls on the same day in New York, so the local
    // zone does not change the answer.
    EXPECT_EQ(ktCompatibleDayOfCommonEra(utc(2024, 3, 1, 12)), 738946);
}

TEST(KTCalendarDate, StartAndYearOfCommonEra)
{
    const KTCalendarDate date = utcDate(2024, 6, 1);
    EXPECT_EQ(date.yearOfCommonEra(), 2024);
    // Together with the next line this brackets the turn of the year, where an error of one day
    // would show as a wrong year.
    EXPECT_EQ(utcDate(2024, 1, 1, 12).yearOfCommonEra(), 2024);
    EXPECT_EQ(utcDate(2023, 12, 31, 23, 59).yearOfCommonEra(), 2023);
    // The start is the same whichever date is asked for it.
    EXPECT_EQ(date.dateForStartOfCommonEra(), utcDate(1990, 1, 1).dateForStartOfCommonEra());
}

// Registered to run in a process of its own, so that the first request really is this test's.
TEST(KTCalendarDate, StartOfCommonEraIsOneValueWhenFirstRequestsRace)
{
    // Each thread asks with a calendar in another zone: whichever comes first decides, and all agree.
    const std::array<const char16_t *, 4> zones {u"UTC", u"Asia/Tokyo", u"America/Los_Angeles", u"Europe/Paris"};
    std::array<double, 4> starts {};
    // Holds the threads until all four have built their date, so that their first requests come as
    // close together as possible.
    std::latch start(std::ptrdiff_t(zones.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        // The index is copied because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            const KTCalendarDate date(utc(2024, 1, 1), calendarIn(zones[i]));
            start.arrive_and_wait();
            // Each thread writes a slot of its own, so the array needs no lock.
            starts[i] = date.dateForStartOfCommonEra().timeIntervalSinceReferenceDate();
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (double start : starts)
        EXPECT_EQ(start, starts[0]);
    // A later request from the main thread must still get the value that was settled during the
    // race.
    EXPECT_EQ(utcDate(2024, 1, 1).dateForStartOfCommonEra().timeIntervalSinceReferenceDate(), starts[0]);
}

TEST(KTCalendarDate, OneDateReadFromManyThreadsGivesOneAnswer)
{
    const KTCalendarDate date(utc(2024, 3, 1, 12), calendarIn(u"America/New_York"));
    const KTCalendarDate other(utc(1999, 12, 31, 23), date.calendar()); // shares the calendar's settings
    constexpr int threadCount = 4;
    // One counter per thread avoids sharing between them; the counts are read after the threads
    // are joined.
    std::array<int, threadCount> wrong {};
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < 20000; ++i) {
                // Parity switches between the two dates, shifted by thread number: in the first
                // round threads 0 and 2 read one date while 1 and 3 read the other.
                const bool first = (i + t) % 2 == 0;
                const qint64 day = first ? date.dayOfCommonEra() : other.dayOfCommonEra();
                // Both moments fall on the same day in New York as in UTC: noon is 07:00 there,
                // and 23:00 is 18:00. 31 December 1999 is one day before 730120.
                if (day != (first ? 738946 : 730119))
                    ++wrong[std::size_t(t)];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(wrong[std::size_t(t)], 0) << "thread " << t;
}

TEST(KTCalendarDate, MonthHelpers)
{
    const KTCalendarDate first = utcDate(2024, 3, 15, 14, 20).firstDayOfMonth();
    // Only the day moves to the first; the time of day stays at 14:20.
    EXPECT_EQ(first, utcDate(2024, 3, 1, 14, 20));

    EXPECT_FALSE(utcDate(2024, 1, 31).isInSameMonthAs(utcDate(2024, 2, 1)));
    EXPECT_TRUE(utcDate(2024, 1, 1).isInSameMonthAs(utcDate(2024, 1, 31, 23)));
    // The same month number in another year does not count as the same month.
    EXPECT_FALSE(utcDate(2023, 1, 10).isInSameMonthAs(utcDate(2024, 1, 10)));

    EXPECT_TRUE(utcDate(2024, 1, 5, 1).isInSameDayAs(utcDate(2024, 1, 5, 23)));
    // Two hours apart, but on either side of midnight.
    EXPECT_FALSE(utcDate(2024, 1, 5, 23).isInSameDayAs(utcDate(2024, 1, 6, 1)));
}

TEST(KTCalendarDate, AddingComponents)
{
    // The arguments run from years down to seconds. 31 January plus a month has no 31st to land
    // on, so it becomes the last day of February, the 29th in 2024.
    EXPECT_EQ(utcDate(2024, 1, 31).dateByAddingYears(0, 1, 0, 0, 0, 0), utcDate(2024, 2, 29));
    // A year leads to 31 January 2025, a day to 1 February, and the rest to 02:03.
    EXPECT_EQ(utcDate(2024, 1, 31).dateByAddingYears(1, 0, 1, 2, 3, 0), utcDate(2025, 2, 1, 2, 3));
    // Adding a day across the spring change in New York keeps the wall-clock time.
    const KTCalendarDate beforeChange(utc(2024, 3, 9, 17), calendarIn(u"America/New_York"));
    // 17:00 UTC is noon in New York on 9 March. Noon on the 10th is already daylight time, or
    // 16:00 UTC, so the added day lasts 23 hours.
    EXPECT_EQ(beforeChange.dateByAddingYears(0, 0, 1, 0, 0, 0).date(), utc(2024, 3, 10, 16));
}

TEST(KTCalendarDate, EqualityAndOrderIgnoreTheCalendar)
{
    const KTCalendarDate a(utc(2024, 1, 5), calendarIn(u"UTC"));
    const KTCalendarDate b(utc(2024, 1, 5), calendarIn(u"Asia/Tokyo"));
    EXPECT_EQ(a, b);
    // Midnight UTC is 09:00 in Tokyo, yet neither date comes first, which keeps the order
    // consistent with equality.
    EXPECT_FALSE(a.isEarlierThan(b));
    EXPECT_FALSE(b.isEarlierThan(a));
    EXPECT_TRUE(a.isEarlierThan(utcDate(2024, 1, 6)));
    EXPECT_TRUE(a < utcDate(2024, 1, 6));
    EXPECT_TRUE(utcDate(2024, 1, 6) >= a);
}

TEST(KTCalendarDate, ConvertingDynamicValues)
{
    // Fixes the current time for this scope, so that the fallback to now below has a known value.
    platform::ScopedClock clock(std::make_shared<platform::ManualClock>(utc(2024, 2, 2, 12)));
    const KTCalendarDate tokyo(utc(2024, 1, 5), calendarIn(u"Asia/Tokyo"));
    const KTCalendarDate same = KTCalendarDate::ktCalendarDateWithDate(QVariant::fromValue(tokyo));
    EXPECT_EQ(same, tokyo);
    // Equality ignores the calendar, so its survival has to be checked separately.
    EXPECT_EQ(same.calendar().timeZone(), tokyo.calendar().timeZone());

    EXPECT_EQ(KTCalendarDate::ktCalendarDateWithDate(QVariant::fromValue(utc(2024, 1, 5))), tokyo);
    EXPECT_EQ(KTCalendarDate::ktCalendarDateWithDate(QDateTime(QDate(2024, 1, 5), QTime(0, 0), Qt::UTC)), tokyo);
    // A null value falls back to the current time, and so does the plain number below.
    EXPECT_EQ(KTCalendarDate::ktCalendarDateWithDate(QVariant()).date(), utc(2024, 2, 2, 12));
    EXPECT_EQ(KTCalendarDate::ktCalendarDateWithDate(42).date(), utc(2024, 2, 2, 12));
    try {
        // Unlike null or a number, a string throws instead of falling back.
        KTCalendarDate::ktCalendarDateWithDate(u"2024-01-05"_s);
        FAIL() << "a string was accepted as a date";
    } catch (const KTException &exception) {
        EXPECT_EQ(exception.name(), u"Postwick Data Error"_s);
    }
}

TEST(KTCalendarDate, JSONHoldsOnlyTheInterval)
{
    const KTCalendarDate date(utc(2024, 1, 5).addingSeconds(0.5), calendarIn(u"Asia/Tokyo"));
    const Json json = date.toJSON();
    // From the reference date, 1 January 2001, to 5 January 2024 there are 8404 days, or 726105600
    // seconds; the half second is kept.
    EXPECT_EQ(json, Json::parse(R"({"timeIntervalSinceReferenceDate":726105600.5})"));
    const KTCalendarDate decoded = KTCalendarDate::fromJSON(json);
    EXPECT_EQ(decoded, date);
    // The zone is not written to the JSON, so the decoded date takes the system's zone and not
    // Tokyo.
    EXPECT_EQ(decoded.calendar().timeZone(), TimeZone::systemDefault());
    EXPECT_EQ(KTCalendarDate::fromJSON(Json::parse(R"({"timeIntervalSinceReferenceDate":10})")).timeIntervalSinceReferenceDate(), 10.0);

    // In turn: a missing key, a number given as text, a key in the wrong case, and a value that is
    // not an object.
    for (const char *bad : {R"({})", R"({"timeIntervalSinceReferenceDate":"10"})", R"({"TimeIntervalSinceReferenceDate":10})", R"(10)"})
        EXPECT_THROW(KTCalendarDate::fromJSON(Json::parse(bad)), KTDecodingError) << bad;
}

TEST(KTCalendarDate, Descriptions)
{
    const KTCalendarDate date(utc(2024, 1, 5, 23, 30, 15), calendarIn(u"Asia/Tokyo"));
    // A basic date with an extended time, the same mixed form that the first row of the ISO 8601
    // table reads back.
    EXPECT_EQ(date.descriptionAsGMTISO8601Format(), u"20240105T23:30:15Z"_s);
    // Tokyo is nine hours ahead of UTC, so the text is already on the next day. A zone passed
    // explicitly, as below, takes precedence over the calendar's.
    EXPECT_EQ(date.descriptionWithUnicodeDateFormat(u"yyyy-MM-dd HH:mm"_s), u"2024-01-06 08:30"_s);
    EXPECT_EQ(date.descriptionWithUnicodeDateFormat(u"yyyy-MM-dd HH:mm"_s, TimeZone::utc()), u"2024-01-05 23:30"_s);
    EXPECT_EQ(date.descriptionWithUnicodeDateFormat(u"EEEE d MMMM"_s, TimeZone::utc(), u"fr_FR"_s), u"vendredi 5 janvier"_s);
}

TEST(KTCalendarDate, GMTStampKeepsWesternDigitsInAnyLocale)
{
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    // Egyptian Arabic formats numbers with its own digits by default, which would show up in the
    // stamp if it followed the default locale.
    icu::Locale::setDefault(icu::Locale("ar_EG"), status);
    const QString stamp = utcDate(2024, 1, 5, 23, 30).descriptionAsGMTISO8601Format();
    // The default locale belongs to the whole process, so it is put back before the result is
    // checked.
    icu::Locale::setDefault(previous, status);
    EXPECT_EQ(stamp, u"20240105T23:30:00Z"_s);
}

// The offset is counted from the test's fixed now, with negative values in the past.
struct NaturalCase
{
    const char *name;
    double secondsFromNow;
    const char16_t *prefix; // nullptr: the short date and time, no prefix
};

class KTNaturalLanguage : public testing::TestWithParam<NaturalCase>
{
};

TEST_P(KTNaturalLanguage, NamesNearbyDays)
{
    // Now is 15:00 on Friday 5 January 2024 in New York.
    platform::ScopedClock clock(std::make_shared<platform::ManualClock>(utc(2024, 1, 5, 20)));
    const QString text = ktNaturalLanguageDescription(utc(2024, 1, 5, 20).addingSeconds(GetParam().secondsFromNow));
    if (GetParam().prefix) {
        EXPECT_TRUE(text.startsWith(QString::fromUtf16(GetParam().prefix))) << text.toStdString();
        // The placeholder in the localized pattern must have been replaced by the time.
        EXPECT_FALSE(text.contains(u"%@"_s));
        // The offsets are whole hours, so the minutes cannot contain 24 and a match would come
        // from the year.
        EXPECT_FALSE(text.contains(u"24"_s)) << "the time alone follows the prefix: " << text.toStdString();
    } else {
        EXPECT_FALSE(text.startsWith(u"Today"_s) || text.startsWith(u"Yesterday"_s) || text.startsWith(u"Tomorrow"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"24"_s)) << "a short date names the year: " << text.toStdString();
    }
}

// Calendar days decide, not elapsed hours. From 15:00, 17 hours back is 22:00 yesterday and 10
// hours ahead is 01:00 tomorrow, though both are less than a day away; 40 hours back is 23:00 two
// days earlier and gets no prefix.
INSTANTIATE_TEST_SUITE_P(Cases, KTNaturalLanguage,
    testing::Values(NaturalCase {"HourAgo", -3600, u"Today, "}, NaturalCase {"LaterToday", 8 * 3600, u"Today, "},
        NaturalCase {"LastNightIsYesterday", -17 * 3600, u"Yesterday, "}, NaturalCase {"AfterMidnightIsTomorrow", 10 * 3600, u"Tomorrow, "},
        NaturalCase {"TwoDaysAgo", -40 * 3600, nullptr}, NaturalCase {"ThreeDaysAgo", -3 * 86400, nullptr}, NaturalCase {"InAWeek", 7 * 86400, nullptr}),
    [](const testing::TestParamInfo<NaturalCase> &info) { return std::string(info.param.name); });
