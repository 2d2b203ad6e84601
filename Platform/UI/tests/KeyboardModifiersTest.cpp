// The keyboard modifiers' one definition, the conversions to the older mask, the observer of modifier
// changes, and the table of key positions.

#include <Platform/UI/Events/CurrentEvent.h>
#include <Platform/UI/Events/KeyEvent.h>
#include <Platform/UI/Events/KeyboardModifiers.h>
#include <Platform/UI/Keyboard/VirtualKeyCodes.h>
#include <Platform/UI/Menus/MenuTracking.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <set>
#include <vector>

using namespace platform;

namespace
{

// A row of the reduction table: flags goes in, keyboardModifiers is exactly what must be left of
// it.
struct ReductionCase
{
    // Becomes the suffix of the test's name, so it must be unique within its table and hold
    // nothing but letters, digits and underscores.
    const char *name;
    ModifierFlags flags;
    ModifierFlags keyboardModifiers;
};

class KeyboardModifierReduction : public ::testing::TestWithParam<ReductionCase>
{
};

TEST_P(KeyboardModifierReduction, KeepsOnlyTheFourKeys)
{
    EXPECT_EQ(keyboardModifierFlags(GetParam().flags), GetParam().keyboardModifiers);
}

// The rows go from mixed input to the extremes. With all 32 bits set, 0x1E0000 remains, which is
// the four key bits side by side; Help alone leaves 0, so a flag that is not one of the four keys
// never counts as a held modifier.
INSTANTIATE_TEST_SUITE_P(Flags, KeyboardModifierReduction,
    ::testing::Values(ReductionCase {"CapsLockAndShiftIsShift", ModifierCapsLock | ModifierShift, ModifierShift},
        ReductionCase {"NumericPadAndFunctionMarksDropped", ModifierNumericPad | ModifierFunction | ModifierCommand, ModifierCommand},
        ReductionCase {"AllFour", 0xFFFFFFFFu, 0x1E0000u}, ReductionCase {"None", ModifierHelp, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeyboardModifiers, QtModifiersReduceToTheSameFourKeys)
{
    // The keypad and group switch bits describe the key or the layout rather than one of the four
    // keys, so Shift alone survives.
    EXPECT_EQ(keyboardModifiers(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier), Qt::ShiftModifier);
    EXPECT_EQ(keyboardModifierFlags(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier), ModifierCommand | ModifierOption);
    EXPECT_EQ(qtModifiersFromFlags(ModifierControl | ModifierCommand | ModifierCapsLock), Qt::MetaModifier | Qt::ControlModifier);
    // Counting up in steps of the Shift bit visits every combination of the four keys, provided
    // Shift is the lowest of the adjacent bits in the mask: 0x1E0000 / 0x20000 = 15, so sixteen
    // values with 0. Each must survive the trip to Qt's modifiers and back.
    for (ModifierFlags flags = 0; flags <= KeyboardModifierMask; flags += ModifierShift)
        EXPECT_EQ(keyboardModifierFlags(qtModifiersFromFlags(flags)), keyboardModifierFlags(flags)) << flags;
}

// A pair that must convert in both directions, so flags may hold nothing but the four keys; a bit
// that is lost on the way would break the return trip.
struct CarbonCase
{
    const char *name;
    ModifierFlags flags;
    quint32 carbon;
};

class CarbonModifierMask : public ::testing::TestWithParam<CarbonCase>
{
};

TEST_P(CarbonModifierMask, ConvertsBothWays)
{
    EXPECT_EQ(carbonModifierFlags(GetParam().flags), GetParam().carbon);
    EXPECT_EQ(modifierFlagsFromCarbon(GetParam().carbon), GetParam().flags);
}

// The single rows fix Shift at 0x200 and Control at 0x1000, and the sums follow: 0x900 is Command
// 0x100 plus Option 0x800, and all four give 0x1000 + 0x800 + 0x200 + 0x100 = 0x1B00.
INSTANTIATE_TEST_SUITE_P(Masks, CarbonModifierMask,
    ::testing::Values(CarbonCase {"CommandOption", ModifierCommand | ModifierOption, 0x900},
        CarbonCase {"ControlShiftCommand", ModifierControl | ModifierShift | ModifierCommand, 0x1300}, CarbonCase {"Shift", ModifierShift, 0x200},
        CarbonCase {"Control", ModifierControl, 0x1000}, CarbonCase {"AllFour", KeyboardModifierMask, 0x1B00}, CarbonCase {"None", 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Covers what the two-way table cannot: input with surplus bits, which converts to the four keys
// and so does not come back as it was.
TEST(CarbonModifierMask, OtherBitsAreDroppedBothWays)
{
    EXPECT_EQ(carbonModifierFlags(ModifierCapsLock | ModifierNumericPad | ModifierFunction | ModifierOption), 0x800u);
    // The surplus bits 0x400, 0x80 and 0x1 must vanish, leaving what 0x1300 alone gives.
    EXPECT_EQ(modifierFlagsFromCarbon(0x1300 | 0x400 | 0x80 | 0x1), ModifierControl | ModifierShift | ModifierCommand);
}

// The keys held, the combinations asked about, and the answer, where 0 means that no candidate
// matched.
struct SolitaryCase
{
    const char *name;
    ModifierFlags held;
    QList<ModifierFlags> candidates;
    ModifierFlags solitary;
};

class SolitaryModifier : public ::testing::TestWithParam<SolitaryCase>
{
};

// The held flags are first reduced to the four keys and then compared whole with each candidate.
// Command+Shift against the candidate Command therefore answers 0, not Command, while Option with
// Caps Lock still answers Option.
TEST_P(SolitaryModifier, AnswersTheHeldKeysOnlyWhenACandidateMatchesExactly)
{
    const SolitaryCase &c = GetParam();
    EXPECT_EQ(solitaryKeyboardModifier(c.held, c.candidates), c.solitary);
    // The same row is run through the Qt overload, with held keys, candidates and answer all
    // converted, so the two overloads cannot drift apart. An expected 0 turns into no modifier.
    QList<Qt::KeyboardModifiers> qtCandidates;
    for (const ModifierFlags candidate : c.candidates)
        qtCandidates.append(qtModifiersFromFlags(candidate));
    EXPECT_EQ(solitaryKeyboardModifier(qtModifiersFromFlags(c.held), qtCandidates), qtModifiersFromFlags(c.solitary));
}

INSTANTIATE_TEST_SUITE_P(Candidates, SolitaryModifier,
    ::testing::Values(SolitaryCase {"CommandShiftAmongBoth", ModifierCommand | ModifierShift, {ModifierCommand, ModifierCommand | ModifierShift},
                          ModifierCommand | ModifierShift},
        SolitaryCase {"CommandShiftWithCommandAlone", ModifierCommand | ModifierShift, {ModifierCommand}, 0},
        SolitaryCase {"OptionWithCapsLockStillSolitary", ModifierOption | ModifierCapsLock | ModifierNumericPad, {ModifierOption}, ModifierOption},
        SolitaryCase {"OptionAndShiftIsNotOption", ModifierOption | ModifierShift, {ModifierOption}, 0}, SolitaryCase {"NothingHeld", 0, {ModifierOption}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The observer of modifier changes -------------------------------------------------------------------

TEST(ModifierFlagsObserver, FirstTurnReportsTheCurrentEventsModifiersOnlyWhenTheyChangedSinceInstallation)
{
    std::vector<Qt::KeyboardModifiers> calls;
    Event plain;
    plain.type = Event::Type::MouseMoved;
    // The observer compares against the event that is current when it is created, so this event
    // without modifiers must be in place before either observer exists.
    ScopedCurrentEvent atInstallation(plain);
    {
        // The inner scope ends this observer's life before the second one is made; otherwise both
        // would write to the same list.
        ModifierFlagsObserver observer([&](Qt::KeyboardModifiers flags) { calls.push_back(flags); });
        QCoreApplication::processEvents();
        EXPECT_TRUE(calls.empty()) << "nothing changed since installation";
    }
    // Installed while the plain event is still current, so its starting point is no modifiers. The
    // Option event becomes current only afterwards, but before the event loop has turned, and that
    // difference is what the first turn must report.
    ModifierFlagsObserver observer([&](Qt::KeyboardModifiers flags) { calls.push_back(flags); });
    Event optionHeld;
    optionHeld.type = Event::Type::KeyDown;
    optionHeld.modifierFlags = ModifierOption | ModifierCapsLock;
    ScopedCurrentEvent changed(optionHeld);
    QCoreApplication::processEvents();
    ASSERT_EQ(calls.size(), 1u);
    // Caps Lock was set in the event too, but the report is reduced to the four keys, so Option
    // arrives as Qt's Alt alone.
    EXPECT_EQ(calls[0], Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.size(), 1u) << "only the first turn looks at the current event";
}

TEST(ModifierFlagsObserver, ReactsToModifierKeysOnly)
{
    QWidget widget;
    std::vector<Qt::KeyboardModifiers> calls;
    ModifierFlagsObserver observer([&](Qt::KeyboardModifiers flags) { calls.push_back(flags); });
    // Lets the observer's first turn pass and drops what it may have reported, so that the list
    // below holds nothing but reactions to key events.
    QCoreApplication::processEvents();
    calls.clear();

    // Sent as such: QTest would press the Shift key first.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    // The observer was never given this widget, so it must hear key events wherever in the
    // application they go.
    QApplication::sendEvent(&widget, &letter);
    EXPECT_TRUE(calls.empty()) << "a letter typed with new modifiers is no modifier change";
    // The masks passed here are those before each event: none at the press, Alt at the release.
    // The expected reports, Alt and then none, are the state after it, so the modifier key itself
    // has to be counted in.
    QTest::keyPress(&widget, Qt::Key_Alt);
    QTest::keyRelease(&widget, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(calls, (std::vector<Qt::KeyboardModifiers> {Qt::AltModifier, Qt::NoModifier}));
}

// ---- Key positions --------------------------------------------------------------------------------------

TEST(VirtualKeyCodes, KnownPositionsMapBothWays)
{
    // A key's place on the keyboard in both numberings; both are positions, independent of the
    // letter the layout puts there.
    struct Position
    {
        quint16 virtualKeyCode;
        quint32 linuxKeyCode;
    };
    // A, Z, Y, Return, Space, Backspace, Escape, Command (left Ctrl), Control (left Super), Option (left Alt),
    // keypad 5, keypad Clear (Num Lock), Help (Insert), F1, F12, F13, F19, Up Arrow.
    for (const Position p : {Position {0, 30}, Position {6, 44}, Position {16, 21}, Position {36, 28}, Position {49, 57}, Position {51, 14}, Position {53, 1},
             Position {55, 29}, Position {59, 125}, Position {58, 56}, Position {87, 76}, Position {71, 69}, Position {114, 110}, Position {122, 59},
             Position {111, 88}, Position {105, 183}, Position {80, 189}, Position {126, 103}}) {
        EXPECT_EQ(linuxKeyCodeForVirtualKeyCode(p.virtualKeyCode), p.linuxKeyCode) << p.virtualKeyCode;
        EXPECT_EQ(virtualKeyCodeForLinuxKeyCode(p.linuxKeyCode), p.virtualKeyCode) << p.linuxKeyCode;
        // XKB key codes are the Linux codes shifted by 8: the A key is 0 here, 30 in Linux and 38
        // in XKB.
        EXPECT_EQ(xkbKeyCodeForVirtualKeyCode(p.virtualKeyCode), p.linuxKeyCode + 8);
        EXPECT_EQ(virtualKeyCodeForXkbKeyCode(p.linuxKeyCode + 8), p.virtualKeyCode);
    }
}

TEST(VirtualKeyCodes, TheTableIsOneToOneAndKeysWithoutACounterpartMapToNone)
{
    // Collects the Linux codes met so far; a failed insertion means two virtual key codes lead to
    // one key, and the reverse look-up could then return only one of them.
    std::set<quint32> seen;
    for (quint16 code = 0; code < 128; ++code) {
        const std::optional<quint32> evdev = linuxKeyCodeForVirtualKeyCode(code);
        if (!evdev)
            continue;
        EXPECT_TRUE(seen.insert(*evdev).second) << "two codes share the Linux key " << *evdev;
        EXPECT_EQ(virtualKeyCodeForLinuxKeyCode(*evdev), code);
    }
    // Keeps the loop honest: a table that was nearly empty would skip most codes and pass the
    // checks above without testing anything.
    EXPECT_GT(seen.size(), 100u);
    // 52, 63 and 127 lie within the range walked above but have no counterpart; 128 and 0xFFFF lie
    // beyond it and must answer none too, rather than be used as an index.
    for (const quint16 none : {quint16(52), quint16(63), quint16(127), quint16(128), quint16(0xFFFF)})
        EXPECT_FALSE(linuxKeyCodeForVirtualKeyCode(none)) << none;
    // The reverse direction needs the same care at both ends: 0, gaps such as 84, and values up to
    // the largest 32-bit number.
    for (const quint32 none : {0u, 84u, 255u, 256u, 0xFFFFFFFFu})
        EXPECT_FALSE(virtualKeyCodeForLinuxKeyCode(none)) << none;
    // Below the offset of 8 there is no Linux code; in unsigned arithmetic 7 - 8 would wrap round
    // to a huge number.
    EXPECT_FALSE(virtualKeyCodeForXkbKeyCode(7));
}

TEST(VirtualKeyCodes, KeyEventsCarryNoneWhereTheWindowSystemNamesNoKey)
{
    // Offscreen, even a scan code that would be the A key under X11 names no key.
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0, QStringLiteral("a"));
    // The scan code 38 is the A key's Linux code 30 plus the XKB offset 8, so a value here would
    // mean the code was translated without asking which window system supplied it.
    EXPECT_FALSE(KeyEvent::fromQKeyEvent(event).virtualKeyCode);
}

} // namespace
