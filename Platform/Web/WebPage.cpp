/*
 * Builds a web engine page from a configuration and joins its scripts to the application's message
 * handlers. The constructor applies the settings, fills the router with handlers, publishes it on
 * a web channel and then installs the scripts. Later, navigation requests pass through the
 * optional policy and console messages go to the log.
 */
#include "WebPage.h"

#include "Logging.h"
#include "WebProfiles.h"

#include <QWebChannel>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

using namespace Qt::StringLiterals;

namespace platform
{

WebPage::WebPage(const WebViewConfiguration &configuration, QObject *parent)
    : QWebEnginePage(configuration.profile ? configuration.profile : WebProfiles::offTheRecordProfile(), parent)
    , m_configuration(configuration)
    , m_router(new ScriptMessageRouter(this))
    , m_channel(new QWebChannel(this))
{
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, configuration.javaScriptEnabled);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, configuration.javaScriptCanOpenWindowsAutomatically);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);

    for (const auto &[name, handler] : configuration.messageHandlers)
        m_router->addHandler(name, handler);
    m_channel->registerObject(ScriptMessageRouter::channelObjectName(), m_router);
    // Only the application's isolated world gets the channel's transport, so scripts of the page
    // itself have no way to post to the handlers.
    setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);

    QWebEngineScript bridge
        = WebViewConfiguration::userScript(u"ktMessageHandlers"_s, ScriptMessageRouter::pageScriptSource(), QWebEngineScript::DocumentCreation);
    // The bridge is injected at document creation, so a user script that runs at DocumentReady
    // already finds window.ktMessageHandlers.
    scripts().insert(bridge);
    for (const QWebEngineScript &script : configuration.userScripts)
        scripts().insert(script);
}

WebPage::~WebPage() = default;

void WebPage::addUserScript(const QWebEngineScript &script)
{
    // The stored copy is extended too, so configuration() keeps matching what is installed on the
    // page.
    m_configuration.userScripts.append(script);
    scripts().insert(script);
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!m_navigationPolicy)
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // The engine makes this call, and a std::exception must not unwind into it; a policy that
    // throws counts as a refusal.
    try {
        return m_navigationPolicy(NavigationAction {url, type, isMainFrame, this->url()});
    } catch (const std::exception &error) {
        qCWarning(lcPlatformWeb) << "Navigation policy failed:" << error.what();
        return false;
    }
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber, const QString &sourceID)
{
    if (level == ErrorMessageLevel)
        qCWarning(lcPlatformWeb).noquote() << "Page script:" << message << "at" << sourceID << lineNumber;
    else
        qCDebug(lcPlatformWeb).noquote() << "Page script:" << message << "at" << sourceID << lineNumber;
}

} // namespace platform
