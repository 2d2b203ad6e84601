/*
 * Checks the calendar picker's model through its public and protected operations: the six-week
 * grid, the layout derived from the widget's size, the date bounds, stepping between months, the
 * search for selectable days and the rebuild after a locale change. Pickers run in UTC on fixed
 * dates, and a recording delegate shows how often and about which days the picker asks. Grid,
 * month stepping and search are table-driven, so a new situation there is a new row. The
 * delegate's counters accumulate from the moment it is set, so a test that measures one call has
 * to reset them first.
 */
#include "KTCalendarPickerTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <unicode/locid.h>

using namespace calendar_test;
using namespace Qt::StringLiterals;

namespace
{
// A calendar of 139 × 160 points in UTC showing the month of `date`.
struct CalendarFixture
{
    explicit CalendarFixture(const KTCalendarDate &date)
    {
        // The layout expectations rest on this size: it makes the design unit exactly 1.0.
        picker.resize(139, 160);
        // The zone goes in before the date, because a zone set on the picker reaches the date only
        // with the next `setDate`.
        picker.setTimeZone(utc());
        picker.setDate(date);
    }
    TestableCalendarPicker picker;
};
} // namespace

struct GridCase
{
    const char *name;
    // `firstWeekday` counts from 1 for Sunday, so 2 is a week starting on Monday.
    int year, month, firstWeekday;
    const char *firstCell;
    int daysInMonth;
};

class CalendarGrid : public testing::TestWithParam<GridCase>
{
};

TEST_P(CalendarGrid, HoldsSixWeeksFromTheFirstWeekdayOnOrBeforeTheFirst)
{
    const GridCase &c = GetParam();
    // The picker is never told the first weekday directly; it arrives inside the calendar that the
    // date carries.
    CalendarFixture fixture(day(c.year, c.month, 15, 12, c.firstWeekday));
    const auto &cells = fixture.picker.displayDates();
    ASSERT_EQ(cells.size(), 42);
    EXPECT_EQ(isoDay(cells[0].date), c.firstCell);
    // Despite its name, `leading` ends up as the number of cells inside the month: all 42 less
    // those outside it. For September 2024 that is 42 - 12 = 30.
    const int leading = int(cells.size()) - int(std::count_if(cells.begin(), cells.end(), [&](const auto &cell) { return !cell.inCurrentMonth; }));
    EXPECT_EQ(leading, c.daysInMonth);
    for (int i = 1; i < 42; ++i) {
        // Comparing running day numbers catches a skipped or repeated day, also across the ends of
        // months and of the year.
        EXPECT_EQ(cells[i].date.dayOfCommonEra(), cells[0].date.dayOfCommonEra() + i) << i;
        // The expected weekday wraps from 7 back to 1. With Monday first (2), cell 0 gives (1 + 0)
        // % 7 + 1 = 2 and cell 6 gives (1 + 6) % 7 + 1 = 1, a Sunday in the last column.
        EXPECT_EQ(KTCalendarPicker::dayFromWeekday(cells[i].date.calendar().component(platform::CalendarUnit::Weekday, cells[i].date.date())),
            KTCalendarPicker::dayFromWeekday((c.firstWeekday - 1 + i) % 7 + 1))
            << "cell " << i << " stands in its weekday's column";
        EXPECT_EQ(cells[i].rect, fixture.picker.rectForDay(KTCalendarPicker::dayFromWeekday((c.firstWeekday - 1 + i) % 7 + 1), i / 7)) << i;
    }
    // If cell 0 is the 1st, cell 35 would be day 36, which no month has.
    if (std::string(c.firstCell).ends_with("-01")) {
        EXPECT_FALSE(cells[35].inCurrentMonth) << "a month starting on the first weekday leaves the last week to the next month";
    }
}

// The two rows for September 2024 differ only in the first weekday. With Monday first, six August
// days come before Sunday the 1st, and 6 + 30 = 36 cells reach into the sixth week.
INSTANTIATE_TEST_SUITE_P(KTCalendarPicker, CalendarGrid,
    testing::Values(GridCase {"SundayFirstMonthStartingSunday", 2024, 9, 1, "2024-09-01", 30},
        GridCase {"MondayFirstMonthStartingSunday", 2024, 9, 2, "2024-08-26", 30}, GridCase {"SundayFirstMonthStartingWednesday", 2025, 1, 1, "2024-12-29", 31},
        GridCase {"MondayFirstMonthStartingMonday", 2024, 7, 2, "2024-07-01", 31}, GridCase {"SundayFirstLeapFebruary", 2024, 2, 1, "2024-01-28", 29}),
    [](const testing::TestParamInfo<GridCase> &info) { return std::string(info.param.name); });

TEST(KTCalendarPicker, LayoutScalesWithTheDesignUnit)
{
    CalendarFixture fixture(day(2024, 9, 15));
    TestableCalendarPicker &picker = fixture.picker;
    EXPECT_DOUBLE_EQ(picker.unit(), 1.0);
    EXPECT_NEAR(picker.topSectionHeight(), 1.2 * 160 / 9, 1e-9);
    EXPECT_EQ(picker.rowHeight(), 19);
    // The margins are even at this size: 6 + 127 + 6 = 139 across, and 42 + 112 leaves 6 of the
    // 160 below.
    EXPECT_EQ(picker.rectForDaysOfMonth(), QRectF(6, 42, 127, 112));
    EXPECT_EQ(picker.rectForWeek(2), QRectF(6, 42 + 2 * 19 + 1, 127, 19));
    // Cell 9 is row 9 / 7 = 1, column 9 % 7 = 2. Column widths stay fractional, 127 / 7 each,
    // while rows are 19 high.
    EXPECT_EQ(picker.displayDates()[9].rect, QRectF(6 + 2 * 127 / 7.0, 42 + 19 + 1, 127 / 7.0, 19));

    // Resizing a shown calendar moves every cell.
    picker.show();
    picker.resize(278, 320);
    EXPECT_DOUBLE_EQ(picker.unit(), 2.0);
    // Not every value doubles with the unit: the top is 85 rather than 84 and the height 223
    // rather than 224. Expectations for another size therefore can't be had by multiplying those
    // at unit 1.
    EXPECT_EQ(picker.rectForDaysOfMonth(), QRectF(12, 85, 254, 223));
    EXPECT_EQ(picker.displayDates()[0].rect.topLeft(), QPointF(12, 85 + 2));
}

TEST(KTCalendarPicker, BoundsAreInclusiveAtDayGranularity)
{
    CalendarFixture fixture(day(2024, 9, 15));
    // The hours are chosen so that comparing instants would fail: midnight on the 10th is earlier
    // than this minimum at 18:00, and 23:00 on the 20th is later than the maximum at 06:00, yet
    // both days are allowed.
    fixture.picker.setMinDate(day(2024, 9, 10, 18));
    fixture.picker.setMaxDate(day(2024, 9, 20, 6));
    EXPECT_TRUE(fixture.picker.dateIsInAllowedBounds(day(2024, 9, 10, 0)));
    EXPECT_FALSE(fixture.picker.dateIsInAllowedBounds(day(2024, 9, 9, 23)));
    EXPECT_TRUE(fixture.picker.dateIsInAllowedBounds(day(2024, 9, 20, 23)));
    EXPECT_FALSE(fixture.picker.dateIsInAllowedBounds(day(2024, 9, 21, 0)));
}

TEST(KTCalendarPicker, OnlyDaysWithinTheBoundsAreAskedAndOnlyADelegateMakesThemSelectable)
{
    CalendarFixture fixture(day(2024, 9, 15));
    auto selectableCount = [&] {
        const auto &cells = fixture.picker.displayDates();
        return std::count_if(cells.begin(), cells.end(), [](const auto &cell) { return cell.properties.selectable; });
    };
    EXPECT_EQ(selectableCount(), 0) << "no delegate, nothing selectable";

    FakeCalendarDelegate delegate;
    // The bounds go in before the delegate, because setting the delegate asks for the cells'
    // properties at once and the count below covers everything asked since then.
    fixture.picker.setMinDate(day(2024, 9, 10));
    fixture.picker.setMaxDate(day(2024, 9, 20));
    delegate.userInfo = [](const KTCalendarDate &date) { return QVariantMap {{u"day"_s, date.dayOfMonth()}}; };
    fixture.picker.setDelegate(&delegate);
    // The 10th to the 20th, both included, make 20 - 10 + 1 = 11 days.
    EXPECT_EQ(delegate.propertiesAsked, 11);
    EXPECT_EQ(selectableCount(), 11);
    // The set sorts its ISO strings as text, which for this format is also date order, so its ends
    // are the earliest and latest day asked.
    EXPECT_EQ(*delegate.daysAsked.begin(), "2024-09-10");
    EXPECT_EQ(*delegate.daysAsked.rbegin(), "2024-09-20");
    EXPECT_EQ(fixture.picker.displayDates()[14].properties.userInfo.value(u"day"_s).toInt(), 15);

    delegate.propertiesAsked = 0;
    fixture.picker.revalidate();
    EXPECT_EQ(delegate.propertiesAsked, 11) << "revalidating asks again";

    {
        FakeCalendarDelegate shortLived;
        // The delegate dies at the end of this block while still set. The picker has to forget it
        // by itself, or the `revalidate` below would call a destroyed object.
        fixture.picker.setDelegate(&shortLived);
    }
    EXPECT_EQ(fixture.picker.delegate(), nullptr);
    fixture.picker.revalidate();
    EXPECT_EQ(selectableCount(), 0);
}

TEST(KTCalendarPicker, TimeZoneReachesTheDateOnlyWhenADateIsSet)
{
    TestableCalendarPicker picker;
    picker.setTimeZone(utc());
    picker.setDate(day(2024, 9, 15));
    const platform::TimeZone tokyo = *platform::TimeZone::fromIdentifier(u"Asia/Tokyo"_s);
    picker.setTimeZone(tokyo);
    // The new zone waits: the date keeps the calendar it was set with until another date is set.
    EXPECT_EQ(picker.date().calendar().timeZone(), utc());
    picker.setDate(day(2024, 9, 16));
    EXPECT_EQ(picker.date().calendar().timeZone(), tokyo);
    EXPECT_EQ(isoDay(picker.firstDayOfDisplayedMonth()), "2024-09-01");

    // The argument carries a UTC calendar, but the month shown is expressed in the picker's own
    // zone.
    picker.displayMonth(day(2025, 2, 10));
    EXPECT_EQ(picker.firstDayOfDisplayedMonth().calendar().timeZone(), tokyo);
}

TEST(KTCalendarPicker, SelectingShowsTheMonthAndTellsTheDelegateButSettingDoesNot)
{
    CalendarFixture fixture(day(2024, 9, 15));
    FakeCalendarDelegate delegate;
    fixture.picker.setDelegate(&delegate);
    fixture.picker.setDate(day(2024, 9, 3));
    EXPECT_TRUE(delegate.selections.isEmpty());
    fixture.picker.selectDate(day(2024, 11, 2));
    // An assertion rather than an expectation, since the next line indexes the list.
    ASSERT_EQ(delegate.selections.size(), 1);
    EXPECT_EQ(isoDay(delegate.selections[0]), "2024-11-02");
    EXPECT_EQ(isoDay(fixture.picker.firstDayOfDisplayedMonth()), "2024-11-01");
}

struct AdvanceCase
{
    const char *name;
    int shownMonth;
    int years, months;
    // False means that the full step was not possible, not that nothing moved; `shownAfter` tells
    // where the display ended.
    bool expected;
    const char *shownAfter;
};

class CalendarAdvance : public testing::TestWithParam<AdvanceCase>
{
};

TEST_P(CalendarAdvance, StopsAtTheMonthsOfTheBounds)
{
    // Bounds: 10 March 2024 to 20 October 2024.
    const AdvanceCase &c = GetParam();
    // The 15th lies within the bounds in every month used, even in March (from the 10th) and
    // October (to the 20th).
    CalendarFixture fixture(day(2024, c.shownMonth, 15));
    fixture.picker.setMinDate(day(2024, 3, 10));
    fixture.picker.setMaxDate(day(2024, 10, 20));
    EXPECT_EQ(fixture.picker.advanceDisplayedMonth(c.years, c.months), c.expected);
    EXPECT_EQ(isoDay(fixture.picker.firstDayOfDisplayedMonth()), c.shownAfter);
}

// A step too far is cut short at the bound's month: June less twelve months shows March, and May
// plus a year shows October, both answering false.
INSTANTIATE_TEST_SUITE_P(KTCalendarPicker, CalendarAdvance,
    testing::Values(AdvanceCase {"BackFromTheMinimumMonth", 3, 0, -1, false, "2024-03-01"},
        AdvanceCase {"YearBackFromThreeMonthsAfterTheMinimum", 6, 0, -12, false, "2024-03-01"},
        AdvanceCase {"OneMonthBackWithinBounds", 6, 0, -1, true, "2024-05-01"}, AdvanceCase {"IntoTheMaximumMonth", 9, 0, 1, true, "2024-10-01"},
        AdvanceCase {"PastTheMaximumMonth", 10, 0, 1, false, "2024-10-01"}, AdvanceCase {"YearForwardStopsAtTheMaximum", 5, 1, 0, false, "2024-10-01"}),
    [](const testing::TestParamInfo<AdvanceCase> &info) { return std::string(info.param.name); });

struct SearchCase
{
    const char *name;
    int step;
    bool withMaximum;
    int expectedTries;
};

class CalendarSearch : public testing::TestWithParam<SearchCase>
{
};

TEST_P(CalendarSearch, GivesUpAfterItsTriesOrAtTheBounds)
{
    const SearchCase &c = GetParam();
    CalendarFixture fixture(day(2024, 9, 15));
    FakeCalendarDelegate delegate;
    fixture.picker.setDelegate(&delegate);
    if (c.withMaximum)
        fixture.picker.setMaxDate(day(2024, 9, 25));
    // Refusing every day forces the search to run until it gives up.
    delegate.selectable = [](const KTCalendarDate &) { return false; };
    // Setting the delegate, and perhaps the maximum, has already asked about the cells; only the
    // search may count.
    delegate.propertiesAsked = 0;
    EXPECT_FALSE(fixture.picker.nextSelectableDate(fixture.picker.date(), c.step));
    EXPECT_EQ(delegate.propertiesAsked, c.expectedTries);
}

// The unbounded counts fit 366 / |step| + 1 in whole numbers: 367 for single days and 53 for
// weeks. With the maximum on the 25th, the days tried are the 16th to the 25th, ten in all, so the
// start day itself is not asked.
INSTANTIATE_TEST_SUITE_P(KTCalendarPicker, CalendarSearch,
    testing::Values(SearchCase {"StepZero", 0, false, 0}, SearchCase {"DayForward", 1, false, 367}, SearchCase {"DayBack", -1, false, 367},
        SearchCase {"WeekForward", 7, false, 53}, SearchCase {"WeekBack", -7, false, 53}, SearchCase {"DayForwardToTheMaximum", 1, true, 10}),
    [](const testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

TEST(KTCalendarPicker, SearchesFindTheNearestSelectableDay)
{
    CalendarFixture fixture(day(2024, 9, 15));
    FakeCalendarDelegate delegate;
    delegate.selectable = [](const KTCalendarDate &date) { return date.dayOfMonth() % 5 == 0; };
    fixture.picker.setDelegate(&delegate);
    // The 15th is selectable too, but stepping begins beside the start day, so it is not the
    // answer here.
    EXPECT_EQ(isoDay(*fixture.picker.nextSelectableDate(fixture.picker.date(), 1)), "2024-09-20");
    EXPECT_EQ(isoDay(*fixture.picker.nextSelectableDate(fixture.picker.date(), -1)), "2024-09-10");
    EXPECT_EQ(isoDay(*fixture.picker.latestSelectableDate(day(2024, 9, 15))), "2024-09-15") << "the day itself counts";

    // A maximum in the past moves the search to the maximum's day.
    fixture.picker.setMaxDate(day(2024, 8, 27));
    // From the 27th the search goes backwards past the 26th to the 25th, the first multiple of
    // five.
    EXPECT_EQ(isoDay(*fixture.picker.latestSelectableDate(day(2024, 9, 15))), "2024-08-25");

    // Without a delegate the first day in bounds is the answer.
    fixture.picker.setDelegate(nullptr);
    EXPECT_EQ(isoDay(*fixture.picker.latestSelectableDate(day(2024, 9, 15))), "2024-08-27");
    fixture.picker.setMinDate(day(2024, 9, 1));
    EXPECT_FALSE(fixture.picker.latestSelectableDate(day(2024, 9, 15))) << "the maximum's day lies before the minimum";
}

TEST(KTCalendarPicker, ALocaleChangeRebuildsTheCalendarWithTheNewFirstWeekday)
{
    // The default locale belongs to the whole process, so it is put back at the end. A failing
    // ASSERT in between would return before that and leave later tests in another locale.
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    TestableCalendarPicker picker;
    picker.resize(139, 160);
    picker.setTimeZone(utc());
    // The default calendar takes its first weekday from the locale, whereas the one in `day()` has
    // it fixed.
    picker.setDate(KTCalendarDate(day(2024, 9, 15).date(), KTCalendarDate::defaultCalendar()));
    EXPECT_EQ(isoDay(picker.displayDates()[0].date), "2024-09-01");
    const double instant = picker.date().timeIntervalSinceReferenceDate();

    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    QEvent change(QEvent::LocaleChange);
    // `sendEvent` delivers before it returns, so the result can be checked straight away.
    QCoreApplication::sendEvent(&picker, &change);
    EXPECT_EQ(picker.calendar().firstWeekday(), 2);
    EXPECT_EQ(isoDay(picker.displayDates()[0].date), "2024-08-26");
    // The rebuild replaces the calendar only; the moment in time and the zone must come through
    // unchanged.
    EXPECT_EQ(picker.date().timeIntervalSinceReferenceDate(), instant);
    EXPECT_EQ(picker.date().calendar().timeZone(), utc());
    icu::Locale::setDefault(previous, status);
}
