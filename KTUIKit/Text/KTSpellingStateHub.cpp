/*
 * Carries a change of one setting from where it arises to the other participants. Changes come in
 * as a participant's report, a system checker notification or an observed write to a web views'
 * key. Reports, and key changes accepted as choices, go through reportChange(), which stores them;
 * system changes are only propagated. m_isSyncing is up while values are passed on and makes all
 * three ways in ignore what the setters cause. A web-view participant is pending from registration
 * until applyCurrentSettings() has run for it or it is removed, and meanwhile key changes are
 * tracked but not taken as choices.
 */
#include "KTSpellingStateHub.h"

#include "KTSpellingStateSyncable.h"
#include "KTSystemSpellChecker.h"

#include <KTUIKit/Logging.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QMetaObject>
#include <QObject>

#include <algorithm>

using namespace Qt::StringLiterals;

const QString KTSpellingStateHub::stateDidChangeNotification = u"KTSpellingStateHubStateDidChange"_s;

namespace
{

// Sets a flag for the span of one pass and restores it when the pass ends, so a pass started inside another
// (a participant registering another from its setter) does not end the outer one's guard.
class SyncingScope
{
public:
    explicit SyncingScope(bool &flag)
        : m_flag(flag)
        , m_previous(flag)
    {
        m_flag = true;
    }
    // When applyCurrentSettings() runs inside reportChange(), the outer scope has saved false and
    // the inner one true, so the inner end leaves the flag true and the outer end clears it.
    ~SyncingScope() { m_flag = m_previous; }
    SyncingScope(const SyncingScope &) = delete;
    SyncingScope &operator=(const SyncingScope &) = delete;

private:
    bool &m_flag;
    const bool m_previous;
};

// The QObject base can sit at another address than the interface, so participants are compared and
// keyed by this pointer. A null participant gives null.
const QObject *identityOf(KTSpellingStateSyncable *participant)
{
    return dynamic_cast<const QObject *>(participant);
}

} // namespace

KTSpellingStateHub &KTSpellingStateHub::shared()
{
    platform::checkMainThread("KTSpellingStateHub::shared");
    // Never destroyed: its observers stay for the life of the process, and participants may report while the
    // process ends.
    static auto *hub = new KTSpellingStateHub(platform::UserDefaults::standard());
    return *hub;
}

KTSpellingStateHub::KTSpellingStateHub(platform::UserDefaults &defaults)
    : m_defaults(defaults)
    , m_self(std::make_shared<KTSpellingStateHub *>(this))
{
    platform::checkMainThread("KTSpellingStateHub");
    // Loading and the first snapshot come before the observers, so the first notice is compared
    // with the keys as they stood at the start; against an empty snapshot each key present would
    // look changed. Virtual calls made here run this class's versions, not a subclass's.
    loadCanonicalValues();
    loadWebKitTrackedValues();
    m_webKitDefaultsSnapshot = currentWebKitSnapshot();
    observeSpellCheckerNotifications();
    observeWebKitDefaults();
}

KTSpellingStateHub::~KTSpellingStateHub() = default;

bool KTSpellingStateHub::isSyncing() const
{
    return m_isSyncing;
}

std::optional<bool> KTSpellingStateHub::storedBool(const QString &key) const
{
    // Only a value that reads as a Boolean counts; anything else is as if absent.
    const QVariant value = m_defaults.objectForKey(key);
    // An integer 1 reads as true and 0 as false, but 2 is treated as absent, and so is a string
    // such as "true" or a floating-point 1.0.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qint64 number = value.toLongLong();
        if (number == 0 || number == 1)
            return number == 1;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A key without a Boolean value gets no entry, which lets webKitDefaultsChanged() tell a removed
// key from one that was turned off.
std::map<QString, bool> KTSpellingStateHub::currentWebKitSnapshot() const
{
    std::map<QString, bool> snapshot;
    for (const KTSpellCheckingSetting setting : allSpellCheckingSettings()) {
        if (const std::optional<QString> key = webKitDefaultsKey(setting)) {
            if (const std::optional<bool> value = storedBool(*key))
                snapshot[*key] = *value;
        }
    }
    return snapshot;
}

// Adds entries but removes none, so reloadCanonicalValues() clears the map first. A setting
// without a stored choice stays out of the map, and that absence is what lets system checker
// changes through.
void KTSpellingStateHub::loadCanonicalValues()
{
    for (const KTSpellCheckingSetting setting : allSpellCheckingSettings()) {
        if (const std::optional<bool> value = storedBool(spellCheckingDefaultsKey(setting)))
            m_canonicalValues[setting] = *value;
    }
}

void KTSpellingStateHub::loadWebKitTrackedValues()
{
    for (const KTSpellCheckingSetting setting : allSpellCheckingSettings()) {
        if (const std::optional<QString> key = webKitDefaultsKey(setting)) {
            if (const std::optional<bool> value = storedBool(*key))
                m_webKitTrackedValues[setting] = *value;
        }
    }
}

void KTSpellingStateHub::observeSpellCheckerNotifications()
{
    for (const KTSpellCheckingSetting setting : allSpellCheckingSettings()) {
        const QString name = KTSystemSpellChecker::changeNotificationName(setting);
        if (name.isEmpty())
            continue;
        // Held weakly, so a notification handled after the hub is gone does nothing.
        std::weak_ptr<KTSpellingStateHub *> weakSelf = m_self;
        m_spellCheckerObservers.push_back(
            platform::NotificationCenter::defaultCenter().addMainThreadObserver(name, nullptr, [weakSelf, setting](const platform::Notification &) {
                if (const auto self = weakSelf.lock())
                    (*self)->systemSpellCheckerChanged(setting);
            }));
    }
}

void KTSpellingStateHub::observeWebKitDefaults()
{
    // The defaults tell observers on the thread that made the change (or read it in from the file): the hub
    // looks only on the main thread.
    std::weak_ptr<KTSpellingStateHub *> weakSelf = m_self;
    // The new value passed in is ignored: one closure serves all the keys, and
    // webKitDefaultsChanged() finds what changed by comparing snapshots.
    const auto changed = [weakSelf](const QVariant &) {
        const auto handle = [weakSelf] {
            if (const auto self = weakSelf.lock())
                (*self)->webKitDefaultsChanged();
        };
        // Running at once on the main thread lets a key written by a setter during a pass meet
        // m_isSyncing and be ignored. A change queued from another thread may run after that pass,
        // and is then judged by the snapshot comparison.
        if (platform::MainQueue::isMainThread())
            handle();
        else
            platform::MainQueue::async(handle);
    };
    for (const KTSpellCheckingSetting setting : allSpellCheckingSettings()) {
        if (const std::optional<QString> key = webKitDefaultsKey(setting))
            m_webKitObservations.push_back(m_defaults.observe(*key, changed));
    }
}

void KTSpellingStateHub::dropGoneParticipants()
{
    // A new object may later take a gone one's address: it must not inherit what the hub knew of the old one.
    // The gone identities are read before the removal, whose leftover tail holds no defined entries.
    std::erase_if(m_participants, [this](const WeakParticipant &entry) {
        if (entry.ref())
            return false;
        m_pendingWebKitInits.remove(entry.identity);
        m_perViewWebKitState.erase(entry.identity);
        return true;
    });
}

void KTSpellingStateHub::registerParticipant(KTSpellingStateSyncable *participant)
{
    platform::checkMainThread("KTSpellingStateHub::registerParticipant");
    auto *object = dynamic_cast<QObject *>(participant);
    if (!object) {
        qCWarning(lcKTUIKit) << "The spelling-state hub takes only QObject participants";
        return;
    }
    // Must come before the test below: a gone participant's entry could have the new object's
    // address and make it count as registered.
    dropGoneParticipants();
    const bool registered
        = std::any_of(m_participants.begin(), m_participants.end(), [object](const WeakParticipant &entry) { return entry.identity == object; });
    if (registered)
        return;
    // Entered before any value is applied, so a setter that registers the same participant again
    // finds it here and returns.
    m_participants.push_back(WeakParticipant {object, participant, object});
    // A web-view participant gets no values yet. It is marked pending, its known state starts from
    // the keys as stored now, and a later applyCurrentSettings() ends the wait.
    if (participant->initWritesWebKitDefaults()) {
        m_pendingWebKitInits.insert(object);
        for (const KTSpellCheckingSetting setting : participant->syncedSpellCheckingSettings()) {
            if (const std::optional<QString> key = webKitDefaultsKey(setting)) {
                if (const std::optional<bool> value = storedBool(*key))
                    m_perViewWebKitState[object][setting] = *value;
            }
        }
        return;
    }
    applyCurrentSettings(participant);
}

void KTSpellingStateHub::deregisterParticipant(KTSpellingStateSyncable *participant)
{
    platform::checkMainThread("KTSpellingStateHub::deregisterParticipant");
    const QObject *identity = identityOf(participant);
    std::erase_if(m_participants, [identity](const WeakParticipant &entry) { return entry.identity == identity; });
    dropGoneParticipants();
    // Done here as well because dropGoneParticipants() cleans up only for entries still in the
    // list, and this one has just been taken out.
    m_pendingWebKitInits.remove(identity);
    m_perViewWebKitState.erase(identity);
}

void KTSpellingStateHub::applyCurrentSettings(KTSpellingStateSyncable *participant)
{
    platform::checkMainThread("KTSpellingStateHub::applyCurrentSettings");
    if (!participant)
        return;
    {
        // The setters run under the guard, so changes they report are not stored as user choices.
        SyncingScope syncing(m_isSyncing);
        for (const KTSpellCheckingSetting setting : participant->syncedSpellCheckingSettings()) {
            if (!hasParticipantProperty(setting))
                continue;
            // With no "KTGrammarCheckingEnabled" and a "WebGrammarCheckingEnabled" of 1, the
            // participant is given true. That fallback does not become a canonical choice, so a
            // later system checker change can still replace it.
            std::optional<bool> value = canonicalValue(setting);
            if (!value) {
                if (const std::optional<QString> key = webKitDefaultsKey(setting))
                    value = storedBool(*key);
            }
            if (!value)
                continue;
            participant->setSpellingSettingValue(setting, *value);
            // Text completion is the one setting that gets this far without a web views' key, so
            // it has no value to track.
            if (setting != KTSpellCheckingSetting::automaticTextCompletion)
                setTrackedWebKitValue(*value, setting);
        }
        participant->didApplyInitialSettings();
        m_pendingWebKitInits.remove(identityOf(participant));
    }
}

void KTSpellingStateHub::reportChange(bool value, KTSpellCheckingSetting setting, KTSpellingStateSyncable *source)
{
    platform::checkMainThread("KTSpellingStateHub::reportChange");
    if (m_isSyncing)
        return;
    SyncingScope syncing(m_isSyncing);
    m_canonicalValues[setting] = value;
    m_defaults.setValue(spellCheckingDefaultsKey(setting), value);
    // The choice is stored before the post and the setters run after it: an observer called during
    // the post reads the new canonicalValue() while other participants may still hold the old
    // value.
    platform::NotificationCenter::defaultCenter().post(stateDidChangeNotification, this);
    propagate(value, setting, source);
    if (webKitDefaultsKey(setting))
        setTrackedWebKitValue(value, setting);
    // Takes in keys that setters wrote during this pass, whose notices were ignored, so that after
    // a participant's report they are not later mistaken for a fresh change.
    m_webKitDefaultsSnapshot = currentWebKitSnapshot();
}

void KTSpellingStateHub::propagate(bool value, KTSpellCheckingSetting setting, KTSpellingStateSyncable *except)
{
    if (!hasParticipantProperty(setting))
        return;
    const QObject *excepted = except ? identityOf(except) : nullptr;
    // A setter may register or drop participants: walk a copy.
    const std::vector<WeakParticipant> participants = m_participants;
    for (const WeakParticipant &entry : participants) {
        // The copied entries still hold QPointers, so a participant destroyed by an earlier setter
        // in this walk gives null and is skipped.
        KTSpellingStateSyncable *participant = entry.ref();
        if (!participant || (excepted && entry.identity == excepted))
            continue;
        if (participant->syncedSpellCheckingSettings().contains(setting))
            participant->setSpellingSettingValue(setting, value);
    }
}

void KTSpellingStateHub::systemSpellCheckerChanged(KTSpellCheckingSetting setting)
{
    // The user's own choice wins over the system's.
    if (m_isSyncing || m_canonicalValues.contains(setting))
        return;
    SyncingScope syncing(m_isSyncing);
    // Nothing is stored, so the setting still has no canonical choice and the next system change
    // is followed too.
    propagate(KTSystemSpellChecker::shared()->isEnabled(setting), setting, nullptr);
}

void KTSpellingStateHub::webKitDefaultsChanged()
{
    if (m_isSyncing)
        return;
    const std::map<QString, bool> snapshot = currentWebKitSnapshot();
    // Compared with the snapshot as it was before this change: a report below takes a new one, which must not
    // hide a second key that changed at the same time.
    const std::map<QString, bool> previous = m_webKitDefaultsSnapshot;
    for (const KTSpellCheckingSetting setting : allSpellCheckingSettings()) {
        const std::optional<QString> key = webKitDefaultsKey(setting);
        if (!key)
            continue;
        const auto now = snapshot.find(*key);
        if (now == snapshot.end())
            continue; // absent, or gone: not a change
        // A key going from 1 to 0 counts as changed, and so does one that appears for the first
        // time, even as 0. A key that was 1 and still is 1 is skipped.
        const auto before = previous.find(*key);
        if (before != previous.end() && before->second == now->second)
            continue;
        const bool value = now->second;
        setTrackedWebKitValue(value, setting);
        for (const QObject *pending : std::as_const(m_pendingWebKitInits))
            m_perViewWebKitState[pending][setting] = value;
        KTSpellingStateSyncable *firstWebView = nullptr;
        for (const WeakParticipant &entry : m_participants) {
            KTSpellingStateSyncable *participant = entry.ref();
            if (!participant || !participant->initWritesWebKitDefaults())
                continue;
            m_perViewWebKitState[entry.identity][setting] = value;
            // The notice does not tell which view wrote the key, so the first live web view in
            // registration order stands as the source. reportChange() leaves that one alone and
            // sets the value in the others.
            if (!firstWebView)
                firstWebView = participant;
        }
        const std::optional<bool> choice = canonicalValue(setting);
        // With a stored choice of true, a key turning false is reported and becomes the new
        // choice. While a view is pending the change is only tracked, since it may come from that
        // view's own set-up. A value equal to the choice needs no report.
        if ((!choice || *choice != value) && m_pendingWebKitInits.isEmpty() && firstWebView)
            reportChange(value, setting, firstWebView);
    }
    // A removed key drops out of the snapshot here, so writing it again later counts as a change
    // even with the same value.
    m_webKitDefaultsSnapshot = snapshot;
}

std::optional<bool> KTSpellingStateHub::canonicalValue(KTSpellCheckingSetting setting) const
{
    const auto found = m_canonicalValues.find(setting);
    return found == m_canonicalValues.end() ? std::nullopt : std::optional<bool>(found->second);
}

std::optional<bool> KTSpellingStateHub::trackedWebKitValue(KTSpellCheckingSetting setting) const
{
    const auto found = m_webKitTrackedValues.find(setting);
    return found == m_webKitTrackedValues.end() ? std::nullopt : std::optional<bool>(found->second);
}

void KTSpellingStateHub::setTrackedWebKitValue(bool value, KTSpellCheckingSetting setting)
{
    m_webKitTrackedValues[setting] = value;
}

std::optional<bool> KTSpellingStateHub::trackedPerViewValue(KTSpellCheckingSetting setting, KTSpellingStateSyncable *view) const
{
    const auto state = m_perViewWebKitState.find(identityOf(view));
    if (state == m_perViewWebKitState.end())
        return std::nullopt;
    const auto found = state->second.find(setting);
    return found == state->second.end() ? std::nullopt : std::optional<bool>(found->second);
}

void KTSpellingStateHub::setTrackedPerViewValue(bool value, KTSpellCheckingSetting setting, KTSpellingStateSyncable *view)
{
    m_perViewWebKitState[identityOf(view)][setting] = value;
}

// Only the hub's own map is refreshed: no participant is set and no notification is posted.
// applyCurrentSettings() hands the reread values to a participant.
void KTSpellingStateHub::reloadCanonicalValues()
{
    m_canonicalValues.clear();
    loadCanonicalValues();
}

// The comparison snapshot is left alone, so a key change not yet handled is still noticed.
void KTSpellingStateHub::reloadWebKitTrackedValues()
{
    m_webKitTrackedValues.clear();
    loadWebKitTrackedValues();
}

QList<KTSpellingStateHub::ParticipantSnapshot> KTSpellingStateHub::participantSnapshots()
{
    // Every entry left after this has a live object, so the loop uses ref() without a null test.
    dropGoneParticipants();
    QList<ParticipantSnapshot> snapshots;
    for (const WeakParticipant &entry : m_participants) {
        KTSpellingStateSyncable *participant = entry.ref();
        ParticipantSnapshot snapshot {
            QString::fromLatin1(entry.object->metaObject()->className()), entry.identity, participant->initWritesWebKitDefaults(), {}};
        const auto perView = m_perViewWebKitState.find(entry.identity);
        for (const KTSpellCheckingSetting setting : participant->syncedSpellCheckingSettings()) {
            // The per-view value comes first because a view may differ from the user's choice: a
            // per-view false with a choice of true is listed as false. With neither known, the
            // setting is left out.
            if (perView != m_perViewWebKitState.end() && perView->second.contains(setting))
                snapshot.settings[setting] = perView->second.at(setting);
            else if (const std::optional<bool> choice = canonicalValue(setting))
                snapshot.settings[setting] = *choice;
        }
        snapshots.append(snapshot);
    }
    return snapshots;
}
