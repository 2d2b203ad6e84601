/*
 * Keeps one process-wide checker in a function-local slot that shared() fills on demand and
 * setShared() replaces. The default checker answers false for every setting, and a static helper
 * derives the notification name of a setting from that setting's own name.
 */
#include "KTSystemSpellChecker.h"

#include <Platform/UI/Threading/MainThreadChecker.h>

using namespace Qt::StringLiterals;

namespace
{

std::shared_ptr<KTSystemSpellChecker> &installedChecker()
{
    static std::shared_ptr<KTSystemSpellChecker> checker;
    return checker;
}

} // namespace

KTSystemSpellChecker::~KTSystemSpellChecker() = default;

bool KTSystemSpellChecker::isEnabled(KTSpellCheckingSetting) const
{
    return false;
}

QString KTSystemSpellChecker::changeNotificationName(KTSpellCheckingSetting setting)
{
    switch (setting) {
    case KTSpellCheckingSetting::continuousSpellChecking:
    case KTSpellCheckingSetting::grammarChecking:
    case KTSpellCheckingSetting::smartCopyPaste:
        return {};
    default:
        return u"NSSpellCheckerDidChange"_s + spellCheckingSettingName(setting) + u"Notification"_s;
    }
}

std::shared_ptr<KTSystemSpellChecker> KTSystemSpellChecker::shared()
{
    // The slot is empty before first use and after setShared(nullptr); either way a default
    // checker is made here and kept for later calls.
    if (!installedChecker())
        installedChecker() = std::make_shared<KTSystemSpellChecker>();
    return installedChecker();
}

void KTSystemSpellChecker::setShared(std::shared_ptr<KTSystemSpellChecker> checker)
{
    platform::checkMainThread("KTSystemSpellChecker::setShared");
    installedChecker() = std::move(checker);
}
