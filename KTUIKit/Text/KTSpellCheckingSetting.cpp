/*
 * Describes the ten settings from one static table, which the lookup functions read by the enum's
 * numeric value. The names also form the hub's defaults keys, so renaming a row makes choices
 * stored under the old key unreadable. Empty table strings come out as nullopt, so callers test
 * the optional and not the text.
 */
#include "KTSpellCheckingSetting.h"

using namespace Qt::StringLiterals;

namespace
{

struct SettingTraits
{
    QString name;
    QString webKitKey; // empty: none
    QString toggleAction; // empty: none
    // Independent of the two strings above: automaticTextCompletion has neither key nor action,
    // yet participants carry it as a property.
    bool hasProperty = true;
};

const SettingTraits &traits(KTSpellCheckingSetting setting)
{
    // Row order must match the enum: smartCopyPaste has the value 9 and so reads the tenth row. A
    // new setting needs its row at the same place and a larger array size, here and in
    // allSpellCheckingSettings().
    static const std::array<SettingTraits, 10> table = {{
        {u"ContinuousSpellChecking"_s, u"WebContinuousSpellCheckingEnabled"_s, u"toggleContinuousSpellChecking:"_s},
        {u"GrammarChecking"_s, u"WebGrammarCheckingEnabled"_s, u"toggleGrammarChecking:"_s},
        {u"AutomaticSpellingCorrection"_s, u"WebAutomaticSpellingCorrectionEnabled"_s, u"toggleAutomaticSpellingCorrection:"_s},
        {u"AutomaticTextReplacement"_s, u"WebAutomaticTextReplacementEnabled"_s, u"toggleAutomaticTextReplacement:"_s},
        {u"AutomaticQuoteSubstitution"_s, u"WebAutomaticQuoteSubstitutionEnabled"_s, u"toggleAutomaticQuoteSubstitution:"_s},
        {u"AutomaticDashSubstitution"_s, u"WebAutomaticDashSubstitutionEnabled"_s, u"toggleAutomaticDashSubstitution:"_s},
        {u"AutomaticCapitalization"_s, {}, {}, false},
        {u"AutomaticPeriodSubstitution"_s, {}, {}, false},
        {u"AutomaticTextCompletion"_s, {}, {}},
        {u"SmartCopyPaste"_s, u"WebSmartInsertDeleteEnabled"_s, u"toggleSmartInsertDelete:"_s},
    }};
    return table[static_cast<std::size_t>(setting)];
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

const std::array<KTSpellCheckingSetting, 10> &allSpellCheckingSettings()
{
    using S = KTSpellCheckingSetting;
    static const std::array<S, 10> all
        = {S::continuousSpellChecking, S::grammarChecking, S::automaticSpellingCorrection, S::automaticTextReplacement, S::automaticQuoteSubstitution,
            S::automaticDashSubstitution, S::automaticCapitalization, S::automaticPeriodSubstitution, S::automaticTextCompletion, S::smartCopyPaste};
    return all;
}

KTSpellCheckingSettings allSpellCheckingSettingsSet()
{
    const auto &all = allSpellCheckingSettings();
    return KTSpellCheckingSettings(all.begin(), all.end());
}

QString spellCheckingSettingName(KTSpellCheckingSetting setting)
{
    return traits(setting).name;
}

QString spellCheckingDefaultsKey(KTSpellCheckingSetting setting)
{
    // smartCopyPaste gives "KTSmartCopyPasteEnabled" while its web key is
    // "WebSmartInsertDeleteEnabled", so neither key can be derived from the other by swapping the
    // prefix.
    return u"KT"_s + traits(setting).name + u"Enabled"_s;
}

std::optional<QString> webKitDefaultsKey(KTSpellCheckingSetting setting)
{
    return nonEmpty(traits(setting).webKitKey);
}

std::optional<QString> webKitToggleSelector(KTSpellCheckingSetting setting)
{
    return nonEmpty(traits(setting).toggleAction);
}

bool hasParticipantProperty(KTSpellCheckingSetting setting)
{
    return traits(setting).hasProperty;
}
