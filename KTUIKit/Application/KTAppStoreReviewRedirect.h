#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

class QObject;

/**
 * A command to rate and review the application in a store: its menu titles and the store's write-a-review
 * page. The page is built from the store item identifier in the main bundle's information
 * ("KTAppStoreItemIdentifier") and the store's host, a user-defaults setting ("KTAppStoreHost") with no value
 * built in. Without either there is no page and showWriteReviewPage() opens nothing. Main thread only.
 */
class KTUIKIT_EXPORT KTAppStoreReviewRedirect
{
public:
    static inline const QString appStoreItemIdentifierInfoDictionaryKey = QStringLiteral("KTAppStoreItemIdentifier");
    static inline const QString appStoreHostDefaultsKey = QStringLiteral("KTAppStoreHost");

    using URLOpener = std::function<void(const QUrl &)>;

    KTAppStoreReviewRedirect();
    static KTAppStoreReviewRedirect &shared();

    /** The main bundle's store item identifier, if it names one. */
    std::optional<QString> appStoreItemIdentifier() const;
    /** The store host of the setting, if one is set. */
    static std::optional<QString> appStoreHost();
    /** "macappstore://<host>/app/id<identifier>?action=write-review"; none without both or when that is no URL. */
    static std::optional<QUrl> writeReviewURL(const QString &identifier, const QString &host);
    std::optional<QUrl> writeReviewURL() const;
    /** Opens the write-review page when there is one (the sender is ignored); otherwise logs that there is none. */
    void showWriteReviewPage(QObject *sender);

    /** What opens the page: openURLInDefaultApplication() unless replaced (tests). */
    void setURLOpener(URLOpener opener);

    static QString localizedRateAndReviewTitle();
    /** "Rate and Review <application name>", or the plain title when the name is empty. */
    static QString localizedApplicationSpecificRateAndReviewTitle();
    static QString localizedApplicationSpecificRateAndReviewTitle(const QString &applicationName);

private:
    URLOpener m_opener;
};
