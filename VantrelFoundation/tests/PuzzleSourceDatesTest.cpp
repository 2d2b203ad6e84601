// Publication dates of puzzle sources: the walks over publication days and the newest puzzle's date.

#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <KTFoundation/Dates/KTGregorianDate.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/Clock.h>

#include "TestPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

platform::TimeZone zone(const QString &identifier)
{
    return *platform::TimeZone::fromIdentifier(identifier);
}

// The moment of a wall-clock time in a zone.
KTCalendarDate at(int year, int month, int day, int hour, int minute, const QString &zoneName = u"America/New_York"_s)
{
    platform::Calendar calendar;
    calendar.setTimeZone(zone(zoneName));
    platform::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    components.hour = hour;
    components.minute = minute;
    return KTCalendarDate(*calendar.dateFromComponents(components), calendar);
}

// "yyyy-MM-dd HH:mm" of a date in its own calendar's zone.
QString describe(const std::optional<KTCalendarDate> &date)
{
    if (!date)
        return u"none"_s;
    return date->descriptionWithUnicodeDateFormat(u"yyyy-MM-dd HH:mm"_s, date->calendar().timeZone(), u"en_US_POSIX"_s);
}

std::shared_ptr<PuzzleSource> source(qint64 days, const QString &identifier = u"ID"_s)
{
    auto s = PuzzleSource::puzzleSourceWithName(u"Morning Grid"_s, u"https://example.com"_s, days);
    s->setUniqueIdentifier(identifier);
    return s;
}

class PuzzleSourceDates : public ::testing::Test
{
protected:
    void setNow(const KTCalendarDate &date) { m_clock->setNow(date.date()); }
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>();
    platform::ScopedClock m_scoped {m_clock};
};

TEST_F(PuzzleSourceDates, DailySourceCountsDaysInItsZone)
{
    // 02:00 UTC on 6 January is the 5th in New York.
    setNow(at(2026, 1, 6, 2, 0, u"UTC"_s));
    const auto daily = source(PuzzleSource::EveryDay);
    EXPECT_EQ(describe(daily->dateForPuzzle(0)), u"2026-01-05 21:00"_s);
    EXPECT_EQ(describe(daily->dateForPuzzle(1)), u"2026-01-04 21:00"_s);
    EXPECT_EQ(describe(daily->dateForPuzzle(-1)), u"2026-01-06 21:00"_s);
    EXPECT_EQ(daily->dateForPuzzle(0)->calendar().timeZone().identifier(), u"America/New_York"_s);

    daily->setPublicationTimeZone(zone(u"Asia/Tokyo"_s));
    EXPECT_EQ(describe(daily->latestPuzzleDate()), u"2026-01-06 11:00"_s);
}

TEST_F(PuzzleSourceDates, SundaysOnly)
{
    setNow(at(2026, 1, 7, 12, 0)); // a Wednesday
    const auto sundays = source(PuzzleSource::Sunday);
    const std::optional<KTCalendarDate> latest = sundays->latestPuzzleDate();
    EXPECT_EQ(describe(latest), u"2026-01-04 12:00"_s);
    EXPECT_EQ(describe(sundays->earlierPuzzleDate(*latest)), u"2025-12-28 12:00"_s);
    EXPECT_EQ(describe(sundays->laterPuzzleDate(at(2025, 12, 28, 12, 0))), u"2026-01-04 12:00"_s);
    EXPECT_EQ(sundays->laterPuzzleDate(*latest), std::nullopt);
    EXPECT_TRUE(sundays->expectsPuzzle(*latest));
    EXPECT_FALSE(sundays->expectsPuzzle(at(2026, 1, 7, 12, 0)));
    // From a day that is no publication day, +1 reaches the second publication day after it.
    EXPECT_EQ(describe(sundays->relativePuzzleDate(at(2025, 12, 24, 12, 0), 1)), u"2026-01-04 12:00"_s);
    EXPECT_EQ(describe(sundays->relativePuzzleDate(at(2025, 12, 24, 12, 0), 0)), u"2025-12-21 12:00"_s);
}

TEST_F(PuzzleSourceDates, DaysOfTheMonth)
{
    const auto monthly = source(PuzzleSource::EveryDay);
    monthly->setExpectedDaysOfMonth(QList<qint64> {1, 15});
    EXPECT_EQ(describe(monthly->relativePuzzleDate(at(2026, 3, 20, 9, 0), 0)), u"2026-03-15 09:00"_s);
    EXPECT_EQ(describe(monthly->relativePuzzleDate(at(2026, 3, 20, 9, 0), -1)), u"2026-03-01 09:00"_s);
    // From a day without a puzzle, +1 passes the first publication day after it.
    EXPECT_EQ(describe(monthly->relativePuzzleDate(at(2026, 3, 20, 9, 0), 1)), u"2026-04-15 09:00"_s);
    EXPECT_EQ(describe(monthly->relativePuzzleDate(at(2026, 3, 15, 9, 0), 1)), u"2026-04-01 09:00"_s);
    EXPECT_TRUE(monthly->expectsPuzzle(at(2026, 3, 15, 9, 0)));
    EXPECT_FALSE(monthly->expectsPuzzle(at(2026, 3, 16, 9, 0)));

    // Sundays only as well: 1 and 15 March 2026 are Sundays, and so are 1 and 15 February.
    monthly->setExpectedPuzzleDays(PuzzleSource::Sunday);
    EXPECT_EQ(describe(monthly->relativePuzzleDate(at(2026, 3, 10, 9, 0), 0)), u"2026-03-01 09:00"_s);
    EXPECT_EQ(describe(monthly->relativePuzzleDate(at(2026, 3, 1, 9, 0), -1)), u"2026-02-15 09:00"_s);
    EXPECT_EQ(describe(monthly->relativePuzzleDate(at(2026, 3, 1, 9, 0), -2)), u"2026-02-01 09:00"_s);

    monthly->setExpectedDaysOfMonth(QList<qint64> {});
    EXPECT_FALSE(monthly->expectsPuzzle(at(2026, 3, 1, 9, 0)));
    EXPECT_EQ(monthly->relativePuzzleDate(at(2026, 3, 1, 9, 0), 0), std::nullopt);
}

TEST_F(PuzzleSourceDates, NoPublicationDays)
{
    setNow(at(2026, 1, 7, 12, 0));
    const auto never = source(0);
    EXPECT_EQ(never->latestPuzzleDate(), std::nullopt);
    EXPECT_EQ(never->relativePuzzleDate(at(2026, 1, 7, 12, 0), 0), std::nullopt);
    EXPECT_FALSE(never->expectsPuzzle(at(2026, 1, 7, 12, 0)));
    EXPECT_EQ(never->earliestPuzzleDate()->date(), platform::Date::distantPast());
}

TEST_F(PuzzleSourceDates, WalksKeepTheWallClockTimeAcrossADaylightSavingChange)
{
    // New York moved its clocks forward on 8 March 2026.
    const auto daily = source(PuzzleSource::EveryDay);
    const KTCalendarDate start = at(2026, 3, 9, 12, 0);
    const std::optional<KTCalendarDate> before = daily->relativePuzzleDate(start, -2);
    EXPECT_EQ(describe(before), u"2026-03-07 12:00"_s);
    EXPECT_EQ(start.date().secondsSince(before->date()), 47.0 * 3600);
    // The caller's date keeps its own calendar.
    EXPECT_EQ(start.calendar().timeZone().identifier(), u"America/New_York"_s);
}

struct RollOverCase
{
    const char *name;
    int day;
    int hour;
    int minute;
    const char *expected;
};

class PuzzleSourceRollOver : public PuzzleSourceDates, public ::testing::WithParamInterface<RollOverCase>
{
};

// The New York Times publishes the next day's puzzle in the evening, New York time.
TEST_P(PuzzleSourceRollOver, NewestDate)
{
    const RollOverCase &c = GetParam();
    setNow(at(2026, 1, c.day, c.hour, c.minute));
    const auto times = source(PuzzleSource::EveryDay, PuzzleSource::kNewYorkTimesUniqueID);
    EXPECT_EQ(describe(times->latestPuzzleDate()).left(10), QString::fromUtf8(c.expected));
    // Other sources keep the calendar day.
    const auto other = source(PuzzleSource::EveryDay);
    EXPECT_EQ(describe(other->latestPuzzleDate()).left(10), u"2026-01-%1"_s.arg(c.day, 2, 10, QChar(u'0')));
}

INSTANTIATE_TEST_SUITE_P(Times, PuzzleSourceRollOver,
    ::testing::Values(RollOverCase {"TuesdayAt2159", 6, 21, 59, "2026-01-06"}, RollOverCase {"TuesdayAt2200", 6, 22, 0, "2026-01-07"},
        RollOverCase {"SaturdayAt1759", 10, 17, 59, "2026-01-10"}, RollOverCase {"SaturdayAt1800", 10, 18, 0, "2026-01-11"},
        RollOverCase {"SundayAt1800", 11, 18, 0, "2026-01-12"}),
    [](const ::testing::TestParamInfo<RollOverCase> &info) { return std::string(info.param.name); });

} // namespace
