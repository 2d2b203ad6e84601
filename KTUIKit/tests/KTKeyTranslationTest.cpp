// Keyboard states over fixed XKB layouts ("us", "de", "fr" from xkb-data) and the key translator's tables.

#include <KTUIKit/Keyboard/KTKeyTranslator.h>
#include <KTUIKit/Keyboard/KTKeyboardState.h>

#include <Platform/UI/Events/KeyEvent.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <thread>

using namespace platform;
using namespace Qt::Literals::StringLiterals;

namespace
{

// Builds a state bound to one named layout, so results do not depend on the machine's keyboard
// settings. An unknown name is not reported here: the state is still returned, and its missing
// keyLayoutData() tells.
std::shared_ptr<KTKeyboardState> fixedState(const QString &layout)
{
    InputSource source;
    source.layout = layout;
    return std::make_shared<KTKeyboardState>(source);
}

struct LayoutCase
{
    // Becomes the suffix of the generated test's name, so it must be unique within the table and
    // hold only letters, digits and underscores.
    const char *name;
    const char *layout;
    // Names a key by its position, not its letter: key 6 types z on "us" and y on "de".
    quint16 keyCode;
    ModifierFlags flags;
    // Empty when the key types nothing at all, which differs from an empty string.
    std::optional<QString> typed;
};

class FixedLayoutTranslation : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(FixedLayoutTranslation, TypesTheLayoutsCharacter)
{
    const LayoutCase &c = GetParam();
    const auto state = fixedState(QString::fromLatin1(c.layout));
    // Stops here when the layout data is not installed, so that a missing package is not mistaken
    // for a wrong translation.
    ASSERT_TRUE(state->keyLayoutData()) << "xkb-data lacks the layout " << c.layout;
    EXPECT_EQ(state->translate(c.keyCode, c.flags), c.typed);
    // Checked for ordinary and dead keys alike: a translation leaves no accent waiting for the
    // next one.
    EXPECT_EQ(state->deadKeyState(), 0u);
}

// The rows come in pairs that differ in one input. Key 18 on "fr" types & alone and 1 with Shift;
// Caps Lock leaves the "us" a in lower case, unlike Shift; Command, Control and Option together
// change nothing. Dead keys give their accent as a character of its own. Key 52 has no Linux
// counterpart, so it yields no string.
INSTANTIATE_TEST_SUITE_P(Layouts, FixedLayoutTranslation,
    ::testing::Values(LayoutCase {"UsA", "us", 0, 0, u"a"_s}, LayoutCase {"UsShiftA", "us", 0, ModifierShift, u"A"_s},
        LayoutCase {"CommandControlOptionChangeNothing", "us", 0, ModifierCommand | ModifierControl | ModifierOption, u"a"_s},
        LayoutCase {"CapsLockIsNoShift", "us", 0, ModifierCapsLock, u"a"_s}, LayoutCase {"UsZ", "us", 6, 0, u"z"_s}, LayoutCase {"DeY", "de", 6, 0, u"y"_s},
        LayoutCase {"DeZ", "de", 16, 0, u"z"_s}, LayoutCase {"FrQ", "fr", 0, 0, u"q"_s}, LayoutCase {"FrDigitRow", "fr", 18, 0, u"&"_s},
        LayoutCase {"FrShiftedDigit", "fr", 18, ModifierShift, u"1"_s}, LayoutCase {"FrDeadCircumflexGivesItsAccent", "fr", 33, 0, u"^"_s},
        LayoutCase {"DeDeadAcute", "de", 24, 0, u"\u00B4"_s}, LayoutCase {"UsBackspaceIsBackspaceCharacter", "us", 51, 0, u"\b"_s},
        LayoutCase {"UsKeypadFiveTypesItsDigit", "us", 87, 0, u"5"_s}, LayoutCase {"UsKeypadEnter", "us", 76, 0, u"\u0003"_s},
        LayoutCase {"UsShiftTabIsTab", "us", 48, ModifierShift, u"\t"_s}, LayoutCase {"NoLinuxKey", "us", 52, 0, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeyboardState, ADeadKeyLeavesNothingPending)
{
    const auto state = fixedState(u"fr"_s);
    EXPECT_EQ(state->translate(33, 0), u"^"_s);
    EXPECT_EQ(state->deadKeyState(), 0u);
    // Were the accent kept from the first call, this would be an e with a circumflex.
    EXPECT_EQ(state->translate(14, 0), u"e"_s) << "the circumflex does not combine with the next key";
}

TEST(KeyboardState, ReverseSearchTakesTheFirstKeyUnshiftedThenShifted)
{
    EXPECT_EQ(fixedState(u"de"_s)->virtualKeyCode(u'z'), quint16(16));
    EXPECT_EQ(fixedState(u"us"_s)->virtualKeyCode(u'k'), quint16(40));
    EXPECT_EQ(fixedState(u"us"_s)->virtualKeyCode(u'K'), quint16(40)) << "found on the shifted level";
    EXPECT_EQ(fixedState(u"us"_s)->virtualKeyCode(u'!'), quint16(18));
    // The unshifted level of all keys is searched before the shifted one. Key 18 also types 1 on
    // "fr", but only with Shift, so key 83 wins.
    EXPECT_EQ(fixedState(u"fr"_s)->virtualKeyCode(u'1'), quint16(83)) << "the keypad's 1 types it unshifted";
    // The same character is absent from "us" and sits on key 19 of "fr", so the answer depends on
    // the layout and can be empty.
    EXPECT_EQ(fixedState(u"us"_s)->virtualKeyCode(u'\u00E9'), std::nullopt);
    EXPECT_EQ(fixedState(u"fr"_s)->virtualKeyCode(u'\u00E9'), quint16(19));
}

TEST(KeyboardState, ResetLeavesAFixedStateEmpty)
{
    const auto state = fixedState(u"us"_s);
    EXPECT_TRUE(state->update());
    state->reset();
    EXPECT_EQ(state->deadKeyState(), 0u);
    EXPECT_FALSE(state->keyLayoutData());
    EXPECT_FALSE(state->inputSource());
    // After the reset there is no input source left to load from, so a fixed state cannot refill
    // itself and both directions of lookup stay empty.
    EXPECT_FALSE(state->update());
    EXPECT_EQ(state->translate(0, 0), std::nullopt);
    EXPECT_EQ(state->virtualKeyCode(u'a'), std::nullopt);
}

TEST(KeyboardState, AnUnknownLayoutGivesNoData)
{
    const auto state = fixedState(u"no-such-layout"_s);
    // A layout that fails to load does not turn the state into one that follows the system.
    EXPECT_FALSE(state->tracksSystemInputSource());
    EXPECT_FALSE(state->update());
    EXPECT_EQ(state->translate(0, 0), std::nullopt);
}

TEST(KeyboardState, ATrackingStateWithoutADisplayUsesTheXkbDefaults)
{
    KTKeyboardState state;
    EXPECT_TRUE(state.tracksSystemInputSource());
    EXPECT_TRUE(state.update());
    ASSERT_TRUE(state.keyLayoutData());
    // The variable from which xkbcommon takes its default layout. Reading it here keeps the
    // expectation right on machines that set it; unset or empty means "us".
    const QString defaultLayout = QString::fromUtf8(qgetenv("XKB_DEFAULT_LAYOUT"));
    EXPECT_EQ(state.translate(0, 0), fixedState(defaultLayout.isEmpty() ? u"us"_s : defaultLayout)->translate(0, 0));
}

TEST(KeyboardState, ATranslationFromAWorkerThreadBringsTheStateUpToDateOnTheMainThread)
{
    KTKeyboardState state;
    std::optional<QString> typed;
    std::optional<quint16> found;
    // Written last by the worker, so once the main thread sees true, both results are complete.
    std::atomic<bool> done = false;
    std::thread worker([&] {
        typed = state.translate(6, ModifierShift);
        found = state.virtualKeyCode(u'1');
        done = true;
    });
    // The main thread must keep handling events while the worker runs, since the state is brought
    // up to date there. Calling join() at once would block the very thread that has to do that
    // work.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    // Only a non-empty result is asked for, because the layout comes from the environment.
    EXPECT_TRUE(typed && !typed->isEmpty());
    EXPECT_EQ(found, quint16(18));
}

// ---- The translator ----------------------------------------------------------------------------------------

struct TranslatorCase
{
    const char *name;
    quint16 keyCode;
    ModifierFlags flags;
    // The one UTF-16 unit the key gives; function and arrow keys use codes from 0xF700 upwards,
    // which no layout types.
    std::optional<char16_t> character;
    // What a user is shown for the key, which can differ from what it types: a lower-case a is
    // displayed as A.
    std::optional<QString> display;
};

class TranslatorOnUsLayout : public ::testing::TestWithParam<TranslatorCase>
{
};

TEST_P(TranslatorOnUsLayout, CharacterAndDisplayString)
{
    const TranslatorCase &c = GetParam();
    KTKeyTranslator translator(fixedState(u"us"_s));
    EXPECT_EQ(translator.character(c.keyCode, c.flags), c.character);
    EXPECT_EQ(translator.displayString(c.keyCode, c.flags), c.display);
    // Room for exactly one unit, matching the largest count the call is expected to return.
    char16_t buffer[1] = {0};
    EXPECT_EQ(translator.getUniCharsForVirtualKeyCode(qint16(c.keyCode), c.flags, buffer), c.character ? 1 : 0);
    // When the count is 0 there is no character to compare.
    if (c.character) {
        EXPECT_EQ(buffer[0], *c.character);
    }
}

// Shows where display and character part ways. The two 5 keys give the same character, but the
// keypad's is displayed as [5]. Function keys are numbered in sequence: F1 is 0xF704, so F20 is
// 0xF704 + 19 = 0xF717. Backspace gives 0xF73E here, although the keyboard state alone translates
// the same key to a backspace character. A modifier key and a key that does not exist both give
// nothing.
INSTANTIATE_TEST_SUITE_P(Keys, TranslatorOnUsLayout,
    ::testing::Values(TranslatorCase {"LetterA", 0, 0, u'a', u"A"_s}, TranslatorCase {"ShiftedLetterA", 0, ModifierShift, u'A', u"A"_s},
        TranslatorCase {"KeypadClear", 71, 0, char16_t(0xF739), u"Clear"_s}, TranslatorCase {"Escape", 53, 0, char16_t(27), u"\u238B"_s},
        TranslatorCase {"KeypadFiveInBrackets", 87, 0, u'5', u"[5]"_s}, TranslatorCase {"MainFiveBare", 23, 0, u'5', u"5"_s},
        TranslatorCase {"KeypadPlus", 69, 0, u'+', u"[+]"_s}, TranslatorCase {"Equals", 24, 0, u'=', u"="_s},
        TranslatorCase {"F1", 122, 0, char16_t(0xF704), u"F1"_s}, TranslatorCase {"F20", 90, 0, char16_t(0xF717), u"F20"_s},
        TranslatorCase {"UpArrow", 126, 0, char16_t(0xF700), u"\u2191"_s}, TranslatorCase {"LeftArrow", 123, 0, char16_t(0xF702), u"\u2190"_s},
        TranslatorCase {"Return", 36, 0, char16_t(13), u"\u21A9"_s}, TranslatorCase {"KeypadEnter", 76, 0, char16_t(3), u"Enter"_s},
        TranslatorCase {"Tab", 48, 0, char16_t(9), u"Tab"_s}, TranslatorCase {"Space", 49, 0, u' ', u"Space"_s},
        TranslatorCase {"Backspace", 51, 0, char16_t(0xF73E), u"\u232B"_s}, TranslatorCase {"ForwardDelete", 117, 0, char16_t(0xF728), u"\u2326"_s},
        TranslatorCase {"Home", 115, 0, char16_t(0xF729), u"\u2196"_s}, TranslatorCase {"End", 119, 0, char16_t(0xF72B), u"\u2198"_s},
        TranslatorCase {"PageUp", 116, 0, char16_t(0xF72C), u"\u21DE"_s}, TranslatorCase {"PageDown", 121, 0, char16_t(0xF72D), u"\u21DF"_s},
        TranslatorCase {"Help", 114, 0, char16_t(0xF746), u"Help"_s}, TranslatorCase {"ShiftedDigitIsItsSymbol", 18, ModifierShift, u'!', u"!"_s},
        TranslatorCase {"ModifierKeyTypesNothing", 56, 0, std::nullopt, std::nullopt}, TranslatorCase {"NoSuchKey", 52, 0, std::nullopt, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeyTranslator, FixedKeysNeedNoLayout)
{
    const auto state = fixedState(u"us"_s);
    // Emptying the state first proves that the answers below come from the translator's own
    // tables.
    state->reset();
    KTKeyTranslator translator(state);
    EXPECT_EQ(translator.character(122, 0), char16_t(0xF704));
    EXPECT_EQ(translator.character(126, ModifierCommand), char16_t(0xF700));
    EXPECT_EQ(translator.displayString(111, 0), u"F12"_s);
    // Key 0 is a letter key and depends on the layout, so with none loaded it has no character.
    EXPECT_EQ(translator.character(0, 0), std::nullopt);
    EXPECT_EQ(translator.stringForVirtualKeyCode(125, 0), QString(QChar(0xF701)));
}

TEST(KeyTranslator, KeyForACharacter)
{
    KTKeyTranslator translator(fixedState(u"de"_s));
    EXPECT_EQ(translator.virtualKeyCodeForCharacter(0xF704), 122);
    // 0xF718 is one past F20's 0xF717. The failure value is 0xFFFF here, while other characters
    // without a key give 0, so callers must handle both.
    EXPECT_EQ(translator.virtualKeyCodeForCharacter(0xF718), 0xFFFF) << "F21 has no key";
    EXPECT_EQ(translator.virtualKeyCodeForCharacter(0xF746), 114);
    EXPECT_EQ(translator.virtualKeyCodeForCharacter(0xF8FF), 0);
    // Not in the fixed tables, so the layout decides: z is key 16 on "de", where "us" has it on
    // key 6.
    EXPECT_EQ(translator.virtualKeyCodeForCharacter(u'z'), 16);
    EXPECT_EQ(translator.virtualKeyCodeForCharacter(u'\u4E00'), 0) << "no key types it: the answer is 0";
    // Key code 0 is also a real key, the one that types a on "us". Only this variant tells "not
    // found" apart from that key.
    EXPECT_EQ(translator.keyCodeForCharacter(u'\u4E00'), std::nullopt);
}

} // namespace
