#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <KTUIKit/Web/KTAsyncJavaScriptError.h>

#include <Platform/Web/WebPage.h>
#include <Platform/Web/WebViewConfiguration.h>

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QVariant>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <optional>

class KTWebViewDelegate;

/**
 * The kit's base web view: light and dark page styles that follow the view's appearance, pages kept
 * invisible until laid out, a bridge that awaits an asynchronous script function and hands back its result
 * or what it threw, control of wheel forwarding and of the context menu, the web-debugging switch
 * ("KTWebKitDebuggingEnabled"), and links asking for a new window handed to the browser (http and https
 * only). The kit's scripts run in the application's isolated world. Main thread only.
 */
class KTUIKITWEB_EXPORT KTAppearanceSensitiveWKWebView : public QWebEngineView
{
    Q_OBJECT
public:
    /** (result, error): a result, an error, or neither (the page answered something that is not a result). */
    using AsyncCompletion = std::function<void(const std::optional<QVariant> &result, const std::optional<KTAsyncJavaScriptError> &error)>;

    /** The user default that makes kit web views inspectable. */
    static QString debuggingEnabledDefaultsKey();
    static bool isDebuggingEnabled();

    KTAppearanceSensitiveWKWebView(const platform::WebViewConfiguration &configuration, bool disableDefaultDarkModeStyles, QWidget *parent = nullptr);
    ~KTAppearanceSensitiveWKWebView() override;

    platform::WebPage *webPage() const { return m_page; }
    platform::ScriptMessageRouter *scriptMessageRouter() const { return m_page->scriptMessageRouter(); }

    KTWebViewDelegate *delegate() const { return m_delegate; }
    /** Not owned; the delegate outlives the view or clears itself. */
    void setDelegate(KTWebViewDelegate *delegate) { m_delegate = delegate; }

    bool isEditable() const { return m_isEditable; }
    void setEditable(bool editable) { m_isEditable = editable; }
    bool disableDefaultDarkModeStyles() const { return m_disableDefaultDarkModeStyles; }
    /** Whether developer extras (Inspect, a developer-tools window) are on: the debugging switch at creation. */
    bool isInspectable() const { return m_inspectable; }

    bool scrollEnabled() const { return m_scrollEnabled; }
    /** When false, wheel events pass to the parent widget instead of scrolling the page. */
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }

    bool isLoading() const { return m_isLoading; }

    /**
     * Whether the page is drawn on the view's own window colour (following its appearance) rather than on a
     * transparent background. A view that fills a window draws its background: a page with an opaque body laid
     * over a transparent background is never composited onto the screen by the engine's software path, which
     * left a dark page blank.
     */
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);
    /**
     * The colour drawn behind the page in place of the window's, whatever the appearance; nothing: the window's.
     * For someone else's page drawn as the web draws it (without the dark styles): on white, as its text expects.
     */
    const std::optional<QColor> &fixedPageBackground() const { return m_fixedPageBackground; }
    void setFixedPageBackground(const std::optional<QColor> &colour);

    /** Calls the page's dark or light switch for the view's effective appearance; nothing while loading. */
    virtual void updateContentForEffectiveAppearance();

    /**
     * Runs \a functionBody, the body of an asynchronous function, in the application's world of the page and
     * calls \a completion once with its awaited result, or with what it threw.
     */
    virtual void ktInvokeAsyncJavaScriptFunction(const QString &functionBody, AsyncCompletion completion);

    /** Answers an in-page script's wish for a new window: an http(s) URL goes to the browser, nothing else. */
    void handleNewWindowRequest(const QUrl &url);

Q_SIGNALS:
    /** The effective appearance changed between light and dark. */
    void effectiveAppearanceChanged();
    /** The page's content process ended (crashed or was killed). */
    void webContentProcessDidTerminate();

protected:
    virtual void configureWebViewUserStyles();

    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void commonSetup();
    void viewDidChangeEffectiveAppearance();
    void applyPageBackground();
    void watchFocusProxy();
    void receiveAsyncMessage(const QString &handlerName, const QVariant &body);

    platform::WebPage *m_page = nullptr;
    KTWebViewDelegate *m_delegate = nullptr;
    bool m_isEditable = false;
    bool m_didInitialize = false;
    bool m_disableDefaultDarkModeStyles = false;
    bool m_scrollEnabled = true;
    bool m_inspectable = false;
    bool m_isLoading = false;
    bool m_drawsBackground = false;
    std::optional<QColor> m_fixedPageBackground;
    std::optional<bool> m_lastDark;
    QHash<QString, AsyncCompletion> m_asyncJavascriptCallbacks;
    // Expires with the members, before the base class deletes the page: the page's destructor answers the
    // script evaluations still pending, and those answers must not reach a view that is half gone.
    std::shared_ptr<bool> m_lifetime = std::make_shared<bool>(true);
    QPointer<QWidget> m_watchedFocusProxy;
    QPointer<QWebEngineView> m_developerTools;
};
