/*
 * Links a participant's own getters and setters to the hub, which names settings by enum value. A
 * change goes out through postSpellCheckingChange() to the shared hub, and the hub's values come
 * back through setSpellingSettingValue(). The defaults here describe a participant that takes part
 * in all ten settings and does not write the web views' keys.
 */
#include "KTSpellingStateSyncable.h"

#include "KTSpellingStateHub.h"

KTSpellingStateSyncable::~KTSpellingStateSyncable() = default;

KTSpellCheckingSettings KTSpellingStateSyncable::syncedSpellCheckingSettings() const
{
    return allSpellCheckingSettingsSet();
}

bool KTSpellingStateSyncable::initWritesWebKitDefaults() const
{
    return false;
}

// The hub calls this at the end of applyCurrentSettings() with its guard still up, so a change
// reported from here is ignored.
void KTSpellingStateSyncable::didApplyInitialSettings() { }

// Call it once the property holds its new value, because the value is read back here and not
// passed in. A setter may call it too: while the hub is passing values on, the report is dropped.
void KTSpellingStateSyncable::postSpellCheckingChange(KTSpellCheckingSetting setting)
{
    if (const std::optional<bool> value = spellingSettingValue(setting))
        KTSpellingStateHub::shared().reportChange(*value, setting, this);
}

std::optional<bool> KTSpellingStateSyncable::spellingSettingValue(KTSpellCheckingSetting setting) const
{
    using S = KTSpellCheckingSetting;
    switch (setting) {
    case S::continuousSpellChecking:
        return isContinuousSpellCheckingEnabled();
    case S::grammarChecking:
        return isGrammarCheckingEnabled();
    case S::automaticSpellingCorrection:
        return isAutomaticSpellingCorrectionEnabled();
    case S::automaticTextReplacement:
        return isAutomaticTextReplacementEnabled();
    case S::automaticQuoteSubstitution:
        return isAutomaticQuoteSubstitutionEnabled();
    case S::automaticDashSubstitution:
        return isAutomaticDashSubstitutionEnabled();
    case S::automaticTextCompletion:
        return isAutomaticTextCompletionEnabled();
    case S::smartCopyPaste:
        return isSmartInsertDeleteEnabled();
    // These two have no property to read, so the caller gets nullopt and postSpellCheckingChange()
    // reports nothing.
    case S::automaticCapitalization:
    case S::automaticPeriodSubstitution:
        break;
    }
    return std::nullopt;
}

void KTSpellingStateSyncable::setSpellingSettingValue(KTSpellCheckingSetting setting, bool enabled)
{
    using S = KTSpellCheckingSetting;
    // Keep the cases in step with spellingSettingValue() and hasParticipantProperty(): a setting
    // that can be read but not set here would be reported, yet never reach the other participants.
    switch (setting) {
    case S::continuousSpellChecking:
        setContinuousSpellCheckingEnabled(enabled);
        break;
    case S::grammarChecking:
        setGrammarCheckingEnabled(enabled);
        break;
    case S::automaticSpellingCorrection:
        setAutomaticSpellingCorrectionEnabled(enabled);
        break;
    case S::automaticTextReplacement:
        setAutomaticTextReplacementEnabled(enabled);
        break;
    case S::automaticQuoteSubstitution:
        setAutomaticQuoteSubstitutionEnabled(enabled);
        break;
    case S::automaticDashSubstitution:
        setAutomaticDashSubstitutionEnabled(enabled);
        break;
    case S::automaticTextCompletion:
        setAutomaticTextCompletionEnabled(enabled);
        break;
    case S::smartCopyPaste:
        setSmartInsertDeleteEnabled(enabled);
        break;
    case S::automaticCapitalization:
    case S::automaticPeriodSubstitution:
        break;
    }
}
