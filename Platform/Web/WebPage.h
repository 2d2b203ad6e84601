#pragma once

#include <PlatformWeb/platformweb_export.h>

#include <Platform/Web/WebViewConfiguration.h>

#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class QWebChannel;

namespace platform
{

/**
 * A page made from a WebViewConfiguration: its settings, the application's user scripts, and the script
 * message router on a web channel of the application's isolated world. Navigation requests go through an
 * optional policy; requests for new windows create none (they are reported through newWindowRequested).
 */
class PLATFORMWEB_EXPORT WebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    struct NavigationAction
    {
        QUrl url;
        NavigationType type = NavigationTypeOther;
        bool isMainFrame = true;
        /** The page's URL when the request was made (the source of a link). */
        QUrl sourceUrl;
    };
    /** Answers whether the page follows the navigation. */
    using NavigationPolicy = std::function<bool(const NavigationAction &)>;

    explicit WebPage(const WebViewConfiguration &configuration, QObject *parent = nullptr);
    ~WebPage() override;

    ScriptMessageRouter *scriptMessageRouter() const { return m_router; }
    const WebViewConfiguration &configuration() const { return m_configuration; }
    /** Adds a user script now; it runs from the next load. */
    void addUserScript(const QWebEngineScript &script);

    void setNavigationPolicy(NavigationPolicy policy) { m_navigationPolicy = std::move(policy); }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber, const QString &sourceID) override;

private:
    WebViewConfiguration m_configuration;
    ScriptMessageRouter *m_router = nullptr;
    QWebChannel *m_channel = nullptr;
    NavigationPolicy m_navigationPolicy;
};

} // namespace platform
