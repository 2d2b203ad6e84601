#pragma once

#include <KTUIKit/Text/KTSpellCheckingSetting.h>
#include <KTUIKit/ktuikit_export.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class KTSpellingStateSyncable;
class QObject;

/**
 * Keeps the ten spelling, grammar and substitution settings identical across every registered participant.
 *
 * When the user turns a setting on or off in one participant, that participant reports it: the hub stores the
 * choice under the setting's defaults key ("KT" + name + "Enabled"), posts stateDidChangeNotification and
 * sets it in every other participant that takes part in the setting. A participant that registers later is
 * given the stored choices at once (a web-view participant when it asks, after its own set-up). Where the user
 * has made no choice, the hub follows the system spelling checker (KTSystemSpellChecker) as it changes. The web
 * views' keys in the user defaults ("WebGrammarCheckingEnabled" and the others), which web views write
 * themselves, are watched, and a change there counts as a user choice; the hub never writes them.
 *
 * Participants are held weakly: a participant that is destroyed simply drops out. While the hub applies or
 * reports values (isSyncing()), reports and changes of the web views' keys are ignored, so a participant whose
 * setter reports its own change cannot start a second pass.
 *
 * Main thread only. The shared hub lives for the rest of the process.
 */
class KTUIKIT_EXPORT KTSpellingStateHub
{
public:
    /** "KTSpellingStateHubStateDidChange": posted with the hub as sender and no details after every reported change. */
    static const QString stateDidChangeNotification;

    /** A registered participant, held weakly through its QObject. */
    struct WeakParticipant
    {
        QPointer<QObject> object;
        KTSpellingStateSyncable *syncable = nullptr;
        const QObject *identity = nullptr;

        /** The participant, or null once it is gone. */
        KTSpellingStateSyncable *ref() const { return object ? syncable : nullptr; }
    };

    /** What the hub knows of one participant. */
    struct ParticipantSnapshot
    {
        QString typeName;
        const QObject *objectID = nullptr;
        bool isWebKit = false;
        std::map<KTSpellCheckingSetting, bool> settings;

        bool operator==(const ParticipantSnapshot &) const = default;
    };

    /** The hub of the process, over the standard user defaults; created on first use. */
    static KTSpellingStateHub &shared();

    /**
     * A hub over \a defaults, which must outlive it. It loads the stored choices and the web views' keys and
     * starts watching them and the system spelling checker's notifications at once.
     */
    explicit KTSpellingStateHub(platform::UserDefaults &defaults);
    virtual ~KTSpellingStateHub();
    KTSpellingStateHub(const KTSpellingStateHub &) = delete;
    KTSpellingStateHub &operator=(const KTSpellingStateHub &) = delete;

    /** True while the hub itself applies or reports values. */
    virtual bool isSyncing() const;
    /**
     * Adds \a participant (a QObject; anything else is refused with a warning) unless it is registered already;
     * a participant that does not write the web views' keys is given the current settings at once.
     */
    virtual void registerParticipant(KTSpellingStateSyncable *participant);
    /** Removes \a participant and what the hub knew of it. */
    virtual void deregisterParticipant(KTSpellingStateSyncable *participant);
    /** \a source turned \a setting to \a value: stores the choice and passes it on to every other participant. */
    virtual void reportChange(bool value, KTSpellCheckingSetting setting, KTSpellingStateSyncable *source);
    /**
     * Gives \a participant the current settings: the stored choice of each setting it takes part in, else the
     * web views' key; a setting with neither is left as the participant has it.
     */
    virtual void applyCurrentSettings(KTSpellingStateSyncable *participant);
    /** The user's choice for \a setting, if any. */
    virtual std::optional<bool> canonicalValue(KTSpellCheckingSetting setting) const;
    /** The last known value of the web views' key of \a setting, if any. */
    virtual std::optional<bool> trackedWebKitValue(KTSpellCheckingSetting setting) const;
    virtual void setTrackedWebKitValue(bool value, KTSpellCheckingSetting setting);
    /** The value of \a setting that the web-view participant \a view is known to hold, if any. */
    virtual std::optional<bool> trackedPerViewValue(KTSpellCheckingSetting setting, KTSpellingStateSyncable *view) const;
    virtual void setTrackedPerViewValue(bool value, KTSpellCheckingSetting setting, KTSpellingStateSyncable *view);
    /** Reads the stored choices from the user defaults again. */
    virtual void reloadCanonicalValues();
    /** Reads the web views' keys from the user defaults again. */
    virtual void reloadWebKitTrackedValues();
    /** The remaining participants in registration order, with the values the hub knows them to hold. */
    virtual QList<ParticipantSnapshot> participantSnapshots();

protected:
    virtual void loadCanonicalValues();
    virtual void loadWebKitTrackedValues();
    /** Sets \a setting to \a value in every participant that takes part in it, except \a except (may be null). */
    virtual void propagate(bool value, KTSpellCheckingSetting setting, KTSpellingStateSyncable *except);
    virtual void observeSpellCheckerNotifications();
    /** A key of the web views changed in the user defaults. */
    virtual void webKitDefaultsChanged();

private:
    using Values = std::map<KTSpellCheckingSetting, bool>;

    /** The web views' keys present in the defaults, with their values. */
    std::map<QString, bool> currentWebKitSnapshot() const;
    std::optional<bool> storedBool(const QString &key) const;
    /** Drops the participants that are gone, with what the hub knew of them. */
    void dropGoneParticipants();
    void systemSpellCheckerChanged(KTSpellCheckingSetting setting);
    void observeWebKitDefaults();

    platform::UserDefaults &m_defaults;
    std::vector<WeakParticipant> m_participants;
    Values m_canonicalValues;
    bool m_isSyncing = false;
    Values m_webKitTrackedValues;
    std::unordered_map<const QObject *, Values> m_perViewWebKitState;
    std::map<QString, bool> m_webKitDefaultsSnapshot;
    QSet<const QObject *> m_pendingWebKitInits;

    std::vector<platform::ObserverToken> m_spellCheckerObservers;
    std::vector<platform::UserDefaults::Observation> m_webKitObservations;
    // Closures queued on the main queue hold this weakly: it goes with the hub.
    std::shared_ptr<KTSpellingStateHub *> m_self;
};
