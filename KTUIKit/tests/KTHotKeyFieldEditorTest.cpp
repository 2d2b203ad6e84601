// The keyboard-shortcut field editor: which keys it records, clears with, passes on or swallows, how it shows
// its combination, and the notifications of its start and end of editing.

#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Text/KTHotKeyFieldEditor.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Keyboard/VirtualKeyCodes.h>

#include <tests/support/ActiveWindow.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;
using namespace platform;

namespace
{

// Hand-built key events go straight into performKeyEquivalent, and the outcome is read from four
// places: its return value, the number of editingFinished signals, the stored combination and the
// displayed text. One table of cases runs through a single parameterised body, each case with a
// fresh editor, so no state carries over between keys. The separate tests cover a sequence of two
// events, the function key codes, and text that must survive an equal value. The focus test needs
// a real active window, because there the notifications come from focus moving between two
// widgets.
KeyEvent key(char16_t character, std::optional<quint16> code, ModifierFlags flags = 0)
{
    KeyEvent event = KeyEvent::keyDown(character, flags);
    // Set separately from the character because a case may leave it out; with std::nullopt the
    // editor has nothing but the character to work from.
    event.virtualKeyCode = code;
    return event;
}

// Leaves the characters of a default-constructed event untouched, so the key code and the
// modifiers are what the editor can go by.
KeyEvent keyWithoutCharacters(quint16 code, ModifierFlags flags = 0)
{
    KeyEvent event;
    event.modifierFlags = flags;
    event.virtualKeyCode = code;
    return event;
}

// Ctrl or Super pressed alone from the keyboard: the key's own code comes with it under X11.
KeyEvent modifierAlone(quint16 code, ModifierFlags flags)
{
    KeyEvent event = keyWithoutCharacters(code, flags);
    // The type is what sets this apart from a key press: a code with ModifierControl and no
    // characters is recorded when it is Y, but must record nothing when it arrives as
    // FlagsChanged.
    event.type = KeyEvent::Type::FlagsChanged;
    return event;
}

// One row of the key table. recordedCode and recordedModifiers are read for Result::Recorded
// alone, so the other rows leave them at 0.
struct EditorKeyCase
{
    const char *name;
    KeyEvent event;
    bool allowsUnmodified;
    // The expected return value: false means the key is left for others to handle, as with Tab
    // alone.
    bool handled;
    bool finishes;
    // The combination afterwards: none (cleared), the one before (kept), or a new one.
    enum class Result { Kept, Cleared, Recorded } result;
    quint16 recordedCode = 0;
    ModifierFlags recordedModifiers = 0;
};

class KTHotKeyFieldEditorKeys : public ::testing::TestWithParam<EditorKeyCase>
{
};

TEST_P(KTHotKeyFieldEditorKeys, RecordClearPassOnOrSwallow)
{
    const EditorKeyCase &c = GetParam();
    KTHotKeyFieldEditor editor;
    // Starting from a combination that no row records makes the three results distinguishable:
    // still this one, null, or something else.
    const auto before = KTHotKeyCombo::hotKeyComboWithCocoaModifiers(VirtualKey::Z, ModifierCommand);
    editor.setHotKey(before);
    editor.setAllowsUnmodifiedKeystrokes(c.allowsUnmodified);
    int finished = 0;
    QObject::connect(&editor, &KTHotKeyFieldEditor::editingFinished, [&finished] { ++finished; });

    EXPECT_EQ(editor.performKeyEquivalent(c.event), c.handled);
    EXPECT_EQ(finished, c.finishes ? 1 : 0);
    switch (c.result) {
    case EditorKeyCase::Result::Kept:
        // Compares pointers, so the very same object must still be there; the recorded case below
        // compares the values pointed to.
        EXPECT_EQ(editor.hotKey(), before);
        EXPECT_EQ(editor.text(), before->characters()) << "nothing typed";
        break;
    case EditorKeyCase::Result::Cleared:
        EXPECT_EQ(editor.hotKey(), nullptr);
        EXPECT_EQ(editor.text(), u"(none)"_s);
        break;
    case EditorKeyCase::Result::Recorded: {
        // Stops here on null, since the following lines dereference the combination.
        ASSERT_NE(editor.hotKey(), nullptr);
        const auto expected = KTHotKeyCombo::hotKeyComboWithCocoaModifiers(c.recordedCode, c.recordedModifiers);
        EXPECT_EQ(*editor.hotKey(), *expected);
        EXPECT_EQ(editor.text(), expected->characters());
        break;
    }
    }
}

using Result = EditorKeyCase::Result;
namespace Key = KeyCharacter;

// The F5 rows use F1 + 4 as the character and expect code 96, whether the event brings that code
// or none. BackTab without a code likewise becomes Tab with Shift. Tab, Return and Enter alone
// keep their editing roles even though their rows allow unmodified keys, while Backspace loses its
// clearing role once Ctrl is held. The last two rows show that a lone modifier is swallowed and
// never ends editing, even where unmodified keys are allowed.
INSTANTIATE_TEST_SUITE_P(Keys, KTHotKeyFieldEditorKeys,
    ::testing::Values(EditorKeyCase {"LetterAloneSwallowed", key(u'a', VirtualKey::A), false, true, false, Result::Kept},
        EditorKeyCase {"LetterAloneRecordedWhenAllowed", key(u'a', VirtualKey::A), true, true, true, Result::Recorded, VirtualKey::A, 0},
        EditorKeyCase {"LetterWithCtrl", key(u'a', VirtualKey::A, ModifierCommand), false, true, true, Result::Recorded, VirtualKey::A, ModifierCommand},
        EditorKeyCase {"F5Alone", key(Key::F1 + 4, 96), false, true, true, Result::Recorded, 96, 0},
        EditorKeyCase {"F5WithoutItsPosition", key(Key::F1 + 4, std::nullopt), false, true, true, Result::Recorded, 96, 0},
        EditorKeyCase {"BackspaceAloneClears", key(Key::Delete, VirtualKey::Delete), false, true, true, Result::Cleared},
        EditorKeyCase {"CtrlBackspaceRecorded", key(Key::Delete, VirtualKey::Delete, ModifierCommand), false, true, true, Result::Recorded, VirtualKey::Delete,
            ModifierCommand},
        EditorKeyCase {"TabAlonePassedOn", key(Key::Tab, VirtualKey::Tab), true, false, false, Result::Kept},
        EditorKeyCase {"ShiftTabRecorded", key(Key::BackTab, std::nullopt, ModifierShift), false, true, true, Result::Recorded, VirtualKey::Tab, ModifierShift},
        EditorKeyCase {"ReturnAloneFinishes", key(Key::Return, VirtualKey::Return), true, true, true, Result::Kept},
        EditorKeyCase {"EnterAloneFinishes", key(Key::Enter, VirtualKey::KeypadEnter), true, true, true, Result::Kept},
        EditorKeyCase {"EscapeAloneSwallowed", key(Key::Escape, VirtualKey::Escape), false, true, false, Result::Kept},
        EditorKeyCase {"EscapeWithAltRecorded", key(Key::Escape, VirtualKey::Escape, ModifierOption), false, true, true, Result::Recorded, VirtualKey::Escape,
            ModifierOption},
        EditorKeyCase {"NoCharactersAloneSwallowed", keyWithoutCharacters(VirtualKey::Y), false, true, false, Result::Kept},
        EditorKeyCase {"NoCharactersWithMetaRecorded", keyWithoutCharacters(VirtualKey::Y, ModifierControl), false, true, true, Result::Recorded, VirtualKey::Y,
            ModifierControl},
        EditorKeyCase {"CtrlAloneRecordsNothing", modifierAlone(55, ModifierCommand), false, true, false, Result::Kept},
        EditorKeyCase {"SuperAloneRecordsNothingWhenUnmodifiedAllowed", modifierAlone(59, ModifierControl), true, true, false, Result::Kept}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTHotKeyFieldEditor, CtrlThenKRecordsCtrlK)
{
    constexpr quint16 K = 40;
    KTHotKeyFieldEditor editor;
    int finished = 0;
    QObject::connect(&editor, &KTHotKeyFieldEditor::editingFinished, [&finished] { ++finished; });
    // Handled, yet it must not end editing: a count of 1 at the end belongs to the K press that
    // follows.
    EXPECT_TRUE(editor.performKeyEquivalent(modifierAlone(55, ModifierCommand)));
    EXPECT_TRUE(editor.performKeyEquivalent(key(u'k', K, ModifierCommand)));
    ASSERT_NE(editor.hotKey(), nullptr);
    EXPECT_EQ(*editor.hotKey(), *KTHotKeyCombo::hotKeyComboWithCocoaModifiers(K, ModifierCommand));
    EXPECT_EQ(finished, 1);
}

TEST(KTHotKeyFieldEditor, FunctionKeysAreF1ToF16Only)
{
    // The codes are not in sequence, so a range check cannot replace the lookup: F1 is 122 and F5,
    // fifth in this list, is 96.
    for (const quint16 code : {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106})
        EXPECT_TRUE(KTHotKeyFieldEditor::keyCodeIsFunctionKey(code)) << code;
    // Includes each number that the accepted codes skip between 96 and 122, such as 102 and 104,
    // and the neighbour 123.
    for (const quint16 code : {0, 64, 79, 80, 90, 102, 104, 108, 110, 112, 114, 115, 116, 117, 119, 121, 123})
        EXPECT_FALSE(KTHotKeyFieldEditor::keyCodeIsFunctionKey(code)) << code;
}

TEST(KTHotKeyFieldEditor, AnEqualCombinationLeavesTheTextAndNoneShowsThePlaceholder)
{
    KTHotKeyFieldEditor editor;
    EXPECT_EQ(editor.text(), u"(none)"_s);
    editor.setHotKey(KTHotKeyCombo::hotKeyComboWithCocoaModifiers(VirtualKey::A, ModifierCommand));
    // A marker that no combination would display; if the equal value set next refreshed the text,
    // it would be overwritten.
    editor.setText(u"left alone"_s);
    editor.setHotKey(KTHotKeyCombo::hotKeyComboWithCocoaModifiers(VirtualKey::A, ModifierCommand));
    EXPECT_EQ(editor.text(), u"left alone"_s);
    editor.setHotKey(nullptr);
    EXPECT_EQ(editor.text(), u"(none)"_s);
    EXPECT_TRUE(editor.isReadOnly());
    EXPECT_EQ(editor.contextMenuPolicy(), Qt::NoContextMenu);
}

TEST(KTHotKeyFieldEditor, PostsTheStartAndTheEndOfEditingWithItselfAsSender)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *editor = new KTHotKeyFieldEditor;
    auto *other = new QLineEdit;
    // Adding to the window's layout makes the window the parent, which then deletes both widgets.
    layout->addWidget(editor);
    layout->addWidget(other);
    ASSERT_TRUE(vantrel::test::makeWindowActive(&window));
    // Focus starts elsewhere, before the observers exist, so that the editor's gaining focus is a
    // real change and nothing earlier is counted.
    other->setFocus();
    QList<QPair<QString, const void *>> posted;
    // Declared after the list the callbacks append to, so the tokens are destroyed before it.
    std::vector<ObserverToken> tokens;
    for (const QString &name : {kHotKeyEditingStarted, kHotKeyEditingStopped})
        tokens.push_back(NotificationCenter::defaultCenter().addObserver(name, nullptr, [&posted](const Notification &notification) {
            posted.append({notification.name, notification.sender});
        }));
    editor->setFocus();
    other->setFocus();
    // The names are spelled out instead of using the constants, which pins their string values as
    // well as the order and the sender.
    const QList<QPair<QString, const void *>> expected {{u"HotKeyEditingStarted"_s, editor}, {u"HotKeyEditingStopped"_s, editor}};
    EXPECT_EQ(posted, expected);
}

} // namespace
