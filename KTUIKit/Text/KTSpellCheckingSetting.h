#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QString>

#include <array>
#include <optional>
#include <set>

/**
 * A spelling, grammar or substitution setting that the spelling-state hub keeps identical across text views,
 * in the order of allSpellCheckingSettings().
 */
enum class KTSpellCheckingSetting {
    continuousSpellChecking,
    grammarChecking,
    automaticSpellingCorrection,
    automaticTextReplacement,
    automaticQuoteSubstitution,
    automaticDashSubstitution,
    automaticCapitalization,
    automaticPeriodSubstitution,
    automaticTextCompletion,
    smartCopyPaste,
};

/** A set of settings, such as the ones a participant takes part in. */
using KTSpellCheckingSettings = std::set<KTSpellCheckingSetting>;

/** The ten settings, in order. */
KTUIKIT_EXPORT const std::array<KTSpellCheckingSetting, 10> &allSpellCheckingSettings();
/** All ten as a set. */
KTUIKIT_EXPORT KTSpellCheckingSettings allSpellCheckingSettingsSet();

/** The setting's name, such as "GrammarChecking". */
KTUIKIT_EXPORT QString spellCheckingSettingName(KTSpellCheckingSetting setting);
/** The user-defaults key of the user's choice: "KT" + name + "Enabled", such as "KTGrammarCheckingEnabled". */
KTUIKIT_EXPORT QString spellCheckingDefaultsKey(KTSpellCheckingSetting setting);
/** The key web views keep the setting under, such as "WebGrammarCheckingEnabled"; none for three settings. */
KTUIKIT_EXPORT std::optional<QString> webKitDefaultsKey(KTSpellCheckingSetting setting);
/** The action name of the text and web views' toggle, such as "toggleGrammarChecking:"; none for three settings. */
KTUIKIT_EXPORT std::optional<QString> webKitToggleSelector(KTSpellCheckingSetting setting);
/**
 * Whether participants carry the setting as a property. Capitalization and period substitution do not: they
 * are loaded from the defaults but never applied, propagated or reported.
 */
KTUIKIT_EXPORT bool hasParticipantProperty(KTSpellCheckingSetting setting);
