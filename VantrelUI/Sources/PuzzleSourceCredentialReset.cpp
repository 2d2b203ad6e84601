/*
 * Runs the dialogue behind a credential-reset link, from parsing the URL to deleting the stored
 * sign-in. Each check that fails ends in its own alert: no source name, no matching credentials,
 * nothing stored. Only after these does it ask for confirmation, and only the Delete answer
 * removes anything. The result says whether the URL was a reset link, not whether a password was
 * deleted.
 */
#include <VantrelUI/Sources/PuzzleSourceCredentialReset.h>

#include <VantrelUI/Sources/PuzzleAggregator.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <VantrelFoundation/Sources/PuzzleSourceCredentials.h>

#include <KTUIKit/Alerts/KTDefaultAlerts.h>
#include <KTUIKit/Application/KTUserInterfaceApplicationDelegate.h>

#include <Platform/Core/Defaults/UserDefaults.h>

using namespace Qt::StringLiterals;

namespace
{

/** The alert's first button. */
constexpr int DeleteResponse = 1000;

QString localized(const QString &english, const QString &value = {})
{
    // The text is looked up with its "%@" still in place, so one translation serves every name. A
    // null value leaves the text as it is.
    QString text = VantrelUILocalizedString(english);
    return value.isNull() ? text : text.replace(u"%@"_s, value);
}

void bringProgramToFront()
{
    // The application's delegate knows its windows; without one (a test) there is nothing to bring forward.
    if (auto *delegate = KTUserInterfaceApplicationDelegate::sharedController())
        delegate->activateIgnoringOtherApps();
}

} // namespace

bool PuzzleSourceCredentialReset::handleURL(const QUrl &url, const PuzzleAggregator &aggregator, const std::optional<KTPresentationContext> &context)
{
    const std::optional<PuzzleSourceCredentialResetRequest> request = PuzzleSourceCredentialResetRequest::fromURL(url);
    if (!request)
        return false;
    // Done only once the URL is recognised, so other links do not pull the program forward.
    bringProgramToFront();
    const KTPresentationContext where = context.value_or(KTPresentationContext());
    const auto tell
        = [&](const QString &title, const QString &message) { KTAlert::runSimpleAlertPanel(title, message, std::nullopt, std::nullopt, where, {}); };
    if (!request->sourceName) {
        tell(localized(u"Can\u2019t Reset Password"_s), localized(u"The link doesn\u2019t name a puzzle source."_s));
        return true;
    }
    // The matcher takes base-class pointers, so the list is rebuilt with each element converted.
    QList<std::shared_ptr<PuzzleSource>> sources;
    for (const auto &source : aggregator.puzzleSources())
        sources.append(source);
    const std::optional<PuzzleSourceCredentials> credentials = PuzzleSourceCredentials::matching(*request->sourceName, sources);
    if (!credentials) {
        tell(localized(u"Can\u2019t Reset Password"_s),
            localized(u"Vantrel doesn\u2019t save passwords for a puzzle source named \u201c%@\u201d."_s, *request->sourceName));
        return true;
    }
    const auto listed = aggregator.puzzleSource(credentials->sourceUniqueIdentifier);
    // Credentials can match without their source being in the aggregator's list; the first of
    // their own names is shown then.
    const QString displayName = listed ? listed->displayName() : credentials->names.value(0);
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // Checked before asking, so the user is not asked to confirm a deletion with nothing to
    // delete.
    if (!credentials->hasStoredCredentials(defaults)) {
        tell(localized(u"No Saved Password"_s), localized(u"There is no saved password for %@."_s, displayName));
        return true;
    }
    // Zero differs from DeleteResponse, so if the handler is not called, nothing is deleted. The
    // handler writes to this local by reference, which relies on the panel finishing before the
    // call returns.
    int response = 0;
    KTAlert::runSimpleAlertPanel(localized(u"Delete saved password for %@?"_s, displayName),
        localized(u"You\u2019ll be asked to sign in again the next time you download a puzzle from this source."_s), localized(u"Delete"_s),
        localized(u"Cancel"_s), where, [&response](int pressed) { response = pressed; });
    if (response == DeleteResponse) {
        credentials->removeStoredCredentials(defaults);
        tell(localized(u"Saved Password Deleted"_s), localized(u"The saved password for %@ has been deleted."_s, displayName));
    }
    return true;
}
