// Keyboards on a real X server (run under xvfb-run with the xcb platform): key grabs fired by keys pressed
// through XTEST, grabs held by another client, the listen-only monitor, and the tracking layout following
// setxkbmap.

#include <KTUIKit/Keyboard/KTEventMonitor.h>
#include <KTUIKit/Keyboard/KTEventTap.h>
#include <KTUIKit/Keyboard/KTHotKeyAction.h>
#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Keyboard/KTHotKeyController.h>
#include <KTUIKit/Keyboard/KTKeyTranslator.h>
#include <KTUIKit/Keyboard/KTKeyboardState.h>

#include <Platform/UI/Keyboard/GlobalShortcuts.h>
#include <Platform/UI/Keyboard/VirtualKeyCodes.h>
#include <Platform/UI/Responders/ActionResponder.h>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <cstdlib>

using namespace platform;
using namespace Qt::Literals::StringLiterals;

namespace
{

// Combos carry Carbon modifier bits; on X11 the Command bit is matched by the Ctrl key, which is
// why the chords below press Ctrl.
constexpr quint32 CarbonCommand = 0x100;
constexpr quint32 CarbonShift = 0x200;
// An XKB keycode is the Linux key code plus 8, so 29 becomes 37.
constexpr quint8 ControlKey = 29 + 8; // the left Ctrl key's XKB keycode
constexpr quint8 ShiftKey = 42 + 8;
constexpr quint8 NumLockKey = 69 + 8;
constexpr quint16 KKey = 40; // virtual key code of K

// A second client of the same server: presses keys through XTEST and grabs keys of its own.
class OtherClient
{
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        // A failed connection has no setup data to read, so the root window is looked up only on a
        // working one.
        if (usable())
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    // xcb_connect returns an object even when it fails, so there is something to release in either
    // case.
    ~OtherClient() { xcb_disconnect(m_connection); }
    bool usable() const { return !xcb_connection_has_error(m_connection); }

    void key(quint8 keycode, bool press)
    {
        xcb_test_fake_input(m_connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // Requests wait in xcb's output buffer until flushed; without this the key press might
        // never reach the server during a wait.
        xcb_flush(m_connection);
    }
    void click(quint8 button)
    {
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }
    /** Ctrl (and Shift) with \a keycode, pressed and released in order. */
    void chord(quint8 keycode, bool shift)
    {
        // The modifiers go down before the key, since a grab matches on those held at the moment
        // of the press, and come up after it, so none stays down on the shared server for the next
        // step.
        key(ControlKey, true);
        if (shift)
            key(ShiftKey, true);
        key(keycode, true);
        key(keycode, false);
        if (shift)
            key(ShiftKey, false);
        key(ControlKey, false);
    }
    // Asks for a passive grab on the root window and waits for the server's verdict. The server
    // refuses a key and modifier combination that another client already holds, so a false result
    // also serves as proof that someone has it.
    bool grab(quint8 keycode, quint16 modifiers)
    {
        xcb_generic_error_t *error
            = xcb_request_check(m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
};

// Accepts whatever action it is sent and keeps the names in order, so the length of the list is
// the number of times hot keys fired.
class Receiver : public QObject, public ActionResponder
{
public:
    void performAction(const QString &action, QObject *) override { received.append(action); }
    bool respondsToAction(const QString &) const override { return true; }
    QStringList received;
};

class X11KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping inside SetUp also keeps the test body from running.
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "needs an X server (the test runs under xvfb-run with QT_QPA_PLATFORM=xcb)";
        ASSERT_TRUE(other.usable());
    }
    // Constructed before SetUp runs, so it may hold a failed connection on other platforms;
    // usable() is asked only after the platform check.
    OtherClient other;
};

// Turns a virtual key code into the keycode that XTEST and grabs expect. The key must have an XKB
// counterpart, as the lookup's result is used without a test.
quint8 xkbKey(quint16 virtualKeyCode)
{
    return quint8(*xkbKeyCodeForVirtualKeyCode(virtualKeyCode));
}

TEST_F(X11KeyboardTest, AGrabFiresOnAPressAlsoWithNumLockAndStoppingUngrabs)
{
    KTHotKeyController controller(makeGlobalShortcutBackend());
    Receiver receiver;
    auto action = std::make_shared<KTHotKeyAction>(KTHotKeyCombo::hotKeyCombo(KKey, CarbonCommand | CarbonShift));
    action->setTarget(&receiver);
    action->setAction(u"fire:"_s);
    ASSERT_TRUE(controller.registerHotKeyAction(action));

    other.chord(xkbKey(KKey), true);
    // Waiting runs the event loop, which is what lets the grab's key event reach the controller;
    // it ends as soon as the action arrives.
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.received.size() == 1; }, 5000));

    // One press and release switches the lock on. X reports it as one more modifier, so a grab for
    // Ctrl and Shift alone would not match the next chord.
    other.key(NumLockKey, true);
    other.key(NumLockKey, false);
    other.chord(xkbKey(KKey), true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.received.size() == 2; }, 5000)) << "Num Lock on";
    // Switches the lock off again, because its state belongs to the server and would carry over.
    other.key(NumLockKey, true);
    other.key(NumLockKey, false);

    other.chord(xkbKey(KKey), false);
    // Nothing is expected to arrive, so there is no condition to wait for; the pause gives a wrong
    // firing time to show.
    QTest::qWait(100);
    EXPECT_EQ(receiver.received.size(), 2) << "without Shift it is another keystroke";

    EXPECT_FALSE(other.grab(xkbKey(KKey), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT)) << "the keystroke is held";
    controller.stopListeningForHotKeyAction(action);
    // The two clients have separate connections and the server promises no order between them.
    // Syncing makes sure the ungrab was handled before the other client tries.
    QGuiApplication::sync();
    EXPECT_TRUE(other.grab(xkbKey(KKey), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT)) << "stopping released it";
}

TEST_F(X11KeyboardTest, AKeystrokeAnotherClientHoldsIsRefused)
{
    // The other client must take the keystroke first, for the later registration to be the one
    // refused.
    ASSERT_TRUE(other.grab(xkbKey(41), XCB_MOD_MASK_CONTROL));
    KTHotKeyController controller(makeGlobalShortcutBackend());
    auto action = std::make_shared<KTHotKeyAction>(KTHotKeyCombo::hotKeyCombo(41, CarbonCommand));
    EXPECT_FALSE(controller.registerHotKeyAction(action));
    EXPECT_FALSE(controller.activeActionWithKeystrokes(*action->keyCombo()));
    // The refused action is not active, yet the controller still knows it by its keystrokes: being
    // registered and being active are separate states.
    EXPECT_EQ(controller.registeredHotKeyWithSameKeystrokes(*action->keyCombo()), action);
}

class Recorder : public KTEventMonitorDelegate
{
public:
    void eventMonitorDidReceive(KTEventMonitor &, const KTMonitoredEvent &event) override { events.append(event); }
    QList<KTMonitoredEvent> events;
};

TEST_F(X11KeyboardTest, TheMonitorHearsKeysAndButtonsWithTheirCodesAndFlags)
{
    InputSource us;
    us.layout = u"us"_s;
    const auto previous = KTKeyTranslator::shared().currentKeyboardState();
    // The shared translator is pinned to "us" so that the expected "A" does not depend on the
    // server's layout; the earlier state is kept to be put back below.
    KTKeyTranslator::shared().setCurrentKeyboardState(std::make_shared<KTKeyboardState>(us));
    Recorder recorder;
    // The mask has one bit for each wanted event type.
    const quint64 keysAndButtons = (1ull << 10) | (1ull << 11) | (1ull << 1) | (1ull << 2) | (1ull << 3) | (1ull << 4) | (1ull << 25) | (1ull << 26);
    const auto monitor = KTEventMonitor::make(keysAndButtons, &recorder);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(KTEventMonitor::authorization(), KTEventFilterAuthorization::granted);
    EXPECT_TRUE(KTEventMonitor::requestAuthorization());

    other.key(ShiftKey, true);
    other.key(xkbKey(0), true);
    other.key(xkbKey(0), false);
    other.key(ShiftKey, false);
    other.click(1);
    // Six events are due in a fixed order: Shift down, A down, A up, Shift up, button down, button
    // up. The indices 0 to 5 used below rely on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events.size() >= 6; }, 5000)) << recorder.events.size();
    KTKeyTranslator::shared().setCurrentKeyboardState(previous);

    const KTMonitoredEvent &aDown = recorder.events[1];
    EXPECT_EQ(aDown.type, KTMonitoredEvent::Type::KeyDown);
    EXPECT_EQ(aDown.virtualKeyCode, quint16(0));
    EXPECT_EQ(aDown.modifierFlags, ModifierShift);
    EXPECT_EQ(aDown.characters, u"A"_s);
    EXPECT_EQ(recorder.events[2].type, KTMonitoredEvent::Type::KeyUp);
    EXPECT_EQ(recorder.events[0].virtualKeyCode, quint16(56)) << "the Shift key";
    const KTMonitoredEvent &buttonDown = recorder.events[4];
    EXPECT_EQ(buttonDown.type, KTMonitoredEvent::Type::MouseDown);
    EXPECT_EQ(buttonDown.button, 1);
    // Shift was released before the click, so no flag may linger.
    EXPECT_EQ(buttonDown.modifierFlags, 0u);
    EXPECT_EQ(recorder.events[5].type, KTMonitoredEvent::Type::MouseUp);
}

TEST_F(X11KeyboardTest, TheFilterFailsEvenHere)
{
    // Even with a server present and every event type asked for, no filter is made; only the
    // listen-only monitor is available here.
    EXPECT_FALSE(KTEventFilter::make(~quint64(0), nullptr));
}

TEST_F(X11KeyboardTest, ATrackingStateFollowsSetxkbmapWhileAFixedOneKeepsItsLayout)
{
    InputSource us;
    us.layout = u"us"_s;
    KTKeyboardState fixed(us);
    KTKeyboardState tracking;
    // Sets a known start, since the server's layout may be anything. The call blocks until
    // setxkbmap has ended and returns its exit code.
    ASSERT_EQ(QProcess::execute(u"setxkbmap"_s, {u"us"_s}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracking.translate(6, 0) == u"z"_s; }, 5000));
    ASSERT_EQ(QProcess::execute(u"setxkbmap"_s, {u"de"_s}), 0);
    // The change reaches the application as an event, so the translation is repeated while events
    // are handled. Key 6 goes from z to y.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tracking.translate(6, 0) == u"y"_s; }, 5000)) << "the next translation reads the new layout";
    EXPECT_EQ(tracking.inputSource()->layout, u"de"_s);
    EXPECT_EQ(fixed.translate(6, 0), u"z"_s);
    EXPECT_EQ(tracking.virtualKeyCode(u'z'), quint16(16));
    // The layout belongs to the whole server, so it is put back for whatever runs next.
    ASSERT_EQ(QProcess::execute(u"setxkbmap"_s, {u"us"_s}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tracking.translate(6, 0) == u"z"_s; }, 5000));
}

} // namespace
