/*
 * Sends requests to loopback servers that demand Basic authentication and checks which
 * credentials, if any, answer the challenge. An answer can come from the request's stored
 * credential, from its basic user name and password fields, or from a scripted delegate that
 * records being asked. Further tests continue a request that has already completed, run requests
 * side by side to show that their settings don't mix, and follow redirects to another origin,
 * where no credentials may go. Completion counts matter throughout, because a challenge and its
 * retry must look like one request to the caller.
 */
#include "HTTPTestSupport.h"

#include <KTFoundation/Authentication/KTAuthenticationCredential.h>
#include <KTFoundation/Authentication/KTAuthenticationDelegate.h>

#include <gtest/gtest.h>

using namespace httptest;
using namespace Qt::StringLiterals;

namespace
{

// Answers every credential request with the scripted answer and records what it was asked.
class ScriptedAuthenticationDelegate : public KTAuthenticationDelegate
{
public:
    std::shared_ptr<KTAuthenticationCredential> answer;
    bool cancel = false;
    // Gets one entry per question, null included, so its size is also the number of times the
    // delegate was asked.
    QList<std::shared_ptr<KTAuthenticationCredential>> existing;

    void authenticationStatusDidChange(const std::shared_ptr<KTAuthentication> &) override { }
    void authenticationCredentialNeeded(
        KTAuthenticationCredential::Kind, const std::shared_ptr<KTAuthenticationCredential> &existingCredential, ResponseHandler responseHandler) override
    {
        existing.append(existingCredential);
        responseHandler(answer, cancel);
    }
};

// Builds the expected Authorization value: the scheme name, a space, then the base64 form of user,
// colon and password. For ann and right that encodes the nine bytes of ann:right, giving twelve
// characters without padding.
QByteArray basic(const char *user, const char *password)
{
    return "Basic " + QByteArray(QByteArray(user) + ':' + QByteArray(password)).toBase64();
}

} // namespace

TEST(KTHTTPRequestChallenges, StoredCredentialsThenBasicFieldsThenTheDelegate)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/private", ScriptedResponse::text(200, "inside"));
    server.requireBasicAuthentication("/private", "Members", "ann", "right");
    auto delegate = std::make_shared<ScriptedAuthenticationDelegate>();

    // A stored user-name credential answers the first challenge; an OAuth one is never offered.
    const auto stored = KTHTTPRequest::requestWithURL(server.url(u"/private"_s));
    stored->setAuthenticationCredential(KTAuthenticationCredential::usernamePassword(u"ann"_s, u"right"_s));
    stored->setAuthenticationDelegate(delegate);
    // The server's 401 is handled inside the request: the caller sees one completion, and the
    // status is that of the retry.
    EXPECT_EQ(sendAndWait(stored), 1);
    EXPECT_EQ(stored->responseStatusCode(), 200);
    EXPECT_TRUE(delegate->existing.isEmpty());

    const auto oauth = KTHTTPRequest::requestWithURL(server.url(u"/private"_s));
    oauth->setAuthenticationCredential(KTAuthenticationCredential::oauthV2(u"id"_s, std::nullopt, std::nullopt, u"token"_s, std::nullopt));
    oauth->setUsernameForBasicHTTPAuth(u"ann"_s);
    oauth->setPasswordForBasicHTTPAuth(u"right"_s);
    // No delegate is set on this request, so the 200 can only come from the basic fields.
    EXPECT_EQ(sendAndWait(oauth), 1);
    EXPECT_EQ(oauth->responseStatusCode(), 200) << "the basic fields answer when the credential is no user-name pair";

    // Wrong basic fields: the second challenge goes to the delegate with the stored credential as the existing one.
    const auto wrong = KTHTTPRequest::requestWithURL(server.url(u"/private"_s));
    // This credential has a name but no password, so it cannot answer the first challenge itself;
    // it is still what the delegate is shown later.
    const auto previous = KTAuthenticationCredential::usernamePassword(u"ann"_s, QString());
    wrong->setAuthenticationCredential(previous);
    wrong->setUsernameForBasicHTTPAuth(u"ann"_s);
    wrong->setPasswordForBasicHTTPAuth(u"wrong"_s);
    wrong->setAuthenticationDelegate(delegate);
    delegate->answer = KTAuthenticationCredential::usernamePassword(u"ann"_s, u"right"_s);
    // The server's count runs on across requests, and the two above have already added to it, so
    // only the difference is compared.
    const int challengesBefore = server.challengeCount("/private");
    EXPECT_EQ(sendAndWait(wrong), 1);
    EXPECT_EQ(wrong->responseStatusCode(), 200);
    ASSERT_EQ(delegate->existing.size(), 1);
    EXPECT_EQ(delegate->existing.first(), previous);
    // The delegate's answer is written back to the request, replacing both the stored credential
    // and the basic password that had failed.
    EXPECT_EQ(wrong->authenticationCredential(), delegate->answer);
    EXPECT_EQ(wrong->passwordForBasicHTTPAuth(), u"right"_s);
    // One challenge for the first send without credentials and one for the wrong password; the
    // third send, with the delegate's answer, is accepted.
    EXPECT_EQ(server.challengeCount("/private") - challengesBefore, 2);
    EXPECT_EQ(server.requests().last().header("Authorization"), basic("ann", "right"));
}

TEST(KTHTTPRequestChallenges, CancelAndNoDelegate)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/private", ScriptedResponse::text(200, "inside"));
    server.requireBasicAuthentication("/private", "Members", "ann", "right");

    auto delegate = std::make_shared<ScriptedAuthenticationDelegate>();
    delegate->cancel = true;
    const auto cancelled = KTHTTPRequest::requestWithURL(server.url(u"/private"_s));
    cancelled->setAuthenticationDelegate(delegate);
    // Registered before the send and limited to this request, so it counts each response the
    // request receives; a retry would make it two.
    NotificationCounter notifications(cancelled.get());
    EXPECT_EQ(sendAndWait(cancelled), 1);
    EXPECT_EQ(cancelled->status(), KTHTTPRequestStatus::canceled);
    EXPECT_EQ(cancelled->networkingError()->code(), 3072);
    EXPECT_EQ(notifications.received, 1) << "never retried";

    const auto alone = KTHTTPRequest::requestWithURL(server.url(u"/private"_s));
    // With nobody to ask, the 401 is delivered as the final response along with an authentication
    // error, unlike the cancel above, which ends in the canceled status.
    EXPECT_EQ(sendAndWait(alone), 1);
    EXPECT_EQ(alone->responseStatusCode(), 401);
    EXPECT_EQ(alone->networkingError()->code(), KTNetworkingErrorCodeAuthenticationFailed);
}

TEST(KTHTTPRequestChallenges, ContinuationWithoutAChallengeRestarts)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/private", ScriptedResponse::text(200, "inside"));
    server.requireBasicAuthentication("/private", "Members", "ann", "right");
    const auto request = KTHTTPRequest::requestWithURL(server.url(u"/private"_s));
    // Used directly instead of through sendAndWait, because the same handler must count on across
    // the restarts: 1, 2, then 3.
    Completions completions;
    request->send(completions.handler());
    ASSERT_TRUE(waitUntil([&] { return *completions == 1; }));
    EXPECT_EQ(request->responseStatusCode(), 401);

    // The request has already completed, so there is no open challenge to answer. The credential
    // starts a fresh run that reports to the original handler and clears the earlier error.
    request->continueWithCredential(KTAuthenticationCredential::usernamePassword(u"ann"_s, u"right"_s), false, nullptr);
    ASSERT_TRUE(waitUntil([&] { return *completions == 2; }));
    EXPECT_EQ(request->responseStatusCode(), 200);
    EXPECT_FALSE(request->networkingError());

    // Ends with the same code as a cancelled prompt, although a name and password are supplied,
    // and still calls the completion.
    request->continueWithAuthenticationInfo(KTPasswordRequestInfo(true, true, false, u"ann"_s, u"x"_s, QString(), std::nullopt), nullptr);
    ASSERT_TRUE(waitUntil([&] { return *completions == 3; }));
    EXPECT_EQ(request->networkingError()->code(), 3072);
}

TEST(KTHTTPRequestChallenges, OverlappingRequestsKeepTheirOwnRedirectsAndCredentials)
{
    LoopbackHTTPServer server;
    server.setResponse("GET", "/target", ScriptedResponse::text(200, "arrived"));
    server.setResponse("GET", "/moved", ScriptedResponse::redirect(302, "/target"));

    // One request follows redirects, the other not; the second is sent while the first is in flight.
    const auto following = KTHTTPRequest::requestWithURL(server.url(u"/moved"_s));
    const auto staying = KTHTTPRequest::requestWithURL(server.url(u"/moved"_s));
    staying->setFollowsRedirects(false);
    Completions followingDone, stayingDone;
    following->send(followingDone.handler());
    staying->send(stayingDone.handler());
    ASSERT_TRUE(waitUntil([&] { return *followingDone == 1 && *stayingDone == 1; }));
    EXPECT_EQ(following->responseStatusCode(), 200);
    EXPECT_EQ(staying->responseStatusCode(), 302);
    // And the other way round.
    const auto stayingFirst = KTHTTPRequest::requestWithURL(server.url(u"/moved"_s));
    // The order is swapped because a redirect setting shared between requests could let the later
    // send decide for both. That would give 302 twice in the first round and 200 twice in this
    // one, so the two rounds together cover both directions.
    stayingFirst->setFollowsRedirects(false);
    const auto followingSecond = KTHTTPRequest::requestWithURL(server.url(u"/moved"_s));
    Completions a, b;
    stayingFirst->send(a.handler());
    followingSecond->send(b.handler());
    ASSERT_TRUE(waitUntil([&] { return *a == 1 && *b == 1; }));
    EXPECT_EQ(stayingFirst->responseStatusCode(), 302);
    EXPECT_EQ(followingSecond->responseStatusCode(), 200);

    // Two challenged requests with different credentials, in flight together.
    server.setResponse("GET", "/ann", ScriptedResponse::text(200, "ann's"));
    // Each path has its own user and password, so a credential used for the wrong request would be
    // refused; the differing bodies below would reveal swapped responses.
    server.requireBasicAuthentication("/ann", "A", "ann", "one");
    server.setResponse("GET", "/bob", ScriptedResponse::text(200, "bob's"));
    server.requireBasicAuthentication("/bob", "B", "bob", "two");
    const auto ann = KTHTTPRequest::requestWithURL(server.url(u"/ann"_s));
    ann->setUsernameForBasicHTTPAuth(u"ann"_s);
    ann->setPasswordForBasicHTTPAuth(u"one"_s);
    const auto bob = KTHTTPRequest::requestWithURL(server.url(u"/bob"_s));
    bob->setUsernameForBasicHTTPAuth(u"bob"_s);
    bob->setPasswordForBasicHTTPAuth(u"two"_s);
    Completions annDone, bobDone;
    ann->send(annDone.handler());
    bob->send(bobDone.handler());
    ASSERT_TRUE(waitUntil([&] { return *annDone == 1 && *bobDone == 1; }));
    EXPECT_EQ(ann->responseStatusCode(), 200);
    EXPECT_EQ(bob->responseStatusCode(), 200);
    EXPECT_EQ(ann->responseData(), QByteArray("ann's"));
    EXPECT_EQ(bob->responseData(), QByteArray("bob's"));
}

TEST(KTHTTPRequestChallenges, CredentialsStayWithTheRequestsOrigin)
{
    // `request` is the URL the caller asked for, `challenge` the one that demands credentials, and
    // `answered` whether they may be given.
    struct Case
    {
        const char *name;
        const char *request;
        const char *challenge;
        QString method;
        bool answered;
    };
    // The method matters over plain http: Basic merely encodes the password in base64, so the
    // table allows it there only for loopback hosts, while the default method passes for the same
    // pair of URLs.
    const QString basicMethod = platform::URLAuthenticationMethodHTTPBasic;
    const QString defaultMethod = platform::URLAuthenticationMethodDefault;
    // Scheme, host and port must all agree, with letter case ignored in the host and the usual
    // port filled in: https without a port equals 443 but not 8443. Loopback covers the two
    // addresses, localhost and names ending in .localhost; localhost.example ends differently and
    // is refused.
    const Case cases[] = {
        {"same https origin", "https://puzzles.example/a", "https://puzzles.example/b", basicMethod, true},
        {"explicit usual port", "https://puzzles.example/a", "https://puzzles.example:443/b", basicMethod, true},
        {"letter case of the host", "https://Puzzles.Example/a", "https://puzzles.example/b", basicMethod, true},
        {"another host", "https://puzzles.example/a", "https://tracker.example/b", basicMethod, false},
        {"another port", "https://puzzles.example/a", "https://puzzles.example:8443/b", basicMethod, false},
        {"https to http", "https://puzzles.example/a", "http://puzzles.example/a", basicMethod, false},
        {"Basic over plain http", "http://puzzles.example/a", "http://puzzles.example/b", basicMethod, false},
        {"default method over plain http", "http://puzzles.example/a", "http://puzzles.example/b", defaultMethod, true},
        {"loopback address", "http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b", basicMethod, true},
        {"IPv6 loopback", "http://[::1]:8080/a", "http://[::1]:8080/b", basicMethod, true},
        {"localhost", "http://localhost:8080/a", "http://localhost:8080/b", basicMethod, true},
        {"a name under localhost", "http://api.localhost/a", "http://api.localhost/b", basicMethod, true},
        {"a look-alike", "http://localhost.example/a", "http://localhost.example/b", basicMethod, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            KTHTTPRequest::challengeMayReceiveCredentials(QUrl(QString::fromLatin1(c.request)), QUrl(QString::fromLatin1(c.challenge)), c.method), c.answered)
            << c.name;

    // End to end: two loopback servers (another port is another origin).
    LoopbackHTTPServer home;
    LoopbackHTTPServer elsewhere;
    elsewhere.setResponse("GET", "/private", ScriptedResponse::text(200, "elsewhere"));
    // Same path, user and password as on the home server, so credentials sent here would be
    // accepted and turn the expected 401 into a 200.
    elsewhere.requireBasicAuthentication("/private", "E", "ann", "secret");
    home.setResponse("GET", "/private", ScriptedResponse::text(200, "home"));
    home.requireBasicAuthentication("/private", "H", "ann", "secret");
    home.setResponse("GET", "/same", ScriptedResponse::redirect(302, "/private"));
    // The full URL is needed to leave the home server; the relative target of /same stays on its
    // port.
    home.setResponse("GET", "/away", ScriptedResponse::redirect(302, elsewhere.url(u"/private"_s).toEncoded()));
    auto delegate = std::make_shared<ScriptedAuthenticationDelegate>();
    // The delegate holds the right answer, so asking it would also show up as a 200 for /away.
    delegate->answer = KTAuthenticationCredential::usernamePassword(u"ann"_s, u"secret"_s);
    // /same leads to a challenge from the home port, which the basic fields answer with 200. /away
    // leads to one from the other port, which stays unanswered, so its 401 becomes the final
    // status.
    for (const auto &[path, status] : {std::pair {u"/same"_s, 200}, {u"/away"_s, 401}}) {
        const auto request = KTHTTPRequest::requestWithURL(home.url(path));
        request->setUsernameForBasicHTTPAuth(u"ann"_s);
        request->setPasswordForBasicHTTPAuth(u"secret"_s);
        request->setAuthenticationDelegate(delegate);
        EXPECT_EQ(sendAndWait(request), 1) << path.toStdString();
        EXPECT_EQ(request->responseStatusCode(), status) << path.toStdString();
    }
    // One delegate serves both requests: the basic fields suffice for the first, and the second
    // must end without a question.
    EXPECT_TRUE(delegate->existing.isEmpty()) << "the delegate is never asked for another origin";
    // Looks at each request that server recorded, so it also catches a password sent along with
    // the redirect before any challenge. The 401 above shows that the server was in fact reached.
    for (const auto &sent : elsewhere.requests())
        EXPECT_FALSE(sent.header("Authorization")) << "the password went to another server";
}
