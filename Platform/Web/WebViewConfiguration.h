#pragma once

#include <Platform/Web/ScriptMessageRouter.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QWebEngineScript>

class QWebEngineProfile;

namespace platform
{

/**
 * What a web view is made with: its profile, whether the page's own scripts run, the application's user
 * scripts and its script message handlers. Delegates extend it before the view exists. User scripts meant
 * to reach the handlers run in QWebEngineScript::ApplicationWorld, the only world with the web channel.
 */
struct WebViewConfiguration
{
    /** Null: the off-the-record profile. */
    QWebEngineProfile *profile = nullptr;
    /** Whether scripts of the page itself run; the application's user scripts and runJavaScript do either way. */
    bool javaScriptEnabled = true;
    bool javaScriptCanOpenWindowsAutomatically = false;
    /** Developer tools (the Inspect item of the context menu and a developer-tools window). */
    bool developerExtrasEnabled = false;
    /** Added to the page in this order. */
    QList<QWebEngineScript> userScripts;
    /** Registered on the view's router when the view is made. */
    QList<QPair<QString, ScriptMessageRouter::Handler>> messageHandlers;

    /** A user script in the application's world: main frame only unless \a allFrames. */
    static QWebEngineScript userScript(const QString &name, const QString &source, QWebEngineScript::InjectionPoint injectionPoint, bool allFrames = false)
    {
        QWebEngineScript script;
        script.setName(name);
        script.setSourceCode(source);
        script.setInjectionPoint(injectionPoint);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setRunsOnSubFrames(allFrames);
        return script;
    }

    void addUserScript(const QWebEngineScript &script) { userScripts.append(script); }
    void addScriptMessageHandler(const QString &name, ScriptMessageRouter::Handler handler) { messageHandlers.append({name, std::move(handler)}); }
};

} // namespace platform
