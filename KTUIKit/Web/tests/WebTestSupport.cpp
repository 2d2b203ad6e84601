/*
 * Turns the web engine's callbacks into blocking calls, so that a test reads from top to bottom.
 * The helpers start their work and then run the event loop through waitUntil(), which gives up at
 * its time limit.
 */
#include "WebTestSupport.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <memory>

namespace webtest
{

bool waitUntil(const std::function<bool()> &condition, int seconds)
{
    return QTest::qWaitFor(condition, seconds * 1000);
}

bool loadHTML(QWebEnginePage *page, const QString &html, const QUrl &baseURL)
{
    // Connected before setHtml() so the finish cannot be missed; a load that finishes with failure
    // also returns false.
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    page->setHtml(html, baseURL);
    return waitUntil([&] { return !finished.isEmpty(); }) && finished.first().first().toBool();
}

std::optional<QVariant> evaluate(QWebEnginePage *page, const QString &script, quint32 world)
{
    // Shared with the callback, so an answer arriving after the wait gave up still has somewhere
    // valid to go.
    auto answer = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, world, [answer](const QVariant &value) { *answer = value; });
    if (!waitUntil([&] { return answer->has_value(); }))
        return std::nullopt;
    return *answer;
}

AsyncOutcome invokeAsync(KTAppearanceSensitiveWKWebView *view, const QString &functionBody)
{
    auto outcome = std::make_shared<AsyncOutcome>();
    view->ktInvokeAsyncJavaScriptFunction(functionBody, [outcome](const std::optional<QVariant> &result, const std::optional<KTAsyncJavaScriptError> &error) {
        outcome->finished = true;
        outcome->result = result;
        outcome->error = error;
    });
    waitUntil([&] { return outcome->finished; });
    return *outcome;
}

} // namespace webtest
