/*
 * Checks platform::Calendar: splitting dates into components, building dates from them, adding,
 * comparing and counting units, and week rules. Expected moments are given in UTC through small
 * helpers while the calendar works in a named zone, so zone offsets and daylight saving changes
 * show up as differences in the UTC hour. Calculations that have no answer give an empty optional,
 * and the last test reads one const calendar from several threads.
 */
#include <Platform/Core/Dates/Calendar.h>

#include <Platform/Core/Dates/Clock.h>

#include <gtest/gtest.h>

#include <QDateTime>

#include <array>
#include <latch>
#include <limits>
#include <thread>
#include <vector>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{

Date utcDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC));
}

// The locale is fixed so that week rules do not depend on the machine. The zone name must be a
// known one, because the lookup result is dereferenced.
Calendar calendarIn(const QString &zone)
{
    Calendar calendar;
    calendar.setLocale(u"en_US"_s);
    calendar.setTimeZone(*TimeZone::fromIdentifier(zone));
    return calendar;
}

// Other fields stay unset, which is not the same as zero: an unset month counts as January, but
// month 0 rolls back to December of the year before.
DateComponents ymd(int year, int month, int day)
{
    DateComponents parts;
    parts.year = year;
    parts.month = month;
    parts.day = day;
    return parts;
}

} // namespace

TEST(Calendar, ComponentsInTheCalendarZone)
{
    const Calendar calendar = calendarIn(u"America/Los_Angeles"_s);
    // 2024-03-01 05:30:15.25 UTC is still February 29 in Los Angeles.
    const Date date = utcDate(2024, 3, 1, 5, 30, 15).addingSeconds(0.25);
    const DateComponents parts = calendar.components(CalendarUnit::Era | CalendarUnit::Year | CalendarUnit::Month | CalendarUnit::Day | CalendarUnit::Hour
            | CalendarUnit::Minute | CalendarUnit::Second | CalendarUnit::Nanosecond | CalendarUnit::Weekday,
        date);
    DateComponents expected = ymd(2024, 2, 29);
    expected.era = 1;
    expected.hour = 21;
    expected.minute = 30;
    expected.second = 15;
    expected.nanosecond = 250000000;
    expected.weekday = 5; // Thursday
    // The whole value is compared, so a field that was not asked for must stay unset.
    EXPECT_EQ(parts, expected);
    EXPECT_EQ(calendar.component(CalendarUnit::Day, date), 29);

    // This overload uses the zone it is given and records it in the result: 05:30 UTC plus 9 hours
    // is 14:30 on 1 March. The calendar keeps its own zone.
    const DateComponents inTokyo = calendar.components(date, *TimeZone::fromIdentifier(u"Asia/Tokyo"_s));
    EXPECT_EQ(inTokyo.day, 1);
    EXPECT_EQ(inTokyo.hour, 14);
    EXPECT_EQ(inTokyo.timeZone->identifier(), u"Asia/Tokyo"_s);
    EXPECT_EQ(calendar.timeZone().identifier(), u"America/Los_Angeles"_s);
}

struct LenientCase
{
    const char *name;
    DateComponents components;
    Date expected;
};

class CalendarLenient : public testing::TestWithParam<LenientCase>
{
};

TEST_P(CalendarLenient, OutOfRangeFieldsRollOver)
{
    Calendar calendar = calendarIn(u"UTC"_s);
    EXPECT_EQ(calendar.dateFromComponents(GetParam().components), GetParam().expected);
}

// Overflow carries into the next larger field in either direction. Day 0 is the last day of the
// month before, so day -1 of January 2024 is one day earlier still, 30 December 2023; day 31 of
// April is one past 30 and gives 1 May.
INSTANTIATE_TEST_SUITE_P(Calendar, CalendarLenient,
    testing::Values(LenientCase {"InRange", ymd(2024, 2, 29), utcDate(2024, 2, 29)}, LenientCase {"MonthThirteen", ymd(2023, 13, 1), utcDate(2024, 1, 1)},
        LenientCase {"DayZero", ymd(2024, 3, 0), utcDate(2024, 2, 29)}, LenientCase {"MonthZero", ymd(2024, 0, 15), utcDate(2023, 12, 15)},
        LenientCase {"DayThirtyOneInApril", ymd(2023, 4, 31), utcDate(2023, 5, 1)}, LenientCase {"NegativeDay", ymd(2024, 1, -1), utcDate(2023, 12, 30)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Calendar, DateFromComponentsUsesTheirZoneAndOtherDayForms)
{
    const Calendar calendar = calendarIn(u"UTC"_s);
    DateComponents parts = ymd(2024, 7, 4);
    parts.hour = 9;
    parts.nanosecond = 500000000;
    parts.timeZone = TimeZone::fromIdentifier(u"America/New_York"_s);
    // New York is 4 hours behind UTC in July, so 09:00 there is 13:00 UTC.
    EXPECT_EQ(calendar.dateFromComponents(parts), utcDate(2024, 7, 4, 13).addingSeconds(0.5));
    EXPECT_EQ(calendar.timeZone(), TimeZone::fromIdentifier(u"UTC"_s)); // the calendar's own zone is untouched

    DateComponents nthWeekday; // the fourth Thursday of November 2024
    nthWeekday.year = 2024;
    nthWeekday.month = 11;
    nthWeekday.weekday = 5;
    nthWeekday.weekdayOrdinal = 4;
    // November 2024 begins on a Friday, so its Thursdays are the 7th, 14th, 21st and 28th.
    EXPECT_EQ(calendar.dateFromComponents(nthWeekday), utcDate(2024, 11, 28));

    EXPECT_EQ(calendar.dateFromComponents(DateComponents {}), calendar.dateFromComponents(ymd(1, 1, 1)));
}

TEST(Calendar, StartOfDayAcrossDaylightSavingChange)
{
    const Calendar calendar = calendarIn(u"Europe/Berlin"_s);
    // The clocks went forward at 02:00 on 2024-03-31; the day still starts at 00:00 CET (23:00 UTC the day before).
    EXPECT_EQ(calendar.startOfDay(utcDate(2024, 3, 31, 20)), utcDate(2024, 3, 30, 23));
    EXPECT_EQ(calendar.startOfDay(utcDate(2024, 4, 1, 12)), utcDate(2024, 3, 31, 22));
    // In Sao Paulo in 2018, the first hour of 4 November did not exist: the day began at 01:00.
    const Calendar saoPaulo = calendarIn(u"America/Sao_Paulo"_s);
    // 01:00 at 2 hours behind UTC is 03:00 UTC.
    EXPECT_EQ(saoPaulo.startOfDay(utcDate(2018, 11, 4, 15)), utcDate(2018, 11, 4, 3));
}

TEST(Calendar, AddingUnitsKeepsWallClockTimeAndClampsDays)
{
    const Calendar calendar = calendarIn(u"Europe/Berlin"_s);
    const Date beforeChange = utcDate(2024, 3, 30, 11); // 12:00 CET
    EXPECT_EQ(calendar.dateByAddingUnit(CalendarUnit::Day, 1, beforeChange), utcDate(2024, 3, 31, 10)); // 12:00 CEST
    // Hours are elapsed time, not wall-clock time: 24 of them end at 13:00 CEST, an hour later on
    // the clock than adding one day.
    EXPECT_EQ(calendar.dateByAddingUnit(CalendarUnit::Hour, 24, beforeChange), utcDate(2024, 3, 31, 11));
    EXPECT_EQ(calendar.dateByAddingUnit(CalendarUnit::Month, 1, utcDate(2024, 1, 31, 11)), utcDate(2024, 2, 29, 11));
    DateComponents step;
    step.year = 1;
    step.day = -1;
    step.nanosecond = 1000;
    // The year goes first: 29 February 2024 becomes 28 February 2025, and one day less is the
    // 27th. Taking the day off first would end on the 28th.
    EXPECT_EQ(calendar.dateByAddingComponents(step, utcDate(2024, 2, 29, 11)), utcDate(2025, 2, 27, 11).addingSeconds(1e-6));
}

TEST(Calendar, RangesAndOrdinality)
{
    const Calendar calendar = calendarIn(u"UTC"_s);
    EXPECT_EQ(calendar.rangeOfUnit(CalendarUnit::Day, CalendarUnit::Month, utcDate(2024, 2, 10)), (CalendarRange {1, 29}));
    EXPECT_EQ(calendar.rangeOfUnit(CalendarUnit::Day, CalendarUnit::Month, utcDate(2023, 2, 10)), (CalendarRange {1, 28}));
    EXPECT_EQ(calendar.rangeOfUnit(CalendarUnit::Day, CalendarUnit::Year, utcDate(2024, 2, 10)), (CalendarRange {1, 366}));
    EXPECT_EQ(calendar.rangeOfUnit(CalendarUnit::Month, CalendarUnit::Year, utcDate(2024, 2, 10)), (CalendarRange {1, 12}));
    // A larger unit has no range within a smaller one, so the answer is empty.
    EXPECT_FALSE(calendar.rangeOfUnit(CalendarUnit::Year, CalendarUnit::Day, utcDate(2024, 2, 10)));

    EXPECT_EQ(calendar.ordinality(CalendarUnit::Day, CalendarUnit::Year, utcDate(2024, 3, 1)), 61);
    // Days before 15 October 1582 are Julian, which puts two more days before 2000 than the proleptic
    // Gregorian count (730120 for 1 January 2000) has.
    EXPECT_EQ(calendar.ordinality(CalendarUnit::Day, CalendarUnit::Era, utcDate(2000, 1, 1)), 730120 + 2);
    EXPECT_EQ(calendar.ordinality(CalendarUnit::Day, CalendarUnit::Era, utcDate(2000, 3, 1)), 730180 + 2);
}

TEST(Calendar, DifferencesCountWholeUnitsLargestFirst)
{
    const Calendar calendar = calendarIn(u"Europe/Berlin"_s);
    const Date from = utcDate(2020, 2, 29, 10);
    // Each unit takes what the larger ones left: 4 years lead to 29 February 2024, one month to 29
    // March, 4 days to 2 April at 11:00, and 3 hours to 14:00.
    const DateComponents difference
        = calendar.components(CalendarUnit::Year | CalendarUnit::Month | CalendarUnit::Day | CalendarUnit::Hour, from, utcDate(2024, 4, 2, 12));
    EXPECT_EQ(difference.year, 4);
    EXPECT_EQ(difference.month, 1);
    // 11:00 CET on 29 March 2024 to 14:00 CEST on 2 April: whole days count wall-clock time across the change.
    EXPECT_EQ(difference.day, 4);
    EXPECT_EQ(difference.hour, 3);
    // One day short of a whole year is no year.
    EXPECT_EQ(calendar.components(CalendarUnit::Year, from, utcDate(2021, 2, 27, 10)).year, 0);
    // Counting backwards clamps too: ten years before 29 February 2020 is 28 February 2010, so the
    // tenth year is complete.
    EXPECT_EQ(calendar.components(CalendarUnit::Year, from, utcDate(2010, 2, 28, 10)).year, -10);
    // The seconds take 2 whole ones, so only the remaining 0.25 is left as nanoseconds.
    EXPECT_EQ(calendar.components(CalendarUnit::Second | CalendarUnit::Nanosecond, from, from.addingSeconds(2.25)).nanosecond, 250000000);
}

TEST(Calendar, WeekRulesFollowLocaleAndIdentifier)
{
    Calendar us = calendarIn(u"UTC"_s);
    EXPECT_EQ(us.firstWeekday(), 1);
    us.setLocale(u"de_DE"_s);
    EXPECT_EQ(us.firstWeekday(), 2);
    EXPECT_EQ(us.minimumDaysInFirstWeek(), 4);

    Calendar iso(Calendar::Identifier::ISO8601);
    iso.setTimeZone(TimeZone::utc());
    // 2021-01-03 (a Sunday) belongs to week 53 of 2020.
    const DateComponents parts = iso.components(CalendarUnit::WeekOfYear | CalendarUnit::YearForWeekOfYear, utcDate(2021, 1, 3));
    // 1 January 2021 is a Friday, so its week has only 3 days in the new year, fewer than the 4
    // that ISO 8601 needs to make it week 1.
    EXPECT_EQ(parts.weekOfYear, 53);
    EXPECT_EQ(parts.yearForWeekOfYear, 2020);
    iso.setFirstWeekday(1);
    EXPECT_EQ(iso.firstWeekday(), 1);
}

TEST(Calendar, SameDayUsesTheCalendarZoneAndTheProcessClock)
{
    const Calendar calendar = calendarIn(u"America/New_York"_s);
    // 03:00 UTC on the 2nd is still the 1st in New York.
    EXPECT_TRUE(calendar.isDate(utcDate(2024, 5, 2, 3), utcDate(2024, 5, 1, 12)));
    EXPECT_FALSE(calendar.isDate(utcDate(2024, 5, 2, 5), utcDate(2024, 5, 1, 12)));

    // Now is 16:00 on 1 May in New York. The first date below is 23:00 that evening, the second
    // 23:00 on 30 April.
    ScopedClock scope(std::make_shared<ManualClock>(utcDate(2024, 5, 1, 20)));
    EXPECT_TRUE(calendar.isDateInToday(utcDate(2024, 5, 2, 3)));
    EXPECT_FALSE(calendar.isDateInToday(utcDate(2024, 5, 1, 3)));
}

TEST(Calendar, CopiesAreIndependent)
{
    Calendar original = calendarIn(u"UTC"_s);
    Calendar copy = original;
    copy.setTimeZone(*TimeZone::fromIdentifier(u"Asia/Tokyo"_s));
    EXPECT_EQ(original.component(CalendarUnit::Hour, utcDate(2024, 1, 1, 0)), 0);
    EXPECT_EQ(copy.component(CalendarUnit::Hour, utcDate(2024, 1, 1, 0)), 9);
}

TEST(Calendar, MomentsAndFieldsBeyondTheCalendarFailCleanly)
{
    const Calendar calendar = calendarIn(u"UTC"_s);
    const Date invalid = Date::fromSecondsSinceReferenceDate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(calendar.components(CalendarUnit::Year | CalendarUnit::Day, invalid), DateComponents {});
    EXPECT_FALSE(calendar.dateByAddingUnit(CalendarUnit::Day, 1, invalid));
    EXPECT_FALSE(calendar.dateFromComponents(ymd(std::numeric_limits<int>::max(), 1, 1)));
    EXPECT_FALSE(calendar.dateByAddingUnit(CalendarUnit::Year, std::numeric_limits<int>::max(), utcDate(2024, 1, 1)));
    EXPECT_FALSE(calendar.rangeOfUnit(CalendarUnit::Day, CalendarUnit::Month, invalid));
}

// Views, formatters and workers read one calendar from several threads at once.
TEST(Calendar, ConstReadsFromManyThreadsAgree)
{
    const Calendar calendar = calendarIn(u"America/New_York"_s);
    constexpr int dayCount = 1000;
    struct Expected
    {
        Date date;
        int day = 0;
        Date startOfDay;
        std::optional<Date> nextMonth;
    };
    // Answers worked out on one thread before the others start; the concurrent reads are held
    // against them.
    std::vector<Expected> expected;
    for (int i = 0; i < dayCount; ++i) {
        // Steps of 13.7 days vary the time of day too, and 1000 of them run from 1990 into 2027,
        // across many daylight saving changes.
        const Date date = utcDate(1990, 1, 1, 7).addingSeconds(i * 86400.0 * 13.7);
        expected.push_back(
            {date, calendar.component(CalendarUnit::Day, date), calendar.startOfDay(date), calendar.dateByAddingUnit(CalendarUnit::Month, 1, date)});
    }

    constexpr int threadCount = 4;
    constexpr int rounds = 25;
    // One counter per thread, written by its owner alone and read only after the joins, so no
    // atomics are needed.
    std::array<int, threadCount> wrong {};
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < rounds; ++round) {
                for (int i = 0; i < dayCount; ++i) {
                    // Each thread walks the days in another order, so they ask about different moments at once.
                    const Expected &e = expected[std::size_t((i * (t + 1) * 7 + round) % dayCount)];
                    if (calendar.component(CalendarUnit::Day, e.date) != e.day)
                        ++wrong[std::size_t(t)];
                    // Odd threads ask for the start of day and even ones add a month, so different
                    // calculations run on the shared calendar at the same time.
                    if (t % 2 == 1 && calendar.startOfDay(e.date) != e.startOfDay)
                        ++wrong[std::size_t(t)];
                    if (t % 2 == 0 && calendar.dateByAddingUnit(CalendarUnit::Month, 1, e.date) != e.nextMonth)
                        ++wrong[std::size_t(t)];
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(wrong[std::size_t(t)], 0) << "thread " << t;
}
