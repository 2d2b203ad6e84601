#include "HTTPTestSupport.h"

#include <KTFoundation/Authentication/KTAuthenticationCredential.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Network/URLError.h>

#include <gtest/gtest.h>

using namespace httptest;
using namespace Qt::StringLiterals;

namespace
{

// A request whose response fields the test sets directly.
class AnsweredRequest : public KTHTTPRequest
{
public:
    explicit AnsweredRequest(const QUrl &url)
        : KTHTTPRequest(url)
    {
    }
    void answer(const std::optional<QByteArray> &data, const QMap<QString, QString> &headers)
    {
        setResponseData(data);
        setResponseHeaders(headers);
    }
};

} // namespace

TEST(KTHTTPRequest, NewRequestValues)
{
    const auto request = KTHTTPRequest::requestWithURL(QUrl(u"https://example.org/puzzles"_s));
    EXPECT_EQ(request->httpMethod(), u"GET"_s);
    EXPECT_EQ(request->status(), KTHTTPRequestStatus::notSent);
    EXPECT_EQ(request->responseStatusCode(), -1);
    EXPECT_TRUE(request->followsRedirects());
    EXPECT_TRUE(request->requestHeaders().isEmpty());
    EXPECT_TRUE(request->usesSharedCookieStorage());
    EXPECT_FALSE(request->usernameForBasicHTTPAuth());
    EXPECT_FALSE(request->passwordForBasicHTTPAuth());
    EXPECT_EQ(request->timeoutInterval(), 90.0);

    const auto withUser = KTHTTPRequest::requestWithURL(QUrl(u"https://ann:s%C3%A9cret@example.org/"_s));
    EXPECT_EQ(withUser->usernameForBasicHTTPAuth(), u"ann"_s);
    EXPECT_EQ(withUser->passwordForBasicHTTPAuth(), u"sécret"_s);

    EXPECT_EQ(ktHTTPRequestStatus(4), KTHTTPRequestStatus::finished);
    for (qint64 raw : {1, 3, 8, -1})
        EXPECT_FALSE(ktHTTPRequestStatus(raw)) << raw;
}

TEST(KTHTTPRequest, TimeOutSettingAndUserAgent)
{
    struct Case
    {
        const char *name;
        QVariant value;
        double expected;
    };
    const Case cases[] = {{"thirty", 30, 30.0}, {"fraction", 12.5, 12.5}, {"text", u"soon"_s, 90.0}, {"missing", QVariant(), 90.0}};
    for (const Case &c : cases) {
        std::optional<ScopedDefault> setting;
        if (c.value.isValid())
            setting.emplace(u"KTNetworkingTimeoutDuration"_s, c.value);
        EXPECT_EQ(KTHTTPRequest::requestWithURL(QUrl(u"https://example.org/"_s))->timeoutInterval(), c.expected) << c.name;
    }

    // The kit's own agent names the application's home page until the application sets its own.
    {
        ScopedDefault homePage(u"KTApplicationHomePageURL"_s, u"https://vantrel.example/"_s);
        EXPECT_EQ(KTHTTPRequest::defaultUserAgent(), u"Fenwary Software/KTWebClientCore (Mac OS X/iOS; https://vantrel.example/)"_s);
    }
    KTHTTPRequest::setDefaultUserAgent(u"Vantrel/1.0"_s);
    EXPECT_EQ(KTHTTPRequest::requestWithURL(QUrl(u"https://example.org/"_s))->userAgent(), u"Vantrel/1.0"_s);
}

TEST(KTHTTPRequest, CookieExemptHost)
{
    const QUrl url(u"https://games.example.org/daily"_s);
    for (const auto &[setting, uses] :
        {std::pair {QVariant(), true}, {QVariant(u""_s), true}, {QVariant(u"example.org"_s), false}, {QVariant(u"other.net"_s), true}}) {
        std::optional<ScopedDefault> exempt;
        if (setting.isValid())
            exempt.emplace(u"KTCookieExemptHostName"_s, setting);
        EXPECT_EQ(KTHTTPRequest::requestWithURL(url)->usesSharedCookieStorage(), uses) << setting.toString().toStdString();
    }
}

TEST(KTHTTPRequest, PlatformRequestFromTheConfiguration)
{
    const auto request = KTHTTPRequest::requestWithURL(QUrl(u"https://example.org/post"_s));
    request->setHTTPMethod(u"POST"_s);
    request->setPostData(QByteArray("12345"));
    request->setUserAgent(QString());
    request->setRequestHeaderValue(u"first"_s, u"X-Merged"_s);
    request->addRequestHeaders({{u"X-Merged"_s, u"second"_s}});
    request->setRequestHeaderValue(42, u"X-Number"_s);
    request->setUsesSharedCookieStorage(false);

    platform::URLRequest built = request->requestForCurrentConfiguration();
    EXPECT_EQ(built.httpMethod(), u"POST"_s);
    EXPECT_EQ(built.httpBody(), QByteArray("12345"));
    EXPECT_EQ(built.valueForHTTPHeaderField(u"Content-Length"_s), u"5"_s);
    EXPECT_FALSE(built.valueForHTTPHeaderField(u"User-Agent"_s));
    EXPECT_FALSE(built.valueForHTTPHeaderField(u"Content-Type"_s));
    EXPECT_EQ(built.valueForHTTPHeaderField(u"X-Merged"_s), u"second"_s);
    EXPECT_FALSE(built.valueForHTTPHeaderField(u"X-Number"_s));
    EXPECT_FALSE(built.httpShouldHandleCookies());
    EXPECT_EQ(built.cachePolicy(), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);

    request->setRequestContentType(u"text/plain"_s);
    request->setRequestHeaderValue(u"99"_s, u"Content-Length"_s);
    built = request->requestForCurrentConfiguration();
    EXPECT_EQ(built.valueForHTTPHeaderField(u"Content-Length"_s), u"99"_s) << "the caller's field wins";
    EXPECT_EQ(built.valueForHTTPHeaderField(u"Content-Type"_s), u"text/plain"_s);
}

TEST(KTHTTPRequest, URLWithoutHostFailsWithoutReachingTheNetwork)
{
    const auto request = KTHTTPRequest::requestWithURL(QUrl(u"file:///tmp/puzzle.puz"_s));
    NotificationCounter notifications(request.get());
    EXPECT_EQ(sendAndWait(request), 1);
    EXPECT_EQ(request->status(), KTHTTPRequestStatus::failed);
    ASSERT_TRUE(request->networkingError());
    EXPECT_EQ(request->networkingError()->code(), KTNetworkingErrorCodeNoHost);
    EXPECT_EQ(notifications.sent, 0);
    EXPECT_EQ(notifications.received, 1);
}

TEST(KTHTTPRequest, NotFoundIsAFinishedExchangeWithAnHTTPError)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/missing", ScriptedResponse::text(404, QByteArray(500, 'n')));
    const auto request = KTHTTPRequest::requestWithURL(server.url(u"/missing"_s));
    NotificationCounter notifications(request.get());
    EXPECT_EQ(sendAndWait(request), 1);
    EXPECT_TRUE(request->succeeded());
    EXPECT_EQ(request->status(), KTHTTPRequestStatus::finished);
    EXPECT_TRUE(request->finishedReading());
    EXPECT_EQ(request->responseStatusCode(), 404);
    ASSERT_TRUE(request->networkingError());
    EXPECT_EQ(request->networkingError()->code(), KTNetworkingErrorCodeHTTPStatus);
    EXPECT_EQ(request->networkingError()->userInfo().value(platform::Error::LocalizedDescriptionKey).toString(), QString(200, u'n'));
    EXPECT_EQ(request->errorString(), u"The specified URL could not be found (HTTP status 404)."_s);
    EXPECT_EQ(notifications.sent, 1);
    EXPECT_EQ(notifications.received, 1);
    EXPECT_FALSE(request->sessionDataTask());
    EXPECT_EQ(request->stringForResponseHeaderNamed(u"Content-Type"_s), u"text/plain; charset=utf-8"_s);
}

TEST(KTHTTPRequest, ErrorTextCutInsideACharacterIsDropped)
{
    LoopbackHTTPServer server;
    // 199 ASCII bytes, then "é": byte 200 is the first half of the two-byte character.
    server.setResponse("GET", "/cut", ScriptedResponse::text(500, QByteArray(199, 'a') + "\xC3\xA9 rest"));
    const auto request = KTHTTPRequest::requestWithURL(server.url(u"/cut"_s));
    sendAndWait(request);
    ASSERT_TRUE(request->networkingError());
    EXPECT_FALSE(request->networkingError()->userInfo().contains(platform::Error::LocalizedDescriptionKey));
    EXPECT_EQ(request->networkingError()->localizedDescription(), u"Unexpected response code 500"_s);
}

TEST(KTHTTPRequest, TheSharedManagersDelegateIsTheLastRequestSent)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/", ScriptedResponse::text(200, "ok"));
    const auto first = KTHTTPRequest::requestWithURL(server.url());
    const auto second = KTHTTPRequest::requestWithURL(server.url());
    sendAndWait(first);
    sendAndWait(second);
    EXPECT_EQ(KTHTTPRequest::defaultHTTPSessionManager()->delegate(), std::static_pointer_cast<KTHTTPSessionDelegate>(second));
    EXPECT_EQ(first->httpSessionManager(), KTHTTPRequest::defaultHTTPSessionManager());
    EXPECT_EQ(server.connectionCount(), 1) << "requests share the session's kept-alive connection";
}

TEST(KTHTTPRequest, AsynchronousSendFinishesAfterTheCompletion)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/", ScriptedResponse::text(200, "ok"));
    auto request = KTHTTPRequest::requestWithURL(server.url());
    QFuture<std::shared_ptr<KTHTTPRequest>> future = request->send();
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_EQ(future.result(), request);
    EXPECT_TRUE(request->finishedReading());

    QFuture<std::shared_ptr<KTHTTPRequest>> orphaned = KTHTTPRequest::requestWithURL(server.url())->send();
    ASSERT_TRUE(waitUntil([&] { return orphaned.isFinished(); }));
    try {
        orphaned.waitForFinished();
        orphaned.result();
        ADD_FAILURE() << "a released request's send must fail";
    } catch (const platform::ErrorException &exception) {
        EXPECT_EQ(exception.error().domain(), platform::URLErrorDomain);
        EXPECT_EQ(exception.error().code(), -999);
        EXPECT_TRUE(exception.error().userInfo().isEmpty());
    }

    // The message form calls its block off the main thread, with the request or, for a released one, the error.
    auto onMain = std::make_shared<std::atomic<int>>(-1);
    request->sendWithCompletionHandler([onMain](std::shared_ptr<KTHTTPRequest> sent, std::optional<platform::Error> error) {
        *onMain = sent && !error && !platform::MainQueue::isMainThread() ? 0 : 1;
    });
    ASSERT_TRUE(waitUntil([&] { return *onMain != -1; }));
    EXPECT_EQ(*onMain, 0);

    auto failedOffMain = std::make_shared<std::atomic<int>>(-1);
    KTHTTPRequest::requestWithURL(server.url())
        ->sendWithCompletionHandler([failedOffMain](std::shared_ptr<KTHTTPRequest> sent, std::optional<platform::Error> error) {
            *failedOffMain = !sent && error && error->code() == -999 && !platform::MainQueue::isMainThread() ? 0 : 1;
        });
    ASSERT_TRUE(waitUntil([&] { return *failedOffMain != -1; }));
    EXPECT_EQ(*failedOffMain, 0);
}

TEST(KTHTTPRequest, SendFromAnotherThreadRunsOnTheMainThread)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/", ScriptedResponse::text(200, "ok"));
    const auto request = KTHTTPRequest::requestWithURL(server.url());
    Completions completions;
    platform::WorkerPool::shared().run([request, handler = completions.handler()](std::stop_token) { request->send(handler); });
    // The main thread keeps reading the request's fields while the worker sends.
    ASSERT_TRUE(waitUntil([&] {
        (void)request->status();
        (void)request->responseData();
        return *completions > 0;
    }));
    EXPECT_EQ(request->responseData(), QByteArray("ok"));
}

TEST(KTHTTPRequest, DecodingTheResponse)
{
    struct Case
    {
        const char *name;
        QByteArray contentType;
        std::optional<QByteArray> body;
        std::optional<QString> strict;
        std::optional<QString> lenient;
        bool nonText;
    };
    const Case cases[] = {
        {"quoted Latin-1", "text/html; charset=\"ISO-8859-1\"", QByteArray("caf\xE9"), u"café"_s, u"café"_s, false},
        {"upper-case marker", "text/plain; CHARSET=utf-8; format=flowed", QByteArray("caf\xC3\xA9"), u"café"_s, u"café"_s, false},
        {"unknown charset", "text/plain; charset=x-nonsense", QByteArray("caf\xC3\xA9"), u"café"_s, u"café"_s, false},
        {"invalid UTF-8", "text/plain; charset=x-nonsense", QByteArray("caf\xE9"), std::nullopt, u"café"_s, false},
        {"image in capitals", "Image/PNG", QByteArray("PNG text"), u"PNG text"_s, u"PNG text"_s, true},
        {"octet stream after a semicolon", "; application/octet-stream", QByteArray("x"), u"x"_s, u"x"_s, true},
        {"no body", "text/plain", std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const Case &c : cases) {
        auto request = KTHTTPRequest::make<AnsweredRequest>(QUrl(u"https://example.org/"_s));
        request->answer(c.body, {{u"Content-Type"_s, QString::fromLatin1(c.contentType)}});
        EXPECT_EQ(request->responseAsStrictlyDecodedString(), c.strict) << c.name;
        EXPECT_EQ(request->responseAsString(), c.lenient) << c.name;
        EXPECT_EQ(request->responseAssertsNonTextType(), c.nonText) << c.name;
        if (!c.body) {
            EXPECT_EQ(request->stringForLoggingResponseContent(), QString()) << c.name;
        } else if (c.nonText) {
            EXPECT_TRUE(request->stringForLoggingResponseContent().startsWith(u"NSData"_s)) << c.name;
        }
    }

    auto request = KTHTTPRequest::make<AnsweredRequest>(QUrl(u"https://example.org/"_s));
    for (const auto &[length, expected] : {std::pair {u"+42"_s, std::optional<qint64>(42)}, {u"42 "_s, std::nullopt}, {u"4.2"_s, std::nullopt},
             {u"-7"_s, std::optional<qint64>(-7)}, {u"99999999999999999999"_s, std::nullopt}}) {
        request->answer(QByteArray(), {{u"Content-Length"_s, length}});
        EXPECT_EQ(request->responseContentLength(), expected) << length.toStdString();
    }
    request->answer(QByteArray("[1, 2]"), {{u"Content-Type"_s, u"application/json"_s}});
    EXPECT_FALSE(request->responseAsJSONDictionary()) << "a top-level array is no dictionary";
    request->answer(QByteArray("{\"a\": 1}"), {});
    ASSERT_TRUE(request->responseAsJSONDictionary());
    EXPECT_EQ(request->responseAsJSONDictionary()->value(u"a"_s).toInt(), 1);
    EXPECT_FALSE(request->responseContentType());
    request->answer(QByteArray(), {{u"Content-Type"_s, u"text/plain"_s}});
    EXPECT_FALSE(request->stringForResponseHeaderNamed(u"content-type"_s)) << "another letter case finds nothing";
}

TEST(KTHTTPRequest, RequestBodyTextAndMIMEType)
{
    const auto request = KTHTTPRequest::requestWithURL(QUrl(u"https://example.org/"_s));
    EXPECT_FALSE(request->postDataAsString());
    EXPECT_EQ(request->stringForLoggingRequestContent(), QString());
    request->setPostData(QByteArray());
    EXPECT_EQ(request->stringForLoggingRequestContent(), QString()) << "an empty body is no dump";
    request->setPostData(QByteArray("\xFF\xFExy"));
    EXPECT_FALSE(request->postDataAsString());
    EXPECT_TRUE(request->stringForLoggingRequestContent().startsWith(u"NSData 4 bytes"_s));
    request->setPostDataFromString(u"naïve"_s);
    EXPECT_EQ(request->stringForLoggingRequestContent(), u"naïve"_s);

    EXPECT_FALSE(request->requestContentMIMEType());
    request->setRequestContentType(u"multipart/form-data; boundary=x"_s);
    EXPECT_EQ(request->requestContentMIMEType(), u"multipart/form-data"_s);
    request->setRequestContentType(u" text/plain"_s);
    EXPECT_EQ(request->requestContentMIMEType(), u" text/plain"_s);
}

TEST(KTHTTPRequest, EventsDiagnosticsAndDescription)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/e", ScriptedResponse::text(503, "busy"));
    const auto request = KTHTTPRequest::requestWithURL(server.url(u"/e"_s));
    sendAndWait(request);

    const auto sent = request->eventForLoggingRequest();
    EXPECT_EQ(sent->eventPhase, KTNetworkLoggingEventPhase::request);
    EXPECT_EQ(sent->diagnostics.size(), 2);
    EXPECT_EQ(sent->diagnostic(KTNetworkLoggingDiagnosticName::requestURL)->stringValue(), server.url(u"/e"_s).toString());
    EXPECT_EQ(sent->diagnostic(KTNetworkLoggingDiagnosticName::httpMethod)->stringValue(), u"GET"_s);
    EXPECT_FALSE(sent->diagnostic(KTNetworkLoggingDiagnosticName::statusCode));

    const auto received = request->eventForLoggingResponse();
    EXPECT_EQ(received->eventPhase, KTNetworkLoggingEventPhase::response);
    EXPECT_EQ(received->eventContent, u"busy"_s);
    EXPECT_EQ(received->diagnostic(KTNetworkLoggingDiagnosticName::statusCode)->stringValue(), u"503"_s);
    ASSERT_TRUE(received->networkingError);
    EXPECT_EQ(received->networkingError->code(), KTNetworkingErrorCodeHTTPStatus);
    EXPECT_FALSE(received->diagnostic(KTNetworkLoggingDiagnosticName::httpMethod));

    const QString description = request->description();
    EXPECT_TRUE(description.contains(u"] HTTP GET for URL "_s + server.url(u"/e"_s).toString())) << description.toStdString();
    EXPECT_TRUE(description.contains(u"\nResponse Code: 503"_s));
    EXPECT_TRUE(description.contains(u"\nRequest Data: nil"_s));
    EXPECT_TRUE(description.contains(u"\nResponse Data: 4 bytes"_s));
}

TEST(KTHTTPRequest, NotificationsCarryTheLiveRequest)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/", ScriptedResponse::text(200, "ok"));
    auto request = KTHTTPRequest::requestWithURL(server.url());
    std::shared_ptr<KTNetworkLogging> seen;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        KTNetworkRequestSentNotification, nullptr, [&](const platform::Notification &n) { seen = ktNetworkLoggingObject(n); });
    sendAndWait(request);
    EXPECT_EQ(seen, std::static_pointer_cast<KTNetworkLogging>(request));
    seen.reset();
    const void *address = request.get();
    request.reset();
    EXPECT_FALSE(ktNetworkLoggingObject(platform::Notification {KTNetworkRequestSentNotification, address, {}})) << "a released object is not found";
    int local = 0;
    EXPECT_FALSE(ktNetworkLoggingObject(platform::Notification {KTNetworkRequestSentNotification, &local, {}})) << "an address is not an object";
}
