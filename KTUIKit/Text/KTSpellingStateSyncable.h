#pragma once

#include <KTUIKit/Text/KTSpellCheckingSetting.h>
#include <KTUIKit/ktuikit_export.h>

#include <optional>

/**
 * A text view or web view whose spelling, grammar and substitution settings the spelling-state hub keeps
 * identical to every other participant's. Implement it beside QObject (the hub holds participants weakly,
 * through their QObject) and register with KTSpellingStateHub::shared().
 *
 * Main thread only.
 */
class KTUIKIT_EXPORT KTSpellingStateSyncable
{
public:
    virtual ~KTSpellingStateSyncable();

    virtual bool isContinuousSpellCheckingEnabled() const = 0;
    virtual void setContinuousSpellCheckingEnabled(bool enabled) = 0;
    virtual bool isGrammarCheckingEnabled() const = 0;
    virtual void setGrammarCheckingEnabled(bool enabled) = 0;
    virtual bool isAutomaticSpellingCorrectionEnabled() const = 0;
    virtual void setAutomaticSpellingCorrectionEnabled(bool enabled) = 0;
    virtual bool isAutomaticTextReplacementEnabled() const = 0;
    virtual void setAutomaticTextReplacementEnabled(bool enabled) = 0;
    virtual bool isAutomaticQuoteSubstitutionEnabled() const = 0;
    virtual void setAutomaticQuoteSubstitutionEnabled(bool enabled) = 0;
    virtual bool isAutomaticDashSubstitutionEnabled() const = 0;
    virtual void setAutomaticDashSubstitutionEnabled(bool enabled) = 0;
    virtual bool isAutomaticTextCompletionEnabled() const = 0;
    virtual void setAutomaticTextCompletionEnabled(bool enabled) = 0;
    virtual bool isSmartInsertDeleteEnabled() const = 0;
    virtual void setSmartInsertDeleteEnabled(bool enabled) = 0;

    /** The settings this participant takes part in; all ten unless a participant narrows them. */
    virtual KTSpellCheckingSettings syncedSpellCheckingSettings() const;
    /**
     * True for a web-view participant whose own set-up writes the web views' keys; the hub then waits for it to
     * call applyCurrentSettings() itself. False by default.
     */
    virtual bool initWritesWebKitDefaults() const;
    /** Called by the hub once it has given this participant the current settings; does nothing by default. */
    virtual void didApplyInitialSettings();
    /**
     * Reports this participant's own current value of \a setting to the shared hub, with this participant as
     * the source; nothing for the settings without a participant property.
     */
    virtual void postSpellCheckingChange(KTSpellCheckingSetting setting);

    /** The participant property of \a setting; none for capitalization and period substitution. */
    std::optional<bool> spellingSettingValue(KTSpellCheckingSetting setting) const;
    /** Sets the participant property of \a setting; does nothing for the settings without one. */
    void setSpellingSettingValue(KTSpellCheckingSetting setting, bool enabled);
};
