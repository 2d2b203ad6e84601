#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <KTUIKit/Alerts/KTPresentationContext.h>
#include <KTUIKit/Controllers/KTViewController.h>
#include <KTUIKit/Web/KTWebContentViewController.h>
#include <KTUIKit/Web/KTWebContentViewControllerDelegate.h>
#include <KTUIKit/Web/KTWebWindowController.h>

#include <QList>
#include <QNetworkCookie>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

/**
 * The New York Times' web sign-in: the publisher's sign-in page in a window of its own (in the persistent web
 * profile, so the session outlives it), with the detection script of the factory list running in its pages.
 * When the script posts {action: "loginCompleted"} to "loginPanelMessageHandler", the session cookies named
 * "NYT-S" are taken from the profile's cookie store (HttpOnly ones included) and the window closes.
 *
 * The script runs in the application's isolated world, where window.webkit.messageHandlers.loginPanelMessageHandler
 * is provided, and only in pages whose host ends with publisherDomainSuffix(). Links of the publisher whose path
 * begins with "/auth" stay in the window.
 *
 * The handler given to present() is called exactly once, when the window has closed, with whether a cookie was
 * captured (cookieString() then holds it). Main thread only.
 */
class VANTRELUI_EXPORT NewYorkTimesAuthenticationViewController : public KTViewController
{
    Q_OBJECT
public:
    /** The name under which the page's script posts its messages. */
    static inline const QString MessageHandlerName = QStringLiteral("loginPanelMessageHandler");
    /** The cookie a signed-in subscriber's downloads carry. */
    static inline const QByteArray SessionCookieName = QByteArrayLiteral("NYT-S");

    NewYorkTimesAuthenticationViewController(const QUrl &loginPageURL, const QString &authenticationDetectionScript, QObject *parent = nullptr);
    ~NewYorkTimesAuthenticationViewController() override;

    /** The publisher's domain suffix (a leading dot and its web domain): ".nytimes.com" unless set for the process. */
    static QString publisherDomainSuffix();
    static void setPublisherDomainSuffix(const std::optional<QString> &suffix);
    /**
     * Whether \a url may be shown as the sign-in page: https (or http to a loopback name) on a host that ends
     * with the publisher's domain suffix. The page comes with the factory list, which the maker's service replaces.
     */
    static bool isAcceptableLoginPage(const QUrl &url);
    /** What the application installs with PuzzleAggregator::setNewYorkTimesSignInPresenter(): one sheet per sign-in. */
    static PuzzleAggregator::NewYorkTimesSignInPresenter signInPresenter();

    const QUrl &loginPageURL() const { return m_loginPageURL; }
    const QString &authenticationDetectionScript() const { return m_authenticationDetectionScript; }
    /** The captured cookies as "NYT-S=value" pairs joined by "; " (empty: none). */
    const QString &cookieString() const { return m_cookieString; }
    KTWebContentViewController *webContentViewController() const { return m_webContentViewController; }
    KTWebWindowController *webWindowController() const { return m_webWindowController; }

    /**
     * Shows the sign-in: a sheet on \a context's window, else (on the next turn of the main queue) a centred,
     * application-modal window whose session lets timers and network answers run. \a completionHandler replaces
     * an earlier one.
     */
    void present(const std::optional<KTPresentationContext> &context, std::function<void(bool signedIn)> completionHandler);
    /** The application-modal presentation; returns when the window has closed. */
    void presentModally();

    /** A message the page posted to "loginPanelMessageHandler". */
    void receiveScriptMessage(const QVariant &body);
    /** Links of the publisher whose path begins with "/auth" are followed in the window; the rest as proposed. */
    KTNavigationPolicy navigationPolicy(KTNavigationPolicy defaultPolicy, const platform::WebPage::NavigationAction &action) const;
    /** The detection script as it is installed: behind the host guard, with the message handler it posts to. */
    static QString guardedDetectionScript(const QString &script, const QString &domainSuffix);

private:
    class ContentDelegate;

    void closeWindow();
    void windowWillClose();
    void cleanUp();
    void mirrorCookie(const QNetworkCookie &cookie, bool added);

    QUrl m_loginPageURL;
    QString m_authenticationDetectionScript;
    std::function<void(bool)> m_completionHandler;
    bool m_didRunCleanupAfterDismissal = false;
    bool m_presentedAsSheet = false;
    QString m_cookieString;
    std::shared_ptr<ContentDelegate> m_contentDelegate;
    QPointer<KTWebContentViewController> m_webContentViewController;
    QPointer<KTWebWindowController> m_webWindowController;
    /** The profile's cookies as its store announced them since this sheet was made. */
    QList<QNetworkCookie> m_cookies;
};
