// The spelling-state hub: registration, stored choices, reports passed on to other participants, the system
// spelling checker's changes, the web views' keys; and the text view that takes part on its own, driven through
// the responder chain.

#include <KTUIKit/Text/KTSpellingStateHub.h>
#include <KTUIKit/Text/KTSpellingStateSyncable.h>
#include <KTUIKit/Text/KTSpellingStateSyncableTextView.h>
#include <KTUIKit/Text/KTSystemSpellChecker.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Responders/ResponderChain.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using S = KTSpellCheckingSetting;

namespace
{

// A participant that records what the hub sets.
class FakeParticipant : public QObject, public KTSpellingStateSyncable
{
    Q_OBJECT
public:
    // With webView true, initWritesWebKitDefaults() answers true, and that answer is how a test
    // gets a participant the hub treats as a web view. The second argument narrows the settings it
    // takes part in; left out, it takes part in every one.
    explicit FakeParticipant(bool webView = false, KTSpellCheckingSettings settings = allSpellCheckingSettingsSet())
        : m_webView(webView)
        , m_settings(std::move(settings))
    {
    }

    // The pairs below go through value() and set(), one map entry for each pair. Smart insert and
    // delete is kept under smartCopyPaste. Automatic capitalization and period substitution have
    // no pair, so a hub can hold values for them but has nothing here to call.
    bool isContinuousSpellCheckingEnabled() const override { return value(S::continuousSpellChecking); }
    void setContinuousSpellCheckingEnabled(bool enabled) override { set(S::continuousSpellChecking, enabled); }
    bool isGrammarCheckingEnabled() const override { return value(S::grammarChecking); }
    void setGrammarCheckingEnabled(bool enabled) override { set(S::grammarChecking, enabled); }
    bool isAutomaticSpellingCorrectionEnabled() const override { return value(S::automaticSpellingCorrection); }
    void setAutomaticSpellingCorrectionEnabled(bool enabled) override { set(S::automaticSpellingCorrection, enabled); }
    bool isAutomaticTextReplacementEnabled() const override { return value(S::automaticTextReplacement); }
    void setAutomaticTextReplacementEnabled(bool enabled) override { set(S::automaticTextReplacement, enabled); }
    bool isAutomaticQuoteSubstitutionEnabled() const override { return value(S::automaticQuoteSubstitution); }
    void setAutomaticQuoteSubstitutionEnabled(bool enabled) override { set(S::automaticQuoteSubstitution, enabled); }
    bool isAutomaticDashSubstitutionEnabled() const override { return value(S::automaticDashSubstitution); }
    void setAutomaticDashSubstitutionEnabled(bool enabled) override { set(S::automaticDashSubstitution, enabled); }
    bool isAutomaticTextCompletionEnabled() const override { return value(S::automaticTextCompletion); }
    void setAutomaticTextCompletionEnabled(bool enabled) override { set(S::automaticTextCompletion, enabled); }
    bool isSmartInsertDeleteEnabled() const override { return value(S::smartCopyPaste); }
    void setSmartInsertDeleteEnabled(bool enabled) override { set(S::smartCopyPaste, enabled); }

    KTSpellCheckingSettings syncedSpellCheckingSettings() const override { return m_settings; }
    bool initWritesWebKitDefaults() const override { return m_webView; }
    // Counts how often the hub has finished handing over a first set of values. The tests expect 1
    // even after a double registration, and 0 for a web view that has not asked yet.
    void didApplyInitialSettings() override { ++appliedCount; }

    // A setting without an entry reads as false, so a fresh participant has everything switched
    // off. Where "never set" must be told from "set to false", use setByHub().
    bool value(S setting) const
    {
        const auto found = values.find(setting);
        return found != values.end() && found->second;
    }
    /** The value the hub last set, if it set one. */
    std::optional<bool> setByHub(S setting) const
    {
        // It reads the map that tests also fill by hand, so a seeded value comes back as well.
        // setterCalls tells the two apart, because only set() raises it.
        const auto found = values.find(setting);
        return found == values.end() ? std::nullopt : std::optional<bool>(found->second);
    }

    std::map<S, bool> values;
    int setterCalls = 0;
    int appliedCount = 0;
    // Runs inside the setter, after the value and the counter are updated, so a test can look at
    // the hub or call back into it while the hub is still in the middle of applying.
    std::function<void(S, bool)> onSet;

private:
    void set(S setting, bool enabled)
    {
        values[setting] = enabled;
        ++setterCalls;
        if (onSet)
            onSet(setting, enabled);
    }

    bool m_webView;
    KTSpellCheckingSettings m_settings;
};

// Stands in for the system's checker, so a test decides both the values and the moment they
// change. A setting that was never changed reads as disabled.
class FakeSpellChecker : public KTSystemSpellChecker
{
public:
    bool isEnabled(KTSpellCheckingSetting setting) const override
    {
        const auto found = values.find(setting);
        return found != values.end() && found->second;
    }
    void change(KTSpellCheckingSetting setting, bool enabled)
    {
        // The value goes in before the notification is posted, since an observer that asks
        // isEnabled() in response must already see the new one.
        values[setting] = enabled;
        platform::NotificationCenter::defaultCenter().post(changeNotificationName(setting));
    }
    std::map<KTSpellCheckingSetting, bool> values;
};

// A hub of its own over a defaults domain of the test's own, with the notifications it posts counted.
class SpellingStateHubTest : public ::testing::Test
{
protected:
    // The fake checker is installed before a test can build a hub, and the domain is emptied so
    // that choices stored by an earlier test or run do not count as the user's.
    void SetUp() override
    {
        KTSystemSpellChecker::setShared(checker);
        defaults.setPersistentDomain({}, defaults.bundleIdentifier());
    }
    // Runs before the fixture's members are destroyed, so the hub is still alive when the shared
    // checker is taken away.
    void TearDown() override { KTSystemSpellChecker::setShared(nullptr); }

    // Values a hub should find at its start have to be written to defaults before this call; those
    // written afterwards reach it as changes. The counter is attached once the hub exists, so it
    // counts what is posted from then on.
    KTSpellingStateHub &makeHub()
    {
        hub = std::make_unique<KTSpellingStateHub>(defaults);
        // Observing with the hub as the object keeps posts by the shared hub, which lives in the
        // same process, out of the count.
        changes = platform::NotificationCenter::defaultCenter().addObserver(
            KTSpellingStateHub::stateDidChangeNotification, hub.get(), [this](const platform::Notification &) { ++notifications; });
        return *hub;
    }
    // An empty result means no choice is stored, which differs from a stored false. The conversion
    // accepts other types too, whereas the hub takes a value that is not a Boolean as absent.
    std::optional<bool> stored(S setting) const
    {
        const QVariant value = defaults.objectForKey(spellCheckingDefaultsKey(setting));
        return value.isValid() ? std::optional<bool>(value.toBool()) : std::nullopt;
    }

    // Members go in reverse order of declaration: the observer token first, then the hub, then the
    // checker and these defaults. The hub therefore never outlives the defaults it was built over.
    // Participants are locals of the test body and die earlier still, while the hub is alive.
    platform::UserDefaults defaults {u"com.fenwary.vantrel.spelling-test"_s};
    std::shared_ptr<FakeSpellChecker> checker = std::make_shared<FakeSpellChecker>();
    std::unique_ptr<KTSpellingStateHub> hub;
    platform::ObserverToken changes;
    int notifications = 0;
};

// The key strings are spelled out because they are what is stored: a renamed key would silently
// lose the choices users already made.
TEST_F(SpellingStateHubTest, SettingsHaveTheirKeysAndActions)
{
    EXPECT_EQ(spellCheckingDefaultsKey(S::grammarChecking), u"KTGrammarCheckingEnabled"_s);
    EXPECT_EQ(spellCheckingDefaultsKey(S::smartCopyPaste), u"KTSmartCopyPasteEnabled"_s);
    EXPECT_EQ(webKitDefaultsKey(S::smartCopyPaste), u"WebSmartInsertDeleteEnabled"_s);
    EXPECT_EQ(webKitToggleSelector(S::automaticDashSubstitution), u"toggleAutomaticDashSubstitution:"_s);
    // Text completion belongs to this group although participants do take part in it. The other
    // two have no web key and reach no participant either.
    for (const S setting : {S::automaticCapitalization, S::automaticPeriodSubstitution, S::automaticTextCompletion}) {
        EXPECT_FALSE(webKitDefaultsKey(setting));
        EXPECT_FALSE(webKitToggleSelector(setting));
    }
    EXPECT_EQ(KTSystemSpellChecker::changeNotificationName(S::automaticQuoteSubstitution), u"NSSpellCheckerDidChangeAutomaticQuoteSubstitutionNotification"_s);
    // An empty name means there is no system notification for the setting, so change() on the fake
    // checker is of use only for settings that have one.
    EXPECT_TRUE(KTSystemSpellChecker::changeNotificationName(S::grammarChecking).isEmpty());
    EXPECT_EQ(allSpellCheckingSettings().front(), S::continuousSpellChecking);
    EXPECT_EQ(allSpellCheckingSettings().back(), S::smartCopyPaste);
}

// The order of precedence is the stored choice, then the web key, then whatever the participant
// already has. Each defaults line below sets up one of these outcomes, and all are written before
// the hub is made.
TEST_F(SpellingStateHubTest, RegisteringAppliesStoredChoicesThenWebKeysAndLeavesTheRest)
{
    defaults.setValue(u"KTGrammarCheckingEnabled"_s, true);
    defaults.setValue(u"KTAutomaticDashSubstitutionEnabled"_s, false);
    defaults.setValue(u"WebAutomaticDashSubstitutionEnabled"_s, true); // the choice wins
    defaults.setValue(u"WebAutomaticTextReplacementEnabled"_s, true); // no choice: the web key applies
    defaults.setValue(u"KTAutomaticCapitalizationEnabled"_s, true); // loaded, never applied
    defaults.setValue(u"KTContinuousSpellCheckingEnabled"_s, u"YES"_s); // not a Boolean: absent
    KTSpellingStateHub &hub = makeHub();
    FakeParticipant participant;
    // Seeded directly and not through the setter, so it does not count as a call. The true
    // expected further down is this one, left alone because the stored string is no valid choice.
    participant.values[S::continuousSpellChecking] = true;

    hub.registerParticipant(&participant);
    // The repeated registration must change nothing. If it were taken as a new one, the values
    // would be applied again, giving six setter calls and two finished set-ups.
    hub.registerParticipant(&participant);

    EXPECT_EQ(participant.setByHub(S::grammarChecking), true);
    EXPECT_EQ(participant.setByHub(S::automaticDashSubstitution), false);
    EXPECT_EQ(participant.setByHub(S::automaticTextReplacement), true);
    EXPECT_EQ(participant.setByHub(S::continuousSpellChecking), true) << "kept as the participant had it";
    EXPECT_FALSE(participant.setByHub(S::smartCopyPaste)) << "neither a choice nor a web key";
    // Grammar checking, dash substitution and text replacement make three. Capitalization is
    // stored as well but reaches no participant.
    EXPECT_EQ(participant.setterCalls, 3);
    EXPECT_EQ(participant.appliedCount, 1) << "registered once";
    EXPECT_EQ(hub.canonicalValue(S::automaticCapitalization), true);
    EXPECT_FALSE(hub.canonicalValue(S::continuousSpellChecking));
    EXPECT_EQ(hub.trackedWebKitValue(S::grammarChecking), true) << "the applied value is tracked";
    ASSERT_EQ(hub.participantSnapshots().size(), 1);
    EXPECT_EQ(hub.participantSnapshots().front().typeName, u"FakeParticipant"_s);
    // Applying known values is not a change by the user, so observers hear nothing.
    EXPECT_EQ(notifications, 0);
}

// Follows one report through the hub: the value is stored, the notification posted, and each other
// participant that has the setting is set. The three participants cover the source, an ordinary
// receiver and one limited to continuous spell checking.
TEST_F(SpellingStateHubTest, AReportIsStoredPostedOnceAndReachesEveryOtherParticipant)
{
    KTSpellingStateHub &hub = makeHub();
    FakeParticipant source, other, narrow(false, {S::continuousSpellChecking});
    for (FakeParticipant *participant : {&source, &other, &narrow})
        hub.registerParticipant(participant);

    // A participant changes its own value first and reports afterwards. The hub relies on this
    // order, as it does not set the source again.
    source.values[S::grammarChecking] = true;
    source.postSpellCheckingChange(S::grammarChecking); // the shared hub is not this one
    EXPECT_FALSE(stored(S::grammarChecking));
    // The value travels as an argument, so the hub under test can be handed the report directly,
    // without going through the shared one.
    hub.reportChange(true, S::grammarChecking, &source);

    EXPECT_EQ(stored(S::grammarChecking), true);
    EXPECT_EQ(hub.canonicalValue(S::grammarChecking), true);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(source.setterCalls, 0) << "the source is not set again";
    EXPECT_EQ(other.setByHub(S::grammarChecking), true);
    EXPECT_EQ(narrow.setterCalls, 0) << "does not take part in grammar checking";
    EXPECT_EQ(hub.trackedWebKitValue(S::grammarChecking), true);
    EXPECT_FALSE(defaults.objectForKey(u"WebGrammarCheckingEnabled"_s).isValid()) << "the web key is never written";
    EXPECT_FALSE(hub.isSyncing());

    hub.reportChange(true, S::automaticPeriodSubstitution, &source);
    EXPECT_EQ(stored(S::automaticPeriodSubstitution), true);
    // The single call is left over from the grammar report above. Period substitution was stored
    // but added no call.
    EXPECT_EQ(other.setterCalls, 1) << "period substitution reaches no participant";
}

// System values act as defaults until a choice exists: they are passed on to all participants, yet
// neither stored nor posted. After a report for the same setting, later system changes to it are
// ignored.
TEST_F(SpellingStateHubTest, SystemChangesReachEveryoneUntilTheUserChooses)
{
    KTSpellingStateHub &hub = makeHub();
    FakeParticipant first, second;
    hub.registerParticipant(&first);
    hub.registerParticipant(&second);

    checker->change(S::automaticQuoteSubstitution, true);
    EXPECT_EQ(first.setByHub(S::automaticQuoteSubstitution), true);
    EXPECT_EQ(second.setByHub(S::automaticQuoteSubstitution), true);
    EXPECT_FALSE(stored(S::automaticQuoteSubstitution)) << "a system value is not a choice";
    EXPECT_EQ(notifications, 0);

    checker->change(S::automaticCapitalization, true);
    checker->change(S::automaticPeriodSubstitution, true);
    EXPECT_EQ(first.setterCalls, 1) << "capitalization and period substitution never reach a participant";

    // The first participant is the source here, so it is skipped and keeps the true it got from
    // the system; only the second is set to false.
    hub.reportChange(false, S::automaticQuoteSubstitution, &first);
    checker->change(S::automaticQuoteSubstitution, true);
    EXPECT_EQ(second.setByHub(S::automaticQuoteSubstitution), false) << "the user's choice wins";
    // Still the one call from the first system change: the report skipped its source, and the
    // second system change was passed on to nobody.
    EXPECT_EQ(first.setterCalls, 1);
}

// Setting a participant may make it report in turn. Without the guard, values being applied would
// be taken for the user's choices and sent round again.
TEST_F(SpellingStateHubTest, AReportMadeWhileApplyingIsIgnored)
{
    // This stored choice gives the hub something to apply. Without it no setter would run, and
    // onSet would never be reached.
    defaults.setValue(u"KTGrammarCheckingEnabled"_s, true);
    KTSpellingStateHub &hub = makeHub();
    FakeParticipant participant;
    bool syncingSeen = false;
    participant.onSet = [&](S, bool) {
        syncingSeen = hub.isSyncing();
        // The reported setting is another one than the setting being applied, so a report let
        // through by mistake would show up as a stored value.
        hub.reportChange(false, S::smartCopyPaste, &participant);
    };
    hub.registerParticipant(&participant);
    EXPECT_TRUE(syncingSeen);
    EXPECT_FALSE(hub.isSyncing());
    EXPECT_FALSE(stored(S::smartCopyPaste));
    EXPECT_EQ(notifications, 0);
}

// Covers both ways out: destroyed while still registered, and deregistered while still alive.
// Neither may be set by a later report or be listed in the snapshots.
TEST_F(SpellingStateHubTest, GoneAndDeregisteredParticipantsDropOut)
{
    KTSpellingStateHub &hub = makeHub();
    FakeParticipant kept, leaving;
    auto gone = std::make_unique<FakeParticipant>(true);
    hub.registerParticipant(&kept);
    hub.registerParticipant(gone.get());
    hub.registerParticipant(&leaving);
    // Destroyed without deregistering. The hub has to notice this by itself, since calling a
    // setter through the old pointer would be undefined behaviour.
    gone.reset();
    hub.deregisterParticipant(&leaving);

    hub.reportChange(true, S::continuousSpellChecking, nullptr);
    EXPECT_EQ(kept.setByHub(S::continuousSpellChecking), true) << "no source: no one is skipped";
    EXPECT_FALSE(leaving.setByHub(S::continuousSpellChecking));
    const QList<KTSpellingStateHub::ParticipantSnapshot> snapshots = hub.participantSnapshots();
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(snapshots.front().objectID, &kept);
    // Just the one setting that has a value is listed, and not an entry for each setting the
    // participant takes part in.
    EXPECT_EQ(snapshots.front().settings, (std::map<S, bool> {{S::continuousSpellChecking, true}}));
}

// The web views' keys, which only web views write: the hub treats a change there as a user choice, reported
// with the first web-view participant as its source.
struct WebKeyCase
{
    // Becomes part of the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores, as GoogleTest demands.
    const char *name;
    std::optional<bool> before; // the key's value when the hub starts
    std::optional<bool> choice; // the stored choice
    std::optional<bool> after; // written while the hub runs (none: removed)
    // True leaves out the applyCurrentSettings() call. The web view is then registered but still
    // without its settings, and what it writes is not taken as a choice.
    bool pending; // the web view has not asked for its settings yet
    // Whether the change is expected to come through as a choice: stored, posted once and passed
    // on to the text view.
    bool reported;
};

class SpellingStateHubWebKeys : public SpellingStateHubTest, public ::testing::WithParamInterface<WebKeyCase>
{
};

// Each case sets up the key and the choice, starts the hub with a web view and a text view, and
// then changes the key once. Expectations follow directly, with no event loop in between, so the
// hub has to react within the write itself.
TEST_P(SpellingStateHubWebKeys, ChangesCountAsChoices)
{
    const WebKeyCase &c = GetParam();
    const QString key = u"WebGrammarCheckingEnabled"_s;
    if (c.before)
        defaults.setValue(key, *c.before);
    if (c.choice)
        defaults.setValue(u"KTGrammarCheckingEnabled"_s, *c.choice);
    KTSpellingStateHub &hub = makeHub();
    FakeParticipant webView(true), textView;
    hub.registerParticipant(&webView);
    hub.registerParticipant(&textView);
    if (!c.pending)
        hub.applyCurrentSettings(&webView);
    // The base count is taken after registration because that may already set the text view. In
    // "Flipping" the web key is true at the start, which makes one call; the flip to false makes
    // the second.
    const int textViewCalls = textView.setterCalls;

    if (c.after)
        defaults.setValue(key, *c.after);
    else
        defaults.removeObject(key);

    EXPECT_EQ(notifications, c.reported ? 1 : 0);
    EXPECT_EQ(textView.setterCalls, textViewCalls + (c.reported ? 1 : 0));
    if (c.reported) {
        EXPECT_EQ(stored(S::grammarChecking), c.after);
        EXPECT_EQ(textView.setByHub(S::grammarChecking), c.after);
    }
    // Tracking is checked apart from reporting. "WhilePending" and "EqualToTheChoice" are not
    // reported, yet the hub must remember the key's new value for both the setting and the view. A
    // removed or unchanged key has no new value to compare.
    if (c.after && c.after != c.before) {
        EXPECT_EQ(hub.trackedWebKitValue(S::grammarChecking), c.after);
        EXPECT_EQ(hub.trackedPerViewValue(S::grammarChecking, &webView), c.after);
    }
    EXPECT_EQ(webView.appliedCount, c.pending ? 0 : 1);
}

// A key that disappears or is written with the same value is no choice. With a choice stored, only
// a differing value counts: true over a stored true is silent, while true over a stored false
// replaces the choice and is posted.
INSTANTIATE_TEST_SUITE_P(Cases, SpellingStateHubWebKeys,
    ::testing::Values(WebKeyCase {"Appearing", std::nullopt, std::nullopt, true, false, true}, WebKeyCase {"Flipping", true, std::nullopt, false, false, true},
        WebKeyCase {"Disappearing", true, std::nullopt, std::nullopt, false, false}, WebKeyCase {"Unchanged", true, std::nullopt, true, false, false},
        WebKeyCase {"WhilePending", std::nullopt, std::nullopt, true, true, false}, WebKeyCase {"EqualToTheChoice", std::nullopt, true, true, false, false},
        WebKeyCase {"AgainstTheChoice", std::nullopt, false, true, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A web-key change needs a web view to be its source. With only a text view registered, the new
// value is remembered but neither posted nor passed on.
TEST_F(SpellingStateHubTest, AWebKeyChangeWithoutAWebViewIsTrackedOnly)
{
    KTSpellingStateHub &hub = makeHub();
    FakeParticipant textView;
    hub.registerParticipant(&textView);
    defaults.setValue(u"WebContinuousSpellCheckingEnabled"_s, true);
    EXPECT_EQ(hub.trackedWebKitValue(S::continuousSpellChecking), true);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(textView.setterCalls, 0);
}

// Both keys arrive with a single change of the defaults, so the hub has to compare every web key
// and must not stop at the first difference.
TEST_F(SpellingStateHubTest, TwoWebKeysChangedAtOnceAreBothReported)
{
    KTSpellingStateHub &hub = makeHub();
    FakeParticipant webView(true), textView;
    hub.registerParticipant(&webView);
    hub.registerParticipant(&textView);
    hub.applyCurrentSettings(&webView);

    // Another process rewrote the file, say: the whole domain changes in one step.
    defaults.setPersistentDomain({{u"WebGrammarCheckingEnabled"_s, true}, {u"WebSmartInsertDeleteEnabled"_s, true}}, defaults.bundleIdentifier());

    // One notification for each changed setting, not one for each change of the domain.
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(stored(S::grammarChecking), true);
    EXPECT_EQ(stored(S::smartCopyPaste), true);
    EXPECT_EQ(textView.setByHub(S::smartCopyPaste), true);
}

// Until it asks, a web view works with the web keys, so the hub must report false for it even
// though the stored choice is true. applyCurrentSettings() then brings the view in line with the
// choice.
TEST_F(SpellingStateHubTest, APendingWebViewKnowsTheWebKeysUntilItAsks)
{
    defaults.setValue(u"WebAutomaticTextReplacementEnabled"_s, false);
    defaults.setValue(u"KTAutomaticTextReplacementEnabled"_s, true);
    KTSpellingStateHub &hub = makeHub();
    FakeParticipant webView(true);
    hub.registerParticipant(&webView);
    EXPECT_EQ(webView.setterCalls, 0) << "a web view is given its settings when it asks";
    EXPECT_EQ(hub.trackedPerViewValue(S::automaticTextReplacement, &webView), false);
    ASSERT_EQ(hub.participantSnapshots().size(), 1);
    EXPECT_TRUE(hub.participantSnapshots().front().isWebKit);
    EXPECT_EQ(hub.participantSnapshots().front().settings.at(S::automaticTextReplacement), false) << "what the view holds";

    hub.applyCurrentSettings(&webView);
    EXPECT_EQ(webView.setByHub(S::automaticTextReplacement), true);
    EXPECT_EQ(webView.appliedCount, 1);
}

// The gone participant sits in front of the web view, so dropping it changes the web view's place
// in the list. Its pending state and the values known for it must stay with it all the same.
TEST_F(SpellingStateHubTest, AGoneParticipantListedFirstLeavesAPendingWebViewPending)
{
    defaults.setValue(u"WebAutomaticTextReplacementEnabled"_s, false);
    defaults.setValue(u"KTAutomaticTextReplacementEnabled"_s, true);
    KTSpellingStateHub &hub = makeHub();
    auto gone = std::make_unique<FakeParticipant>();
    FakeParticipant webView(true);
    hub.registerParticipant(gone.get());
    hub.registerParticipant(&webView);
    gone.reset();
    FakeParticipant later;
    hub.registerParticipant(&later); // drops the gone one

    EXPECT_EQ(webView.setterCalls, 0);
    EXPECT_EQ(hub.trackedPerViewValue(S::automaticTextReplacement, &webView), false) << "what the web view holds is still known";
    const QList<KTSpellingStateHub::ParticipantSnapshot> snapshots = hub.participantSnapshots();
    // The web view and the one registered last remain, in the order they were registered.
    ASSERT_EQ(snapshots.size(), 2);
    EXPECT_EQ(snapshots.front().objectID, &webView);
    EXPECT_EQ(snapshots.front().settings.at(S::automaticTextReplacement), false);
    // Still pending, a web view's own write to its key is no choice of the user's.
    defaults.setValue(u"WebGrammarCheckingEnabled"_s, true);
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(stored(S::grammarChecking));
}

// The text view on the shared hub, over the standard defaults.
class SpellingTextViewTest : public ::testing::Test
{
protected:
    // The shared hub and the standard defaults outlive a single test, so the stored choices are
    // removed and the hub reloaded to forget them. The observer comes last, so that the counter
    // starts after this reset.
    void SetUp() override
    {
        for (const S setting : allSpellCheckingSettings())
            platform::UserDefaults::standard().removeObject(spellCheckingDefaultsKey(setting));
        KTSpellingStateHub::shared().reloadCanonicalValues();
        changes = platform::NotificationCenter::defaultCenter().addObserver(
            KTSpellingStateHub::stateDidChangeNotification, &KTSpellingStateHub::shared(), [this](const platform::Notification &) { ++notifications; });
    }
    // Held for as long as the fixture, because the callback increments a member of it.
    platform::ObserverToken changes;
    int notifications = 0;
};

// The view needs no call after its construction: it registers itself, and the choices are applied
// at that point. They must therefore be stored and reloaded before the view is made.
TEST_F(SpellingTextViewTest, ANewViewTakesTheStoredChoicesAtOnce)
{
    platform::UserDefaults::standard().setValue(u"KTAutomaticDashSubstitutionEnabled"_s, true);
    platform::UserDefaults::standard().setValue(u"KTSmartCopyPasteEnabled"_s, true);
    KTSpellingStateHub::shared().reloadCanonicalValues();
    KTSpellingStateSyncableTextView view;
    EXPECT_TRUE(view.isAutomaticDashSubstitutionEnabled());
    EXPECT_TRUE(view.isSmartInsertDeleteEnabled());
    EXPECT_FALSE(view.isGrammarCheckingEnabled());
    // The ten include capitalization and period substitution, although the view has toggles for
    // only eight settings.
    EXPECT_EQ(view.syncedSpellCheckingSettings().size(), 10u);
}

// The action travels from a menu item to the focused view, which flips its own setting and reports
// it; the shared hub then stores the choice and sets the other view. Both views start with
// everything off, as the fixture has cleared the choices.
TEST_F(SpellingTextViewTest, ToggleActionsThroughTheResponderChainReachEveryView)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new KTSpellingStateSyncableTextView(&window);
    auto *second = new KTSpellingStateSyncableTextView(u"notes"_s, &window);
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // An action without an explicit target is looked up from the focused widget, so the window
    // must really be active before focus means anything.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();

    QAction item(u"Check Grammar With Spelling"_s);
    platform::setItemAction(&item, u"toggleGrammarChecking:"_s);
    EXPECT_TRUE(platform::validateItem(&item));
    EXPECT_TRUE(item.isCheckable());
    EXPECT_FALSE(item.isChecked());

    item.trigger();
    EXPECT_TRUE(first->isGrammarCheckingEnabled());
    EXPECT_TRUE(second->isGrammarCheckingEnabled());
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(u"KTGrammarCheckingEnabled"_s));
    EXPECT_EQ(notifications, 1);
    // Triggering a checkable QAction toggles its mark on its own. Validating again takes the mark
    // from the view's setting, which is what should be tested.
    platform::validateItem(&item);
    EXPECT_TRUE(item.isChecked());

    // Every toggle, text completion included, is reachable by name and flips its setting in both views.
    const QList<std::pair<QString, S>> toggles = {
        {u"toggleContinuousSpellChecking:"_s, S::continuousSpellChecking},
        {u"toggleAutomaticSpellingCorrection:"_s, S::automaticSpellingCorrection},
        {u"toggleAutomaticTextReplacement:"_s, S::automaticTextReplacement},
        {u"toggleAutomaticQuoteSubstitution:"_s, S::automaticQuoteSubstitution},
        {u"toggleAutomaticDashSubstitution:"_s, S::automaticDashSubstitution},
        {u"toggleAutomaticTextCompletion:"_s, S::automaticTextCompletion},
        {u"toggleSmartInsertDelete:"_s, S::smartCopyPaste},
    };
    // Focus moves to the other view, so the reports now run in the opposite direction from the
    // grammar toggle above.
    second->setFocus();
    for (const auto &[action, setting] : toggles) {
        EXPECT_EQ(platform::targetForAction(action), second) << action.toStdString();
        EXPECT_TRUE(platform::sendAction(action)) << action.toStdString();
        EXPECT_EQ(first->spellingSettingValue(setting), true) << action.toStdString();
        EXPECT_EQ(second->spellingSettingValue(setting), true) << action.toStdString();
        EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(spellCheckingDefaultsKey(setting))) << action.toStdString();
    }
    // One from the grammar toggle and seven from the loop.
    EXPECT_EQ(notifications, 8);

    // Grammar checking was on, so the second toggle has to store false and not merely remove the
    // choice from the views.
    platform::sendAction(u"toggleGrammarChecking:"_s);
    EXPECT_FALSE(first->isGrammarCheckingEnabled());
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(u"KTGrammarCheckingEnabled"_s));
    EXPECT_FALSE(platform::respondsToAction(first, u"toggleAutomaticCapitalization:"_s));
}

TEST_F(SpellingTextViewTest, ADestroyedViewDropsOutOfTheSharedHub)
{
    KTSpellingStateSyncableTextView kept;
    // Measured and not assumed to be 1, since the shared hub belongs to the whole process.
    const qsizetype before = KTSpellingStateHub::shared().participantSnapshots().size();
    {
        KTSpellingStateSyncableTextView passing;
        EXPECT_EQ(KTSpellingStateHub::shared().participantSnapshots().size(), before + 1);
    }
    // Toggling makes the hub run through its participants after one has been destroyed, which
    // would go wrong if the old view were still listed.
    kept.toggleAutomaticTextReplacement(nullptr);
    EXPECT_EQ(KTSpellingStateHub::shared().participantSnapshots().size(), before);
    EXPECT_EQ(KTSpellingStateHub::shared().participantSnapshots().back().typeName, u"KTSpellingStateSyncableTextView"_s);
}

} // namespace

#include "KTSpellingStateHubTest.moc"
