// Hot-key sets, identifiers, suspension and dispatch over a backend that records what the system would be
// asked; the preference kept in user defaults.

#include "ShellTestSupport.h"

#include <KTUIKit/Keyboard/KTHotKeyAction.h>
#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Keyboard/KTHotKeyController.h>
#include <KTUIKit/Keyboard/KTHotKeyPreference.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Keyboard/GlobalShortcuts.h>
#include <Platform/UI/Responders/ActionResponder.h>

#include <gtest/gtest.h>

#include <QUuid>

#include <map>
#include <set>

using namespace platform;
using namespace Qt::Literals::StringLiterals;

namespace
{

// Runs the hot-key controller against a recording backend, so tests can see which keystrokes would
// be requested from the system and can play back presses. An action goes into a named set; if that
// set is enabled, the controller gives the action an identifier and passes the keystroke to the
// backend, which accepts or refuses it. A press travels the other way, from identifier to action
// to target. The record is shared between test and backend, while the controller owns the backend.
// The later tests put a stored preference on top, whose value and target decide what is registered
// with the same controller.
constexpr quint32 CarbonCommand = 0x100;
constexpr quint32 CarbonShift = 0x200;

// What the window system was asked to listen for; keystrokes listed in `refused` are another program's.
class RecordingBackend : public GlobalShortcutBackend
{
public:
    // Kept apart from the backend and held by shared pointer, so a test can read it without
    // depending on the backend's lifetime.
    struct State
    {
        // Keyed by identifier and holding just the shortcuts that were accepted and not yet
        // released.
        std::map<quint32, GlobalShortcut> registered;
        // Uses the platform's modifier flags, not the Carbon masks, because that is the form in
        // which shortcuts reach the backend.
        std::set<std::pair<quint16, ModifierFlags>> refused;
        int registrations = 0;
    };

    explicit RecordingBackend(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    bool registerShortcut(const GlobalShortcut &shortcut) override
    {
        ++m_state->registrations;
        // A refusal leaves no entry in registered, so the size of that map is the number of
        // keystrokes really held.
        if (m_state->refused.count({shortcut.virtualKeyCode, shortcut.modifiers}))
            return false;
        m_state->registered[shortcut.identifier] = shortcut;
        return true;
    }
    void unregisterShortcut(quint32 identifier) override { m_state->registered.erase(identifier); }
    // Passes the identifier on without looking it up in registered, which lets a test send one
    // that was never given out.
    void press(quint32 identifier) const { activate(identifier); }
    void leaveUnbound(quint32 identifier) const { reportUnbound(identifier); }

private:
    std::shared_ptr<State> m_state;
};

// Stands in for the object that hot keys are sent to. Being a QObject it can be an action's
// target, and it records names and senders in order of arrival. The sender is a raw pointer, good
// for comparing only while the action lives.
class Receiver : public QObject, public ActionResponder
{
public:
    void performAction(const QString &action, QObject *sender) override { received.append({action, sender}); }
    bool respondsToAction(const QString &action) const override { return action == u"fire:"_s || action == u"other:"_s; }
    QList<std::pair<QString, QObject *>> received;
};

// Makes a new combination and a new action on each call, so two actions with equal arguments are
// different objects that are equal in keystroke only. The tests for duplicates and takeovers rely
// on that.
std::shared_ptr<KTHotKeyAction> makeAction(quint16 keyCode, quint32 modifiers = CarbonCommand, QObject *target = nullptr, const QString &action = u"fire:"_s)
{
    auto hotKey = std::make_shared<KTHotKeyAction>(KTHotKeyCombo::hotKeyCombo(keyCode, modifiers));
    hotKey->setTarget(target);
    hotKey->setAction(action);
    return hotKey;
}

class HotKeyControllerTest : public ::testing::Test
{
protected:
    // The order of these three members matters: the record must exist before the backend that
    // shares it, and the backend before the controller that is built from it.
    std::shared_ptr<RecordingBackend::State> system = std::make_shared<RecordingBackend::State>();
    // Owned by the controller through the unique_ptr below; this pointer is just for simulating
    // events and must not be deleted or used after the controller is gone.
    RecordingBackend *backend = new RecordingBackend(system);
    KTHotKeyController controller {std::unique_ptr<GlobalShortcutBackend>(backend)};
};

TEST_F(HotKeyControllerTest, ADisabledSetWaitsUntilEnabled)
{
    const auto action = makeAction(40);
    // The default set is enabled from the start, a named set not until somebody enables it.
    EXPECT_TRUE(controller.isSetEnabled(kDefaultHotKeySet));
    EXPECT_FALSE(controller.isSetEnabled(u"Editing"_s));
    // Success here means that the action was put in the set. As the set is disabled, nothing is
    // asked of the system and the action gets no identifier.
    EXPECT_TRUE(controller.registerHotKeyAction(action, u"Editing"_s));
    EXPECT_TRUE(system->registered.empty());
    EXPECT_FALSE(action->hotKeyRegistrationID());
    EXPECT_EQ(controller.registeredHotKeyWithSameKeystrokes(*action->keyCombo()), action);

    EXPECT_TRUE(controller.setEnabledStatus(true, u"Editing"_s));
    ASSERT_EQ(system->registered.size(), 1u);
    // Refers into the map, so it must not be used once the set is disabled further down, which
    // erases the entry.
    const GlobalShortcut &shortcut = system->registered.begin()->second;
    EXPECT_EQ(shortcut.virtualKeyCode, 40);
    // The Carbon mask 0x100 has been converted to the platform's Command flag on its way to the
    // backend.
    EXPECT_EQ(shortcut.modifiers, ModifierCommand);
    EXPECT_EQ(shortcut.identifier, action->hotKeyRegistrationID());
    EXPECT_EQ(controller.activeActionWithKeystrokes(*action->keyCombo()), action);

    EXPECT_TRUE(controller.setEnabledStatus(false, u"Editing"_s));
    EXPECT_TRUE(system->registered.empty());
    EXPECT_FALSE(action->hotKeyRegistrationID());
    // An empty name is no set and is refused.
    EXPECT_FALSE(controller.setEnabledStatus(true, QString()));
}

TEST_F(HotKeyControllerTest, ANamedSetTakesTheKeystrokeOverFromTheDefaultSet)
{
    const auto fromDefault = makeAction(40);
    const auto fromNamed = makeAction(40);
    ASSERT_TRUE(controller.registerHotKeyAction(fromDefault));
    ASSERT_TRUE(controller.setEnabledStatus(true, u"Editing"_s));
    // Both actions want key 40 with Command. The named set wins: the default set's action is
    // stopped and loses its identifier, and the new one is started in its place.
    EXPECT_TRUE(controller.registerHotKeyAction(fromNamed, u"Editing"_s));
    EXPECT_EQ(controller.activeActionWithKeystrokes(*fromNamed->keyCombo()), fromNamed);
    EXPECT_EQ(controller.activeHotKeys(), (QList<std::shared_ptr<KTHotKeyAction>> {fromNamed}));
    EXPECT_FALSE(fromDefault->hotKeyRegistrationID());
    // Looking up registered actions and looking up active ones can give different answers: the
    // default set's action is still registered although it no longer listens.
    EXPECT_EQ(controller.registeredHotKeyWithSameKeystrokes(*fromNamed->keyCombo()), fromDefault) << "the default set is searched first";

    controller.setEnabledStatus(false, u"Editing"_s);
    EXPECT_TRUE(controller.activeHotKeys().isEmpty()) << "the keystroke is not given back";
}

TEST_F(HotKeyControllerTest, AnActiveKeystrokeAndADuplicateInOneSetAreRefused)
{
    const auto first = makeAction(40);
    LogCollector log;
    ASSERT_TRUE(controller.registerHotKeyAction(first));
    // Refused because the keystroke is already in the set, even though this is another action
    // object; the first one stays active.
    EXPECT_FALSE(controller.registerHotKeyAction(makeAction(40)));
    EXPECT_EQ(log.lines, QStringList {u"HotKeyController: attempted to register two actions with the same KeyCombo in one set!"_s});
    // This action was never put in a set, so the duplicate check does not apply; it is turned down
    // because its keystroke is already being listened for.
    EXPECT_FALSE(controller.startListeningForHotKeyAction(makeAction(40))) << "another action is active with that keystroke";
    EXPECT_EQ(system->registered.size(), 1u);
}

TEST_F(HotKeyControllerTest, IdentifiersSkipThoseOfActiveActions)
{
    std::vector<std::shared_ptr<KTHotKeyAction>> actions;
    for (quint16 key = 0; key < 3; ++key) {
        actions.push_back(makeAction(key));
        ASSERT_TRUE(controller.registerHotKeyAction(actions.back()));
    }
    // Identifiers start at 0, so 0 is a valid one and being without an identifier is expressed by
    // an empty optional.
    EXPECT_EQ(actions[0]->hotKeyRegistrationID(), 0u);
    EXPECT_EQ(actions[2]->hotKeyRegistrationID(), 2u);
    // Stopping 1 and restarting the counter's run: a new action gets 3 (the counter moves on), and after
    // stopping everything and restarting, no two active actions ever share an identifier.
    controller.stopListeningForHotKeyAction(actions[1]);
    EXPECT_FALSE(actions[1]->hotKeyRegistrationID());
    const auto later = makeAction(10);
    ASSERT_TRUE(controller.registerHotKeyAction(later));
    // Identifier 1 is free again at this point, but the counter has already passed it: 0, 1 and 2
    // were given out, so 3 is next.
    EXPECT_EQ(later->hotKeyRegistrationID(), 3u);
    std::set<quint32> identifiers;
    for (const auto &active : controller.activeHotKeys())
        EXPECT_TRUE(identifiers.insert(*active->hotKeyRegistrationID()).second);
    // The identifiers 0, 2 and 3 remain in use.
    EXPECT_EQ(system->registered.size(), 3u);

    EXPECT_TRUE(controller.stopListeningForAllHotKeys());
    EXPECT_TRUE(system->registered.empty());
    // Stopping a single action clears its identifier, stopping everything does not. Having an
    // identifier is therefore no proof that an action is active.
    EXPECT_EQ(actions[0]->hotKeyRegistrationID(), 0u) << "identifiers stay when everything stops";
}

TEST_F(HotKeyControllerTest, SuspensionDisablesEnabledSetsAndResumingRestoresThem)
{
    const auto inDefault = makeAction(40);
    const auto inEditing = makeAction(41);
    const auto inLater = makeAction(42);
    controller.setEnabledStatus(true, u"Editing"_s);
    controller.registerHotKeyAction(inDefault);
    controller.registerHotKeyAction(inEditing, u"Editing"_s);
    controller.registerHotKeyAction(inLater, u"Later"_s);
    // The third action is in a set that has not been enabled, so two keystrokes are held.
    ASSERT_EQ(system->registered.size(), 2u);

    controller.setHotKeyHandlersSuspended(true);
    EXPECT_TRUE(controller.hotKeyHandlersSuspended());
    EXPECT_TRUE(controller.enabledSets().isEmpty());
    // The enabled sets are moved here rather than forgotten, which is how resuming knows what to
    // bring back.
    EXPECT_EQ(controller.suspendedSets(), (QSet<QString> {kDefaultHotKeySet, u"Editing"_s}));
    EXPECT_TRUE(system->registered.empty()) << "suspending releases every keystroke, so a recorder field gets it";

    // Returns true because the request was noted, though the set does not count as enabled until
    // resuming.
    EXPECT_TRUE(controller.setEnabledStatus(true, u"Later"_s));
    EXPECT_TRUE(system->registered.empty()) << "enabling while suspended only records the set";
    EXPECT_FALSE(controller.isSetEnabled(u"Later"_s));

    controller.setHotKeyHandlersSuspended(false);
    EXPECT_FALSE(controller.hotKeyHandlersSuspended());
    // Two sets come back from before the suspension and one was added during it, so three
    // keystrokes are requested now, one more than at the start.
    EXPECT_EQ(controller.enabledSets(), (QSet<QString> {kDefaultHotKeySet, u"Editing"_s, u"Later"_s}));
    EXPECT_TRUE(controller.suspendedSets().isEmpty());
    EXPECT_EQ(system->registered.size(), 3u);
    for (const auto &action : {inDefault, inEditing, inLater})
        EXPECT_EQ(controller.activeActionWithKeystrokes(*action->keyCombo()), action);
}

TEST_F(HotKeyControllerTest, ARefusalLeavesTheActionRegisteredButInactive)
{
    // Has to be in place before the action is registered, since the backend consults it at the
    // moment of the request.
    system->refused.insert({40, ModifierCommand});
    const auto action = makeAction(40);
    // False tells that the action is not listening, not that it was rejected from the set: the
    // next line still finds it there.
    EXPECT_FALSE(controller.registerHotKeyAction(action));
    EXPECT_EQ(controller.registeredHotKeyWithSameKeystrokes(*action->keyCombo(), kDefaultHotKeySet), action);
    EXPECT_FALSE(controller.activeActionWithKeystrokes(*action->keyCombo()));
    EXPECT_EQ(action->hotKeyRegistrationID(), 0u) << "the identifier is set before the system is asked";
    // Removes by keystroke rather than by object, and works on an action that never became active.
    // Doing it a second time, as at the end of this test, returns false.
    EXPECT_TRUE(controller.unregisterHotKeyCombo(*action->keyCombo(), kDefaultHotKeySet));
    EXPECT_FALSE(controller.registeredHotKeyWithSameKeystrokes(*action->keyCombo()));
    EXPECT_FALSE(controller.unregisterHotKeyAction(action, u"NeverUsed"_s));
    EXPECT_FALSE(controller.unregisterHotKeyCombo(*action->keyCombo(), kDefaultHotKeySet));
}

TEST_F(HotKeyControllerTest, APressSendsTheActionOfItsIdentifier)
{
    Receiver receiver;
    const auto fire = makeAction(40, CarbonCommand, &receiver, u"fire:"_s);
    const auto other = makeAction(41, CarbonCommand | CarbonShift, &receiver, u"other:"_s);
    controller.registerHotKeyAction(fire);
    controller.registerHotKeyAction(other);

    // The action is chosen by identifier alone; the keystroke plays no part in a press.
    backend->press(*other->hotKeyRegistrationID());
    ASSERT_EQ(receiver.received.size(), 1);
    EXPECT_EQ(receiver.received[0].first, u"other:"_s);
    EXPECT_EQ(receiver.received[0].second, other.get()) << "the action object is the sender";

    LogCollector log;
    // Two actions are registered and neither has identifier 77, so nothing is sent and a line is
    // logged instead.
    backend->press(77);
    EXPECT_EQ(receiver.received.size(), 1);
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith(u"Can't find match for id 77 in "_s)) << log.lines[0].toStdString();

    // Stops the actions that match both this name and this target. The other action has the same
    // target but another name, so it stays active.
    controller.stopListeningForHotKeysWithSelector(u"fire:"_s, &receiver);
    EXPECT_EQ(controller.activeHotKeys(), (QList<std::shared_ptr<KTHotKeyAction>> {other}));
}

TEST_F(HotKeyControllerTest, APressForATargetThatIsGoneSendsNothing)
{
    auto receiver = std::make_unique<Receiver>();
    const auto action = makeAction(40, CarbonCommand, receiver.get());
    controller.registerHotKeyAction(action);
    // The action and its registration stay in place; just the object it points to is destroyed.
    receiver.reset();
    EXPECT_EQ(action->target(), nullptr) << "the target is held weakly";
    // There is no receiver left to inspect, so what is tested is that the press can be handled
    // without touching the destroyed object.
    backend->press(*action->hotKeyRegistrationID());
}

TEST_F(HotKeyControllerTest, AnUnboundShortcutBecomesInactive)
{
    const auto action = makeAction(40);
    controller.registerHotKeyAction(action);
    LogCollector log;
    // Reports that the system dropped a shortcut it had accepted earlier. Unlike a refusal at
    // registration, this clears the identifier as well.
    backend->leaveUnbound(*action->hotKeyRegistrationID());
    EXPECT_FALSE(controller.activeActionWithKeystrokes(*action->keyCombo()));
    EXPECT_FALSE(action->hotKeyRegistrationID());
    EXPECT_EQ(log.lines.size(), 1);
}

TEST(HotKeyController, WithoutGlobalShortcutsListeningFailsWithOneLogLine)
{
    KTHotKeyController controller(std::make_unique<NullGlobalShortcutBackend>());
    LogCollector log;
    EXPECT_FALSE(controller.registerHotKeyAction(makeAction(40)));
    EXPECT_FALSE(controller.registerHotKeyAction(makeAction(41)));
    // Both actions remain in their set although neither could listen, so the second one can still
    // be found by its keystroke.
    EXPECT_EQ(controller.registeredHotKeyWithSameKeystrokes(*KTHotKeyCombo::hotKeyCombo(41, CarbonCommand))->virtualKeyCode(), 41);
    // The line is logged once per process: another test may have logged it already.
    EXPECT_LE(log.lines.size(), 1);
    for (const QString &line : std::as_const(log.lines))
        EXPECT_EQ(line, u"Global hot keys are not available on this desktop"_s);
}

TEST(GlobalShortcutKind, ChosenByPlatformAndPortal)
{
    // X11 uses key grabs whether or not there is a portal. Wayland, including the "wayland-egl"
    // variant, depends on the portal and has nothing without it, and offscreen gets nothing even
    // when a portal is present.
    EXPECT_EQ(globalShortcutKindFor(u"xcb"_s, false), GlobalShortcutKind::X11KeyGrabs);
    EXPECT_EQ(globalShortcutKindFor(u"xcb"_s, true), GlobalShortcutKind::X11KeyGrabs);
    EXPECT_EQ(globalShortcutKindFor(u"wayland"_s, true), GlobalShortcutKind::Portal);
    EXPECT_EQ(globalShortcutKindFor(u"wayland-egl"_s, true), GlobalShortcutKind::Portal);
    EXPECT_EQ(globalShortcutKindFor(u"wayland"_s, false), GlobalShortcutKind::None);
    EXPECT_EQ(globalShortcutKindFor(u"offscreen"_s, true), GlobalShortcutKind::None);
}

// ---- The preference ----------------------------------------------------------------------------------------

class HotKeyPreferenceTest : public HotKeyControllerTest
{
protected:
    // A fresh random domain for each test keeps values stored by one run out of the next. It is
    // declared before the preference that uses it, so it is also destroyed after it.
    platform::UserDefaults defaults {u"test.hotkeys."_s + QUuid::createUuid().toString(QUuid::Id128)};
    KTHotKeyPreference preference {u"SearchHotKey"_s, u"SearchHotKeyEnabled"_s, defaults, &controller};
};

TEST_F(HotKeyPreferenceTest, NoneHidesARegisteredDefault)
{
    EXPECT_FALSE(preference.hotKey());
    EXPECT_TRUE(preference.isDefault()) << "no value and no default";
    const KTHotKeyCombo fallback(40, CarbonCommand | CarbonShift);
    preference.registerDefault(fallback);
    ASSERT_TRUE(preference.defaultHotKey());
    EXPECT_EQ(*preference.defaultHotKey(), fallback);
    ASSERT_TRUE(preference.hotKey());
    EXPECT_EQ(*preference.hotKey(), fallback);
    EXPECT_TRUE(preference.isDefault());

    // A null stores an explicit none: the hot key's entry is absent and the enabled key is set to
    // false. That flag is what tells "none chosen" from "nothing stored yet", in which case the
    // default would show through.
    preference.setHotKey(nullptr);
    EXPECT_FALSE(preference.hotKey()) << "a stored none hides the default";
    EXPECT_TRUE(preference.defaultHotKey());
    EXPECT_FALSE(preference.isDefault());
    EXPECT_FALSE(defaults.existsInPersistentDomain(u"SearchHotKey"_s));
    EXPECT_EQ(defaults.objectForKey(u"SearchHotKeyEnabled"_s), false);

    // Key code 0 is the A key, a real value that must not be taken for none.
    preference.setHotKey(KTHotKeyCombo::hotKeyCombo(0, CarbonCommand));
    EXPECT_FALSE(preference.isDefault());
    preference.setHotKey(KTHotKeyCombo::hotKeyCombo(40, CarbonCommand | CarbonShift));
    // The comparison is by value, not by whether something is stored: the entry exists, as the
    // next line shows, and still counts as the default.
    EXPECT_TRUE(preference.isDefault()) << "a value equal to the default";
    EXPECT_TRUE(defaults.existsInPersistentDomain(u"SearchHotKey"_s));
}

TEST_F(HotKeyPreferenceTest, RegistrationFollowsTheValueAndTheTarget)
{
    Receiver receiver;
    // Target and action name are remembered even though there is no value yet, so setting a hot
    // key later registers it without another call.
    preference.registerHotKey(&receiver, u"fire:"_s);
    EXPECT_FALSE(preference.registeredAction()) << "no value: nothing to register";

    preference.setHotKey(KTHotKeyCombo::hotKeyCombo(40, CarbonCommand));
    ASSERT_TRUE(preference.registeredAction());
    EXPECT_EQ(system->registered.size(), 1u);
    backend->press(*preference.registeredAction()->hotKeyRegistrationID());
    EXPECT_EQ(receiver.received.size(), 1);

    preference.setHotKey(KTHotKeyCombo::hotKeyCombo(41, CarbonCommand));
    ASSERT_EQ(system->registered.size(), 1u);
    // Changing the value replaces the registration: key 40 is given up and 41 requested, so one
    // entry remains instead of two.
    EXPECT_EQ(system->registered.begin()->second.virtualKeyCode, 41) << "the old keystroke is released";

    preference.unregisterHotKey();
    EXPECT_FALSE(preference.registeredAction());
    EXPECT_TRUE(system->registered.empty());
}

TEST_F(HotKeyPreferenceTest, ATargetThatIsGoneAndARefusalRegisterNothing)
{
    preference.setHotKey(KTHotKeyCombo::hotKeyCombo(40, CarbonCommand));
    {
        Receiver receiver;
        preference.registerHotKey(&receiver, u"fire:"_s);
        ASSERT_TRUE(preference.registeredAction());
    }
    // The target was destroyed with the block above, but the registration is not taken back until
    // the preference looks again; this call makes it do so.
    preference.updateRegistration();
    EXPECT_FALSE(preference.registeredAction());
    EXPECT_TRUE(system->registered.empty());

    Receiver receiver;
    system->refused.insert({41, ModifierCommand});
    // The remembered target is gone at this point, so the new value is merely stored. The attempt
    // that the system refuses is made by the registerHotKey call that follows.
    preference.setHotKey(KTHotKeyCombo::hotKeyCombo(41, CarbonCommand));
    preference.registerHotKey(&receiver, u"fire:"_s);
    // A refused keystroke leaves the preference without an action, whereas the controller by
    // itself keeps a refused action in its set.
    EXPECT_FALSE(preference.registeredAction()) << "the system refused the keystroke";
}

} // namespace
