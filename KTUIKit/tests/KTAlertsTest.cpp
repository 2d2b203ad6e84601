// The kit's standard alerts: key equivalents, responses, and showing them as sheets or application-modally.

#include <KTUIKit/Alerts/KTDefaultAlerts.h>

#include <Platform/UI/Windows/ModalSession.h>
#include <Platform/UI/Windows/Sheets.h>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace
{

// Presses keys in the standard alerts and checks which response code comes back. A table of cases
// drives ktStandardSimpleAlert without showing it, the save alert is checked for its texts, codes
// and closing, and the rest covers the two ways of presenting. A modal call blocks until it is
// answered, so pressInModalAlert has to queue its key press before the panel runs. A sheet call
// returns at once, so the test finds the sheet on its window and presses the key itself. The last
// test checks that a presentation context notices when its window is deleted.
struct KeyCase
{
    const char *name;
    std::optional<QString> first;
    std::optional<QString> firstShortcut;
    std::optional<QString> second;
    std::optional<QString> secondShortcut;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int expected; // 0: the key presses no button
};

class AlertKeyEquivalentTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(AlertKeyEquivalentTest, PressesTheRightButton)
{
    const KeyCase &c = GetParam();
    auto alert = ktStandardSimpleAlert(u"Title"_s, u"Message"_s, c.first, c.firstShortcut, c.second, c.secondShortcut);
    // Neither button answers 0, so a key that reaches no button leaves 0 behind and can be told
    // apart from 1000 and 1001.
    alert->setResult(0);
    QTest::keyClick(alert.get(), c.key, c.modifiers);
    EXPECT_EQ(alert->result(), c.expected);
}

const QString Cancel = u"Cancel"_s;

// Many rows come in pairs that pin a rule from both sides. A first button with the shortcut r
// answers Ctrl+R with 1000 but no longer answers Return, which leaves 0. The second button gets
// Escape from the title Cancel or from the shortcut ".", while "." on the first button means
// Ctrl+Period. Without a first title the Cancel button moves up and answers 1000 instead of 1001.
INSTANTIATE_TEST_SUITE_P(Table, AlertKeyEquivalentTest,
    ::testing::Values(KeyCase {"CancelTitleGetsEscape", u"OK"_s, {}, Cancel, {}, Qt::Key_Escape, Qt::NoModifier, 1001},
        KeyCase {"OtherTitleGetsNoEscape", u"Delete"_s, {}, u"Keep"_s, {}, Qt::Key_Escape, Qt::NoModifier, 0},
        KeyCase {"PeriodGivesEscapeWhateverTheTitle", u"OK"_s, {}, u"Keep"_s, u"."_s, Qt::Key_Escape, Qt::NoModifier, 1001},
        KeyCase {"SecondLetterGivesCtrlLetter", u"OK"_s, {}, u"Discard"_s, u"d"_s, Qt::Key_D, Qt::ControlModifier, 1001},
        KeyCase {"SecondLetterAloneDoesNothing", u"OK"_s, {}, u"Discard"_s, u"d"_s, Qt::Key_D, Qt::NoModifier, 0},
        KeyCase {"FirstLetterGivesCtrlLetter", u"Replace"_s, u"r"_s, Cancel, {}, Qt::Key_R, Qt::ControlModifier, 1000},
        KeyCase {"FirstWithShortcutLosesReturn", u"Replace"_s, u"r"_s, Cancel, {}, Qt::Key_Return, Qt::NoModifier, 0},
        KeyCase {"FirstWithoutShortcutKeepsReturn", u"Replace"_s, {}, Cancel, {}, Qt::Key_Return, Qt::NoModifier, 1000},
        KeyCase {"EnterCountsAsReturn", u"Replace"_s, {}, Cancel, {}, Qt::Key_Enter, Qt::KeypadModifier, 1000},
        KeyCase {"FirstPeriodIsCtrlPeriodNotEscape", u"Go"_s, u"."_s, u"Stay"_s, {}, Qt::Key_Escape, Qt::NoModifier, 0},
        KeyCase {"FirstPeriodByCtrlPeriod", u"Go"_s, u"."_s, u"Stay"_s, {}, Qt::Key_Period, Qt::ControlModifier, 1000},
        KeyCase {"OnlyASecondCancelAnswers1000", {}, {}, Cancel, {}, Qt::Key_Escape, Qt::NoModifier, 1000}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SaveAlertTest, SaveCancelAndDontSaveAnswerTheirCodes)
{
    auto alert = standardSaveAlertWithHeadlineMessage(u"Save “Sunday”?"_s);
    EXPECT_EQ(alert->messageText(), u"Save “Sunday”?"_s);
    EXPECT_EQ(alert->informativeText(), u"Your changes will be lost if you don’t save them."_s);
    const QList<QPushButton *> buttons = alert->buttons();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->text(), u"Save"_s);
    EXPECT_EQ(buttons[1]->text(), u"Cancel"_s);
    EXPECT_EQ(buttons[2]->text(), u"Don’t Save"_s);
    // Index 2 is Don’t Save, the button that gives up the changes; Save at index 0 must not carry
    // the mark.
    EXPECT_TRUE(alert->hasDestructiveAction(2));
    EXPECT_FALSE(alert->hasDestructiveAction(0));

    // One alert takes all three answers in turn; each press replaces the result left by the one
    // before.
    QTest::keyClick(alert.get(), Qt::Key_Return);
    EXPECT_EQ(alert->result(), KTDefaultAlertsSaveButtonCode);
    QTest::keyClick(alert.get(), Qt::Key_Escape);
    EXPECT_EQ(alert->result(), KTDefaultAlertsCancelButtonCode);
    buttons[2]->click();
    EXPECT_EQ(alert->result(), KTDefaultAlertsDontSaveButtonCode);
}

TEST(SaveAlertTest, ClosingTheWindowCancelsAndIsRefusedWithoutAnEscapeButton)
{
    auto save = standardSaveAlertWithHeadlineMessage(u"Save?"_s);
    save->setResult(0);
    // Rejecting answers with the Cancel code because this alert has a button on Escape.
    save->reject();
    EXPECT_EQ(save->result(), KTDefaultAlertsCancelButtonCode);

    // Keep gets no Escape key, so this alert has no button to stand for closing, and the result
    // stays at the 0 set below.
    auto choice = ktStandardSimpleAlert(u"Title"_s, u"Message"_s, u"Delete"_s, {}, u"Keep"_s, {});
    choice->setResult(0);
    choice->reject();
    EXPECT_EQ(choice->result(), 0);
}

// Presses a key in the alert of the innermost modal session as soon as it runs.
void pressInModalAlert(Qt::Key key, std::function<void(KTAlertPanel *)> inspect = {})
{
    // A zero timer fires only when an event loop runs. Here that is the loop of the panel call
    // that follows, and by then modalWindow() names the alert. Calling this after the panel would
    // be too late.
    QTimer::singleShot(0, [key, inspect = std::move(inspect)] {
        auto *alert = qobject_cast<KTAlertPanel *>(platform::modalWindow());
        // A failed assertion leaves only this lambda, not the test, and then no key is pressed.
        ASSERT_NE(alert, nullptr);
        // Inspection comes before the key press, because the press ends the alert.
        if (inspect)
            inspect(alert);
        QTest::keyClick(alert, key);
    });
}

TEST(ModalAlertTest, ChoicePanelAnswersTheButtonPressed)
{
    pressInModalAlert(Qt::Key_Return);
    EXPECT_EQ(KTRunSimpleChoicePanel(u"Title"_s, u"Message"_s, u"Yes"_s, u"Cancel"_s), KTAlertFirstButtonReturn);
    pressInModalAlert(Qt::Key_Escape);
    EXPECT_EQ(KTRunSimpleChoicePanel(u"Title"_s, u"Message"_s, u"Yes"_s, u"Cancel"_s), KTAlertSecondButtonReturn);
}

TEST(ModalAlertTest, InformationalPanelShowsOneOKButtonAndReturnsAfterItIsPressed)
{
    int buttons = 0;
    QString title;
    // Capturing locals by reference works because the lambda runs inside the panel call below,
    // while they are still alive.
    pressInModalAlert(Qt::Key_Return, [&](KTAlertPanel *alert) {
        buttons = int(alert->buttons().size());
        title = alert->buttons().value(0)->text();
    });
    int response = 0;
    // With no button titles given, the panel supplies a single OK. The handler has run by the time
    // the call returns, so the response can be read straight away.
    ktRunSimpleInformationalPanel(u"Done"_s, u"All is well."_s, {}, {}, nullptr, [&](int r) { response = r; });
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(title, u"OK"_s);
    EXPECT_EQ(response, KTAlertFirstButtonReturn);
}

TEST(ModalAlertTest, KTAlertRunsApplicationModallyWhateverTheContextAndCallsTheHandlerFirst)
{
    QWidget window;
    window.show();
    // Starts as the window, so a null pointer afterwards proves both that the inspection ran and
    // that the alert was no sheet.
    QWidget *sheetParentSeen = &window;
    pressInModalAlert(Qt::Key_Escape, [&](KTAlertPanel *alert) { sheetParentSeen = platform::sheetParent(alert); });
    std::optional<int> response;
    KTAlert::runSimpleAlertPanel(
        u"Puzzle Answers Unavailable"_s, u"This puzzle has no answers."_s, u"OK"_s, u"Cancel"_s, &window, [&](int r) { response = r; });
    EXPECT_EQ(response, KTAlertSecondButtonReturn);
    EXPECT_EQ(sheetParentSeen, nullptr);
}

TEST(SheetAlertTest, ContinueOrCancelOnAWindowIsASheetWhoseHandlerRunsWhenItEnds)
{
    QWidget window;
    window.resize(500, 300);
    window.show();
    // Empty means not answered yet, which a plain bool could not tell apart from a cancelled
    // alert's false.
    std::optional<bool> continued;
    ktRunContinueOrCancelAlert(u"Reveal?"_s, u"This reveals the grid."_s, {}, {}, &window, [&](bool c) { continued = c; });
    EXPECT_FALSE(continued.has_value()) << "a sheet returns at once";
    auto *alert = qobject_cast<KTAlertPanel *>(platform::attachedSheet(&window));
    ASSERT_NE(alert, nullptr);
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_EQ(continued, false);
    // The ended sheet has left the window, which is free for the second alert.
    EXPECT_EQ(platform::attachedSheet(&window), nullptr);

    ktRunContinueOrCancelAlert(u"Reveal?"_s, u"This reveals the grid."_s, u"Reveal"_s, {}, &window, [&](bool c) { continued = c; });
    alert = qobject_cast<KTAlertPanel *>(platform::attachedSheet(&window));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->buttons().value(0)->text(), u"Reveal"_s);
    QTest::keyClick(alert, Qt::Key_Return);
    EXPECT_EQ(continued, true);
}

TEST(PresentationContextTest, AWindowThatHasGoneCountsAsGlobal)
{
    auto *window = new QWidget;
    KTPresentationContext context(window);
    EXPECT_TRUE(context.isWindow());
    // Nothing tells the context about the deletion, so it has to follow the window's lifetime
    // itself; a bare pointer would still look like a window here.
    delete window;
    EXPECT_FALSE(context.isWindow());
    EXPECT_FALSE(KTGlobalAlertContext().isWindow());
}

} // namespace
