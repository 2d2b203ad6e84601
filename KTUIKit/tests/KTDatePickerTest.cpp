// The compound date picker: which inner controls each style builds, how date, bounds and zone reach them, the
// calendar and the field kept in step, the sections of the field, and the newest design's box.

#include <KTUIKit/Application/KTApplicationGroupFolders.h>
#include <KTUIKit/Calendar/KTCalendarPicker.h>
#include <KTUIKit/Calendar/KTDatePicker.h>
#include <KTUIKit/Calendar/KTDatePickerDelegate.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Controls/Box.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "KTCalendarPickerTestSupport.h"

using namespace Qt::StringLiterals;
using namespace calendar_test;

namespace
{

/** Records what the picker tells its delegate. */
class RecordingDatePickerDelegate : public QObject, public KTDatePickerDelegate
{
public:
    // The moments in the order reported; the tests check the length as well as the value, so a
    // change reported twice shows up as a second entry.
    QList<platform::Date> changes;
    int doubleClicks = 0;
    // Answers yes for any day until a test replaces it, so a delegate used only for recording does
    // not restrict the calendar.
    std::function<bool(const KTCalendarDate &)> selectable = [](const KTCalendarDate &) { return true; };

    void datePickerDateChangedTo(KTDatePicker *, platform::Date date) override { changes.append(date); }
    void datePickerReceivedDoubleClick(KTDatePicker *) override { ++doubleClicks; }
    KTCalendarDayProperties datePickerPropertiesFor(KTDatePicker *, const KTCalendarDate &date) override { return {selectable(date), {}}; }
};

// Goes through a UTC QDateTime, so the result does not depend on the machine's zone. The default
// of noon keeps the calendar day the same in zones from twelve hours behind UTC to just under
// twelve hours ahead; a test that is about the hour passes its own.
platform::Date utcMoment(int year, int month, int dayOfMonth, int hour = 12, int minute = 0)
{
    return platform::Date::fromSecondsSince1970(double(QDateTime(QDate(year, month, dayOfMonth), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch()));
}

/** A shown window holding a picker of a fixed width, laid out. */
class PickerWindow
{
public:
    // Sets the style before the constraints and the first layout, so the window never lays out the
    // controls of another style. The width is held at 200 and no height is given, which leaves the
    // picker's height to its own content; the geometry tests rely on that.
    explicit PickerWindow(KTDatePicker::Style style)
    {
        picker = new KTDatePicker(&window);
        picker->setStyle(style);
        using platform::LayoutAnchor;
        using platform::LayoutAttribute;
        // The picker's frame is to come from the constraints below and not from its autoresizing
        // behaviour.
        platform::setTranslatesAutoresizingMaskIntoConstraints(picker, false);
        platform::addConstraints(&window,
            {LayoutAnchor(picker, LayoutAttribute::Leading).constraintEqualTo({&window, LayoutAttribute::Leading}, 10),
                LayoutAnchor(picker, LayoutAttribute::Top).constraintEqualTo({&window, LayoutAttribute::Top}, 10),
                LayoutAnchor(picker, LayoutAttribute::Width).constraintEqualToConstant(200)});
        window.resize(260, 320);
        window.show();
        settle();
    }
    // The body of a destructor runs before the members are destroyed, so work still queued on the
    // main queue finds the window and the picker alive.
    ~PickerWindow() { platform::MainQueue::drain(); }
    // Brings the window to a settled state in a fixed order: pending deletions, then layout, then
    // a grab, which renders the window and its children. Call it again after a change of date and
    // before asking for the position of a day.
    void settle()
    {
        // Objects given to deleteLater normally wait for the event loop, which these tests do not
        // run. Delivering the event by hand removes them before the layout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::layoutSubtreeIfNeeded(&window);
        (void)window.grab();
    }
    /** The centre of a day of the displayed month in the calendar's coordinates. */
    QPoint centreOfDay(int dayOfMonth) const
    {
        // Null in the text-only style, so centreOfDay needs a picker that has a calendar.
        KTCalendarPicker *calendar = picker->calendarPicker();
        const KTCalendarDate first = calendar->firstDayOfDisplayedMonth();
        // Counts the cells before the 1st. The calendar's first weekday counts from 1 and
        // dayOfWeek has Saturday as 6, hence the subtraction of 1; adding 7 keeps the remainder
        // from going negative. September 2024 begins on a Sunday: with Sunday first the lead is 0,
        // with Monday first it is (0 - 1 + 7) % 7 = 6.
        const int lead = (int(first.dayOfWeek()) - (calendar->calendar().firstWeekday() - 1) + 7) % 7;
        // The position of the day in the grid, from 0; dividing it by 7 gives the row. For 18
        // September 2024 that is 17 and row 2 with Sunday first, or 23 and row 3 with Monday
        // first.
        const int index = lead + dayOfMonth - 1;
        // Needed only for its weekday, which together with the row names the cell.
        const KTCalendarDate target = first.dateByAddingYears(0, 0, dayOfMonth - 1, 0, 0, 0);
        return calendar->rectForDay(KTCalendarPicker::Day(target.dayOfWeek()), index / 7).center().toPoint();
    }

    // Owns the picker as its child widget, so the pointer below is valid as long as this object
    // and is not deleted separately.
    QWidget window;
    KTDatePicker *picker = nullptr;
};

// One style and the controls expected of it. The name ends up in the test's name, so it must be
// unique within the suite and keep to letters, digits and underscores.
struct StyleCase
{
    const char *name;
    KTDatePicker::Style style;
    bool calendar;
    bool field;
};

class DatePickerStyleTest : public ::testing::TestWithParam<StyleCase>
{
};

// Checks the controls twice over: through the accessors and by counting the children. The count
// catches a control that the picker no longer points to but still holds.
TEST_P(DatePickerStyleTest, BuildsExactlyItsControlsAndKeepsThemWhenTheSameStyleIsSetAgain)
{
    const StyleCase &c = GetParam();
    KTDatePicker picker;
    picker.setStyle(c.style);
    // A fresh picker has both controls, so choosing one of the narrower styles has to drop one.
    // findChildren still finds a child that waits for deleteLater, so pending deletions are
    // delivered before the counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(picker.calendarPicker() != nullptr, c.calendar);
    EXPECT_EQ(picker.textDatePicker() != nullptr, c.field);
    EXPECT_EQ(picker.findChildren<KTCalendarPicker *>().size(), c.calendar ? 1 : 0);
    EXPECT_EQ(picker.findChildren<KTTextDatePicker *>().size(), c.field ? 1 : 0);

    // The date and the highlight are state that a rebuild would lose, as the test of a changed
    // style below shows for a bound. They back up the comparison of the pointers.
    const platform::Date date = utcMoment(2024, 9, 15);
    picker.setDateValue(date);
    picker.setHighlightsTodayDate(true);
    KTCalendarPicker *calendar = picker.calendarPicker();
    KTTextDatePicker *field = picker.textDatePicker();
    // Setting the present style must do nothing: same control objects, same date, same highlight.
    picker.setStyle(c.style);
    EXPECT_EQ(picker.calendarPicker(), calendar);
    EXPECT_EQ(picker.textDatePicker(), field);
    EXPECT_EQ(picker.dateValue(), date);
    if (calendar) {
        EXPECT_TRUE(calendar->highlightsTodayDate());
    }
}

// The last argument turns each case's name into the suffix of its test, so a failure names the
// style instead of an index.
INSTANTIATE_TEST_SUITE_P(Styles, DatePickerStyleTest,
    ::testing::Values(StyleCase {"CalendarAndText", KTDatePicker::Style::calendarAndText, true, true},
        StyleCase {"CalendarOnly", KTDatePicker::Style::calendarOnly, true, false}, StyleCase {"TextOnly", KTDatePicker::Style::textOnly, false, true}),
    [](const ::testing::TestParamInfo<StyleCase> &info) { return std::string(info.param.name); });

// The bound lives in the controls, and a different style builds new ones. A caller therefore sets
// the style first and then the dates, bounds and zone.
TEST(DatePickerTest, AChangeOfStyleCarriesNothingOver)
{
    KTDatePicker picker;
    picker.setStyle(KTDatePicker::Style::textOnly);
    picker.setMinDate(utcMoment(2020, 1, 1));
    picker.setStyle(KTDatePicker::Style::calendarAndText);
    EXPECT_EQ(picker.minDate(), std::nullopt);
    EXPECT_EQ(picker.calendarPicker()->minDate(), std::nullopt);
}

// In this style there is no field, and the picker's own minDate and maxDate answer none even after
// the setters were called. The bounds still reach the calendar, which is where a caller has to
// read them.
TEST(DatePickerTest, CalendarOnlyReadsNoBoundsAfterTheyWereSetWhileTheCalendarHasThem)
{
    KTDatePicker picker;
    picker.setStyle(KTDatePicker::Style::calendarOnly);
    // Nine o'clock instead of noon, so the comparison of the date below also shows that the time
    // of day survives in the calendar.
    const platform::Date date = utcMoment(2024, 9, 15, 9);
    picker.setDateValue(date);
    picker.setMinDate(utcMoment(2024, 9, 3));
    picker.setMaxDate(utcMoment(2024, 9, 27));
    EXPECT_EQ(picker.minDate(), std::nullopt);
    EXPECT_EQ(picker.maxDate(), std::nullopt);
    ASSERT_TRUE(picker.calendarPicker()->minDate());
    ASSERT_TRUE(picker.calendarPicker()->maxDate());
    EXPECT_EQ(picker.calendarPicker()->minDate()->date(), utcMoment(2024, 9, 3));
    EXPECT_EQ(picker.calendarPicker()->maxDate()->date(), utcMoment(2024, 9, 27));
    // The date is the calendar's.
    EXPECT_EQ(picker.dateValue(), date);
    // Without a field to ask, the style and the elements read as fixed defaults: a text field with
    // stepper, showing year, month and day.
    EXPECT_EQ(picker.datePickerStyle(), KTTextDatePicker::Style::textFieldAndStepper);
    EXPECT_EQ(picker.datePickerElements(), KTTextDatePicker::Elements(KTDatePickerElements::yearMonthDay));
}

// Follows one maximum from being set, through limiting a date, to being removed, and looks at the
// field and the calendar separately.
TEST(DatePickerTest, BoundsReachTheFieldAndAreClearedByNone)
{
    KTDatePicker picker;
    picker.setTimeZone(platform::TimeZone::utc());
    picker.setDateValue(utcMoment(2024, 9, 15));
    picker.setMinDate(utcMoment(2024, 9, 10));
    picker.setMaxDate(utcMoment(2024, 9, 20));
    EXPECT_EQ(picker.minDate(), utcMoment(2024, 9, 10));
    // 1 December lies beyond the maximum of 20 September, so the field ends at 20 September and
    // not at the date asked for.
    picker.setDateValue(utcMoment(2024, 12, 1));
    EXPECT_EQ(picker.textDatePicker()->dateValue(), utcMoment(2024, 9, 20)) << "the field keeps to its bounds";
    // None has to clear the bound in both controls. The same 1 December is then set again and this
    // time goes through unchanged.
    picker.setMaxDate(std::nullopt);
    EXPECT_EQ(picker.maxDate(), std::nullopt);
    EXPECT_EQ(picker.calendarPicker()->maxDate(), std::nullopt);
    picker.setDateValue(utcMoment(2024, 12, 1));
    EXPECT_EQ(picker.dateValue(), utcMoment(2024, 12, 1));
}

// The picker answers with the field's zone and falls back on the calendar's. The steps run through
// each combination: a field alone, a zone in the calendar only, a zone in both, and the field's
// zone taken away again.
TEST(DatePickerTest, TimeZonesReadAndSetAsTheControlsHaveThem)
{
    const platform::TimeZone tokyo = *platform::TimeZone::fromIdentifier(u"Asia/Tokyo"_s);
    KTDatePicker textOnly;
    textOnly.setStyle(KTDatePicker::Style::textOnly);
    EXPECT_EQ(textOnly.timeZone(), std::nullopt) << "a field without a zone";
    textOnly.setTimeZone(tokyo);
    EXPECT_EQ(textOnly.timeZone(), tokyo);

    KTDatePicker both;
    // Set on the calendar directly, past the picker, so that only one of the two controls has a
    // zone.
    both.calendarPicker()->setTimeZone(tokyo);
    EXPECT_EQ(both.timeZone(), tokyo) << "the calendar's zone while the field has none";
    const platform::TimeZone lisbon = *platform::TimeZone::fromIdentifier(u"Europe/Lisbon"_s);
    both.setTimeZone(lisbon);
    EXPECT_EQ(both.calendarPicker()->timeZone(), lisbon);
    EXPECT_EQ(both.textDatePicker()->timeZone(), lisbon);
    // Clears the field's zone only. The calendar keeps Lisbon, so the picker still answers Lisbon:
    // setting none and reading back does not give none while a calendar is there.
    both.setTimeZone(std::nullopt);
    EXPECT_EQ(both.textDatePicker()->timeZone(), std::nullopt);
    EXPECT_EQ(both.calendarPicker()->timeZone(), lisbon) << "no zone leaves the calendar's";
    EXPECT_EQ(both.timeZone(), lisbon);
}

// The choice travels from the calendar through the picker to the field and the delegate. Updating
// the field must not come back as a second change, which is why the number of reports is checked
// first.
TEST(DatePickerTest, ADayChosenInTheCalendarUpdatesTheFieldAndIsReportedOnce)
{
    PickerWindow shown(KTDatePicker::Style::calendarAndText);
    RecordingDatePickerDelegate delegate;
    KTDatePicker *picker = shown.picker;
    picker->setTimeZone(platform::TimeZone::utc());
    picker->setDelegate(&delegate);
    picker->setDateValue(utcMoment(2024, 9, 15, 12));
    // The new date may have changed the displayed month, and centreOfDay works from the month
    // displayed at the time of the call.
    shown.settle();
    QTest::mouseClick(picker->calendarPicker(), Qt::LeftButton, {}, shown.centreOfDay(18));
    ASSERT_EQ(delegate.changes.size(), 1);
    // Only the day is compared, so this does not fix which time of day a click gives; the next
    // check asks that the field holds exactly the moment reported.
    EXPECT_EQ(isoDay(KTCalendarDate(delegate.changes.first(), calendar(1))), "2024-09-18");
    EXPECT_EQ(picker->textDatePicker()->dateValue(), delegate.changes.first());
    EXPECT_EQ(picker->textDatePicker()->date(), QDate(2024, 9, 18));
}

// The opposite direction: a key press in the field must move the calendar and produce one report,
// with no echo from the calendar.
TEST(DatePickerTest, AFieldEditMovesTheCalendarAndIsReportedOnce)
{
    PickerWindow shown(KTDatePicker::Style::calendarAndText);
    RecordingDatePickerDelegate delegate;
    KTDatePicker *picker = shown.picker;
    picker->setTimeZone(platform::TimeZone::utc());
    picker->setDelegate(&delegate);
    picker->setDateValue(utcMoment(2024, 9, 15, 12));
    KTTextDatePicker *field = picker->textDatePicker();
    field->setFocus();
    // The up key steps the current section, so the day has to be chosen first. It goes from 15 to
    // 16 while month, year and the noon hour stay.
    field->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(field, Qt::Key_Up);
    ASSERT_EQ(delegate.changes.size(), 1);
    EXPECT_EQ(delegate.changes.first(), utcMoment(2024, 9, 16, 12));
    EXPECT_EQ(isoDay(picker->calendarPicker()->date()), "2024-09-16");
    // Compares the full moment, so the calendar must take over the time of day as well as the day.
    EXPECT_EQ(picker->calendarPicker()->date().date(), delegate.changes.first());
}

// Reports are for changes made by the user. Each setter here runs with the delegate already
// attached, so one that reported would be caught.
TEST(DatePickerTest, ProgramChangesAreNotReported)
{
    RecordingDatePickerDelegate delegate;
    KTDatePicker picker;
    picker.setDelegate(&delegate);
    picker.setDateValue(utcMoment(2024, 1, 2));
    // This minimum lies after the date set just before, so it affects the present value; that too
    // must pass in silence.
    picker.setMinDate(utcMoment(2024, 1, 5));
    picker.setTimeZone(platform::TimeZone::utc());
    EXPECT_TRUE(delegate.changes.isEmpty());
}

TEST(DatePickerTest, ADoubleClickOnADayReachesTheDelegate)
{
    PickerWindow shown(KTDatePicker::Style::calendarOnly);
    RecordingDatePickerDelegate delegate;
    shown.picker->setTimeZone(platform::TimeZone::utc());
    shown.picker->setDelegate(&delegate);
    shown.picker->setDateValue(utcMoment(2024, 9, 15));
    shown.settle();
    // Taken once for both clicks, which works because choosing the 20th stays within the displayed
    // month and the cells do not move.
    const QPoint p = shown.centreOfDay(20);
    QTest::mouseClick(shown.picker->calendarPicker(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(shown.picker->calendarPicker(), Qt::LeftButton, {}, p);
    EXPECT_EQ(delegate.doubleClicks, 1);
    EXPECT_EQ(isoDay(KTCalendarDate(shown.picker->dateValue(), calendar(1))), "2024-09-20");
}

// Calls the picker's answers to its calendar directly, without mouse or layout. With no delegate
// the picker itself supplies the permissive answers, also for keys.
TEST(DatePickerTest, TheDelegateDecidesWhichDaysMayBeChosenAndWithoutOneEveryDayMay)
{
    KTDatePicker picker;
    picker.setTimeZone(platform::TimeZone::utc());
    picker.setDateValue(utcMoment(2024, 9, 15));
    KTCalendarPicker *calendarPicker = picker.calendarPicker();
    EXPECT_TRUE(picker.calendarPickerPropertiesFor(calendarPicker, day(2024, 9, 14)).selectable);
    EXPECT_TRUE(picker.calendarPickerShouldHandleKey(calendarPicker, u'x'));
    RecordingDatePickerDelegate delegate;
    // Refuses Saturdays. 14 September 2024 is one and the 15th is a Sunday, so the two
    // neighbouring days must get different answers.
    delegate.selectable = [](const KTCalendarDate &date) { return date.dayOfWeek() != 6; };
    picker.setDelegate(&delegate);
    EXPECT_FALSE(picker.calendarPickerPropertiesFor(calendarPicker, day(2024, 9, 14)).selectable) << "a Saturday";
    EXPECT_TRUE(picker.calendarPickerPropertiesFor(calendarPicker, day(2024, 9, 15)).selectable);
}

TEST(DatePickerTest, TheCalendarSitsAboveTheFieldAsASquare)
{
    PickerWindow shown(KTDatePicker::Style::calendarAndText);
    const QRect calendar = shown.picker->calendarPicker()->geometry();
    const QRect field = shown.picker->textDatePicker()->geometry();
    EXPECT_EQ(calendar.width(), 200);
    EXPECT_EQ(calendar.height(), calendar.width());
    // QRect::bottom() is the last row inside the rectangle, so 1 leads to the first row below it
    // and 8 is the gap. A calendar ending at row 199 puts the field's top at 208.
    EXPECT_EQ(field.top(), calendar.bottom() + 1 + 8);
    // Both sides are last columns inside their rectangles, so the inset of 4 needs no correction
    // by 1.
    EXPECT_EQ(field.right(), calendar.right() - 4);
    // The field's last row plus 1 is the height used so far; a margin of 4 remains below it.
    EXPECT_EQ(shown.picker->height(), field.bottom() + 1 + 4);
    EXPECT_EQ(shown.picker->textDatePicker()->font().pointSizeF(), 14);
    EXPECT_FALSE(shown.picker->textDatePicker()->hasFrame());
}

// An owner that pulls its content as small as it can (as a panel sized to fit does) still shows the whole calendar.
TEST(DatePickerTest, AloneTheCalendarIsNeverCutOffWhenItsOwnerShrinksToFit)
{
    QWidget window;
    auto *picker = new KTDatePicker(&window);
    picker->setStyle(KTDatePicker::Style::calendarOnly);
    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    platform::setTranslatesAutoresizingMaskIntoConstraints(picker, false);
    // Asks for a height of zero, standing in for the pull of an owner that fits itself to its
    // content.
    auto shrink = LayoutAnchor(picker, LayoutAttribute::Height).constraintEqualToConstant(0);
    // Below required, so the pull may lose; the picker has to hold its height with something
    // stronger than 490. The priority is set before the constraint is added, so it never applies
    // as a required one.
    shrink->setPriority(490);
    platform::addConstraints(&window,
        {LayoutAnchor(picker, LayoutAttribute::Leading).constraintEqualTo({&window, LayoutAttribute::Leading}),
            LayoutAnchor(picker, LayoutAttribute::Top).constraintEqualTo({&window, LayoutAttribute::Top}),
            LayoutAnchor(picker, LayoutAttribute::Width).constraintEqualToConstant(200), shrink});
    window.resize(240, 300);
    window.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::layoutSubtreeIfNeeded(&window);
    // The calendar is square, so its height follows the fixed width of 200 despite the pull to
    // zero.
    EXPECT_EQ(picker->calendarPicker()->height(), 200);
    EXPECT_GE(picker->height(), picker->calendarPicker()->geometry().bottom() + 1);
}

// A moment and what a clock in New York shows then. Only the date and time of the wall clock are
// read, so its zone plays no part.
struct ZoneCase
{
    const char *name;
    platform::Date moment;
    QDateTime wallClock;
};

class DatePickerZoneTest : public ::testing::TestWithParam<ZoneCase>
{
};

// New York leaves standard time at 07:00 UTC on 10 March 2024 (02:00 local becomes 03:00).
TEST_P(DatePickerZoneTest, ShowsTheWallClockOfItsZoneAndReadsTheMomentBack)
{
    const ZoneCase &c = GetParam();
    const platform::TimeZone newYork = *platform::TimeZone::fromIdentifier(u"America/New_York"_s);
    // If both zones had the same offset at this moment, a picker that ignored its zone would pass
    // too. The test therefore stops on a machine whose offset matches New York's.
    ASSERT_NE(platform::TimeZone::systemDefault().secondsFromGMT(c.moment), newYork.secondsFromGMT(c.moment)) << "the machine's zone must differ";
    KTDatePicker picker;
    picker.setTimeZone(newYork);
    // Adds hours and minutes to the field, since the test compares and sets a time and not only a
    // day.
    picker.setDatePickerElements(KTDatePickerElements::yearMonthDay | KTDatePickerElements::hourMinute);
    picker.setDateValue(c.moment);
    EXPECT_EQ(picker.textDatePicker()->date(), c.wallClock.date());
    EXPECT_EQ(picker.textDatePicker()->time(), c.wallClock.time());
    EXPECT_EQ(picker.dateValue(), c.moment);
    EXPECT_EQ(picker.calendarPicker()->date().date(), c.moment);
    // A wall-clock time typed into the field reads back as the moment.
    picker.textDatePicker()->setDateTime(QDateTime(c.wallClock.date(), c.wallClock.time(), Qt::UTC));
    // The field's digits are marked as UTC but mean the picker's zone: 03:30 entered after the
    // spring change must read as 07:30 UTC, not 03:30 UTC.
    EXPECT_EQ(picker.dateValue(), c.moment);
}

// The offset is five hours in standard time and four in summer time: 06:30 UTC shows as 01:30, an
// hour later 07:30 shows as 03:30, and 16:00 in July as 12:00. On 3 November 01:30 occurs twice,
// at 05:30 and 06:30 UTC; the case expects the later one.
INSTANTIATE_TEST_SUITE_P(NewYork, DatePickerZoneTest,
    ::testing::Values(ZoneCase {"BeforeTheChange", utcMoment(2024, 3, 10, 6, 30), QDateTime(QDate(2024, 3, 10), QTime(1, 30))},
        ZoneCase {"AfterTheChange", utcMoment(2024, 3, 10, 7, 30), QDateTime(QDate(2024, 3, 10), QTime(3, 30))},
        ZoneCase {"Summer", utcMoment(2024, 7, 4, 16, 0), QDateTime(QDate(2024, 7, 4), QTime(12, 0))},
        ZoneCase {"AutumnRepeatedHourSecondPass", utcMoment(2024, 11, 3, 6, 30), QDateTime(QDate(2024, 11, 3), QTime(1, 30))}),
    [](const ::testing::TestParamInfo<ZoneCase> &info) { return std::string(info.param.name); });

struct FormatCase
{
    const char *name;
    const char *locale;
    KTTextDatePicker::Elements elements;
    QString expected;
};

class TextDatePickerFormatTest : public ::testing::TestWithParam<FormatCase>
{
};

// Asks the static function for the pattern, so neither a widget nor the machine's own locale is
// involved.
TEST_P(TextDatePickerFormatTest, TheElementsChooseTheSectionsOfTheLocalesPatterns)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(KTTextDatePicker::displayFormatForElements(c.elements, QString::fromLatin1(c.locale)), c.expected);
}

// Leaving out a section takes its separator along: M/d/yyyy becomes M/yyyy, and dd.MM.yyyy becomes
// MM.yyyy. The years have four digits, and the character before AP is a narrow no-break space; an
// ordinary space looks alike but fails the comparison.
INSTANTIATE_TEST_SUITE_P(Locales, TextDatePickerFormatTest,
    ::testing::Values(FormatCase {"UsDay", "en_US", KTDatePickerElements::yearMonthDay, u"M/d/yyyy"_s},
        FormatCase {"UsMonth", "en_US", KTDatePickerElements::yearMonth, u"M/yyyy"_s},
        FormatCase {"UsDayAndMinutes", "en_US", KTDatePickerElements::yearMonthDay | KTDatePickerElements::hourMinute, u"M/d/yyyy h:mm\u202fAP"_s},
        FormatCase {"UsSecondsOnly", "en_US", KTDatePickerElements::hourMinuteSecond, u"h:mm:ss\u202fAP"_s},
        FormatCase {"GermanDay", "de_DE", KTDatePickerElements::yearMonthDay, u"dd.MM.yyyy"_s},
        FormatCase {"GermanMonth", "de_DE", KTDatePickerElements::yearMonth, u"MM.yyyy"_s},
        FormatCase {"GermanMinutes", "de_DE", KTDatePickerElements::hourMinute, u"HH:mm"_s},
        FormatCase {"IsoLikeSwedish", "sv_SE", KTDatePickerElements::yearMonthDay, u"yyyy-MM-dd"_s}),
    [](const ::testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

// The first check is on an untouched field, which starts with the stepper arrows.
TEST(TextDatePickerTest, TheStyleChoosesTheControlsBesideTheText)
{
    KTTextDatePicker field;
    EXPECT_EQ(field.buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    field.setDatePickerStyle(KTTextDatePicker::Style::textField);
    EXPECT_EQ(field.buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_FALSE(field.calendarPopup());
    field.setDatePickerStyle(KTTextDatePicker::Style::clockAndCalendar);
    EXPECT_TRUE(field.calendarPopup());
}

TEST(DatePickerTest, TheNewestDesignBoxesTheCalendarWithClearColoursAndAMiniField)
{
    // The source is static and so shared by the pickers of the whole process. It must be in place
    // before the picker builds its controls.
    KTDatePicker::setLiquidGlassSource([] { return ktIsLiquidGlass(KTOperatingSystemVersion {26, 0, 0}, QVariant()); });
    PickerWindow shown(KTDatePicker::Style::calendarAndText);
    // Put back at once, so later pickers and tests are not affected. The shown picker keeps the
    // design it was built with.
    KTDatePicker::setLiquidGlassSource({});
    KTCalendarPicker *calendar = shown.picker->calendarPicker();
    // In this design the calendar is a child of the box and no longer of the picker itself. The
    // cast gives null for another kind of parent, and the assertion after it stops the test before
    // the box is used.
    auto *box = qobject_cast<platform::Box *>(calendar->parentWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), shown.picker);
    EXPECT_TRUE(box->title().isEmpty());
    EXPECT_FALSE(calendar->isBordered());
    EXPECT_EQ(calendar->calendarColor(), platform::Color::clear());
    EXPECT_EQ(calendar->borderColor(), platform::Color::clear());
    EXPECT_TRUE(shown.picker->textDatePicker()->testAttribute(Qt::WA_MacMiniSize));
    EXPECT_EQ(calendar->geometry().topLeft(), QPoint(8, 8));
    // 8 on the left, as in the corner checked above, and 8 on the right.
    EXPECT_EQ(calendar->width(), box->width() - 16);
    // The calendar's last row is also the box's last row, so there is no inset at the bottom.
    EXPECT_EQ(calendar->geometry().bottom(), box->height() - 1);
    EXPECT_EQ(shown.picker->textDatePicker()->geometry().top(), box->geometry().bottom() + 1 + 8);

    // Built after the source was put back, so it shows the older arrangement; this relies on the
    // default source not choosing the newest design where the test runs.
    KTDatePicker plain;
    EXPECT_EQ(plain.calendarPicker()->parentWidget(), &plain);
    EXPECT_TRUE(plain.calendarPicker()->isBordered());
}

} // namespace
