#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <KTUIKit/Controllers/KTViewController.h>
#include <KTUIKit/Controllers/KTWebContent.h>
#include <KTUIKit/Web/KTNavigationPolicy.h>
#include <KTUIKit/Web/KTWebContentViewControllerDelegate.h>
#include <KTUIKit/Web/KTWebViewDelegate.h>

#include <Platform/Core/Dispatch/SerialQueue.h>
#include <Platform/Core/Dispatch/WorkItem.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class KTAppearanceSensitiveWKWebView;

/**
 * Shows one piece of web content (an HTML string, a remote page or a local file) in a kit web view: loads it,
 * keeps links that leave the page out of the view (http and https go to the browser), measures the content
 * after every finished load and tells its delegate, lets a caller wait for the first load with a time-out,
 * runs scripts and pages the content. HTML strings load with the page's own scripts off. Main thread only.
 */
class KTUIKITWEB_EXPORT KTWebContentViewController : public KTViewController, public KTWebViewDelegate
{
    Q_OBJECT
public:
    /** The user agent the controller's pages present (servers may rely on it). */
    static QString userAgent();

    KTWebContentViewController(
        const KTWebContent &content, std::weak_ptr<KTWebContentViewControllerDelegate> delegate, bool disableDefaultDarkModeStyles, QObject *parent = nullptr);
    ~KTWebContentViewController() override;

    /** The web view (loading the controller's view first). */
    KTAppearanceSensitiveWKWebView *webView();
    const KTWebContent &windowContent() const { return m_windowContent; }
    bool contentHasLoaded() const { return m_contentHasLoaded; }

    /** Calls \a handler once the content is ready (at once when it is), or after \a timeout seconds at the latest. */
    virtual void whenReady(double timeout, std::function<void()> handler);
    virtual void fireContentReadyHandler();
    virtual void replaceWebContent(const KTWebContent &updatedContent);

    /**
     * Measures the loaded content again and tells the delegate as after a load (for a view that was hidden when
     * its page finished: the engine lays a page out at its view's size only once the view is on screen).
     */
    void measureContentAgain();

    /** Scrolls a page up or down when there is room; \a completion learns whether it scrolled. */
    void scrollPageUpIfPossible(std::function<void(bool)> completion);
    void scrollPageDownIfPossible(std::function<void(bool)> completion);
    /** Evaluates \a script in the page (its own world when its scripts run, else the application's). */
    void evaluateJavaScript(const QString &script, std::function<void(const QVariant &)> completion = {});

    /** The policy the controller answers before asking its delegate, and whether a cancelled link is opened outside. */
    struct PolicyDecision
    {
        KTNavigationPolicy policy;
        bool opensOutside;
    };
    static PolicyDecision defaultPolicy(const platform::WebPage::NavigationAction &action);
    /** Whether a clicked link leaves the page it was clicked on (an anchor of the same page does not). */
    static bool linkLeavesPage(const QUrl &source, const QUrl &target);
    /** Decides a navigation as the page's policy does: default, then the delegate, then the outside opening. */
    KTNavigationPolicy decideNavigation(const platform::WebPage::NavigationAction &action);

    /** The context-menu filter (the web view's menu hook). */
    QMenu *ktWebViewMenu(KTAppearanceSensitiveWKWebView *webView, QMenu *menu, QContextMenuEvent *event) override;
    /** Whether an item of that number survives the filter. */
    static bool keepsContextMenuItem(int tag, bool debuggingEnabled);

    /** The measuring script: the content's width and height in CSS pixels, its mode and its title. */
    static QString measuringScript();

Q_SIGNALS:
    /** After the delegate heard of a finished load (tests and hosts that wait). */
    void contentDidFinishLoading(const QString &title, QSizeF size);

protected:
    virtual void setupWebView(bool disableDefaultDarkModeStyles);
    virtual void loadHTMLPage();
    void loadView() override;
    void viewDidLoad() override;

private:
    void webViewDidFinish();
    void queryScroll(std::function<void(std::optional<std::pair<bool, bool>>)> completion);

    QPointer<KTAppearanceSensitiveWKWebView> m_internalWebView;
    KTWebContent m_windowContent;
    std::weak_ptr<KTWebContentViewControllerDelegate> m_webContentDelegate;
    std::unique_ptr<platform::SerialQueue> m_exclusiveQueue;
    std::function<void()> m_contentReadyHandler;
    std::optional<platform::WorkItem> m_timeoutWorkItem;
    bool m_contentHasLoaded = false;
    quint64 m_measurement = 0;
    // Expires with the members, before the base class deletes the view: the page's destructor answers the
    // measurement still pending, and that answer must not reach a controller that is half gone.
    std::shared_ptr<bool> m_lifetime = std::make_shared<bool>(true);
};
