// Hot-key combinations: written shortcuts, display strings, menu forms, equality and archives, on a fixed
// "us" layout.

#include "ShellTestSupport.h"

#include <KTUIKit/Keyboard/KTEventMonitor.h>
#include <KTUIKit/Keyboard/KTEventTap.h>
#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Keyboard/KTKeyTranslator.h>
#include <KTUIKit/Keyboard/KTKeyboardState.h>
#include <KTUIKit/Keyboard/KTModifierObservers.h>

#include <KTFoundation/Preferences/KTCoder.h>

#include <Platform/UI/Events/KeyboardModifiers.h>

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <unordered_set>

using namespace platform;
using namespace Qt::Literals::StringLiterals;

namespace
{

// Exercises a key code paired with a modifier mask in its various forms: parsed from written text,
// shown as text, turned into menu and Qt forms, compared, hashed and archived. Tests that depend
// on the keyboard share a fixture that puts a "us" layout into the process-wide translator, so key
// codes and characters map the same way on any machine. Table-driven suites feed cases through one
// test body, while log lines are caught and compared where failure has to be reported. The last
// part covers the text a key event types, event taps on a platform without a desktop, and modifier
// observers fed by simulated keys.
constexpr quint32 CarbonCommand = 0x100;
constexpr quint32 CarbonShift = 0x200;
constexpr quint32 CarbonOption = 0x800;
constexpr quint32 CarbonControl = 0x1000;

// Every test names keys through the shared translator; it reads a fixed "us" layout while a test runs.
class HotKeyComboTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The translator outlives the test, so the state it had is kept and put back in TearDown;
        // otherwise later tests in the same process would go on reading the "us" layout.
        m_previous = KTKeyTranslator::shared().currentKeyboardState();
        InputSource us;
        us.layout = u"us"_s;
        KTKeyTranslator::shared().setCurrentKeyboardState(std::make_shared<KTKeyboardState>(us));
    }
    void TearDown() override { KTKeyTranslator::shared().setCurrentKeyboardState(m_previous); }

private:
    std::shared_ptr<KTKeyboardState> m_previous;
};

// One written shortcut and what it must parse to. An empty keyCode means that parsing must fail; 0
// could not mark that, because 0 is the code of the A key. carbonModifiers is compared only when a
// key code is given.
struct ShortcutCase
{
    // Becomes the last part of the test's name, so within one suite it has to be unique and made
    // of letters, digits and underscores.
    const char *name;
    QString shortcut;
    std::optional<quint16> keyCode;
    quint32 carbonModifiers = 0;
};

class NaturalLanguageShortcut : public HotKeyComboTest, public ::testing::WithParamInterface<ShortcutCase>
{
};

TEST_P(NaturalLanguageShortcut, GivesTheKeystrokeOrNoneWithALogLine)
{
    const ShortcutCase &c = GetParam();
    LogCollector log;
    const auto combo = KTHotKeyCombo::hotKeyComboWithNaturalLanguageShortcutString(c.shortcut);
    if (!c.keyCode) {
        // The message after << is evaluated only when the check fails, that is, when combo holds
        // something, so the dereference never meets a null.
        EXPECT_FALSE(combo) << combo->characters().toStdString();
        // Stops the test here unless there is exactly one line, because the next check indexes
        // lines[0].
        ASSERT_EQ(log.lines.size(), 1);
        EXPECT_TRUE(log.lines[0].startsWith(u"Could not create keyboard shortcut with user-provided shortcut string: "_s)) << log.lines[0].toStdString();
        return;
    }
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->virtualKeyCode(), *c.keyCode);
    EXPECT_EQ(combo->modifiers(), c.carbonModifiers);
    EXPECT_TRUE(log.lines.isEmpty());
}

// The hyphen separates the parts, so a hyphen meant as the key needs a backslash: the text cmd-\-
// gives key 27 with Command, while cmd-- gives nothing. Case does not matter for letters or
// modifier names. A shifted symbol finds its key without adding Shift: cmd-! gives 18 with 0x100,
// just like cmd-1. F19 is accepted, while f0 and f20 are not.
INSTANTIATE_TEST_SUITE_P(Shortcuts, NaturalLanguageShortcut,
    ::testing::Values(ShortcutCase {"CmdShiftUpperK", u"cmd-shift-K"_s, 40, CarbonCommand | CarbonShift},
        ShortcutCase {"CommandShiftLowerK", u"Command-Shift-k"_s, 40, CarbonCommand | CarbonShift},
        ShortcutCase {"EscapedHyphen", u"cmd-\\-"_s, 27, CarbonCommand}, ShortcutCase {"ControlEscapedHyphen", u"Control-\\-"_s, 27, CarbonControl},
        ShortcutCase {"HyphenWithoutBackslashHasNoKey", u"cmd--"_s, std::nullopt}, ShortcutCase {"F12", u"f12"_s, 111, 0},
        ShortcutCase {"CtrlOptF5", u"ctrl-opt-f5"_s, 96, CarbonControl | CarbonOption}, ShortcutCase {"OptionF19", u"option-F19"_s, 80, CarbonOption},
        ShortcutCase {"Digit", u"cmd-1"_s, 18, CarbonCommand}, ShortcutCase {"ShiftedSymbolFindsItsKey", u"cmd-!"_s, 18, CarbonCommand},
        ShortcutCase {"F20IsNoKey", u"f20"_s, std::nullopt}, ShortcutCase {"F0IsNoKey", u"f0"_s, std::nullopt},
        ShortcutCase {"ModifiersOnly", u"cmd-shift"_s, std::nullopt}, ShortcutCase {"WordSpaceIsNoKey", u"cmd-space"_s, std::nullopt},
        ShortcutCase {"WordReturnIsNoKey", u"cmd-return"_s, std::nullopt}, ShortcutCase {"CharacterNoKeyTypes", u"cmd-\u00E9"_s, std::nullopt},
        ShortcutCase {"Empty", u""_s, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// A keystroke with its two written forms: characters includes the modifiers, menuShortcut is the
// key alone, with letters in lower case.
struct DisplayCase
{
    const char *name;
    quint16 keyCode;
    quint32 carbonModifiers;
    QString characters;
    QString menuShortcut;
};

class DisplayString : public HotKeyComboTest, public ::testing::WithParamInterface<DisplayCase>
{
};

TEST_P(DisplayString, NamesTheKeystrokeAsMenusDo)
{
    const DisplayCase &c = GetParam();
    const KTHotKeyCombo combo(c.keyCode, c.carbonModifiers);
    EXPECT_EQ(combo.characters(), c.characters);
    EXPECT_EQ(combo.description(), c.characters);
    EXPECT_EQ(combo.stringForCocoaMenuShortcut(), c.menuShortcut);
    // The description is a plain copy of the combination's values, so its modifiers stay in Carbon
    // form and its text matches characters().
    const KTHotKeyDescription description = combo.hotKeyDescription();
    EXPECT_EQ(description.displayString, c.characters);
    EXPECT_EQ(description.virtualKeyCode, c.keyCode);
    EXPECT_EQ(description.modifiers, c.carbonModifiers);
}

// Command is written as Ctrl and Control as Meta, following Qt's naming, and the order is fixed as
// Meta, Ctrl, Alt, Shift whatever the order of the bits. Function keys use consecutive characters
// from 0xF704 for F1, so F19 is 0xF704 + 18 = 0xF716. A key that types nothing leaves the
// modifiers with their trailing plus, "Ctrl+", and an empty menu form.
INSTANTIATE_TEST_SUITE_P(Keys, DisplayString,
    ::testing::Values(DisplayCase {"F1WithCommandShift", 122, CarbonCommand | CarbonShift, u"Ctrl+Shift+F1"_s, u"\uF704"_s},
        DisplayCase {"AllFourInMenuOrder", 40, CarbonCommand | CarbonShift | CarbonOption | CarbonControl, u"Meta+Ctrl+Alt+Shift+K"_s, u"k"_s},
        DisplayCase {"LetterUpperCased", 0, CarbonCommand, u"Ctrl+A"_s, u"a"_s}, DisplayCase {"Symbol", 24, CarbonOption, u"Alt+="_s, u"="_s},
        DisplayCase {"Return", 36, 0, u"Return"_s, u"\u21A9"_s}, DisplayCase {"Tab", 48, 0, u"Tab"_s, u"\u21E5"_s},
        DisplayCase {"Space", 49, CarbonControl, u"Meta+Space"_s, u"\u2423"_s}, DisplayCase {"Backspace", 51, 0, u"Backspace"_s, u"\u232B"_s},
        DisplayCase {"Escape", 53, 0, u"Esc"_s, u"\u238B"_s}, DisplayCase {"KeypadClear", 71, 0, u"Clear"_s, u"\u2327"_s},
        DisplayCase {"KeypadEnter", 76, 0, u"Enter"_s, u"\u2324"_s}, DisplayCase {"Help", 114, 0, u"Help"_s, u"\uFE56"_s},
        DisplayCase {"Home", 115, 0, u"Home"_s, u"\u2196"_s}, DisplayCase {"PageUp", 116, 0, u"PgUp"_s, u"\u21DE"_s},
        DisplayCase {"ForwardDelete", 117, 0, u"Del"_s, u"\u2326"_s}, DisplayCase {"End", 119, 0, u"End"_s, u"\u2198"_s},
        DisplayCase {"PageDown", 121, 0, u"PgDown"_s, u"\u21DF"_s}, DisplayCase {"Left", 123, 0, u"Left"_s, u"\u21E0"_s},
        DisplayCase {"Right", 124, 0, u"Right"_s, u"\u21E2"_s}, DisplayCase {"Down", 125, 0, u"Down"_s, u"\u21E3"_s},
        DisplayCase {"Up", 126, 0, u"Up"_s, u"\u21E1"_s}, DisplayCase {"F19", 80, 0, u"F19"_s, u"\uF716"_s},
        DisplayCase {"KeyTypingNothingContributesNothing", 52, CarbonCommand, u"Ctrl+"_s, u""_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HotKeyComboTest, AllPossibleDisplayStringsAreTheKeysWithAllFourModifiers)
{
    const QStringList strings = KTHotKeyCombo::allPossibleDisplayStrings();
    // There is one string for each key code from 0 to 255, and the index is the key code. Codes
    // that type nothing therefore have to keep their place, or the lookups at 0 and 122 below
    // would shift.
    ASSERT_EQ(strings.size(), 256);
    for (const QString &string : strings)
        EXPECT_TRUE(string.startsWith(u"Meta+Ctrl+Alt+Shift+"_s)) << string.toStdString();
    EXPECT_EQ(strings[0], u"Meta+Ctrl+Alt+Shift+A"_s);
    EXPECT_EQ(strings[122], u"Meta+Ctrl+Alt+Shift+F1"_s);
}

TEST_F(HotKeyComboTest, ModifierForms)
{
    // In the menu form Shift adds 1, Option 2 and Control 4, while 8 means that Command is absent.
    // Option alone is thus 2 + 8 = 10, Command with Shift is 1, and no modifiers at all give 8
    // rather than 0.
    EXPECT_EQ(KTHotKeyCombo(0, CarbonOption).carbonMenuModifiers(), 10);
    EXPECT_EQ(KTHotKeyCombo(0, CarbonCommand | CarbonShift).carbonMenuModifiers(), 1);
    EXPECT_EQ(KTHotKeyCombo(0, CarbonControl | CarbonCommand).carbonMenuModifiers(), 4);
    EXPECT_EQ(KTHotKeyCombo(0, 0).carbonMenuModifiers(), 8);
    // Caps Lock and the numeric pad flag are passed in on purpose: they are not part of a hot key
    // and must be dropped. What remains is 0x100 + 0x800 = 0x900, and converting back gives just
    // Command and Option.
    const auto combo = KTHotKeyCombo::hotKeyComboWithCocoaModifiers(40, ModifierCommand | ModifierOption | ModifierCapsLock | ModifierNumericPad);
    EXPECT_EQ(combo->modifiers(), 0x900u);
    EXPECT_EQ(combo->carbonModifiers(), 0x900u);
    EXPECT_EQ(combo->cocoaModifiers(), ModifierCommand | ModifierOption);
    // Control, Shift and Command add up to 0x1000 + 0x200 + 0x100 = 0x1300.
    EXPECT_EQ(KTHotKeyCombo::carbonModifiersForAppKitModifiers(ModifierControl | ModifierShift | ModifierCommand), 0x1300u);
}

TEST_F(HotKeyComboTest, KeySequenceIsWhatQActionTakes)
{
    // Command maps to Qt::CTRL and Control to Qt::META, the same pairing as in the display
    // strings.
    EXPECT_EQ(KTHotKeyCombo(40, CarbonCommand | CarbonShift).keySequence(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    EXPECT_EQ(KTHotKeyCombo(122, 0).keySequence(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(KTHotKeyCombo(51, CarbonControl | CarbonOption).keySequence(), QKeySequence(Qt::META | Qt::ALT | Qt::Key_Backspace));
    EXPECT_EQ(KTHotKeyCombo(24, CarbonCommand).keySequence(), QKeySequence(Qt::CTRL | Qt::Key_Equal));
    // With no key there is no sequence at all, even though Command is set; the display string of
    // the same combination is still "Ctrl+".
    EXPECT_TRUE(KTHotKeyCombo(52, CarbonCommand).keySequence().isEmpty());
    EXPECT_EQ(KTHotKeyCombo(40, CarbonCommand | CarbonShift).keySequence().toString(QKeySequence::NativeText), u"Ctrl+Shift+K"_s);
}

TEST_F(HotKeyComboTest, KeyCharacterAndKeyFromACharacter)
{
    // The key's own character ignores the modifiers: Shift does not turn "k" into "K".
    EXPECT_EQ(KTHotKeyCombo(40, CarbonShift).keyCharacter(), u"k"_s);
    EXPECT_EQ(KTHotKeyCombo(52, 0).keyCharacter(), u""_s);
    EXPECT_EQ(KTHotKeyCombo::hotKeyComboWithKeyCharacter(u"k"_s, ModifierCommand)->virtualKeyCode(), 40);
    // A character that no key types still yields a combination, and its key code 0 is also that of
    // the A key. A null result, as on the next line, stands for an empty string, so testing for
    // null does not tell whether the character was found.
    EXPECT_EQ(KTHotKeyCombo::hotKeyComboWithKeyCharacter(u"\u00E9"_s, 0)->virtualKeyCode(), 0) << "no key types it: key code 0";
    EXPECT_FALSE(KTHotKeyCombo::hotKeyComboWithKeyCharacter(u""_s, ModifierCommand));
    EXPECT_EQ(KTHotKeyCombo::characterStringFromNaturalLanguageKeyDescription(u"F3"_s), QString(QChar(0xF706)));
    // Text that starts with F but has no number after it is handed back unchanged instead of
    // becoming a function key character.
    EXPECT_EQ(KTHotKeyCombo::characterStringFromNaturalLanguageKeyDescription(u"Fx"_s), u"Fx"_s);
}

TEST_F(HotKeyComboTest, EqualityAndHashAreByKeyAndModifiers)
{
    const KTHotKeyCombo a(40, CarbonCommand | CarbonShift), b(40, CarbonCommand | CarbonShift), otherKey(41, CarbonCommand | CarbonShift),
        otherModifiers(40, CarbonCommand);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // The modifiers fill the upper 16 bits and the key code the lower 16: 0x300 << 16 | 40 is
    // 0x03000028. All four modifiers together make 0x1B00, which still fits, so different
    // keystrokes do not share a hash.
    EXPECT_EQ(a.hash(), (0x300u << 16) | 40u);
    EXPECT_FALSE(a == otherKey);
    EXPECT_FALSE(a == otherModifiers);
    EXPECT_EQ(std::hash<KTHotKeyCombo>()(a), std::hash<KTHotKeyCombo>()(b));
    // b equals a and is dropped on insertion, which leaves a and otherKey.
    std::unordered_set<KTHotKeyCombo> set {a, b, otherKey};
    EXPECT_EQ(set.size(), 2u);
}

// An object that writes itself under the class's old name, as archives of earlier versions were written.
class LegacyCombo : public KTSecureCoding
{
public:
    // This name is what the archive records for the object, so it alone decides which class the
    // reader looks for.
    QString codingClassName() const override { return KTHotKeyCombo::LegacyCodingClassName; }
    void encodeWithCoder(KTCoder &coder) const override
    {
        // Values carry no names and are read back by position: the key code comes first, then the
        // modifiers. Swapping the two calls would make 122 the modifiers.
        coder.encodeValue(122);
        coder.encodeValue(CarbonOption);
    }
};

TEST_F(HotKeyComboTest, ArchivesRoundTripAndReadTheOldClassName)
{
    const auto combo = KTHotKeyCombo::hotKeyCombo(40, CarbonCommand | CarbonShift);
    platform::Error error;
    // The combination is wrapped as a KTCodingObject, the base pointer type, so the reading side
    // has to take that type out of the variant and cast it down again.
    const std::optional<QByteArray> data = KTCoder::archivedData(QVariant::fromValue<KTCodingObject>(combo), &error);
    ASSERT_TRUE(data) << error.localizedDescription().toStdString();
    const std::optional<QVariant> read = KTCoder::unarchivedObject({KTHotKeyCombo::CodingClassName}, *data, &error);
    ASSERT_TRUE(read) << error.localizedDescription().toStdString();
    const auto decoded = std::dynamic_pointer_cast<KTHotKeyCombo>(read->value<KTCodingObject>());
    ASSERT_TRUE(decoded);
    // Compares the values, not the pointers, since reading builds a new object.
    EXPECT_EQ(*decoded, *combo);

    const std::optional<QByteArray> legacy = KTCoder::archivedData(QVariant::fromValue<KTCodingObject>(std::make_shared<LegacyCombo>()));
    ASSERT_TRUE(legacy);
    // The list of permitted classes holds the current name only, while the archive carries the old
    // one. Reading works only if the old name is accepted as standing for the current class;
    // callers need not list both.
    const std::optional<QVariant> fromLegacy = KTCoder::unarchivedObject({KTHotKeyCombo::CodingClassName}, *legacy, &error);
    ASSERT_TRUE(fromLegacy) << error.localizedDescription().toStdString();
    const auto legacyCombo = std::dynamic_pointer_cast<KTHotKeyCombo>(fromLegacy->value<KTCodingObject>());
    ASSERT_TRUE(legacyCombo);
    EXPECT_EQ(legacyCombo->virtualKeyCode(), 122);
    EXPECT_EQ(legacyCombo->modifiers(), CarbonOption);
}

TEST_F(HotKeyComboTest, AnArchiveMissingAValueIsRefused)
{
    // Uses the current class name, so the archive gets past the check of permitted classes and
    // fails only because the second value, the modifiers, is not there.
    class HalfCombo : public KTSecureCoding
    {
    public:
        QString codingClassName() const override { return KTHotKeyCombo::CodingClassName; }
        void encodeWithCoder(KTCoder &coder) const override { coder.encodeValue(40); }
    };
    const std::optional<QByteArray> data = KTCoder::archivedData(QVariant::fromValue<KTCodingObject>(std::make_shared<HalfCombo>()));
    ASSERT_TRUE(data);
    platform::Error error;
    EXPECT_FALSE(KTCoder::unarchivedObject({KTHotKeyCombo::CodingClassName}, *data, &error));
    EXPECT_EQ(error.code(), KTCoder::CorruptArchiveError);
}

} // namespace

// ---- What a key event types; event taps without a display ---------------------------------------------------

namespace
{

// A key event and the text it must type. An empty keyCode stands for an event without a key, which
// differs from key code 0, the A key.
struct EventStringCase
{
    const char *name;
    std::optional<quint16> keyCode;
    ModifierFlags flags;
    QString typed;
};

class EventString : public HotKeyComboTest, public ::testing::WithParamInterface<EventStringCase>
{
};

TEST_P(EventString, IsWhatTheKeyTypesOrEmpty)
{
    const EventStringCase &c = GetParam();
    KeyEvent event;
    event.virtualKeyCode = c.keyCode;
    event.modifierFlags = c.flags;
    const QString typed = ktEventString(event);
    EXPECT_EQ(typed, c.typed);
    // Nothing typed has to be a string of length zero, not one that holds a null character,
    // because callers testing isEmpty() would take the latter for text.
    EXPECT_FALSE(typed.contains(QChar(0)));
}

// Shift together with Caps Lock gives "A"; the two do not cancel out. Option leaves the letter as
// it is, while Command or Control empties the text, even with Shift held as well.
INSTANTIATE_TEST_SUITE_P(Keys, EventString,
    ::testing::Values(EventStringCase {"Letter", 0, 0, u"a"_s}, EventStringCase {"ShiftedLetter", 0, ModifierShift | ModifierCapsLock, u"A"_s},
        EventStringCase {"OptionChangesNothing", 0, ModifierOption, u"a"_s}, EventStringCase {"CommandLetterIsEmpty", 0, ModifierCommand, u""_s},
        EventStringCase {"ControlLetterIsEmpty", 0, ModifierControl | ModifierShift, u""_s},
        EventStringCase {"ModifierKeyAloneIsEmpty", 56, ModifierShift, u""_s}, EventStringCase {"NoKeyIsEmpty", std::nullopt, 0, u""_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EventTaps, FiltersNeverExistAndMonitorsNeedX11)
{
    LogCollector log;
    EXPECT_FALSE(KTEventFilter::make(~quint64(0), nullptr));
    EXPECT_EQ(KTEventFilter::authorization(), KTEventFilterAuthorization::denied);
    EXPECT_FALSE(KTEventMonitor::make(~quint64(0), nullptr)) << "offscreen there is no desktop to listen to";
    // One line comes from each failed make call, in that order. The filter reports denied on any
    // platform, the monitor reports undetermined because the tests run offscreen.
    EXPECT_EQ(log.lines,
        (QStringList {u"KTEVENTTAP: Failed to create an event tap. Authorization: denied"_s,
            u"KTEVENTTAP: Failed to create an event tap. Authorization: undetermined"_s}));
    EXPECT_FALSE(KTEventMonitor::requestAuthorization());
    // The platform name is passed in, so the answers for X11 and Wayland can be checked without
    // running on either.
    EXPECT_EQ(KTEventMonitor::authorizationForPlatform(u"xcb"_s), KTEventFilterAuthorization::granted);
    EXPECT_EQ(KTEventMonitor::authorizationForPlatform(u"wayland"_s), KTEventFilterAuthorization::denied);
    EXPECT_EQ(KTEventMonitor::authorizationForPlatform(u"offscreen"_s), KTEventFilterAuthorization::undetermined);
}

TEST(ModifierObservers, ReportKeyboardModifiersUntilRemoved)
{
    QWidget widget;
    std::vector<ModifierFlags> calls;
    auto observer = addModifiersChangedObserver([&](ModifierFlags flags) { calls.push_back(flags); });
    // Lets through whatever is delivered around registration and then discards it, so that the
    // list compared below starts with the Alt press.
    QCoreApplication::processEvents();
    calls.clear();
    QTest::keyPress(&widget, Qt::Key_Alt);
    // The release is sent with Alt still among its modifiers, yet the last report has to be 0, the
    // state after the key has gone up.
    QTest::keyRelease(&widget, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(calls, (std::vector<ModifierFlags> {ModifierOption, 0}));
    // Removal also empties the caller's handle, as the next line checks. The callback refers to
    // the local list, so it has to be removed before that list goes away.
    removeModifersChangedObserver(observer);
    EXPECT_FALSE(observer);
    QTest::keyPress(&widget, Qt::Key_Control);
    QTest::keyRelease(&widget, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(calls.size(), 2u);

    // Runs the first function with the second installed as the observer. The list was not cleared,
    // so its two earlier entries stay in front of the Shift press and release.
    performWithModifiersChangedHandler(
        [&] {
            QTest::keyPress(&widget, Qt::Key_Shift);
            QTest::keyRelease(&widget, Qt::Key_Shift, Qt::ShiftModifier);
        },
        [&](ModifierFlags flags) { calls.push_back(flags); });
    EXPECT_EQ(calls, (std::vector<ModifierFlags> {ModifierOption, 0, ModifierShift, 0}));
}

} // namespace
