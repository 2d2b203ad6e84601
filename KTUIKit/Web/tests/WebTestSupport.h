#pragma once

#include <KTUIKit/Web/KTAppearanceSensitiveWKWebView.h>

#include <QString>
#include <QVariant>
#include <QWebEngineScript>

#include <functional>
#include <optional>

class QWebEnginePage;

namespace webtest
{

/** Waits (running the event loop) until \a condition holds or \a seconds of real time have passed. */
bool waitUntil(const std::function<bool()> &condition, int seconds = 180);
/** Loads \a html and waits for the finished load; false when it did not finish. */
bool loadHTML(QWebEnginePage *page, const QString &html, const QUrl &baseURL = {});
/** Evaluates \a script and waits for its value; none when it did not answer. */
std::optional<QVariant> evaluate(QWebEnginePage *page, const QString &script, quint32 world = QWebEngineScript::ApplicationWorld);

/** The outcome of an asynchronous call of the kit's bridge. */
struct AsyncOutcome
{
    bool finished = false;
    std::optional<QVariant> result;
    std::optional<KTAsyncJavaScriptError> error;
};
AsyncOutcome invokeAsync(KTAppearanceSensitiveWKWebView *view, const QString &functionBody);

} // namespace webtest
