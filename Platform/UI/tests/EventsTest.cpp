// Key translation (QKeyEvent to the platform's key vocabulary), the current event and click counting.

#include <Platform/UI/Events/CurrentEvent.h>
#include <Platform/UI/Events/KeyEvent.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QWidget>

#include <optional>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{

// Records what its key handlers see, in the platform's terms and as the current event.
class KeyRecorder : public QWidget
{
public:
    // A plain QWidget takes no keyboard focus by default.
    KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }

    // Empty until a handler runs, so a test can tell "no key arrived" from a key with unexpected
    // contents.
    std::optional<KeyEvent> lastDown;
    std::optional<KeyEvent> lastUp;
    // A copy taken inside the press handler, because the current event may be a different one by
    // the time the test looks.
    std::optional<Event> currentAtDown;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        lastDown = KeyEvent::fromQKeyEvent(*event);
        currentAtDown = currentEvent();
    }
    void keyReleaseEvent(QKeyEvent *event) override { lastUp = KeyEvent::fromQKeyEvent(*event); }
};

struct KeyCase
{
    const char *name;
    // Held as an int and cast to Qt::Key when sent; it is 0 and unused in the row that sets ascii.
    int key;
    Qt::KeyboardModifiers modifiers;
    QString characters;
    QString charactersIgnoringModifiers;
    // A minimum, not an exact match: flags beyond these are allowed, and 0 demands none.
    ModifierFlags requiredFlags;
    char ascii = 0; // when set, QTest sends this character's text instead of the key's
};

// All rows share one shown recorder, so each test must clear lastDown first or it could pass on
// the key of the row before.
class KeyTranslation : public ::testing::TestWithParam<KeyCase>
{
protected:
    static void SetUpTestSuite()
    {
        // Created here rather than in a static initialiser, since a QWidget can only be
        // constructed once the QApplication exists.
        s_recorder = new KeyRecorder;
        s_recorder->show();
    }
    static void TearDownTestSuite()
    {
        delete s_recorder;
        s_recorder = nullptr;
    }
    static inline KeyRecorder *s_recorder = nullptr;
};

// Makes a string of exactly one UTF-16 unit, the form in which the table expects a special key to
// arrive.
QString chars(char16_t c)
{
    return QString(QChar(c));
}

TEST_P(KeyTranslation, TypedWithQTestArrivesInThePlatformsVocabulary)
{
    const KeyCase &c = GetParam();
    s_recorder->lastDown.reset();
    if (c.ascii)
        QTest::keyClick(s_recorder, c.ascii, c.modifiers);
    else
        QTest::keyClick(s_recorder, Qt::Key(c.key), c.modifiers);
    // Stops the test here if the handler never ran, since the next line dereferences the optional.
    ASSERT_TRUE(s_recorder->lastDown.has_value());
    const KeyEvent &event = *s_recorder->lastDown;
    EXPECT_EQ(event.type, KeyEvent::Type::KeyDown);
    EXPECT_EQ(event.characters, c.characters);
    EXPECT_EQ(event.charactersIgnoringModifiers, c.charactersIgnoringModifiers);
    // Masks before comparing: for Shift with the right arrow both the function and the shift bit
    // must be set, whatever other bits come along.
    EXPECT_EQ(event.modifierFlags & c.requiredFlags, c.requiredFlags);
    EXPECT_FALSE(event.characters.isEmpty()) << "an empty key would be dropped by table views";
    // The key is the current event while its handler runs.
    ASSERT_TRUE(s_recorder->currentAtDown.has_value());
    EXPECT_EQ(s_recorder->currentAtDown->type, Event::Type::KeyDown);
    ASSERT_TRUE(s_recorder->currentAtDown->key.has_value());
    EXPECT_EQ(s_recorder->currentAtDown->key->characters, c.characters);
    // The recorder has no parent, so it is its own window.
    EXPECT_EQ(s_recorder->currentAtDown->window, s_recorder);
}

// Two naming traps: Qt's Backspace maps to Delete, and Qt's Delete to ForwardDelete. Modifiers
// shift too: Ctrl becomes Command, Meta becomes Control and Alt becomes Option. The letter
// survives these as plain text, so Ctrl+C gives "c" and not a control character, and Shift still
// counts in charactersIgnoringModifiers, so Ctrl+Shift+Z gives "Z" in both strings.
const KeyCase keyCases[] = {
    {"UpArrow", Qt::Key_Up, Qt::NoModifier, chars(KeyCharacter::UpArrow), chars(KeyCharacter::UpArrow), ModifierFunction},
    {"DownArrow", Qt::Key_Down, Qt::NoModifier, chars(KeyCharacter::DownArrow), chars(KeyCharacter::DownArrow), ModifierFunction},
    {"LeftArrow", Qt::Key_Left, Qt::NoModifier, chars(KeyCharacter::LeftArrow), chars(KeyCharacter::LeftArrow), ModifierFunction},
    {"RightArrowWithShift", Qt::Key_Right, Qt::ShiftModifier, chars(KeyCharacter::RightArrow), chars(KeyCharacter::RightArrow),
        ModifierFunction | ModifierShift},
    {"Return", Qt::Key_Return, Qt::NoModifier, chars(KeyCharacter::Return), chars(KeyCharacter::Return), 0},
    {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, chars(KeyCharacter::Enter), chars(KeyCharacter::Enter), ModifierNumericPad},
    {"ForwardDelete", Qt::Key_Delete, Qt::NoModifier, chars(KeyCharacter::ForwardDelete), chars(KeyCharacter::ForwardDelete), ModifierFunction},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, chars(KeyCharacter::Delete), chars(KeyCharacter::Delete), 0},
    {"Escape", Qt::Key_Escape, Qt::NoModifier, chars(KeyCharacter::Escape), chars(KeyCharacter::Escape), 0},
    {"Tab", Qt::Key_Tab, Qt::NoModifier, chars(KeyCharacter::Tab), chars(KeyCharacter::Tab), 0},
    {"BackTab", Qt::Key_Backtab, Qt::ShiftModifier, chars(KeyCharacter::BackTab), chars(KeyCharacter::BackTab), ModifierShift},
    {"Home", Qt::Key_Home, Qt::NoModifier, chars(KeyCharacter::Home), chars(KeyCharacter::Home), ModifierFunction},
    {"End", Qt::Key_End, Qt::NoModifier, chars(KeyCharacter::End), chars(KeyCharacter::End), ModifierFunction},
    {"PageUp", Qt::Key_PageUp, Qt::NoModifier, chars(KeyCharacter::PageUp), chars(KeyCharacter::PageUp), ModifierFunction},
    {"PageDown", Qt::Key_PageDown, Qt::NoModifier, chars(KeyCharacter::PageDown), chars(KeyCharacter::PageDown), ModifierFunction},
    {"F1", Qt::Key_F1, Qt::NoModifier, chars(KeyCharacter::F1), chars(KeyCharacter::F1), ModifierFunction},
    {"F12", Qt::Key_F12, Qt::NoModifier, chars(0xF70F), chars(0xF70F), ModifierFunction},
    {"CtrlLetterIsCommand", Qt::Key_C, Qt::ControlModifier, u"c"_s, u"c"_s, ModifierCommand},
    {"MetaLetterIsControl", Qt::Key_A, Qt::MetaModifier, u"a"_s, u"a"_s, ModifierControl},
    {"AltLetterIsOption", Qt::Key_E, Qt::AltModifier, u"e"_s, u"e"_s, ModifierOption},
    {"CtrlShiftLetter", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, u"Z"_s, u"Z"_s, ModifierCommand | ModifierShift},
    {"CtrlLatin1Letter", Qt::Key_Adiaeresis, Qt::ControlModifier, u"ä"_s, u"ä"_s, ModifierCommand},
    {"PlainLetter", Qt::Key_Q, Qt::NoModifier, u"q"_s, u"q"_s, 0},
    {"ShiftedLetter", 0, Qt::ShiftModifier, u"A"_s, u"A"_s, ModifierShift, 'A'},
    {"Digit", Qt::Key_7, Qt::NoModifier, u"7"_s, u"7"_s, 0},
};

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTranslation, ::testing::ValuesIn(keyCases), [](const auto &info) { return std::string(info.param.name); });

TEST(KeyEvents, ReleaseIsKeyUpWithTheSameCharacters)
{
    KeyRecorder recorder;
    recorder.show();
    // keyClick sends a press and then a release; the release fills lastUp.
    QTest::keyClick(&recorder, Qt::Key_Left);
    ASSERT_TRUE(recorder.lastUp.has_value());
    EXPECT_EQ(recorder.lastUp->type, KeyEvent::Type::KeyUp);
    EXPECT_EQ(recorder.lastUp->characters, chars(KeyCharacter::LeftArrow));
}

TEST(KeyEvents, AModifierKeyAloneChangesFlagsOnly)
{
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    const KeyEvent event = KeyEvent::fromQKeyEvent(shift);
    EXPECT_EQ(event.type, KeyEvent::Type::FlagsChanged);
    EXPECT_TRUE(event.characters.isEmpty());
    EXPECT_TRUE(event.hasModifier(ModifierShift));

    // Releasing it reports the flags after the change: Shift gone, Command still held.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier);
    // The release is built with Shift and Control set, yet only Command may remain: the released
    // key's own flag has to be taken out, while in the press above it has to be present.
    const KeyEvent released = KeyEvent::fromQKeyEvent(release);
    EXPECT_EQ(released.type, KeyEvent::Type::FlagsChanged);
    EXPECT_FALSE(released.hasModifier(ModifierShift));
    EXPECT_TRUE(released.hasModifier(ModifierCommand));
}

TEST(KeyEvents, AutoRepeatIsKept)
{
    // The last argument marks the event as auto-repeat. The text is empty, so the arrow character
    // must come from the key code.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    const KeyEvent event = KeyEvent::fromQKeyEvent(repeat);
    EXPECT_TRUE(event.isARepeat);
    EXPECT_EQ(event.firstCharacterIgnoringModifiers(), KeyCharacter::DownArrow);
}

TEST(KeyEvents, TextFromAnInputMethodWithoutAKeyStands)
{
    // The reverse of the case above: key code 0 gives nothing to translate, so both strings must
    // come from the event's text.
    QKeyEvent composed(QEvent::KeyPress, 0, Qt::NoModifier, u"é"_s);
    const KeyEvent event = KeyEvent::fromQKeyEvent(composed);
    EXPECT_EQ(event.characters, u"é"_s);
    EXPECT_EQ(event.charactersIgnoringModifiers, u"é"_s);
}

// Click counting and the current event for mouse input.
class ClickCounting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_widget.resize(200, 100);
        m_widget.show();
        // The limits come from the running platform, so the tests scale their delays and distances
        // to it; the members' initial values are replaced before each test.
        m_interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        m_distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
        // Start far from anything earlier tests sent.
        s_time += 100000;
    }

    // Sends a press and a release at `position`, `afterMs` after the previous click; answers the press's count.
    int click(QPoint position, int afterMs, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Time is simulated through timestamps, with no waiting. As the release adds 5 ms, presses
        // of successive clicks lie afterMs + 5 apart: a delay of 100 gives 105.
        s_time += quint64(afterMs);
        send(QEvent::MouseButtonPress, position, button, button, modifiers);
        // Read before the release is sent, because the release becomes the current event in its
        // turn.
        const int count = currentEvent().clickCount;
        s_time += 5;
        send(QEvent::MouseButtonRelease, position, button, Qt::NoButton, modifiers);
        return count;
    }

    // `buttons` is the state after the event: it includes the button on a press and is empty once
    // the release has let go.
    void send(QEvent::Type type, QPoint position, Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, QPointF(position), QPointF(m_widget.mapToGlobal(position)), button, buttons, modifiers);
        // Without this the event would not carry the simulated clock, and the delays passed to
        // click() would have no effect.
        event.setTimestamp(s_time);
        // sendEvent delivers before it returns, so currentEvent() can be read straight afterwards.
        QApplication::sendEvent(&m_widget, &event);
    }

    QWidget m_widget;
    int m_interval = 400;
    int m_distance = 5;
    // Static because the fixture is rebuilt for each test while the current event outlives it;
    // restarting the clock would send time backwards between tests.
    static inline quint64 s_time = 1000;
};

TEST_F(ClickCounting, ThreeQuickClicksCountOneTwoThree)
{
    EXPECT_EQ(click({50, 50}, 0), 1);
    EXPECT_EQ(click({50, 50}, m_interval / 4), 2);
    // One pixel of movement is within the allowed distance, so the run goes on.
    EXPECT_EQ(click({51, 50}, m_interval / 4), 3);
    EXPECT_EQ(currentEvent().type, Event::Type::MouseUp);
    EXPECT_EQ(currentEvent().clickCount, 3);
}

TEST_F(ClickCounting, ASlowClickStartsOver)
{
    EXPECT_EQ(click({50, 50}, 0), 1);
    // With an interval of 400 ms the second press comes 455 ms after the first, too late to
    // continue the run.
    EXPECT_EQ(click({50, 50}, m_interval + 50), 1);
}

TEST_F(ClickCounting, AClickTooFarAwayStartsOver)
{
    EXPECT_EQ(click({50, 50}, 0), 1);
    // Only 10 ms pass after the release, so distance alone must cause the restart: with a limit of
    // 5 the click lands 15 pixels away.
    EXPECT_EQ(click({50 + m_distance + 10, 50}, 10), 1);
}

TEST_F(ClickCounting, AnotherButtonStartsOver)
{
    EXPECT_EQ(click({50, 50}, 0), 1);
    EXPECT_EQ(click({50, 50}, 10, Qt::RightButton), 1);
    EXPECT_EQ(currentEvent().button, Qt::RightButton);
}

TEST_F(ClickCounting, QtsDoubleClickEventKeepsTheCountOfItsPress)
{
    EXPECT_EQ(click({50, 50}, 0), 1);
    s_time += 50;
    send(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
    // Sent with the same timestamp as the press before it. That press already made the count 2, so
    // counting this event again would wrongly give 3.
    send(QEvent::MouseButtonDblClick, {50, 50}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(currentEvent().clickCount, 2);
    EXPECT_EQ(currentEvent().type, Event::Type::MouseDown);
}

TEST_F(ClickCounting, QTestsDoubleClickCountsTwo)
{
    QTest::mouseDClick(&m_widget, Qt::LeftButton, Qt::NoModifier, {20, 20});
    // QTest builds these events itself, without s_time, so only a lower bound is checked.
    EXPECT_GE(currentEvent().clickCount, 2);
}

TEST_F(ClickCounting, TheCurrentEventCarriesModifiersAndLocation)
{
    click({30, 40}, 0, Qt::LeftButton, Qt::ShiftModifier);
    const Event &event = currentEvent();
    // The last event sent was the release, so the modifiers and location checked here are those of
    // the release.
    EXPECT_TRUE(event.hasModifier(ModifierShift));
    EXPECT_EQ(event.window, &m_widget);
    EXPECT_EQ(event.locationInWindow, QPointF(30, 40));
    EXPECT_TRUE(event.isMouseEvent());
}

TEST_F(ClickCounting, AKeyPressEndsARunOfClicks)
{
    EXPECT_EQ(click({50, 50}, 0), 1);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
    // Falls between the two clicks in time. Without the key, the next click at the same spot and
    // within the interval would count 2.
    key.setTimestamp(s_time + 1);
    QApplication::sendEvent(&m_widget, &key);
    EXPECT_EQ(click({50, 50}, 10), 1);
}

TEST(CurrentEvent, AScopedEventReplacesAndRestores)
{
    // A copy, so it keeps the old values while the scope below replaces the current event.
    const Event before = currentEvent();
    {
        Event shifted;
        shifted.type = Event::Type::KeyDown;
        shifted.modifierFlags = ModifierShift;
        // Lasts until the closing brace, where its destructor puts the earlier event back.
        ScopedCurrentEvent scope(shifted);
        EXPECT_TRUE(currentEvent().hasModifier(ModifierShift));
    }
    EXPECT_EQ(currentEvent().type, before.type);
    EXPECT_EQ(currentEvent().modifierFlags, before.modifierFlags);
}

} // namespace
