/*
 * Supplies the calendar tests with fixed dates, a recording delegate and a picker whose protected
 * operations are public. Dates come from a Gregorian calendar in UTC with an explicit first
 * weekday, so they do not depend on the machine's zone or locale. Each date carries that calendar
 * with it, which is how a test hands the first weekday to the picker. The delegate answers through
 * functions that a test can replace and keeps what it was told for checking afterwards.
 */
#pragma once

#include <KTUIKit/Calendar/KTCalendarPicker.h>
#include <KTUIKit/Calendar/KTCalendarPickerDelegate.h>

#include <QObject>

#include <functional>
#include <set>

namespace calendar_test
{

inline platform::TimeZone utc()
{
    return platform::TimeZone::utc();
}

/** A Gregorian calendar in UTC with the given first weekday (1 Sunday, 2 Monday). */
inline platform::Calendar calendar(int firstWeekday)
{
    platform::Calendar result(platform::Calendar::Identifier::Gregorian);
    result.setTimeZone(utc());
    result.setFirstWeekday(firstWeekday);
    return result;
}

// Noon as the default hour keeps the calendar day the same in many other zones: 12:00 UTC is 21:00
// in Tokyo. The components must name a real date, since the optional result is dereferenced
// unchecked.
inline KTCalendarDate day(int year, int month, int dayOfMonth, int hour = 12, int firstWeekday = 1)
{
    platform::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = dayOfMonth;
    components.hour = hour;
    const platform::Calendar cal = calendar(firstWeekday);
    return KTCalendarDate(*cal.dateFromComponents(components), cal);
}

/** "2024-09-01" in the date's own calendar. */
inline std::string isoDay(const KTCalendarDate &date)
{
    const auto c = date.calendar().components(platform::CalendarUnit::Year | platform::CalendarUnit::Month | platform::CalendarUnit::Day, date.date());
    char buffer[16];
    // Zero padding gives ten characters for a four-digit year and makes text order equal date
    // order, on which sorted sets of these strings rely.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", *c.year, *c.month, *c.day);
    return buffer;
}

/** A delegate answering from a function and recording what it is told. */
class FakeCalendarDelegate : public QObject, public KTCalendarPickerDelegate
{
public:
    // By default every day is selectable; a test narrows this by assigning another function.
    std::function<bool(const KTCalendarDate &)> selectable = [](const KTCalendarDate &) { return true; };
    std::function<QVariantMap(const KTCalendarDate &)> userInfo = [](const KTCalendarDate &) { return QVariantMap(); };
    std::function<bool(char16_t)> handlesKey = [](char16_t) { return true; };
    // Counts every question, repeats included, while `daysAsked` holds each day once.
    int propertiesAsked = 0;
    std::set<std::string> daysAsked;
    QList<KTCalendarDate> selections;
    int doubleClicks = 0;
    QList<char16_t> keysAsked;

    KTCalendarDayProperties calendarPickerPropertiesFor(KTCalendarPicker *, const KTCalendarDate &date) override
    {
        ++propertiesAsked;
        daysAsked.insert(isoDay(date));
        return {selectable(date), userInfo(date)};
    }
    KTCalendarTextAttributes calendarPickerAttributesForProperties(
        KTCalendarPicker *, const KTCalendarDayProperties &, const KTCalendarTextAttributes &attributes) override
    {
        return attributes;
    }
    void calendarPickerSelectionChangedTo(KTCalendarPicker *, const KTCalendarDate &date) override { selections.append(date); }
    void calendarPickerReceivedDoubleClick(KTCalendarPicker *) override { ++doubleClicks; }
    bool calendarPickerShouldHandleKey(KTCalendarPicker *, char16_t key) override
    {
        // The key is recorded before the answer, so refused keys appear in the list too.
        keysAsked.append(key);
        return handlesKey(key);
    }
};

/** Opens the calendar's protected operations to the tests. */
class TestableCalendarPicker : public KTCalendarPicker
{
public:
    using KTCalendarPicker::advanceDisplayedMonth;
    using KTCalendarPicker::CalendarDay;
    using KTCalendarPicker::displayDates;
    using KTCalendarPicker::displayMonth;
    using KTCalendarPicker::latestSelectableDate;
    using KTCalendarPicker::monthIndex;
    using KTCalendarPicker::nextSelectableDate;
    using KTCalendarPicker::rowHeight;
    using KTCalendarPicker::selectDate;
    using KTCalendarPicker::topSectionHeight;
    using KTCalendarPicker::unit;
};

} // namespace calendar_test
