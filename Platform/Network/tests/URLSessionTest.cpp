#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Network/URLSession.h>
#include <Platform/Network/URLSessionDelegate.h>
#include <Platform/Network/URLSession_p.h>

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;
using vantrel::test::waitUntil;

namespace
{

struct Outcome
{
    std::optional<QByteArray> data;
    std::optional<HTTPURLResponse> response;
    std::optional<Error> error;
    int calls = 0;
    bool onMainThread = false;

    long errorCode() const { return error ? error->code() : 0; }
    int status() const { return response ? response->statusCode() : 0; }
};

// Runs one task to its end and answers what its completion received.
std::shared_ptr<Outcome> run(URLSession &session, const URLRequest &request, const std::function<void(URLSessionDataTask &)> &prepare = {})
{
    auto outcome = std::make_shared<Outcome>();
    auto task = session.dataTask(request, [outcome](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response, std::optional<Error> error) {
        outcome->data = std::move(data);
        outcome->response = std::move(response);
        outcome->error = std::move(error);
        outcome->onMainThread = MainQueue::isMainThread();
        ++outcome->calls;
    });
    if (prepare)
        prepare(*task);
    task->resume();
    EXPECT_EQ(outcome->calls, 0) << "the completion ran inside resume()";
    EXPECT_TRUE(waitUntil([&] { return outcome->calls > 0; }));
    return outcome;
}

URLRequest requestFor(const QUrl &url, const QString &method = u"GET"_s, std::optional<QByteArray> body = std::nullopt)
{
    URLRequest request(url);
    request.setHTTPMethod(method);
    request.setHTTPBody(std::move(body));
    return request;
}

URLSessionConfiguration trustingTestAuthority()
{
    URLSessionConfiguration configuration;
    configuration.setAdditionalTrustedCertificatesForTesting({LoopbackHTTPServer::certificateAuthorityPEM()});
    return configuration;
}

// A delegate whose answers the test scripts.
class ScriptedDelegate : public URLSessionDelegate
{
public:
    std::function<std::optional<URLRequest>(const HTTPURLResponse &, const URLRequest &)> redirect
        = [](const HTTPURLResponse &, const URLRequest &proposed) { return std::optional<URLRequest>(proposed); };
    std::function<std::pair<URLSessionAuthChallengeDisposition, std::optional<URLCredential>>(const URLAuthenticationChallenge &)> challenge;
    QList<URLAuthenticationChallenge> challenges;
    QList<URLRequest> proposals;

    void willPerformHTTPRedirection(URLSession &, const std::shared_ptr<URLSessionDataTask> &, const HTTPURLResponse &response, const URLRequest &newRequest,
        std::function<void(std::optional<URLRequest>)> completion) override
    {
        proposals.append(newRequest);
        completion(redirect(response, newRequest));
    }

    void didReceiveChallenge(URLSession &, const std::shared_ptr<URLSessionDataTask> &, const URLAuthenticationChallenge &received,
        URLAuthenticationChallengeCompletion completion) override
    {
        challenges.append(received);
        if (!challenge) {
            completion(URLSessionAuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
            return;
        }
        const auto [disposition, credential] = challenge(received);
        completion(disposition, credential);
    }
};

} // namespace

TEST(URLSession, AnswersWithBodyAndNormalisedFieldsOnTheMainThread)
{
    LoopbackHTTPServer server;
    server.setResponse("POST", "/echo",
        ScriptedResponse::text(201, "made", "text/plain").withHeader("x-custom-HEADER", "1").withHeader("X-Twice", "a").withHeader("x-twice", "b"));
    URLSession session;
    const auto outcome = run(session, requestFor(server.url(u"/echo?q=1"_s), u"POST"_s, QByteArray("hello")));

    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->onMainThread);
    ASSERT_FALSE(outcome->error);
    EXPECT_EQ(outcome->status(), 201);
    EXPECT_EQ(outcome->data, QByteArray("made"));
    EXPECT_EQ(outcome->response->valueForHTTPHeaderField(u"X-Custom-Header"_s), u"1"_s);
    EXPECT_EQ(outcome->response->valueForHTTPHeaderField(u"X-Twice"_s), u"a, b"_s);
    QStringList names;
    for (const auto &field : outcome->response->allHeaderFields())
        names.append(field.first);
    EXPECT_TRUE(names.contains(u"Content-Type"_s)) << names.join(u' ').toStdString();
    EXPECT_TRUE(names.contains(u"X-Custom-Header"_s));

    ASSERT_EQ(server.requests().size(), 1);
    const auto &sent = server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/echo?q=1");
    EXPECT_EQ(sent.body, "hello");
    EXPECT_EQ(sent.header("Content-Length"), QByteArray("5"));
    // Qt's HTTP code names an agent of its own when a request names none; it cannot be left out.
    EXPECT_EQ(sent.header("User-Agent"), QByteArray("Mozilla/5.0"));
}

TEST(URLSession, HTTPErrorStatusesAreAnswersNotErrors)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/gone", ScriptedResponse::text(410, "gone"));
    server.setResponse("GET", "/broken", ScriptedResponse::text(500, "broken"));
    // Qt reports these two as a protocol failure rather than a content error.
    server.setResponse("GET", "/bad", ScriptedResponse::text(400, "bad request"));
    server.setResponse("GET", "/teapot", ScriptedResponse::text(418, "teapot"));
    URLSession session;
    for (const auto &[path, status] : {std::pair {u"/gone"_s, 410}, {u"/broken"_s, 500}, {u"/unscripted"_s, 404}, {u"/bad"_s, 400}, {u"/teapot"_s, 418}}) {
        const auto outcome = run(session, requestFor(server.url(path)));
        EXPECT_FALSE(outcome->error) << path.toStdString();
        EXPECT_EQ(outcome->status(), status);
        EXPECT_FALSE(outcome->data.value_or(QByteArray()).isEmpty());
    }
}

TEST(URLSession, ChunkedBodiesAndKeptAliveConnections)
{
    LoopbackHTTPServer server;
    ScriptedResponse chunked = ScriptedResponse::text(200, "a body long enough to need several chunks");
    chunked.chunked = true;
    server.setResponse("GET", "/chunked", chunked);
    ScriptedResponse closing = ScriptedResponse::text(200, "bye");
    closing.closeConnection = true;
    server.setResponse("GET", "/close", closing);
    URLSession session;

    EXPECT_EQ(run(session, requestFor(server.url(u"/chunked"_s)))->data, QByteArray("a body long enough to need several chunks"));
    EXPECT_EQ(run(session, requestFor(server.url(u"/chunked"_s)))->status(), 200);
    EXPECT_EQ(server.connectionCount(), 1) << "a kept-alive connection carries the second request";
    EXPECT_EQ(run(session, requestFor(server.url(u"/close"_s)))->data, QByteArray("bye"));
    EXPECT_EQ(run(session, requestFor(server.url(u"/chunked"_s)))->status(), 200);
    EXPECT_EQ(server.connectionCount(), 2) << "after \"Connection: close\" a new connection";
}

TEST(URLSession, TransportFailuresEndWithTheirURLErrors)
{
    quint16 closedPort = 0;
    {
        LoopbackHTTPServer gone;
        closedPort = gone.port();
    }
    LoopbackHTTPServer server;
    ScriptedResponse silent;
    silent.closeWithoutAnswer = true;
    server.setResponse("GET", "/silent", silent);
    ScriptedResponse truncated = ScriptedResponse::text(200, "short");
    truncated.declaredLength = 100;
    server.setResponse("GET", "/truncated", truncated);
    server.setResponse("GET", "/large", ScriptedResponse::text(200, QByteArray(4096, 'x')));
    ScriptedResponse endless = ScriptedResponse::text(200, QByteArray(4096, 'y'));
    endless.chunked = true;
    server.setResponse("GET", "/endless", endless);

    struct Case
    {
        const char *name;
        QUrl url;
        qint64 bound;
        URLErrorCode expected;
    };
    const Case cases[] = {
        {"refused", QUrl(u"http://127.0.0.1:"_s + QString::number(closedPort) + u"/"_s), -1, URLErrorCode::CannotConnectToHost},
        {"closed before any answer", server.url(u"/silent"_s), -1, URLErrorCode::NetworkConnectionLost},
        {"body cut short", server.url(u"/truncated"_s), -1, URLErrorCode::NetworkConnectionLost},
        {"declared length past the bound", server.url(u"/large"_s), 1000, URLErrorCode::DataLengthExceedsMaximum},
        {"chunked body past the bound", server.url(u"/endless"_s), 1000, URLErrorCode::DataLengthExceedsMaximum},
        {"file scheme", QUrl(u"file:///etc/passwd"_s), -1, URLErrorCode::UnsupportedURL},
        {"resource scheme", QUrl(u"qrc:/anything"_s), -1, URLErrorCode::UnsupportedURL},
        {"data scheme", QUrl(u"data:text/plain,hello"_s), -1, URLErrorCode::UnsupportedURL},
        {"no host", QUrl(u"http:///path"_s), -1, URLErrorCode::BadURL},
    };
    URLSession session;
    for (const Case &c : cases) {
        const auto outcome = run(session, requestFor(c.url), [&](URLSessionDataTask &task) {
            if (c.bound >= 0)
                task.setMaximumResponseBytes(c.bound);
        });
        ASSERT_TRUE(outcome->error) << c.name;
        EXPECT_EQ(outcome->error->domain(), URLErrorDomain) << c.name;
        EXPECT_EQ(outcome->errorCode(), static_cast<long>(c.expected)) << c.name;
        EXPECT_FALSE(outcome->response) << c.name;
        EXPECT_EQ(outcome->calls, 1) << c.name;
    }
}

TEST(URLSession, ErrorDescriptionsNeverNameTheURL)
{
    URLSession session;
    const auto outcome = run(session, requestFor(QUrl(u"ftp://user:secret@127.0.0.1/file?token=abc"_s)));
    ASSERT_TRUE(outcome->error);
    const QString text = outcome->error->localizedDescription();
    EXPECT_FALSE(text.contains(u"secret"_s));
    EXPECT_FALSE(text.contains(u"token"_s));
    EXPECT_EQ(text, urlErrorDescription(URLErrorCode::UnsupportedURL));
}

TEST(URLSession, ErrorMappingOfTheConnectionManager)
{
    const QSslError expired(QSslError::CertificateExpired);
    const QSslError mismatch(QSslError::HostNameMismatch);
    const QSslError unknownRoot(QSslError::UnableToGetLocalIssuerCertificate);
    const QSslError notYet(QSslError::CertificateNotYetValid);
    struct Case
    {
        QNetworkReply::NetworkError error;
        QList<QSslError> sslErrors;
        URLErrorCode expected;
    };
    const Case cases[] = {
        {QNetworkReply::HostNotFoundError, {}, URLErrorCode::CannotFindHost},
        {QNetworkReply::ConnectionRefusedError, {}, URLErrorCode::CannotConnectToHost},
        {QNetworkReply::RemoteHostClosedError, {}, URLErrorCode::NetworkConnectionLost},
        {QNetworkReply::TimeoutError, {}, URLErrorCode::TimedOut},
        {QNetworkReply::OperationCanceledError, {}, URLErrorCode::Cancelled},
        {QNetworkReply::TemporaryNetworkFailureError, {}, URLErrorCode::NotConnectedToInternet},
        {QNetworkReply::NetworkSessionFailedError, {}, URLErrorCode::NotConnectedToInternet},
        {QNetworkReply::ProtocolFailure, {}, URLErrorCode::CannotParseResponse},
        {QNetworkReply::SslHandshakeFailedError, {}, URLErrorCode::SecureConnectionFailed},
        {QNetworkReply::SslHandshakeFailedError, {expired}, URLErrorCode::ServerCertificateHasBadDate},
        {QNetworkReply::SslHandshakeFailedError, {notYet}, URLErrorCode::ServerCertificateNotYetValid},
        {QNetworkReply::SslHandshakeFailedError, {unknownRoot}, URLErrorCode::ServerCertificateHasUnknownRoot},
        {QNetworkReply::SslHandshakeFailedError, {unknownRoot, mismatch}, URLErrorCode::ServerCertificateUntrusted},
    };
    for (const Case &c : cases)
        EXPECT_EQ(urlErrorCodeForNetworkError(c.error, c.sslErrors), c.expected) << c.error;
}

TEST(URLSession, RedirectsChangeMethodsAsBrowsersDo)
{
    LoopbackHTTPServer server;
    server.setResponse("*", "/target", ScriptedResponse::text(200, "arrived"));
    struct Case
    {
        int status;
        const char *method;
        const char *arrivingMethod;
        bool bodyKept;
    };
    const Case cases[] = {
        {301, "GET", "GET", false},
        {301, "POST", "GET", false},
        {301, "PUT", "PUT", true},
        {302, "POST", "GET", false},
        {302, "PUT", "PUT", true},
        {303, "POST", "GET", false},
        {303, "PUT", "GET", false},
        {307, "POST", "POST", true},
        {307, "PUT", "PUT", true},
        {308, "POST", "POST", true},
    };
    URLSession session;
    for (const Case &c : cases) {
        const QByteArray path = "/from" + QByteArray::number(c.status);
        server.setResponse("*", path, ScriptedResponse::redirect(c.status, "/target"));
        const bool hasBody = QByteArray(c.method) != "GET";
        const auto outcome = run(session,
            requestFor(server.url(QString::fromLatin1(path)), QString::fromLatin1(c.method), hasBody ? std::optional<QByteArray>("payload") : std::nullopt));
        const std::string name = std::to_string(c.status) + " " + c.method;
        EXPECT_EQ(outcome->status(), 200) << name;
        const auto arrived = server.requestsFor("/target").last();
        EXPECT_EQ(arrived.method, c.arrivingMethod) << name;
        EXPECT_EQ(arrived.body, c.bodyKept ? QByteArray("payload") : QByteArray()) << name;
    }
}

TEST(URLSession, RedirectsAskTheDelegateAndStopAtSixteenHops)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/loop", ScriptedResponse::redirect(302, "/loop"));
    server.setResponse("GET", "/moved", ScriptedResponse::redirect(301, "/target"));
    server.setResponse("GET", "/target", ScriptedResponse::text(200, "arrived"));
    server.setResponse("GET", "/to-file", ScriptedResponse::redirect(302, "file:///etc/passwd"));
    ScriptedDelegate delegate;
    URLSession session(URLSessionConfiguration::defaultSessionConfiguration(), &delegate);

    const auto loop = run(session, requestFor(server.url(u"/loop"_s)));
    EXPECT_EQ(loop->errorCode(), static_cast<long>(URLErrorCode::HTTPTooManyRedirects));
    EXPECT_EQ(server.requestsFor("/loop").size(), 17);

    EXPECT_EQ(run(session, requestFor(server.url(u"/to-file"_s)))->errorCode(), static_cast<long>(URLErrorCode::UnsupportedURL));

    delegate.redirect = [](const HTTPURLResponse &, const URLRequest &) { return std::optional<URLRequest>(); };
    const auto stopped = run(session, requestFor(server.url(u"/moved"_s)));
    EXPECT_FALSE(stopped->error);
    EXPECT_EQ(stopped->status(), 301);
    EXPECT_EQ(stopped->response->valueForHTTPHeaderField(u"location"_s), u"/target"_s);
    EXPECT_TRUE(server.requestsFor("/target").isEmpty());

    // The delegate may send another request than the one proposed.
    delegate.redirect = [&](const HTTPURLResponse &, const URLRequest &proposed) {
        URLRequest changed = proposed;
        changed.setValueForHTTPHeaderField(u"yes"_s, u"X-Changed"_s);
        return std::optional<URLRequest>(changed);
    };
    auto task = session.dataTask(requestFor(server.url(u"/moved"_s)), [](auto, auto, auto) {});
    task->resume();
    ASSERT_TRUE(waitUntil([&] { return task->state() == URLSessionDataTask::State::Completed; }));
    EXPECT_EQ(server.requestsFor("/target").last().header("X-Changed"), QByteArray("yes"));
    EXPECT_EQ(task->currentRequest().url(), server.url(u"/target"_s));
    EXPECT_EQ(task->originalRequest().url(), server.url(u"/moved"_s));
}

TEST(URLSession, SecretFieldsStayWithTheirOrigin)
{
    LoopbackHTTPServer first;
    LoopbackHTTPServer other;
    other.setResponse("GET", "/target", ScriptedResponse::text(200, "elsewhere"));
    first.setResponse("GET", "/target", ScriptedResponse::text(200, "here"));
    first.setResponse("GET", "/same", ScriptedResponse::redirect(302, "/target"));
    first.setResponse("GET", "/away", ScriptedResponse::redirect(302, other.url(u"/target"_s).toEncoded()));
    URLSession session;
    for (const char *path : {"/same", "/away"}) {
        URLRequest request = requestFor(first.url(QString::fromLatin1(path)));
        request.setValueForHTTPHeaderField(u"Basic c2VjcmV0"_s, u"Authorization"_s);
        request.setValueForHTTPHeaderField(u"session=secret"_s, u"Cookie"_s);
        request.setValueForHTTPHeaderField(u"kept"_s, u"X-Other"_s);
        EXPECT_EQ(run(session, request)->status(), 200);
    }
    const auto same = first.requestsFor("/target").last();
    EXPECT_EQ(same.header("Authorization"), QByteArray("Basic c2VjcmV0"));
    EXPECT_EQ(same.header("X-Other"), QByteArray("kept"));
    const auto away = other.requestsFor("/target").last();
    EXPECT_FALSE(away.header("Authorization"));
    EXPECT_FALSE(away.header("Cookie").value_or("").contains("secret"));
    EXPECT_EQ(away.header("X-Other"), QByteArray("kept"));
}

TEST(URLSession, ABodyOrATLSRequestIsNotRedirectedAway)
{
    LoopbackHTTPServer plain;
    LoopbackHTTPServer other; // another port: another origin
    LoopbackHTTPServer secure(LoopbackHTTPServer::Security::TLS);
    for (LoopbackHTTPServer *server : {&plain, &other})
        server->setResponse("*", "/target", ScriptedResponse::text(200, "arrived"));
    enum class From { Plain, Secure };
    enum class To { SameOrigin, OtherServer };
    struct Case
    {
        const char *name;
        From from;
        int status;
        const char *method;
        To to;
        /** Zero: the redirect is followed and the target answers. */
        long errorCode;
        /** The answer when the redirect is not followed. */
        int answeredStatus;
    };
    constexpr long insecure = static_cast<long>(URLErrorCode::AppTransportSecurityRequiresSecureConnection);
    const Case cases[] = {
        {"307 form to another origin", From::Plain, 307, "POST", To::OtherServer, 0, 307},
        {"308 form to another origin", From::Plain, 308, "POST", To::OtherServer, 0, 308},
        {"307 form on the same origin", From::Plain, 307, "POST", To::SameOrigin, 0, 200},
        {"303 form to another origin becomes a GET", From::Plain, 303, "POST", To::OtherServer, 0, 200},
        {"307 GET to another origin", From::Plain, 307, "GET", To::OtherServer, 0, 200},
        {"307 form from https to http", From::Secure, 307, "POST", To::OtherServer, insecure, 0},
        {"302 GET from https to http", From::Secure, 302, "GET", To::OtherServer, insecure, 0},
    };
    URLSession session(trustingTestAuthority());
    for (const Case &c : cases) {
        LoopbackHTTPServer &origin = c.from == From::Secure ? secure : plain;
        const QByteArray path = "/from/" + QByteArray(c.name).replace(' ', '-');
        const QByteArray location = c.to == To::SameOrigin ? QByteArray("/target") : other.url(u"/target"_s).toEncoded();
        origin.setResponse("*", path, ScriptedResponse::redirect(c.status, location));
        const qsizetype before = other.requests().size();
        const bool hasBody = QByteArray(c.method) == "POST";
        const auto outcome = run(session,
            requestFor(
                origin.url(QString::fromLatin1(path)), QString::fromLatin1(c.method), hasBody ? std::optional<QByteArray>("user=kim&pass=pw") : std::nullopt));
        EXPECT_EQ(outcome->errorCode(), c.errorCode) << c.name;
        if (c.errorCode == 0) {
            EXPECT_EQ(outcome->status(), c.answeredStatus) << c.name;
        }
        const QList<vantrel::test::RecordedRequest> arrived = other.requests().mid(before);
        for (const auto &request : arrived)
            EXPECT_FALSE(request.body.contains("pass=pw")) << c.name << ": the other server received the form";
        const bool reachesOther = c.to == To::OtherServer && c.errorCode == 0 && c.answeredStatus == 200;
        EXPECT_EQ(arrived.size(), reachesOther ? 1 : 0) << c.name;
        if (c.to == To::SameOrigin) {
            EXPECT_EQ(origin.requestsFor("/target").last().body, QByteArray("user=kim&pass=pw")) << c.name;
        }
    }
}

TEST(URLSession, ChallengesAreAnsweredByTheDelegate)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/private", ScriptedResponse::text(200, "inside"));
    server.requireBasicAuthentication("/private", "Members", "ann", "pässword");
    ScriptedDelegate delegate;
    URLSession session(URLSessionConfiguration::defaultSessionConfiguration(), &delegate);

    // Without credentials the 401 is the answer.
    delegate.challenge = [](const URLAuthenticationChallenge &) {
        return std::pair {URLSessionAuthChallengeDisposition::RejectProtectionSpace, std::optional<URLCredential>()};
    };
    const auto rejected = run(session, requestFor(server.url(u"/private"_s)));
    EXPECT_FALSE(rejected->error);
    EXPECT_EQ(rejected->status(), 401);
    ASSERT_EQ(delegate.challenges.size(), 1);
    const URLProtectionSpace &space = delegate.challenges.first().protectionSpace;
    EXPECT_EQ(space.authenticationMethod, URLAuthenticationMethodHTTPBasic);
    EXPECT_EQ(space.realm, u"Members"_s);
    EXPECT_EQ(space.host, u"127.0.0.1"_s);
    EXPECT_EQ(space.port, server.port());
    EXPECT_EQ(space.protocol, u"http"_s);

    // A wrong password first, then the right one: the failure count grows within the task.
    delegate.challenges.clear();
    delegate.challenge = [](const URLAuthenticationChallenge &challenge) {
        const QString password = challenge.previousFailureCount == 0 ? u"wrong"_s : u"pässword"_s;
        return std::pair {
            URLSessionAuthChallengeDisposition::UseCredential, std::optional<URLCredential>({u"ann"_s, password, URLCredentialPersistence::None})};
    };
    const auto answered = run(session, requestFor(server.url(u"/private"_s)));
    EXPECT_EQ(answered->status(), 200);
    EXPECT_EQ(answered->data, QByteArray("inside"));
    ASSERT_EQ(delegate.challenges.size(), 2);
    EXPECT_EQ(delegate.challenges.at(0).previousFailureCount, 0);
    EXPECT_EQ(delegate.challenges.at(1).previousFailureCount, 1);
    EXPECT_EQ(delegate.challenges.at(1).failureResponse.statusCode(), 401);

    delegate.challenge = [](const URLAuthenticationChallenge &) {
        return std::pair {URLSessionAuthChallengeDisposition::CancelAuthenticationChallenge, std::optional<URLCredential>()};
    };
    const auto cancelled = run(session, requestFor(server.url(u"/private"_s)));
    EXPECT_EQ(cancelled->errorCode(), static_cast<long>(URLErrorCode::Cancelled));
    EXPECT_EQ(cancelled->calls, 1);
}

TEST(URLSession, DefaultHandlingUsesCredentialsGivenForTheSessionOnly)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/private", ScriptedResponse::text(200, "inside"));
    server.requireBasicAuthentication("/private", "Members", "ann", "secret");
    ScriptedDelegate delegate;
    URLSession session(URLSessionConfiguration::defaultSessionConfiguration(), &delegate);

    // The URL's user information is not an answer: the session never hands it to a server on its own.
    delegate.challenge = {};
    QUrl withUser = server.url(u"/private"_s);
    withUser.setUserName(u"ann"_s);
    withUser.setPassword(u"secret"_s);
    EXPECT_EQ(run(session, requestFor(withUser))->status(), 401);
    EXPECT_FALSE(server.requests().last().header("Authorization"));

    delegate.challenge = [](const URLAuthenticationChallenge &) {
        return std::pair {
            URLSessionAuthChallengeDisposition::UseCredential, std::optional<URLCredential>({u"ann"_s, u"secret"_s, URLCredentialPersistence::ForSession})};
    };
    EXPECT_EQ(run(session, requestFor(server.url(u"/private"_s)))->status(), 200);

    delegate.challenge = {};
    EXPECT_EQ(run(session, requestFor(server.url(u"/private"_s)))->status(), 200) << "default handling answers from the session's credentials";
    URLSession otherSession;
    EXPECT_EQ(run(otherSession, requestFor(server.url(u"/private"_s)))->status(), 401) << "another session knows nothing of them";
}

TEST(URLSession, IdleTimeOutFollowsTheClock)
{
    auto clock = std::make_shared<ManualClock>();
    ScopedClock scoped(clock);
    LoopbackHTTPServer server;
    ScriptedResponse slow = ScriptedResponse::text(200, "0123456789");
    slow.holdBody = true;
    server.setResponse("GET", "/slow", slow);
    URLSession session;

    auto outcome = std::make_shared<Outcome>();
    URLRequest request = requestFor(server.url(u"/slow"_s));
    request.setTimeoutInterval(30);
    auto task = session.dataTask(request, [outcome](auto data, auto response, auto error) {
        outcome->data = data;
        outcome->response = response;
        outcome->error = error;
        ++outcome->calls;
    });
    task->resume();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // Bytes that keep arriving keep the task alive however long it takes in all.
    for (int i = 0; i < 3; ++i) {
        clock->advance(20);
        server.sendHeldBody(1);
        // The byte has to reach the task before the clock moves on; a short real-time settle lets it.
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(outcome->calls, 0) << "ended after " << (i + 1) * 20 << " seconds";
    }
    clock->advance(29);
    MainQueue::drain();
    EXPECT_EQ(outcome->calls, 0);
    clock->advance(2);
    ASSERT_TRUE(waitUntil([&] { return outcome->calls > 0; }));
    EXPECT_EQ(outcome->errorCode(), static_cast<long>(URLErrorCode::TimedOut));
}

TEST(URLSession, CancelEndsOnceAndLater)
{
    LoopbackHTTPServer server;
    ScriptedResponse slow = ScriptedResponse::text(200, "never");
    slow.holdBody = true;
    server.setResponse("GET", "/slow", slow);
    URLSession session;

    auto calls = std::make_shared<int>(0);
    auto code = std::make_shared<long>(0);
    auto task = session.dataTask(requestFor(server.url(u"/slow"_s)), [calls, code](auto, auto, std::optional<Error> error) {
        ++*calls;
        *code = error ? error->code() : 0;
    });
    task->resume();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    task->cancel();
    EXPECT_EQ(*calls, 0);
    ASSERT_TRUE(waitUntil([&] { return *calls > 0; }));
    task->cancel();
    server.sendHeldBody(100);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(*calls, 1);
    EXPECT_EQ(*code, static_cast<long>(URLErrorCode::Cancelled));
}

TEST(URLSession, CookiesFollowTheRequestsFlag)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/set", ScriptedResponse::text(200, "set").withHeader("Set-Cookie", "flavour=oat; Path=/"));
    server.setResponse("GET", "/set-quietly", ScriptedResponse::text(200, "set").withHeader("Set-Cookie", "quiet=1; Path=/"));
    server.setResponse("GET", "/read", ScriptedResponse::text(200, "read"));
    URLSession session;

    URLRequest quiet = requestFor(server.url(u"/set-quietly"_s));
    quiet.setHTTPShouldHandleCookies(false);
    run(session, quiet);
    run(session, requestFor(server.url(u"/set"_s)));
    run(session, requestFor(server.url(u"/read"_s)));
    const QByteArray cookies = server.requests().last().header("Cookie").value_or("");
    EXPECT_TRUE(cookies.contains("flavour=oat")) << cookies.constData();
    EXPECT_FALSE(cookies.contains("quiet")) << "a request without cookies saves none";

    URLRequest withoutCookies = requestFor(server.url(u"/read"_s));
    withoutCookies.setHTTPShouldHandleCookies(false);
    run(session, withoutCookies);
    EXPECT_FALSE(server.requests().last().header("Cookie"));
}

TEST(URLSession, TLSTrustsOnlyValidCertificatesOfKnownAuthorities)
{
    struct Case
    {
        const char *name;
        LoopbackHTTPServer::Certificate certificate;
        bool trustAuthority;
        long expected;
    };
    const Case cases[] = {
        {"valid", LoopbackHTTPServer::Certificate::Valid, true, 0},
        {"unknown authority", LoopbackHTTPServer::Certificate::Valid, false, static_cast<long>(URLErrorCode::ServerCertificateHasUnknownRoot)},
        {"expired", LoopbackHTTPServer::Certificate::Expired, true, static_cast<long>(URLErrorCode::ServerCertificateHasBadDate)},
        {"another host", LoopbackHTTPServer::Certificate::OtherHost, true, static_cast<long>(URLErrorCode::ServerCertificateUntrusted)},
    };
    for (const Case &c : cases) {
        LoopbackHTTPServer server(LoopbackHTTPServer::Security::TLS, c.certificate);
        server.setResponse("GET", "/", ScriptedResponse::text(200, "secure"));
        URLSession session(c.trustAuthority ? trustingTestAuthority() : URLSessionConfiguration());
        const auto outcome = run(session, requestFor(server.url()));
        EXPECT_EQ(outcome->errorCode(), c.expected) << c.name;
        if (c.expected == 0)
            EXPECT_EQ(outcome->data, QByteArray("secure")) << c.name;
        else
            EXPECT_TRUE(server.requests().isEmpty()) << c.name;
    }
}

TEST(URLSession, TLSBelowVersionOneTwoIsRefused)
{
    URLSessionConfiguration configuration = trustingTestAuthority();
    for (const auto &[asked, kept] : {std::pair<std::uint16_t, std::uint16_t> {0x0301, 0x0303}, {0x0302, 0x0303}, {0x0303, 0x0303}, {0x0304, 0x0304}}) {
        configuration.setTLSMinimumSupportedProtocolVersion(asked);
        EXPECT_EQ(configuration.tlsMinimumSupportedProtocolVersion(), kept) << asked;
    }
    configuration.setTLSMinimumSupportedProtocolVersion(0x0301);
    LoopbackHTTPServer server(LoopbackHTTPServer::Security::TLS, LoopbackHTTPServer::Certificate::Valid, LoopbackHTTPServer::TLSVersions::OnlyTLS11);
    if (!server.isListening())
        GTEST_SKIP() << "this TLS library cannot offer TLS 1.1";
    server.setResponse("GET", "/", ScriptedResponse::text(200, "old"));
    URLSession session(configuration);
    const auto outcome = run(session, requestFor(server.url()));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->errorCode(), static_cast<long>(URLErrorCode::SecureConnectionFailed));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(URLSession, LoopbackNamesAndProtectionSpaces)
{
    for (const auto &[host, loopback] : {std::pair {u"127.0.0.1"_s, true}, {u"127.1.2.3"_s, true}, {u"::1"_s, true}, {u"[::1]"_s, true}, {u"localhost"_s, true},
             {u"LocalHost"_s, true}, {u"api.localhost"_s, true}, {u"localhost.example"_s, false}, {u"example.org"_s, false}, {u"10.0.0.1"_s, false}})
        EXPECT_EQ(isLoopbackHost(host), loopback) << host.toStdString();

    const QUrl url(u"https://Example.org/path"_s);
    const auto basic = protectionSpaceForChallenge(url, u"Basic realm=\"Puzzles \\\"daily\\\"\", charset=\"UTF-8\""_s);
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->realm, u"Puzzles \"daily\""_s);
    EXPECT_EQ(basic->port, 443);
    EXPECT_EQ(basic->authenticationMethod, URLAuthenticationMethodHTTPBasic);
    EXPECT_EQ(protectionSpaceForChallenge(url, u"Digest realm=x, nonce=\"1\""_s)->authenticationMethod, URLAuthenticationMethodHTTPDigest);
    EXPECT_EQ(protectionSpaceForChallenge(url, u"Bearer"_s)->authenticationMethod, u"Bearer"_s);
    EXPECT_FALSE(protectionSpaceForChallenge(url, u"  "_s));
}

TEST(URLSession, InvalidatedSessionCancelsItsTasks)
{
    LoopbackHTTPServer server;
    ScriptedResponse slow = ScriptedResponse::text(200, "never");
    slow.holdBody = true;
    server.setResponse("GET", "/slow", slow);
    auto session = std::make_unique<URLSession>();
    auto codes = std::make_shared<QList<long>>();
    auto record = [codes](auto, auto, std::optional<Error> error) { codes->append(error ? error->code() : 0); };
    session->dataTask(requestFor(server.url(u"/slow"_s)), record)->resume();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    session->invalidateAndCancel();
    session->dataTask(requestFor(server.url(u"/slow"_s)), record)->resume();
    ASSERT_TRUE(waitUntil([&] { return codes->size() == 2; }));
    EXPECT_EQ(*codes, (QList<long> {-999, -999}));
}
