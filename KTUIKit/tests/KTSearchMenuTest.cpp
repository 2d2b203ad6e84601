// The search menu: its field keeping the keyboard and its editing rules, the throttled delivery of the search
// string and the highlighting of matches in virtual time, and the keys routed into the field while a real menu is
// open (typed through the menu's window, so the pop-up's grab and the shortcut overrides take part).

#include "SearchMenuTestSupport.h"

#include <KTUIKit/Keyboard/KTHotKeyAction.h>
#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Keyboard/KTHotKeyController.h>
#include <KTUIKit/Menus/KTSearchMenuSearchField.h>
#include <KTUIKit/Menus/KTSearchMenuView.h>
#include <KTUIKit/Menus/KTSearchMenuViewController.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/UI/Events/CurrentEvent.h>
#include <Platform/UI/Responders/ResponderChain.h>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <memory>

using namespace Qt::StringLiterals;
using namespace platform;

namespace
{

// A window with the search field and a second field beside it.
class SearchFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The layout belongs to the window, and adding the widgets makes them the window's
        // children. The raw pointers below therefore do not own them and must not be deleted by a
        // test.
        auto *layout = new QVBoxLayout(&window);
        field = new KTSearchMenuSearchField;
        other = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(other);
        // A widget gets the real keyboard focus only in an active window, so activation has to
        // succeed before setFocus() means anything.
        ASSERT_TRUE(vantrel::test::makeWindowActive(&window));
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
    }

    QWidget window;
    KTSearchMenuSearchField *field = nullptr;
    QLineEdit *other = nullptr;
};

// Each flag holds the field by itself, so the cases switch on one at a time.
struct HoldCase
{
    const char *name;
    bool suspendEndEditing;
    bool retainFirstResponder;
};

class HeldField : public SearchFieldTest, public ::testing::WithParamInterface<HoldCase>
{
};

TEST_P(HeldField, RefusesTheFocusToAnotherWidgetOnlyWhileHeld)
{
    const bool held = GetParam().suspendEndEditing || GetParam().retainFirstResponder;
    field->setSuspendEndEditing(GetParam().suspendEndEditing);
    field->setRetainFirstResponder(GetParam().retainFirstResponder);
    // The polite route: the field is asked to give up the keyboard, and the result tells whether
    // it agreed. Nothing may have moved when it refuses.
    EXPECT_EQ(makeFirstResponder(&window, other), !held);
    EXPECT_EQ(field->hasFocus(), held);
    // Taken without asking, as a click or a menu takes it: a held field takes it straight back.
    field->setFocus();
    other->setFocus();
    EXPECT_EQ(field->hasFocus(), held);
    EXPECT_EQ(other->hasFocus(), !held);
    // With both flags off again the same request succeeds, so the hold leaves no lasting state
    // behind.
    field->setSuspendEndEditing(false);
    field->setRetainFirstResponder(false);
    EXPECT_TRUE(makeFirstResponder(&window, other));
}

INSTANTIATE_TEST_SUITE_P(SearchField, HeldField,
    ::testing::Values(HoldCase {"NotHeld", false, false}, HoldCase {"SuspendingEndEditing", true, false}, HoldCase {"RetainingFirstResponder", false, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SearchFieldTest, ReturnEnterTabAndForwardDeleteDoNothingInTheField)
{
    QSignalSpy returns(field, &QLineEdit::returnPressed);
    field->setText(u"one two"_s);
    // The caret sits in the middle so that a forward delete would have a character to remove and a
    // stray edit would move the caret.
    field->setCursorPosition(3);
    for (const auto &[key, modifiers] :
        std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Return, Qt::AltModifier},
            {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Delete, Qt::NoModifier}}) {
        // Sent to the window and not to the field, so each key passes through Qt's focus and
        // shortcut handling. That is where Tab would normally move the focus to the second field.
        QTest::keyClick(window.windowHandle(), key, modifiers);
        EXPECT_EQ(field->text(), u"one two"_s) << QKeySequence(key).toString().toStdString();
        EXPECT_EQ(field->cursorPosition(), 3) << QKeySequence(key).toString().toStdString();
        EXPECT_TRUE(field->hasFocus()) << QKeySequence(key).toString().toStdString();
    }
    EXPECT_EQ(returns.count(), 0);
    // Keys with other commands still edit.
    QTest::keyClick(window.windowHandle(), Qt::Key_Backspace);
    // Backspace at position 3 removes the "e" of "one".
    EXPECT_EQ(field->text(), u"on two"_s);
}

struct CommandCase
{
    const char *name;
    const char16_t *selector;
    int cursor;
    const char16_t *expectedText;
    int expectedCursor;
    const char16_t *expectedSelection;
    // The expected return value of doCommandBySelector(): false for commands the field ignores or
    // does not know. Those cases also expect text, caret and selection to stay as they were.
    bool performed = true;
};

class FieldCommand : public SearchFieldTest, public ::testing::WithParamInterface<CommandCase>
{
};

TEST_P(FieldCommand, ActsOnTheField)
{
    const CommandCase &c = GetParam();
    field->setText(u"one two three"_s);
    field->setCursorPosition(c.cursor);
    EXPECT_EQ(field->doCommandBySelector(QString::fromUtf16(c.selector)), c.performed);
    EXPECT_EQ(field->text(), QString::fromUtf16(c.expectedText));
    EXPECT_EQ(field->cursorPosition(), c.expectedCursor);
    EXPECT_EQ(field->selectedText(), QString::fromUtf16(c.expectedSelection));
}

// Word commands going forward stop at the start of the next word, so they include the space:
// deleting from 4 removes "two " and leaves "one three", and extending from 0 selects "one ".
// Going backward from 7 removes just "two", which leaves both spaces in "one  three". Extending
// left from 3 selects "e" and puts the caret at 2, the moving end of the selection.
INSTANTIATE_TEST_SUITE_P(SearchField, FieldCommand,
    ::testing::Values(CommandCase {"DeleteBackward", u"deleteBackward:", 3, u"on two three", 2, u""},
        CommandCase {"DeleteWordBackward", u"deleteWordBackward:", 7, u"one  three", 4, u""},
        CommandCase {"DeleteWordForward", u"deleteWordForward:", 4, u"one three", 4, u""},
        CommandCase {"DeleteWordForwardAtTheEndDeletesNothing", u"deleteWordForward:", 13, u"one two three", 13, u""},
        CommandCase {"DeleteToBeginningOfLine", u"deleteToBeginningOfLine:", 4, u"two three", 0, u""},
        CommandCase {"DeleteToEndOfLine", u"deleteToEndOfLine:", 7, u"one two", 7, u""},
        CommandCase {"MoveWordLeft", u"moveWordLeft:", 7, u"one two three", 4, u""},
        CommandCase {"MoveWordRightAndModifySelection", u"moveWordRightAndModifySelection:", 0, u"one two three", 4, u"one "},
        CommandCase {"MoveToEndOfLine", u"moveToEndOfLine:", 0, u"one two three", 13, u""},
        CommandCase {"MoveLeftAndModifySelection", u"moveLeftAndModifySelection:", 3, u"one two three", 2, u"e"},
        CommandCase {"SelectAll", u"selectAll:", 3, u"one two three", 13, u"one two three"},
        CommandCase {"DeleteForwardIsIgnored", u"deleteForward:", 0, u"one two three", 0, u"", false},
        CommandCase {"InsertNewlineIsIgnored", u"insertNewline:", 0, u"one two three", 0, u"", false},
        CommandCase {"InsertTabIsIgnored", u"insertTab:", 0, u"one two three", 0, u"", false},
        CommandCase {"AnUnknownCommandIsDropped", u"capitalizeWord:", 0, u"one two three", 0, u"", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SearchFieldTest, GlobalHotKeysAreSuspendedWhileTheFieldHasTheKeyboard)
{
    // The controller is shared by the whole process, so the set registered here has to be disabled
    // and unregistered at the end or it would reach later tests.
    KTHotKeyController *controller = KTHotKeyController::sharedHotKeyController();
    const QString set = u"search-menu-test"_s;
    auto action = std::make_shared<KTHotKeyAction>(KTHotKeyCombo::hotKeyComboWithKeyCharacter(u"s"_s, ModifierCommand | ModifierOption));
    controller->registerHotKeyAction(action, set);
    controller->setEnabledStatus(true, set);
    // The fixture starts with the focus in the field, which already suspends the hot keys. Moving
    // it away gives a known starting state.
    other->setFocus();
    ASSERT_FALSE(controller->hotKeyHandlersSuspended());
    field->setFocus();
    EXPECT_TRUE(controller->hotKeyHandlersSuspended());
    // The controller remembers which sets it suspended. That record lets the set come back enabled
    // once the focus leaves the field.
    EXPECT_TRUE(controller->suspendedSets().contains(set));
    EXPECT_FALSE(controller->isSetEnabled(set));
    other->setFocus();
    EXPECT_FALSE(controller->hotKeyHandlersSuspended());
    EXPECT_TRUE(controller->isSetEnabled(set));
    controller->setEnabledStatus(false, set);
    controller->unregisterHotKeyAction(action, set);
}

// Hears the search strings with the virtual time they arrive at.
class RecordingSearchDelegate : public QObject, public KTSearchMenuViewControllerDelegate
{
public:
    explicit RecordingSearchDelegate(std::shared_ptr<ManualClock> clock)
        : m_clock(std::move(clock))
    {
    }
    void searchMenuViewControllerDidUpdateSearchString(KTSearchMenuViewController &, const QString &searchString) override
    {
        // The time is taken at the moment of the call, so a late or early delivery shows in the
        // recorded value.
        deliveries.append({searchString, m_clock->monotonicSeconds()});
    }
    QList<std::pair<QString, double>> deliveries;

private:
    std::shared_ptr<ManualClock> m_clock;
};

// A search menu open over a window: the search item and three items.
class SearchMenuTest : public vantrel::test::OpenMenuTest
{
protected:
    void SetUp() override
    {
        // The search item comes first, so in the tests below index 0 is the search row and 1 to 3
        // are Alpha, Beta and Gamma.
        menu.addAction(controller->menuItem(u"Search"_s));
        for (const QString &title : {u"Alpha"_s, u"Beta"_s, u"Gamma"_s})
            menu.addAction(title);
        // Connected before the menu opens, because aboutToShow is what starts the controller's
        // tracking; a later connection would miss it.
        QObject::connect(&menu, &QMenu::aboutToShow, controller.get(), &KTSearchMenuViewController::beginMenuTracking);
        QObject::connect(&menu, &QMenu::aboutToHide, controller.get(), &KTSearchMenuViewController::endMenuTracking);
        openMenu();
        field = controller->searchField();
        ASSERT_TRUE(field);
        ASSERT_TRUE(controller->isEditing()) << "the field has the keyboard as the menu opens";
        // Delivery times are measured from here, after the menu is open, so time spent opening it
        // does not count.
        start = clock->monotonicSeconds();
    }

    /** Runs the virtual clock for \a seconds in steps of a hundredth. */
    void runFor(double seconds)
    {
        // Rounding keeps the step count right where the product falls just short of a whole
        // number: 0.29 * 100 is slightly below 29 and would be cut to 28. Zero seconds take no
        // step and process no events.
        for (int step = 0; step < int(std::lround(seconds * 100)); ++step) {
            // Small steps matter: one large jump would stamp each delivery with the end time.
            // Processing events after each step lets due work run at most about a hundredth late.
            clock->advance(0.01);
            QApplication::processEvents();
        }
    }
    double now() const { return clock->monotonicSeconds() - start; }

    /** What the delegate heard, each with its time since the menu opened. */
    QList<std::pair<QString, double>> deliveries() const
    {
        QList<std::pair<QString, double>> relative;
        // The delegate stores absolute clock readings. Subtracting the start makes them comparable
        // with the short times written in the tests.
        for (const auto &[text, time] : delegate.deliveries)
            relative.append({text, time - start});
        return relative;
    }

    /** The keys the menu was given after the controller's filter, in the log. */
    void watchDeliveredKeys() { spyFilter = KTPostedKeyEventFilter::make(&spy); }

    // The declaration order is needed. The clock must exist before the scoped clock and the
    // delegate that take it, and the delegate before the controller that points to it. Destruction
    // runs the other way, so the controller goes first.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ScopedClock scopedClock {clock};
    RecordingSearchDelegate delegate {clock};
    std::unique_ptr<KTSearchMenuViewController> controller = std::make_unique<KTSearchMenuViewController>(&delegate);
    KTSearchMenuSearchField *field = nullptr;
    double start = 0;
    // Declared before the spy, which keeps a pointer to this list.
    QStringList delivered;
    vantrel::test::RecordingKeyDelegate spy {u"menu"_s, &delivered};
    // Empty until watchDeliveredKeys() is called, so keys typed earlier in a test are not in the
    // log.
    std::shared_ptr<KTPostedKeyEventFilter> spyFilter;
};

void expectDeliveries(const QList<std::pair<QString, double>> &actual, const QList<std::pair<QString, double>> &expected)
{
    // A fatal assertion leaves this function when the sizes differ, which keeps the indexing below
    // within both lists.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first) << "delivery " << i;
        // Slightly more than one step of runFor(), the finest time the virtual clock can show
        // there.
        EXPECT_NEAR(actual[i].second, expected[i].second, 0.011) << "delivery " << i;
    }
}

TEST_F(SearchMenuTest, KeysTypedWithinTheDelayGoTogetherInOneDelivery)
{
    typeKey(Qt::Key_A);
    runFor(0.1);
    typeKey(Qt::Key_B);
    runFor(0.1);
    typeKey(Qt::Key_C);
    runFor(0.6);
    // The delay runs from the first key and is not restarted by later ones: the keys fall at 0,
    // 0.1 and 0.2, and the delivery comes at 0.4. The string is read at that moment, so it already
    // holds all three letters.
    expectDeliveries(deliveries(), {{u"abc"_s, 0.4}});
}

TEST_F(SearchMenuTest, KeysWithLongPausesAreDeliveredOneByOneAfterTheirDelays)
{
    typeKey(Qt::Key_A);
    runFor(1);
    typeKey(Qt::Key_B);
    runFor(1);
    typeKey(Qt::Key_C);
    runFor(1);
    // The delay depends on the length of the string. The keys fall at 0, 1 and 2, so one and two
    // characters wait 0.4 seconds while three wait 0.2, giving 2.2 for the last.
    expectDeliveries(deliveries(), {{u"a"_s, 0.4}, {u"ab"_s, 1.4}, {u"abc"_s, 2.2}});
}

TEST_F(SearchMenuTest, DeletingTheLastCharacterDeliversTheEmptyStringAndClosingTheMenuDeliversItToo)
{
    typeKey(Qt::Key_X);
    runFor(1);
    typeKey(Qt::Key_Backspace);
    runFor(1);
    // An empty string waits 0.2 seconds: Backspace at 1 is delivered at 1.2.
    expectDeliveries(deliveries(), {{u"x"_s, 0.4}, {QString(), 1.2}});
    typeKey(Qt::Key_Y);
    runFor(1);
    // Closing clears the field, and this change takes the usual delayed path: hidden at 3,
    // delivered at 3.2. The clock therefore has to keep running after the menu is gone.
    menu.hide();
    runFor(1);
    expectDeliveries(deliveries(), {{u"x"_s, 0.4}, {QString(), 1.2}, {u"y"_s, 2.4}, {QString(), 3.2}});
    EXPECT_EQ(field->text(), QString());
}

TEST(SearchMenuController, TheSearchStringIsEmptyAndCannotBeSetBeforeTheViewExists)
{
    KTSearchMenuViewController controller(nullptr);
    // The string lives in the field, which does not exist yet. The early value is dropped and not
    // kept for later, and neither this call nor the queries below create the view.
    controller.setSearchString(u"early"_s);
    EXPECT_EQ(controller.searchString(), QString());
    EXPECT_FALSE(controller.isViewLoaded());
    EXPECT_FALSE(controller.isEditing());
}

TEST_F(SearchMenuTest, TheLayoutInsetsTheFieldInAThirtyPointRow)
{
    QWidget *view = controller->view();
    EXPECT_TRUE(qobject_cast<KTSearchMenuView *>(view));
    EXPECT_EQ(view->height(), 30);
    // The insets are 4 points at the left, right and top. The 24-point field ends at 28, leaving 2
    // points below it in the 30-point row.
    EXPECT_EQ(field->geometry(), QRect(4, 4, view->width() - 8, 24));
    // The menu must give its row the view's full height, or the field would be cut off or float in
    // a gap.
    EXPECT_EQ(menu.actionGeometry(menu.actions().first()).height(), 30);
    EXPECT_FALSE(field->searchAction()->isVisible()) << "no search button";
    EXPECT_EQ(field->font(), QApplication::font("QMenu"));
}

TEST_F(SearchMenuTest, OnlyTheLastOfTwoQuickHighlightsIsShownAndTheFieldKeepsTheKeyboard)
{
    QSignalSpy hovered(&menu, &QMenu::hovered);
    // Highlighting is deferred for a moment. The second request arrives 0.005 seconds after the
    // first, while that one is still pending, and replaces it.
    controller->highlightItem(2, &menu);
    runFor(0.0);
    clock->advance(0.005);
    controller->highlightItem(3, &menu);
    runFor(0.05);
    ASSERT_EQ(hovered.count(), 1);
    // The signal's only argument is the action, so the first argument of the first emission tells
    // which item was announced.
    EXPECT_EQ(hovered.first().first().value<QAction *>(), menu.actions().at(3));
    EXPECT_EQ(menu.activeAction(), menu.actions().at(3));
    EXPECT_TRUE(controller->isEditing());
    // Typing shows that the keyboard really reaches the field, beyond what isEditing() reports.
    typeKey(Qt::Key_Q);
    EXPECT_EQ(field->text(), u"q"_s);
}

TEST_F(SearchMenuTest, AnItemAlreadyHighlightedOrOutsideTheMenuIsLeftAlone)
{
    // Set before the spy exists, so the signal this call may cause is not counted.
    menu.setActiveAction(menu.actions().at(2));
    controller->searchField()->setFocus();
    QSignalSpy hovered(&menu, &QMenu::hovered);
    // The menu has four items, so 2 is the current item while 99 and -1 lie beyond either end.
    // None of them may emit a signal or clear the highlight.
    for (const int index : {2, 99, -1}) {
        controller->highlightItem(index, &menu);
        runFor(0.05);
    }
    EXPECT_EQ(hovered.count(), 0);
    EXPECT_EQ(menu.activeAction(), menu.actions().at(2));
}

TEST_F(SearchMenuTest, ThePointerHighlightingItemsLeavesTheKeyboardInTheField)
{
    QWindow *window = menu.windowHandle();
    for (const int index : {1, 2, 3}) {
        // The menu is a top-level widget, so action geometry and window coordinates agree and need
        // no mapping.
        QTest::mouseMove(window, menu.actionGeometry(menu.actions().at(index)).center());
        EXPECT_EQ(menu.activeAction(), menu.actions().at(index));
        EXPECT_TRUE(controller->isEditing()) << index;
    }
    typeKey(Qt::Key_Z);
    EXPECT_EQ(field->text(), u"z"_s);
}

TEST_F(SearchMenuTest, TheFieldDrawsItsSelectionInTheActiveColoursInTheOpenMenu)
{
    // Two strong colours, one per palette group, let the pixels tell which group was used. Setting
    // them on the field alone leaves the menu's own look out of the count.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 200, 0));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(200, 0, 0));
    field->setPalette(palette);
    field->setText(u"MMMMMM"_s);
    field->selectAll();
    const QImage image = field->grab().toImage();
    int active = 0, inactive = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Adds one for each exact match. Pixels blended with the edges of the letters match
            // neither colour and are left out of both counts.
            active += pixel == QColor(0, 200, 0);
            inactive += pixel == QColor(200, 0, 0);
        }
    // A loose lower bound, since the exact area depends on the font and the style.
    EXPECT_GT(active, 50);
    EXPECT_EQ(inactive, 0);
}

struct RoutingCase
{
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Null when the field's own state is not to be checked; the caret and selection below are then
    // ignored as well.
    const char16_t *expectedText;
    int expectedCursor;
    const char16_t *expectedSelection;
    // Whether the key press still arrives at the menu after the controller's filter. It can be
    // true even when the field was edited, as for a typed letter.
    bool deliveredToTheMenu;
};

class KeyRouting : public SearchMenuTest, public ::testing::WithParamInterface<RoutingCase>
{
};

// The field holds "one two" with the caret after "one" as each key is typed; the clipboard holds "XY".
TEST_P(KeyRouting, EditingAndCaretKeysReachTheFieldAndAreRemoved)
{
    const RoutingCase &c = GetParam();
    QApplication::clipboard()->setText(u"XY"_s);
    field->setText(u"one two"_s);
    // A caret between "one" and the space makes the directions distinguishable: deleting backward
    // takes "e", and moving a word left goes to 0.
    field->setCursorPosition(3);
    watchDeliveredKeys();
    QSignalSpy shortcut(selectAllShortcut, &QAction::triggered);
    typeKey(c.key, c.modifiers);
    EXPECT_EQ(shortcut.count(), 0) << "Ctrl+A selects the field's text, and nothing else";
    if (c.expectedText) { // what a key the field takes as typing does to it is the field's matter
        EXPECT_EQ(field->text(), QString::fromUtf16(c.expectedText));
        EXPECT_EQ(field->cursorPosition(), c.expectedCursor);
        EXPECT_EQ(field->selectedText(), QString::fromUtf16(c.expectedSelection));
    }
    // The log names a press as "menu down " followed by the key without its modifiers, so a case
    // looks up Key_Left as "menu down Left" whichever modifiers go with it.
    EXPECT_EQ(delivered.contains(u"menu down "_s + QKeySequence(c.key).toString()), c.deliveredToTheMenu);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(controller->isEditing());
}

// In the case names Command is Qt::ControlModifier, Option is Qt::AltModifier and Control is
// Qt::MetaModifier. Pasting "XY" at 3 gives "oneXY two" with the caret at 5. Option with forward
// delete removes up to the next word, here just the space, leaving "onetwo".
INSTANTIATE_TEST_SUITE_P(SearchMenu, KeyRouting,
    ::testing::Values(RoutingCase {"CommandASelectsAll", Qt::Key_A, Qt::ControlModifier, u"one two", 7, u"one two", false},
        RoutingCase {"PasteAsPlainText", Qt::Key_V, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, u"oneXY two", 5, u"", false},
        RoutingCase {"CommandOptionVGoesToTheMenu", Qt::Key_V, Qt::ControlModifier | Qt::AltModifier, nullptr, 0, nullptr, true},
        RoutingCase {"CommandZUndoesNothingYet", Qt::Key_Z, Qt::ControlModifier, u"one two", 3, u"", false},
        RoutingCase {"OptionLeftMovesAWordLeft", Qt::Key_Left, Qt::AltModifier, u"one two", 0, u"", false},
        RoutingCase {"ShiftOptionLeftExtendsByAWord", Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier, u"one two", 0, u"one", false},
        RoutingCase {"CommandRightGoesToTheEnd", Qt::Key_Right, Qt::ControlModifier, u"one two", 7, u"", false},
        RoutingCase {"ControlLeftIsRemovedWithoutEffect", Qt::Key_Left, Qt::MetaModifier, u"one two", 3, u"", false},
        RoutingCase {"ForwardDeleteIsRemovedAndDeletesNothing", Qt::Key_Delete, Qt::NoModifier, u"one two", 3, u"", false},
        RoutingCase {"OptionForwardDeleteDeletesAWord", Qt::Key_Delete, Qt::AltModifier, u"onetwo", 3, u"", false},
        RoutingCase {"DeleteDeletesBackward", Qt::Key_Backspace, Qt::NoModifier, u"on two", 2, u"", false},
        RoutingCase {"ShiftDeleteDeletesBackwardToo", Qt::Key_Backspace, Qt::ShiftModifier, u"on two", 2, u"", false},
        RoutingCase {"TabStaysInTheField", Qt::Key_Tab, Qt::NoModifier, u"one two", 3, u"", false},
        RoutingCase {"ShiftTabStaysInTheField", Qt::Key_Backtab, Qt::ShiftModifier, u"one two", 3, u"", false},
        RoutingCase {"ALetterIsTyped", Qt::Key_S, Qt::NoModifier, u"ones two", 4, u"", true},
        RoutingCase {"DownGoesToTheMenu", Qt::Key_Down, Qt::NoModifier, u"one two", 3, u"", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SearchMenuTest, TypedTextIsUndoneAndRedoneWithTheEditingShortcuts)
{
    typeKey(Qt::Key_A);
    typeKey(Qt::Key_B);
    typeKey(Qt::Key_Z, Qt::ControlModifier);
    // One undo takes back both letters, because typing without a break is a single undo step. The
    // redo likewise returns both.
    EXPECT_EQ(field->text(), QString());
    typeKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field->text(), u"ab"_s);
}

TEST_F(SearchMenuTest, EscapeClearsTheTextThenASecondEscapeClosesTheMenu)
{
    typeKey(Qt::Key_A);
    typeKey(Qt::Key_B);
    watchDeliveredKeys();
    typeKey(Qt::Key_Escape);
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(controller->isEditing());
    // The first Escape is consumed before the menu sees it, as a menu given Escape would close.
    EXPECT_FALSE(delivered.contains(u"menu down Esc"_s));
    runFor(1);
    expectDeliveries(deliveries(), {{QString(), 0.4}}); // the delivery pending since "a" reads the string as it goes
    typeKey(Qt::Key_Escape);
    // With no text left to clear, the second Escape passes through to the menu, which closes
    // itself.
    EXPECT_TRUE(delivered.contains(u"menu down Esc"_s));
    EXPECT_FALSE(menu.isVisible());
}

TEST_F(SearchMenuTest, KeysGoUnchangedToTheMenuWhileTheFieldIsNotEditing)
{
    field->setText(u"one"_s);
    // Takes the focus out of the field while the menu stays open, the one difference from the
    // routing cases above.
    menu.setFocus();
    ASSERT_FALSE(controller->isEditing());
    watchDeliveredKeys();
    for (const auto &[key, modifiers] : std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> {
             {Qt::Key_Left, Qt::NoModifier}, {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_Tab, Qt::NoModifier}})
        typeKey(key, modifiers);
    // Only presses are compared; filtering by " down " leaves out other kinds of log entry. The
    // order must match the typing order as well.
    EXPECT_EQ(delivered.filter(u" down "_s), (QStringList {u"menu down Left"_s, u"menu down Backspace"_s, u"menu down Tab"_s}));
    EXPECT_EQ(field->text(), u"one"_s);
    // Escape with text still clears it, and gives the field the keyboard.
    typeKey(Qt::Key_Escape);
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(controller->isEditing());
}

TEST_F(SearchMenuTest, TheCommandHookPassesTheCurrentKeyPressToTheMenu)
{
    QStringList menuKeys;
    struct KeyWatcher : QObject
    {
        QStringList *keys;
        // Returning false lets the event go on to the menu, so the watcher only observes.
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress)
                keys->append(QKeySequence(static_cast<QKeyEvent *>(event)->keyCombination()).toString());
            return false;
        }
    } watcher;
    watcher.keys = &menuKeys;
    menu.installEventFilter(&watcher);
    Event press;
    press.type = Event::Type::KeyDown;
    press.key = KeyEvent::keyDown(u"v"_s, ModifierCommand | ModifierOption);
    press.key->keyCode = Qt::Key_V;
    {
        // The hook works from the current event and not from its argument alone, so the press is
        // made current for just this block.
        ScopedCurrentEvent current(press);
        // False although the key was passed on, so the caller does not take the command as
        // handled.
        EXPECT_FALSE(controller->controlTextViewDoCommandBySelector(u"noop:"_s));
    }
    EXPECT_EQ(menuKeys, QStringList {u"Ctrl+Alt+V"_s});
    Event click;
    click.type = Event::Type::MouseDown;
    {
        ScopedCurrentEvent current(click);
        EXPECT_FALSE(controller->controlTextViewDoCommandBySelector(u"noop:"_s));
    }
    EXPECT_EQ(menuKeys.size(), 1) << "only a key press goes on";
    menu.removeEventFilter(&watcher);
}

} // namespace
