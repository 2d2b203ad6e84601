#pragma once

#include <KTUIKit/Text/KTSpellCheckingSetting.h>
#include <KTUIKit/ktuikit_export.h>

#include <QString>

#include <memory>

/**
 * The desktop's own spelling-checker settings for seven of the settings (automatic spelling correction, text
 * replacement, quote, dash and period substitution, capitalization and text completion), which apply where the
 * user has made no choice in the application.
 *
 * Linux desktops keep no such settings: the default checker answers false for every setting and never changes,
 * so nothing is ever posted. A checker that does change posts changeNotificationName() of the setting on the
 * default notification centre after its value changed, on any thread; tests install a fake with setShared().
 */
class KTUIKIT_EXPORT KTSystemSpellChecker
{
public:
    virtual ~KTSystemSpellChecker();

    /** The system's current value of \a setting; false for the three settings it has none for. */
    virtual bool isEnabled(KTSpellCheckingSetting setting) const;

    /**
     * The notification a checker posts when its value of \a setting changed, such as
     * "NSSpellCheckerDidChangeAutomaticQuoteSubstitutionNotification"; empty for continuous spell checking,
     * grammar checking and smart copy and paste, which the system does not set.
     */
    static QString changeNotificationName(KTSpellCheckingSetting setting);

    /** The checker of the process: the one installed with setShared(), else the default. Main thread only. */
    static std::shared_ptr<KTSystemSpellChecker> shared();
    /** Installs \a checker as the process's checker (null: the default again). Main thread only. */
    static void setShared(std::shared_ptr<KTSystemSpellChecker> checker);
};
