/*
 * Turns named menu actions into flips of the view's spelling and substitution flags and tells the
 * shared hub about each flip. An action name reaches performAction(), settingOfToggle() maps it to
 * a setting, and the matching virtual toggle method stores the new value and reports it. Menu
 * validation uses the same lookup, so check marks and dispatch agree on which names are toggles.
 * Construction has two routes because the moment of registration matters.
 */
#include "KTSpellingStateSyncableTextView.h"

#include "KTSpellingStateHub.h"

#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QtGui/QAction>

using namespace Qt::StringLiterals;

namespace
{

// The setting a toggle action name flips.
std::optional<KTSpellCheckingSetting> settingOfToggle(const QString &action)
{
    for (const KTSpellCheckingSetting setting : allSpellCheckingSettings()) {
        if (webKitToggleSelector(setting) == action)
            return setting;
    }
    // Tested by its literal name, so text completion can be toggled whether or not
    // webKitToggleSelector() supplies a name for it.
    if (action == u"toggleAutomaticTextCompletion:"_s)
        return KTSpellCheckingSetting::automaticTextCompletion;
    return std::nullopt;
}

} // namespace

KTSpellingStateSyncableTextView::KTSpellingStateSyncableTextView(QWidget *parent)
    : KTSpellingStateSyncableTextView(Registration::AtConstruction, parent)
{
}

// Delegates with BySubclass to hold registration back until the text is in place; the body then
// registers exactly once.
KTSpellingStateSyncableTextView::KTSpellingStateSyncableTextView(const QString &text, QWidget *parent)
    : KTSpellingStateSyncableTextView(Registration::BySubclass, parent)
{
    setPlainText(text);
    commonSpellingSyncInit();
}

KTSpellingStateSyncableTextView::KTSpellingStateSyncableTextView(Registration registration, QWidget *parent)
    : QTextEdit(parent)
{
    platform::checkMainThread("KTSpellingStateSyncableTextView");
    if (registration == Registration::AtConstruction)
        commonSpellingSyncInit();
}

KTSpellingStateSyncableTextView::~KTSpellingStateSyncableTextView() = default;

void KTSpellingStateSyncableTextView::commonSpellingSyncInit()
{
    KTSpellingStateHub::shared().registerParticipant(this);
}

KTSpellCheckingSettings KTSpellingStateSyncableTextView::syncedSpellCheckingSettings() const
{
    return allSpellCheckingSettingsSet();
}

void KTSpellingStateSyncableTextView::toggle(KTSpellCheckingSetting setting)
{
    const bool enabled = !spellingSettingValue(setting).value_or(false);
    // The view's own flag is set before the report, so it already holds the value it announces as
    // the source.
    setSpellingSettingValue(setting, enabled);
    KTSpellingStateHub::shared().reportChange(enabled, setting, this);
}

void KTSpellingStateSyncableTextView::toggleContinuousSpellChecking(QObject *)
{
    toggle(KTSpellCheckingSetting::continuousSpellChecking);
}

void KTSpellingStateSyncableTextView::toggleGrammarChecking(QObject *)
{
    toggle(KTSpellCheckingSetting::grammarChecking);
}

void KTSpellingStateSyncableTextView::toggleAutomaticSpellingCorrection(QObject *)
{
    toggle(KTSpellCheckingSetting::automaticSpellingCorrection);
}

void KTSpellingStateSyncableTextView::toggleAutomaticTextReplacement(QObject *)
{
    toggle(KTSpellCheckingSetting::automaticTextReplacement);
}

void KTSpellingStateSyncableTextView::toggleAutomaticQuoteSubstitution(QObject *)
{
    toggle(KTSpellCheckingSetting::automaticQuoteSubstitution);
}

void KTSpellingStateSyncableTextView::toggleAutomaticDashSubstitution(QObject *)
{
    toggle(KTSpellCheckingSetting::automaticDashSubstitution);
}

void KTSpellingStateSyncableTextView::toggleAutomaticTextCompletion(QObject *)
{
    toggle(KTSpellCheckingSetting::automaticTextCompletion);
}

void KTSpellingStateSyncableTextView::toggleSmartInsertDelete(QObject *)
{
    toggle(KTSpellCheckingSetting::smartCopyPaste);
}

bool KTSpellingStateSyncableTextView::respondsToAction(const QString &action) const
{
    return settingOfToggle(action).has_value();
}

// Dispatch goes through the virtual toggle methods, not straight to toggle(), so a subclass's
// override also takes effect for menu actions. A name that is no toggle is ignored.
void KTSpellingStateSyncableTextView::performAction(const QString &action, QObject *sender)
{
    const std::optional<KTSpellCheckingSetting> setting = settingOfToggle(action);
    if (!setting)
        return;
    using S = KTSpellCheckingSetting;
    switch (*setting) {
    case S::continuousSpellChecking:
        toggleContinuousSpellChecking(sender);
        break;
    case S::grammarChecking:
        toggleGrammarChecking(sender);
        break;
    case S::automaticSpellingCorrection:
        toggleAutomaticSpellingCorrection(sender);
        break;
    case S::automaticTextReplacement:
        toggleAutomaticTextReplacement(sender);
        break;
    case S::automaticQuoteSubstitution:
        toggleAutomaticQuoteSubstitution(sender);
        break;
    case S::automaticDashSubstitution:
        toggleAutomaticDashSubstitution(sender);
        break;
    case S::automaticTextCompletion:
        toggleAutomaticTextCompletion(sender);
        break;
    case S::smartCopyPaste:
        toggleSmartInsertDelete(sender);
        break;
    // The view has no property or toggle method for these two, so a name that resolves to them
    // changes nothing. Listing them instead of using a default label lets a compiler warn when the
    // enum grows.
    case S::automaticCapitalization:
    case S::automaticPeriodSubstitution:
        break;
    }
}

// Both paths return true: validation here adjusts check marks and never rejects an item.
bool KTSpellingStateSyncableTextView::validateUserInterfaceItem(const platform::UserInterfaceItem &item)
{
    const std::optional<KTSpellCheckingSetting> setting = settingOfToggle(item.action);
    if (!setting)
        return true;
    // An item need not belong to a menu, hence the null test. It is made checkable because a
    // QAction that is not checkable shows no check mark.
    if (QAction *menuItem = item.menuItem()) {
        menuItem->setCheckable(true);
        menuItem->setChecked(spellingSettingValue(*setting).value_or(false));
    }
    return true;
}
