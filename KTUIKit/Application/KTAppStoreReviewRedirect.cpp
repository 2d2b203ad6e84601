/*
 * Opens the store page where the user can write a review of the running application. The item
 * identifier comes from the main bundle's information and the host from the user defaults; only
 * when both are present and form a valid URL is there a page to show. That URL goes to a
 * replaceable opener, which starts out as the default application for the URL. The menu titles are
 * produced separately and do not depend on whether a page exists.
 */
#include "KTAppStoreReviewRedirect.h"

#include <KTUIKit/Application/KTApplicationFolders.h>
#include <KTUIKit/Logging.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <KTUIKit/Workspace/KTBrowserIntegration.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

using namespace Qt::StringLiterals;

KTAppStoreReviewRedirect::KTAppStoreReviewRedirect()
    : m_opener(&openURLInDefaultApplication)
{
    platform::checkMainThread("KTAppStoreReviewRedirect");
}

KTAppStoreReviewRedirect &KTAppStoreReviewRedirect::shared()
{
    // Allocated once on first use and never deleted, so the object stays usable while other static
    // objects are destroyed at exit.
    static KTAppStoreReviewRedirect *redirect = new KTAppStoreReviewRedirect;
    return *redirect;
}

std::optional<QString> KTAppStoreReviewRedirect::appStoreItemIdentifier() const
{
    const QVariant value = platform::Bundle::mainBundle().infoValue(appStoreItemIdentifierInfoDictionaryKey);
    // The type is checked first because toString() would also convert a number: an identifier
    // stored as a number counts as absent, just like an empty string.
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> KTAppStoreReviewRedirect::appStoreHost()
{
    const auto host = platform::UserDefaults::standard().stringForKey(appStoreHostDefaultsKey);
    // An empty host is treated like a missing one, so callers need to test only for a value.
    if (!host || host->isEmpty())
        return std::nullopt;
    return host;
}

std::optional<QUrl> KTAppStoreReviewRedirect::writeReviewURL(const QString &identifier, const QString &host)
{
    if (identifier.isEmpty() || host.isEmpty())
        return std::nullopt;
    // The identifier "42" gives the path /app/id42 with the query action=write-review. Strict mode
    // makes the URL invalid when a part holds a forbidden character such as a space, where the
    // default mode would try to repair it.
    const QUrl url(u"macappstore://"_s + host + u"/app/id"_s + identifier + u"?action=write-review"_s, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> KTAppStoreReviewRedirect::writeReviewURL() const
{
    const auto identifier = appStoreItemIdentifier();
    const auto host = appStoreHost();
    if (!identifier || !host)
        return std::nullopt;
    return writeReviewURL(*identifier, *host);
}

void KTAppStoreReviewRedirect::showWriteReviewPage(QObject *)
{
    platform::checkMainThread("KTAppStoreReviewRedirect::showWriteReviewPage");
    const auto url = writeReviewURL();
    // A missing identifier, a missing host and an invalid URL all end here: a log entry is written
    // and the user sees nothing.
    if (!url) {
        qCInfo(lcKTUIKit, "There is no store page to review this application on");
        return;
    }
    // An empty opener is allowed and makes the call do nothing.
    if (m_opener)
        m_opener(*url);
}

// Replaces the opener for all later calls; the shared object keeps it until it is set again.
void KTAppStoreReviewRedirect::setURLOpener(URLOpener opener)
{
    m_opener = std::move(opener);
}

QString KTAppStoreReviewRedirect::localizedRateAndReviewTitle()
{
    return KTUIKitLocalizedString(u"Rate and Review"_s);
}

QString KTAppStoreReviewRedirect::localizedApplicationSpecificRateAndReviewTitle()
{
    return localizedApplicationSpecificRateAndReviewTitle(ktApplicationName());
}

QString KTAppStoreReviewRedirect::localizedApplicationSpecificRateAndReviewTitle(const QString &applicationName)
{
    if (applicationName.isEmpty())
        return localizedRateAndReviewTitle();
    // The placeholder is filled after the lookup, so one translation serves every application name
    // and can place the name where its language needs it. In English, "Daily" gives "Rate and
    // Review Daily".
    return KTUIKitLocalizedString(u"Rate and Review %@"_s).replace(u"%@"_s, applicationName);
}
