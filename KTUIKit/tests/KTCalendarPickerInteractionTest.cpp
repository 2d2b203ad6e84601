/*
 * Sends mouse, key, tooltip and accessibility events to a shown calendar picker and checks the
 * selection, the displayed month and what the delegate and the subclass hook were told. Time comes
 * from a manual clock: a held arrow scans when a test advances it, so timing is exact and nothing
 * sleeps. The selected date and the displayed month are separate state, and many checks are about
 * one moving while the other stays. Control rectangles must be read after a drawing, which the
 * fixture does once.
 */
#include "KTCalendarPickerTestSupport.h"

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QTest>

#include <unicode/locid.h>

using namespace calendar_test;
using namespace Qt::StringLiterals;

namespace
{
// Counts the subclass hook and can claim clicks.
class HookedCalendarPicker : public TestableCalendarPicker
{
public:
    int hookCalls = 0;
    bool claims = false;
    using KTCalendarPicker::calendarDay;

protected:
    // Counts before answering, so claimed clicks are counted too. Returning true keeps a double
    // click from the delegate, as the double-click test checks.
    bool handleMouseDown(const KTCalendarDate &, const KTCalendarDayProperties &, const QRectF &, QMouseEvent *, int) override
    {
        ++hookCalls;
        return claims;
    }
};

// A shown calendar of 139 × 160 points in UTC on 15 September 2024, drawn once (the month controls' hit
// rectangles come from drawing), with the clock stopped at noon of that day.
class CalendarInteraction : public testing::Test
{
protected:
    CalendarInteraction()
    {
        // Runs whatever an earlier test left on the shared main queue before this picker is set
        // up.
        platform::MainQueue::drain();
        picker.resize(139, 160);
        picker.setTimeZone(utc());
        picker.setDate(day(2024, 9, 15));
        picker.setDelegate(&delegate);
        picker.show();
        (void)picker.grab();
    }
    // The destructor body runs before the members are destroyed, so work still queued finds the
    // picker, delegate and clock alive.
    ~CalendarInteraction() override { platform::MainQueue::drain(); }

    QPoint centreOf(const char *iso) const
    {
        for (const auto &cell : picker.displayDates()) {
            if (isoDay(cell.date) == iso)
                return cell.rect.center().toPoint();
        }
        // FAIL() cannot be used in a function that returns a value, so this records the failure
        // and the test goes on with the point (0, 0).
        ADD_FAILURE() << iso << " is not on the grid";
        return {};
    }

    // The order of these members matters. The manual clock is installed before the picker is
    // constructed and removed after it is destroyed, so the picker lives entirely on manual time;
    // the delegate outlives the picker too.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(day(2024, 9, 15).date());
    platform::ScopedClock scope {clock};
    FakeCalendarDelegate delegate;
    HookedCalendarPicker picker;
};
} // namespace

TEST_F(CalendarInteraction, ClicksSelectDaysAndReachTheHookOnlyInTheDisplayedMonth)
{
    QTest::mouseClick(&picker, Qt::LeftButton, {}, centreOf("2024-09-18"));
    ASSERT_EQ(delegate.selections.size(), 1);
    EXPECT_EQ(isoDay(delegate.selections.last()), "2024-09-18");
    EXPECT_EQ(picker.hookCalls, 1);

    // A day of the next month shown in the last week: selected, the month follows, the hook is skipped.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, centreOf("2024-10-02"));
    // 30 September 2024 is a Monday, so 2 October falls in the same week and has a cell to click
    // while September is still displayed.
    EXPECT_EQ(isoDay(picker.date()), "2024-10-02");
    EXPECT_EQ(isoDay(picker.firstDayOfDisplayedMonth()), "2024-10-01");
    EXPECT_EQ(picker.hookCalls, 1);
    EXPECT_EQ(delegate.selections.size(), 2);
}

TEST_F(CalendarInteraction, UnselectableDaysNeedOption)
{
    delegate.selectable = [](const KTCalendarDate &date) { return date.dayOfMonth() != 20; };
    picker.revalidate();
    QTest::mouseClick(&picker, Qt::LeftButton, {}, centreOf("2024-09-20"));
    EXPECT_TRUE(delegate.selections.isEmpty());
    EXPECT_EQ(isoDay(picker.date()), "2024-09-15");

    // Option overrides the delegate's refusal. The hook count of 0 below covers both clicks: the
    // plain one was refused before reaching the hook, and this one selects without it.
    QTest::mouseClick(&picker, Qt::LeftButton, Qt::AltModifier, centreOf("2024-09-20"));
    ASSERT_EQ(delegate.selections.size(), 1);
    EXPECT_EQ(isoDay(picker.date()), "2024-09-20");
    EXPECT_EQ(picker.hookCalls, 0) << "Option-click on an unselectable day only selects";
}

TEST_F(CalendarInteraction, ADoubleClickReachesTheDelegateOnceUnlessTheHookClaimsIt)
{
    const QPoint p = centreOf("2024-09-18");
    QTest::mouseClick(&picker, Qt::LeftButton, {}, p);
    // For a widget this sends just the double-click event, so the release follows by hand. The
    // hook runs for the first click and again for the double click, which makes 2.
    QTest::mouseDClick(&picker, Qt::LeftButton, {}, p);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, p);
    EXPECT_EQ(delegate.doubleClicks, 1);
    EXPECT_EQ(picker.hookCalls, 2);

    picker.claims = true;
    QTest::mouseClick(&picker, Qt::LeftButton, {}, p);
    QTest::mouseDClick(&picker, Qt::LeftButton, {}, p);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, p);
    // Still 1 from the first round, because the hook now returns true.
    EXPECT_EQ(delegate.doubleClicks, 1);
}

TEST_F(CalendarInteraction, DraggingMovesTheSelectionWithinTheMonth)
{
    QTest::mousePress(&picker, Qt::LeftButton, {}, centreOf("2024-09-18"));
    // In a move event the changed button is NoButton and the held one is in the buttons argument;
    // without the latter this would be a plain hover, not a drag.
    QMouseEvent drag(
        QEvent::MouseMove, QPointF(centreOf("2024-09-19")), picker.mapToGlobal(QPointF(centreOf("2024-09-19"))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&picker, &drag);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, centreOf("2024-09-19"));
    EXPECT_EQ(isoDay(picker.date()), "2024-09-19");
    EXPECT_EQ(picker.hookCalls, 1) << "dragging calls no hook";
}

struct ArrowCase
{
    const char *name;
    bool next;
    Qt::KeyboardModifiers modifiers;
    // The first day of the month expected on display after one click, starting from September
    // 2024.
    const char *shown;
};

class CalendarArrowClick : public CalendarInteraction, public testing::WithParamInterface<ArrowCase>
{
};

TEST_P(CalendarArrowClick, MovesByMonthsYearsOrDecadesWithoutBounds)
{
    const ArrowCase &c = GetParam();
    // Both bounds lie in September, yet the click must leave that month: the bounds limit the scan
    // of a held arrow, not the step made by the press.
    picker.setMinDate(day(2024, 9, 1));
    picker.setMaxDate(day(2024, 9, 30));
    const QRectF control = c.next ? picker.nextMonthControlRect() : picker.previousMonthControlRect();
    // An empty rectangle would send the click to some other place and make the later checks
    // misleading.
    ASSERT_FALSE(control.isEmpty());
    QTest::mouseClick(&picker, Qt::LeftButton, c.modifiers, control.center().toPoint());
    EXPECT_EQ(isoDay(picker.firstDayOfDisplayedMonth()), c.shown);
    EXPECT_FALSE(picker.isScanningMonths()) << "releasing ends the scan";
    EXPECT_EQ(isoDay(picker.date()), "2024-09-15") << "the selection stays";
}

// The generator turns the name field into part of the test name, so names must be unique and hold
// just letters, digits and underscores. With both modifiers held Option wins: the display moves
// from 2024 to 2025, not to 2034.
INSTANTIATE_TEST_SUITE_P(KTCalendarPicker, CalendarArrowClick,
    testing::Values(ArrowCase {"NextMonth", true, {}, "2024-10-01"}, ArrowCase {"PreviousMonth", false, {}, "2024-08-01"},
        ArrowCase {"OptionNextYear", true, Qt::AltModifier, "2025-09-01"}, ArrowCase {"CommandPreviousDecade", false, Qt::ControlModifier, "2014-09-01"},
        ArrowCase {"OptionAndCommandMoveOneYear", true, Qt::AltModifier | Qt::ControlModifier, "2025-09-01"}),
    [](const testing::TestParamInfo<ArrowCase> &info) { return std::string(info.param.name); });

TEST_F(CalendarInteraction, HoldingAnArrowScansUntilTheMaximumMonth)
{
    picker.setMaxDate(day(2024, 11, 10));
    const QPoint arrow = picker.nextMonthControlRect().center().toPoint();
    QTest::mousePress(&picker, Qt::LeftButton, {}, arrow);
    EXPECT_EQ(isoDay(picker.firstDayOfDisplayedMonth()), "2024-10-01") << "one month at the press";
    clock->advance(0.99);
    EXPECT_EQ(isoDay(picker.firstDayOfDisplayedMonth()), "2024-10-01");
    clock->advance(0.01);
    EXPECT_EQ(isoDay(picker.firstDayOfDisplayedMonth()), "2024-11-01") << "the first step after one second";
    EXPECT_TRUE(picker.isScanningMonths());
    // November, the month of the maximum, is already on display, so this step ends the scan
    // instead of moving to December, even though the button is still down.
    clock->advance(0.25);
    EXPECT_EQ(isoDay(picker.firstDayOfDisplayedMonth()), "2024-11-01");
    EXPECT_FALSE(picker.isScanningMonths()) << "the scan stops at the maximum's month";
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, arrow);
}

TEST_F(CalendarInteraction, TheScanAcceleratesAndFollowsTheHeldKeys)
{
    Qt::KeyboardModifiers held;
    // The scan asks this function for the keys, so a change to held takes effect without any key
    // event being sent.
    picker.setModifierSource([&] { return held; });
    const QPoint arrow = picker.nextMonthControlRect().center().toPoint();
    QTest::mousePress(&picker, Qt::LeftButton, {}, arrow);
    clock->advance(1.0); // first step: November
    // Counts the step to November; the press itself, which moved to October, is left out.
    int steps = 1;
    // Four steps in the following second (intervals grow shorter from a quarter second).
    for (int i = 0; i < 40; ++i) {
        const QString before = QString::fromStdString(isoDay(picker.firstDayOfDisplayedMonth()));
        // Forty slices of 0.025 s make one second. A slice is shorter than even the fastest
        // interval, 1/24 s or about 0.042 s, so two steps cannot fall into one and be counted as
        // one.
        clock->advance(0.025);
        if (QString::fromStdString(isoDay(picker.firstDayOfDisplayedMonth())) != before)
            ++steps;
    }
    EXPECT_GE(steps, 5);
    EXPECT_LE(steps, 7);
    // After three seconds the scan runs at 24 steps a second.
    clock->advance(3.0);
    const KTCalendarDate before = picker.firstDayOfDisplayedMonth();
    held = Qt::AltModifier;
    // One full interval contains a step wherever the scan stands within its current one; the extra
    // microsecond absorbs rounding.
    clock->advance(1.0 / 24 + 1e-6);
    EXPECT_EQ(picker.firstDayOfDisplayedMonth().dayOfCommonEra(), before.dateByAddingYears(1, 0, 0, 0, 0, 0).dayOfCommonEra())
        << "Option held during the scan moves a year a step";

    // Outside the arrow the steps continue but move nothing.
    QMouseEvent away(QEvent::MouseMove, QPointF(5, 150), picker.mapToGlobal(QPointF(5, 150)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&picker, &away);
    const KTCalendarDate outside = picker.firstDayOfDisplayedMonth();
    clock->advance(1.0);
    EXPECT_EQ(picker.firstDayOfDisplayedMonth(), outside);
    EXPECT_TRUE(picker.isScanningMonths());
    // The release ends the scan even though the pointer is no longer over the arrow.
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, QPoint(5, 150));
    EXPECT_FALSE(picker.isScanningMonths());
}

TEST_F(CalendarInteraction, LeavingTheWindowStopsTheScanAndThePressedLook)
{
    QWidget window;
    window.resize(200, 200);
    picker.setParent(&window);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    picker.show();
    window.show();
    (void)picker.grab();
    const QPoint arrow = picker.nextMonthControlRect().center().toPoint();
    const QImage resting = picker.grab().toImage();
    QTest::mousePress(&picker, Qt::LeftButton, {}, arrow);
    const QImage pressed = picker.grab().toImage();
    EXPECT_NE(pressed.pixelColor(arrow - QPoint(2, 0)), resting.pixelColor(arrow - QPoint(2, 0))) << "the pressed arrow is darker";
    ASSERT_TRUE(picker.isScanningMonths());

    // Taking the picker out of the window is the event under test. It also matters for ownership:
    // a QWidget deletes its children, and the picker is a member of the fixture that must not be
    // deleted when the local window goes out of scope.
    picker.setParent(nullptr);
    EXPECT_FALSE(picker.isScanningMonths());
    const KTCalendarDate shown = picker.firstDayOfDisplayedMonth();
    // Five seconds would be enough for many steps if the scan were still running.
    clock->advance(5);
    EXPECT_EQ(picker.firstDayOfDisplayedMonth(), shown);
    // The saved arrow point and the resting image belong to a picker of 139 × 160, so the size is
    // set again before comparing.
    picker.resize(139, 160);
    EXPECT_EQ(picker.grab().toImage().pixelColor(arrow - QPoint(2, 0)), resting.pixelColor(arrow - QPoint(2, 0)));
}

TEST_F(CalendarInteraction, TheReturnControlGoesToTodayOrWithOptionToTheSelection)
{
    const QPoint circle = picker.returnControlRect().center().toPoint();
    // Displays a month away from both today and the selection, so the return to September is
    // visible. With Option just the display moves and the delegate hears of no selection.
    picker.setFirstDayOfDisplayedMonth(day(2025, 3, 1));
    QTest::mouseClick(&picker, Qt::LeftButton, Qt::AltModifier, circle);
    EXPECT_EQ(isoDay(picker.firstDayOfDisplayedMonth()), "2024-09-01");
    EXPECT_TRUE(delegate.selections.isEmpty());

    // Moves today away from the selected 15 September, so that selecting today is a real change.
    clock->setNow(day(2024, 12, 24).date());
    QTest::mouseClick(&picker, Qt::LeftButton, {}, circle);
    ASSERT_EQ(delegate.selections.size(), 1);
    EXPECT_EQ(isoDay(picker.date()), "2024-12-24");

    // A maximum in the past: the latest selectable day on or before it.
    picker.setMaxDate(day(2024, 11, 10));
    // Today, 24 December, is past the maximum of 10 November, and the delegate refuses the 10th,
    // so the search goes back to the 9th.
    delegate.selectable = [](const KTCalendarDate &date) { return date.dayOfMonth() != 10; };
    QTest::mouseClick(&picker, Qt::LeftButton, {}, circle);
    EXPECT_EQ(isoDay(picker.date()), "2024-11-09");

    // Released outside the control: nothing.
    QTest::mousePress(&picker, Qt::LeftButton, {}, circle);
    QMouseEvent away(QEvent::MouseMove, QPointF(5, 150), picker.mapToGlobal(QPointF(5, 150)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&picker, &away);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, QPoint(5, 150));
    // The two are 24 December and 9 November; the press released elsewhere added none.
    EXPECT_EQ(delegate.selections.size(), 2);
}

struct KeyCase
{
    const char *name;
    Qt::Key key;
    // What the delegate is expected to be asked about, which differs from the Qt key value that is
    // sent.
    char16_t character;
    const char *selected;
};

class CalendarKeys : public CalendarInteraction, public testing::WithParamInterface<KeyCase>
{
};

TEST_P(CalendarKeys, ArrowsMoveToTheNextSelectableDay)
{
    const KeyCase &c = GetParam();
    // Only every third day of a month may be chosen: the arrows skip the others, across months too.
    delegate.selectable = [](const KTCalendarDate &date) { return date.dayOfMonth() % 3 == 0 || date.dayOfMonth() == 15; };
    picker.revalidate();
    // Right tries 16 and 17, which are refused, and stops at 18; Left passes 14 and 13 and stops
    // at 12.
    QTest::keyClick(&picker, c.key);
    ASSERT_FALSE(delegate.keysAsked.isEmpty());
    EXPECT_EQ(delegate.keysAsked.first(), c.character) << "the delegate is offered the platform's key code";
    EXPECT_EQ(isoDay(picker.date()), c.selected);
}

// Up and Down go by weeks from the 15th. Up passes 8 September, 1 September and 25 August and
// lands on 18 August; Down passes 22 and 29 September and lands on 6 October.
INSTANTIATE_TEST_SUITE_P(KTCalendarPicker, CalendarKeys,
    testing::Values(KeyCase {"Right", Qt::Key_Right, 0xF703, "2024-09-18"}, KeyCase {"Left", Qt::Key_Left, 0xF702, "2024-09-12"},
        KeyCase {"Up", Qt::Key_Up, 0xF700, "2024-08-18"}, KeyCase {"Down", Qt::Key_Down, 0xF701, "2024-10-06"}),
    [](const testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

TEST_F(CalendarInteraction, TheDelegateCanVetoKeysAndUnusedKeysPassOn)
{
    delegate.handlesKey = [](char16_t key) { return key != 0xF703; };
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // Key events are created accepted. Ignoring this one first means that an accepted state
    // afterwards must come from the picker.
    right.ignore();
    QCoreApplication::sendEvent(&picker, &right);
    EXPECT_TRUE(right.isAccepted()) << "a vetoed key is dropped, not passed to the parent";
    EXPECT_EQ(isoDay(picker.date()), "2024-09-15");

    // No selectable day within 53 weeks up: the key goes on to the inherited handling.
    delegate.selectable = [](const KTCalendarDate &) { return false; };
    // This event starts out accepted, so ending up ignored shows that it was passed on. The veto
    // is for another key, which leaves the lack of a selectable day as the reason.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(&picker, &up);
    EXPECT_FALSE(up.isAccepted());
    EXPECT_EQ(isoDay(picker.date()), "2024-09-15");
}

TEST_F(CalendarInteraction, ToolTipsShowOverTheThreeControls)
{
    const auto tipAt = [&](QPoint p) { return picker.toolTipAt(p); };
    // The arrows' tips are checked by their beginning, which leaves the rest of the text free; a
    // day cell must give no tip.
    EXPECT_TRUE(tipAt(picker.previousMonthControlRect().center().toPoint()).startsWith(u"Go to previous month."_s));
    EXPECT_TRUE(tipAt(picker.nextMonthControlRect().center().toPoint()).startsWith(u"Go to following month."_s));
    EXPECT_EQ(tipAt(picker.returnControlRect().center().toPoint()), u"Go to today. Option click to go to selected day."_s);
    EXPECT_TRUE(tipAt(centreOf("2024-09-18")).isEmpty());
    QHelpEvent help(QEvent::ToolTip, picker.returnControlRect().center().toPoint(), picker.mapToGlobal(picker.returnControlRect().center().toPoint()));
    // Checks that the picker handles the event itself, as toolTipAt above is called directly and
    // bypasses event delivery.
    EXPECT_TRUE(QCoreApplication::sendEvent(&picker, &help));
}

TEST_F(CalendarInteraction, AccessibilityOffersTheSelectedDateAsSettableText)
{
    // QAccessible keeps the interface in its own cache and owns it, so the test does not delete
    // it.
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&picker);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Value), u"2024-09-15"_s);
    // The text carries no time, so the picker must keep the noon of the old date when it moves to
    // the new day.
    element->setText(QAccessible::Value, u"2024-10-03"_s);
    ASSERT_EQ(delegate.selections.size(), 1) << "setting the value selects as the user does";
    EXPECT_EQ(isoDay(picker.date()), "2024-10-03");
    EXPECT_EQ(picker.date().hourOfDay(), 12) << "the time of day stays";
    EXPECT_EQ(isoDay(picker.firstDayOfDisplayedMonth()), "2024-10-01");
    // Text that does not parse as a date must be dropped: the count stays at the 1 from the valid
    // value.
    element->setText(QAccessible::Value, u"not a date"_s);
    EXPECT_EQ(delegate.selections.size(), 1);
}
