// The confirm-action and choose-date prompts: the check box and button titles, the date picker's set-up from
// the prompt's values, and how each way of ending the prompt leaves its return code and stored date.

#include <KTUIKit/Calendar/KTCalendarPicker.h>
#include <KTUIKit/Prompts/KTChooseDatePrompt.h>
#include <KTUIKit/Prompts/KTConfirmActionPrompt.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{

// Drives two kinds of prompt through real widgets: a confirmation with a check box, and a date
// chooser built around a picker. Most cases come from parameter tables. Where a prompt has to end,
// runPrompt presents it modally or as a sheet, plays simulated clicks or keys into it and hands
// back its code: 1 for a commit, 0 for a cancel. The date tests share a fixture that puts a manual
// clock in place, so "now" can be compared exactly. Objects released with deleteLater are flushed
// once, after the last test.
class DeferredDeletions : public ::testing::Environment
{
public:
    // A null receiver delivers the pending deleteLater calls of the whole thread. processEvents
    // does not deliver them by itself, so without this step such objects would still be alive when
    // the program ends.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};
// googletest takes ownership of the environment, so nothing here deletes it. Initialising a
// namespace-scope constant registers it before main can run the tests.
const auto *const deferredDeletions = ::testing::AddGlobalTestEnvironment(new DeferredDeletions);

// Works in UTC so that the result does not depend on the machine's time zone. The default of noon
// keeps the same calendar day in zones from twelve hours behind UTC to just under twelve ahead.
platform::Date utcMoment(int year, int month, int dayOfMonth, int hour = 12)
{
    return platform::Date::fromSecondsSince1970(double(QDateTime(QDate(year, month, dayOfMonth), QTime(hour, 0), Qt::UTC).toSecsSinceEpoch()));
}

// The two forms need separate paths in runPrompt: Modal blocks until the prompt has ended, while
// Sheet returns at once and reports its code through a callback.
enum class Presentation { Modal, Sheet };

/** Presents \a prompt, runs \a action once it shows, and answers the code it ended with. */
int runPrompt(const std::shared_ptr<KTPrompt> &prompt, Presentation presentation, const std::function<void()> &action)
{
    if (presentation == Presentation::Modal) {
        // presentModally does not come back until the prompt ends, so the action must be queued
        // beforehand. The zero-delay timer fires once the prompt's event loop runs. The captures
        // by reference hold because this frame is still waiting in the call below.
        QTimer::singleShot(0, qApp, [&] {
            // Simulated clicks are aimed at widget positions, so pending layout has to be applied
            // before the action uses any.
            platform::layoutSubtreeIfNeeded(prompt->promptPanel());
            action();
        });
        return prompt->presentModally();
    }
    // Gives the sheet a visible parent. It lives until the function returns and so outlasts the
    // polling loop.
    QWidget window;
    window.resize(600, 500);
    window.show();
    // Differs from the codes 0 and 1 that the tests expect, so a callback that never ran cannot
    // pass for a result.
    int code = -12345;
    bool ended = false;
    prompt->presentAsModalSheet(&window, [&](int returned) {
        code = returned;
        ended = true;
    });
    platform::layoutSubtreeIfNeeded(prompt->promptPanel());
    action();
    // The end may arrive through queued events, so up to 100 rounds are pumped. The bound turns a
    // prompt that never ends into a failed check instead of a hung test.
    for (int i = 0; i < 100 && !ended; ++i)
        QCoreApplication::processEvents();
    // EXPECT and not ASSERT, because a fatal assertion only compiles in a function returning void.
    EXPECT_TRUE(ended);
    return code;
}

// ---- Confirm action -----------------------------------------------------------------------------------------

struct CheckboxCase
{
    // Becomes the end of the test's name, so it must be unique within the table and keep to
    // letters and digits.
    const char *name;
    // Decides whether the check box is visible, not whether it exists: the test reads and sets it
    // in both cases.
    bool shown;
};

class ConfirmActionCheckboxTest : public ::testing::TestWithParam<CheckboxCase>
{
};

TEST_P(ConfirmActionCheckboxTest, TheCheckBoxIsOffUnlessSetAndHiddenWhenNotAskedFor)
{
    auto prompt = KTConfirmActionPrompt::make(u"Delete “Sunday Cryptic”?"_s, u"The puzzle and your progress in it are removed."_s, GetParam().shown);
    ASSERT_NE(prompt->promptPanel(), nullptr);
    EXPECT_EQ(prompt->headingTextField()->stringValue(), u"Delete “Sunday Cryptic”?"_s);
    EXPECT_EQ(prompt->adviceTextField()->stringValue(), u"The puzzle and your progress in it are removed."_s);
    // isHidden reads the widget's own flag. isVisible would be false in both cases, since the
    // panel has not been shown yet.
    EXPECT_EQ(prompt->suppressionCheckbox()->isHidden(), !GetParam().shown);
    EXPECT_FALSE(prompt->suppressionCheckboxChecked());
    prompt->setSuppressionCheckboxChecked(true);
    // The widget is checked as well as the prompt's getter, so the two cannot hold separate
    // states.
    EXPECT_TRUE(prompt->suppressionCheckbox()->isChecked());
    EXPECT_TRUE(prompt->suppressionCheckboxChecked());
    prompt->setSuppressionCheckboxChecked(false);
    EXPECT_FALSE(prompt->suppressionCheckboxChecked());

    // The buttons sit below the text, and below the check box only when it shows.
    prompt->promptPanel()->show();
    platform::layoutSubtreeIfNeeded(prompt->promptPanel());
    const int buttonTop = prompt->confirmationButton()->geometry().top();
    const int adviceBottom = prompt->adviceTextField()->geometry().bottom();
    if (GetParam().shown) {
        EXPECT_GT(buttonTop, prompt->suppressionCheckbox()->geometry().bottom());
    } else {
        // Allows a gap of 20 pixels, because QRect::bottom() is top + height - 1: text at 0 with
        // height 10 has bottom 9, and a button at 30 gives 30 - 9 = 21. A hidden check box that
        // kept its row would add to that.
        EXPECT_LE(buttonTop - adviceBottom, 21);
    }
    prompt->promptPanel()->hide();
}

INSTANTIATE_TEST_SUITE_P(Checkbox, ConfirmActionCheckboxTest, ::testing::Values(CheckboxCase {"Shown", true}, CheckboxCase {"Hidden", false}),
    [](const ::testing::TestParamInfo<CheckboxCase> &info) { return std::string(info.param.name); });

// The prompt is never presented, so a title has to reach its button when it is set and not at
// presentation.
TEST(ConfirmActionPromptTest, ButtonTitlesAreReadBackAtOnce)
{
    auto prompt = KTConfirmActionPrompt::make(u"Heading"_s, u"Text"_s, true);
    prompt->setConfirmationButtonTitle(u"Delete"_s);
    EXPECT_EQ(prompt->confirmationButton()->text(), u"Delete"_s);
    EXPECT_EQ(prompt->confirmationButtonTitle(), u"Delete"_s);
    prompt->setCancelButtonTitle(u"Keep"_s);
    EXPECT_EQ(prompt->cancelButton()->text(), u"Keep"_s);
    EXPECT_EQ(prompt->cancelButtonTitle(), u"Keep"_s);
    // Changing the button behind the prompt's back shows that the getter reads the live text; a
    // title remembered by the setter would still be "Delete".
    prompt->confirmationButton()->setText(u"Remove"_s);
    EXPECT_EQ(prompt->confirmationButtonTitle(), u"Remove"_s);
}

struct ConfirmEndCase
{
    const char *name;
    Presentation presentation;
    // True clicks the confirmation button, false the cancel button.
    bool confirm;
    int expected;
};

class ConfirmActionEndTest : public ::testing::TestWithParam<ConfirmEndCase>
{
};

// Cancelling gives another code but does not undo the check box, which must read as checked after
// either ending.
TEST_P(ConfirmActionEndTest, TheButtonsEndWithTheirCodesAndTheCheckBoxKeepsWhatTheUserLeft)
{
    const ConfirmEndCase &c = GetParam();
    auto prompt = KTConfirmActionPrompt::make(u"Heading"_s, u"Text"_s, true);
    const int code = runPrompt(prompt, c.presentation, [&] {
        // The check box starts off, so one click turns it on. It has to come before the button's
        // click, which ends the prompt.
        QTest::mouseClick(prompt->suppressionCheckbox(), Qt::LeftButton);
        QTest::mouseClick(c.confirm ? prompt->confirmationButton() : prompt->cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(code, c.expected);
    EXPECT_TRUE(prompt->suppressionCheckboxChecked());
}

INSTANTIATE_TEST_SUITE_P(Ends, ConfirmActionEndTest,
    ::testing::Values(ConfirmEndCase {"ConfirmModal", Presentation::Modal, true, 1}, ConfirmEndCase {"CancelModal", Presentation::Modal, false, 0},
        ConfirmEndCase {"ConfirmSheet", Presentation::Sheet, true, 1}, ConfirmEndCase {"CancelSheet", Presentation::Sheet, false, 0}),
    [](const ::testing::TestParamInfo<ConfirmEndCase> &info) { return std::string(info.param.name); });

// ---- Choose date --------------------------------------------------------------------------------------------

class ChooseDatePromptTest : public ::testing::Test
{
protected:
    // The members are already built when this body runs, so work left over from an earlier test is
    // drained under the manual clock and cannot run in the middle of this test.
    ChooseDatePromptTest() { platform::MainQueue::drain(); }
    // A destructor's body runs before its members are destroyed, so work queued by the test still
    // sees the manual clock.
    ~ChooseDatePromptTest() override { platform::MainQueue::drain(); }

    // 10:00 UTC on 15 September 2024. No test advances it, so clock->now() gives the same value at
    // each comparison.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(utcMoment(2024, 9, 15, 10));
    // Must stay below clock: members are initialised in declaration order and destroyed in
    // reverse, so the scope ends first.
    platform::ScopedClock scope {clock};
};

struct StyleCase
{
    const char *name;
    KTDatePicker::Style style;
};

// WithParamInterface adds only the parameter, as the fixture already derives from Test.
class ChooseDateStyleTest : public ChooseDatePromptTest, public ::testing::WithParamInterface<StyleCase>
{
};

TEST_P(ChooseDateStyleTest, WithoutADefaultDateShowsNowAndCommitsItUntouched)
{
    auto prompt = KTChooseDatePrompt::make(u"Choose the day of the puzzle:"_s, GetParam().style, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    KTDatePicker *picker = prompt->contentController()->datePicker();
    EXPECT_EQ(picker->style(), GetParam().style);
    EXPECT_EQ(picker->dateValue(), clock->now());
    EXPECT_EQ(picker->delegate(), prompt.get());
    // The action touches nothing but the first button, so the stored date can only come from what
    // the picker showed at the start.
    const int code = runPrompt(prompt, Presentation::Modal, [&] { QTest::mouseClick(prompt->firstButton(), Qt::LeftButton); });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(prompt->selectedDate(), clock->now());
}

INSTANTIATE_TEST_SUITE_P(Styles, ChooseDateStyleTest,
    ::testing::Values(StyleCase {"CalendarAndText", KTDatePicker::Style::calendarAndText}, StyleCase {"CalendarOnly", KTDatePicker::Style::calendarOnly},
        StyleCase {"TextOnly", KTDatePicker::Style::textOnly}),
    [](const ::testing::TestParamInfo<StyleCase> &info) { return std::string(info.param.name); });

struct LimitsCase
{
    const char *name;
    // An empty value leaves that side of the range open.
    std::optional<platform::Date> minimum;
    std::optional<platform::Date> maximum;
};

class ChooseDateLimitsTest : public ChooseDatePromptTest, public ::testing::WithParamInterface<LimitsCase>
{
};

TEST_P(ChooseDateLimitsTest, GivenLimitsBecomeThePickersAndAbsentOnesAreLeftAlone)
{
    const LimitsCase &c = GetParam();
    // The 20th lies within each range in the table (from the 1st, up to the 30th), so a limit has
    // no reason to move it.
    auto prompt = KTChooseDatePrompt::make(u"Day:"_s, KTDatePicker::Style::calendarAndText, utcMoment(2024, 9, 20), c.minimum, c.maximum, std::nullopt);
    KTDatePicker *picker = prompt->contentController()->datePicker();
    EXPECT_EQ(picker->dateValue(), utcMoment(2024, 9, 20));
    EXPECT_EQ(picker->minDate(), c.minimum);
    EXPECT_EQ(picker->maxDate(), c.maximum);
    // For the inner calendar only the presence of a limit is compared, so its moment may differ
    // from the one given to the picker.
    EXPECT_EQ(picker->calendarPicker()->minDate().has_value(), c.minimum.has_value());
    EXPECT_EQ(picker->calendarPicker()->maxDate().has_value(), c.maximum.has_value());
}

INSTANTIATE_TEST_SUITE_P(Limits, ChooseDateLimitsTest,
    ::testing::Values(LimitsCase {"None", std::nullopt, std::nullopt}, LimitsCase {"MinimumOnly", utcMoment(2024, 9, 1), std::nullopt},
        LimitsCase {"MaximumOnly", std::nullopt, utcMoment(2024, 9, 30)}, LimitsCase {"Both", utcMoment(2024, 9, 1), utcMoment(2024, 9, 30)}),
    [](const ::testing::TestParamInfo<LimitsCase> &info) { return std::string(info.param.name); });

TEST_F(ChooseDatePromptTest, AnEmptyPromptTextRemovesTheFieldAndTheWindowTitleIsTheOneGiven)
{
    auto withText = KTChooseDatePrompt::make(u"Choose a day:"_s, KTDatePicker::Style::textOnly, std::nullopt, std::nullopt, std::nullopt, u"Go to Date"_s);
    ASSERT_NE(withText->contentController()->promptTextField(), nullptr);
    EXPECT_EQ(withText->contentController()->promptTextField()->stringValue(), u"Choose a day:"_s);
    EXPECT_EQ(withText->promptPanel()->windowTitle(), u"Go to Date"_s);

    auto withoutText = KTChooseDatePrompt::make(QString(), KTDatePicker::Style::textOnly, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(withoutText->contentController()->promptTextField(), nullptr);
    EXPECT_TRUE(withoutText->promptPanel()->windowTitle().isEmpty());
    withoutText->promptPanel()->show();
    platform::layoutSubtreeIfNeeded(withoutText->promptPanel());
    // geometry() is relative to the parent, so 0 means that no space is kept for the missing text
    // field.
    EXPECT_EQ(withoutText->contentController()->datePicker()->geometry().top(), 0) << "the picker moves up to the top";
    withoutText->promptPanel()->hide();
}

struct DateEndCase
{
    const char *name;
    Presentation presentation;
    enum class Way { FirstButton, DoubleClick, Return, Cancel } way;
    int expected;
    // True where the ending commits; otherwise selectedDate must stay empty.
    bool stored;
};

class ChooseDateEndTest : public ChooseDatePromptTest, public ::testing::WithParamInterface<DateEndCase>
{
};

// A double click is a press of the first button: both end with its code and store the chosen day.
TEST_P(ChooseDateEndTest, EachWayOfEndingGivesItsCodeAndStoresTheDateOnlyOnACommit)
{
    const DateEndCase &c = GetParam();
    platform::TimeZone utc = platform::TimeZone::utc();
    auto prompt = KTChooseDatePrompt::make(u"Day:"_s, KTDatePicker::Style::calendarAndText, utcMoment(2024, 9, 15), std::nullopt, std::nullopt, std::nullopt);
    KTDatePicker *picker = prompt->contentController()->datePicker();
    // A clicked cell becomes a date in the picker's zone. Using UTC here makes the day match the
    // UTC comparison at the end on any machine.
    picker->setTimeZone(utc);
    picker->setDateValue(utcMoment(2024, 9, 15));
    // Picks the 20th in the calendar, then ends the prompt in the way under test. Since the picker
    // starts on the 15th, a stored 20th proves that the click was taken up.
    const int code = runPrompt(prompt, c.presentation, [&] {
        (void)prompt->promptPanel()->grab();
        KTCalendarPicker *calendar = picker->calendarPicker();
        const KTCalendarDate first = calendar->firstDayOfDisplayedMonth();
        // Counts the cells before the 1st in its row. firstWeekday counts from 1 and dayOfWeek
        // from 0, hence the - 1; the + 7 keeps the remainder from going negative. With dayOfWeek 0
        // and firstWeekday 2 this is (0 - 1 + 7) % 7 = 6.
        const int lead = (int(first.dayOfWeek()) - (calendar->calendar().firstWeekday() - 1) + 7) % 7;
        const KTCalendarDate target = first.dateByAddingYears(0, 0, 19, 0, 0, 0);
        // The 20th is cell lead + 19, and dividing by 7 gives its row from 0: a lead of 0 gives 19
        // / 7 = 2, a lead of 6 gives 25 / 7 = 3. The weekday gives the column.
        const QPoint day20 = calendar->rectForDay(KTCalendarPicker::Day(target.dayOfWeek()), (lead + 19) / 7).center().toPoint();
        // Done for Cancel too, so that its empty result shows a choice being dropped and not
        // merely that none was made.
        QTest::mouseClick(calendar, Qt::LeftButton, {}, day20);
        switch (c.way) {
        case DateEndCase::Way::FirstButton:
            QTest::mouseClick(prompt->firstButton(), Qt::LeftButton);
            break;
        case DateEndCase::Way::DoubleClick:
            QTest::mouseDClick(calendar, Qt::LeftButton, {}, day20);
            break;
        case DateEndCase::Way::Return:
            // Return typed in the text part has to commit the day that was chosen in the calendar
            // part.
            picker->textDatePicker()->setFocus();
            QTest::keyClick(picker->textDatePicker(), Qt::Key_Return);
            break;
        case DateEndCase::Way::Cancel:
            QTest::mouseClick(prompt->secondButton(), Qt::LeftButton);
            break;
        }
    });
    EXPECT_EQ(code, c.expected);
    if (c.stored) {
        ASSERT_TRUE(prompt->selectedDate());
        // Only the day is compared, since the time of day that a click yields is not under test.
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(qint64(prompt->selectedDate()->secondsSince1970()), Qt::UTC).date(), QDate(2024, 9, 20));
    } else {
        EXPECT_EQ(prompt->selectedDate(), std::nullopt);
    }
}

// Seven of the eight combinations: Return is tried in the modal form only.
INSTANTIATE_TEST_SUITE_P(Ends, ChooseDateEndTest,
    ::testing::Values(DateEndCase {"FirstButtonModal", Presentation::Modal, DateEndCase::Way::FirstButton, 1, true},
        DateEndCase {"DoubleClickModal", Presentation::Modal, DateEndCase::Way::DoubleClick, 1, true},
        DateEndCase {"ReturnModal", Presentation::Modal, DateEndCase::Way::Return, 1, true},
        DateEndCase {"CancelModal", Presentation::Modal, DateEndCase::Way::Cancel, 0, false},
        DateEndCase {"FirstButtonSheet", Presentation::Sheet, DateEndCase::Way::FirstButton, 1, true},
        DateEndCase {"DoubleClickSheet", Presentation::Sheet, DateEndCase::Way::DoubleClick, 1, true},
        DateEndCase {"CancelSheet", Presentation::Sheet, DateEndCase::Way::Cancel, 0, false}),
    [](const ::testing::TestParamInfo<DateEndCase> &info) { return std::string(info.param.name); });

TEST_F(ChooseDatePromptTest, TheDelegateAnswersAreTheDefaults)
{
    auto prompt = KTChooseDatePrompt::make(u"Day:"_s, KTDatePicker::Style::calendarAndText, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    KTDatePicker *picker = prompt->contentController()->datePicker();
    // The delegate methods are called directly on a prompt that is never presented, so the answers
    // owe nothing to user input.
    const KTCalendarDayProperties properties = prompt->datePickerPropertiesFor(picker, KTCalendarDate());
    EXPECT_TRUE(properties.selectable);
    EXPECT_TRUE(properties.userInfo.isEmpty());
    EXPECT_TRUE(prompt->datePickerShouldHandleKey(picker, u'q'));
    // Unusual values, so that attributes made from scratch could not pass for the ones handed in.
    const KTCalendarTextAttributes attributes {QFont(u"DejaVu Sans"_s), QColor(Qt::red), Qt::AlignRight};
    EXPECT_EQ(prompt->datePickerAttributesForProperties(picker, properties, attributes), attributes);
    prompt->datePickerDateChangedTo(picker, utcMoment(2020, 1, 1));
    EXPECT_EQ(prompt->selectedDate(), std::nullopt) << "a change alone commits nothing";
}

} // namespace
