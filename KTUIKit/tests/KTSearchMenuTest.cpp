// The search menu's field: keeping the keyboard while held, its editing rules and commands, and the global hot keys
// suspended while it has the keyboard.

#include <KTUIKit/Keyboard/KTHotKeyAction.h>
#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Keyboard/KTHotKeyController.h>
#include <KTUIKit/Menus/KTSearchMenuSearchField.h>

#include <Platform/UI/Responders/ResponderChain.h>

#include <tests/support/ActiveWindow.h>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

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
        auto *layout = new QVBoxLayout(&window);
        field = new KTSearchMenuSearchField;
        other = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(other);
        ASSERT_TRUE(vantrel::test::makeWindowActive(&window));
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
    }

    QWidget window;
    KTSearchMenuSearchField *field = nullptr;
    QLineEdit *other = nullptr;
};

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
    EXPECT_EQ(makeFirstResponder(&window, other), !held);
    EXPECT_EQ(field->hasFocus(), held);
    // Taken without asking, as a click or a menu takes it: a held field takes it straight back.
    field->setFocus();
    other->setFocus();
    EXPECT_EQ(field->hasFocus(), held);
    EXPECT_EQ(other->hasFocus(), !held);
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
    field->setCursorPosition(3);
    for (const auto &[key, modifiers] :
        std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Return, Qt::AltModifier},
            {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Delete, Qt::NoModifier}}) {
        QTest::keyClick(window.windowHandle(), key, modifiers);
        EXPECT_EQ(field->text(), u"one two"_s) << QKeySequence(key).toString().toStdString();
        EXPECT_EQ(field->cursorPosition(), 3) << QKeySequence(key).toString().toStdString();
        EXPECT_TRUE(field->hasFocus()) << QKeySequence(key).toString().toStdString();
    }
    EXPECT_EQ(returns.count(), 0);
    // Keys with other commands still edit.
    QTest::keyClick(window.windowHandle(), Qt::Key_Backspace);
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
    KTHotKeyController *controller = KTHotKeyController::sharedHotKeyController();
    const QString set = u"search-menu-test"_s;
    auto action = std::make_shared<KTHotKeyAction>(KTHotKeyCombo::hotKeyComboWithKeyCharacter(u"s"_s, ModifierCommand | ModifierOption));
    controller->registerHotKeyAction(action, set);
    controller->setEnabledStatus(true, set);
    other->setFocus();
    ASSERT_FALSE(controller->hotKeyHandlersSuspended());
    field->setFocus();
    EXPECT_TRUE(controller->hotKeyHandlersSuspended());
    EXPECT_TRUE(controller->suspendedSets().contains(set));
    EXPECT_FALSE(controller->isSetEnabled(set));
    other->setFocus();
    EXPECT_FALSE(controller->hotKeyHandlersSuspended());
    EXPECT_TRUE(controller->isSetEnabled(set));
    controller->setEnabledStatus(false, set);
    controller->unregisterHotKeyAction(action, set);
}

} // namespace
