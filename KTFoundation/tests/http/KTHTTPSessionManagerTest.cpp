// The session manager's own decisions, called as the session calls them: which challenges reach the delegate, and
// which request a redirect leads to (a POST or PUT kept across a redirect that only normalises the address).

#include <KTFoundation/HTTP/KTHTTPSessionManager.h>

#include <Platform/Network/URLSession_p.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::URLAuthenticationChallenge;
using platform::URLSessionAuthChallengeDisposition;

namespace
{

// Counts the challenges it is handed and answers each one at once with UseCredential. The table
// expects UseCredential only in the rows that reach the delegate, so that disposition shows that
// the manager passed its completion on.
class RecordingDelegate : public KTHTTPSessionDelegate
{
public:
    int calls = 0;
    void sessionManagerDidReceiveChallenge(KTHTTPSessionManager &, const std::shared_ptr<platform::URLSessionDataTask> &, const URLAuthenticationChallenge &,
        platform::URLAuthenticationChallengeCompletion completion) override
    {
        ++calls;
        completion(URLSessionAuthChallengeDisposition::UseCredential, platform::URLCredential {u"ann"_s, u"secret"_s});
    }
};

// Builds the task whose first request the manager reads back. A POST or PUT gets a body and a
// content type, so the redirect test can tell a request that was really kept from one with only
// the method restored.
std::shared_ptr<platform::URLSessionDataTask> taskFor(KTHTTPSessionManager &manager, const QString &method, const QUrl &url)
{
    platform::URLRequest request(url);
    request.setHTTPMethod(method);
    if (method == u"POST"_s || method == u"PUT"_s) {
        request.setHTTPBody(QByteArray("answer=LEVEL"));
        // The value comes first and the field name second; swapped, the request would carry no
        // Content-Type and the check on it below would fail.
        request.setValueForHTTPHeaderField(u"application/x-www-form-urlencoded"_s, u"Content-Type"_s);
    }
    // Never resumed: the manager only reads its first request.
    return manager.session().dataTask(request, {});
}

} // namespace

// Calls didReceiveChallenge directly with a hand-built challenge, then checks two things that
// could go wrong separately: the disposition answered and whether the delegate was asked.
TEST(KTHTTPSessionManager, ChallengeFilter)
{
    struct Case
    {
        const char *name;
        QString method;
        // The limit lies between 4 and 5: after four failures the delegate is still asked, after
        // five the protection space is rejected without asking it.
        int previousFailures;
        // False gives the manager an empty weak pointer. The recorder is still created, so its
        // count can be checked to be 0 in that row too.
        bool withDelegate;
        URLSessionAuthChallengeDisposition expected;
        bool reachesDelegate;
    };
    // Only Basic and the default method are put to the delegate. Client certificate, server trust
    // and Digest go to default handling although a delegate is present, and so does Basic when
    // there is none.
    const Case cases[] = {
        {"ClientCertificate", platform::URLAuthenticationMethodClientCertificate, 0, true, URLSessionAuthChallengeDisposition::PerformDefaultHandling, false},
        {"ServerTrust", platform::URLAuthenticationMethodServerTrust, 0, true, URLSessionAuthChallengeDisposition::PerformDefaultHandling, false},
        {"Digest", platform::URLAuthenticationMethodHTTPDigest, 0, true, URLSessionAuthChallengeDisposition::PerformDefaultHandling, false},
        {"BasicFirst", platform::URLAuthenticationMethodHTTPBasic, 0, true, URLSessionAuthChallengeDisposition::UseCredential, true},
        {"DefaultMethod", platform::URLAuthenticationMethodDefault, 0, true, URLSessionAuthChallengeDisposition::UseCredential, true},
        {"BasicFourFailures", platform::URLAuthenticationMethodHTTPBasic, 4, true, URLSessionAuthChallengeDisposition::UseCredential, true},
        {"BasicFiveFailures", platform::URLAuthenticationMethodHTTPBasic, 5, true, URLSessionAuthChallengeDisposition::RejectProtectionSpace, false},
        {"NoDelegate", platform::URLAuthenticationMethodHTTPBasic, 0, false, URLSessionAuthChallengeDisposition::PerformDefaultHandling, false},
    };
    for (const Case &c : cases) {
        // The manager is given only a weak pointer, so this local must own the delegate until the
        // checks are done. A temporary would be gone before the challenge, and the rows would
        // behave like NoDelegate.
        auto delegate = std::make_shared<RecordingDelegate>();
        KTHTTPSessionManager manager(std::nullopt, c.withDelegate ? std::weak_ptr<KTHTTPSessionDelegate>(delegate) : std::weak_ptr<KTHTTPSessionDelegate>());
        const auto task = taskFor(manager, u"GET"_s, QUrl(u"https://example.org/private"_s));
        URLAuthenticationChallenge challenge;
        challenge.protectionSpace = {u"https"_s, u"example.org"_s, 443, u"Members"_s, c.method};
        challenge.previousFailureCount = c.previousFailures;
        // Starts empty, so a completion that never runs fails the comparison instead of matching
        // some default. The value is read right after the call, which means the manager has to
        // answer before it returns.
        std::optional<URLSessionAuthChallengeDisposition> answered;
        manager.didReceiveChallenge(manager.session(), task, challenge, [&](URLSessionAuthChallengeDisposition disposition, auto) { answered = disposition; });
        EXPECT_EQ(answered, c.expected) << c.name;
        EXPECT_EQ(delegate->calls, c.reachesDelegate ? 1 : 0) << c.name;
    }
}

// Each row hands the manager the request that the platform would follow with, and checks whether
// that request, the first one aimed at the new address, or nothing comes back.
TEST(KTHTTPSessionManager, RedirectsKeepPostAndPutOnlyAcrossTrivialChanges)
{
    // With proposed the answer equals the request handed in; with firstRequest it has the target
    // address but the original method, body and content type; with none the redirect is refused.
    enum class Expect { proposed, firstRequest, none };
    struct Case
    {
        const char *name;
        int status;
        QString method;
        QString from;
        QString to;
        Expect expected;
        bool follows = true;
    };
    const QString www = u"https://www.example.org/puzzles"_s;
    const QString bare = u"https://example.org/puzzles"_s;
    // The first request is kept only if the proposed one would lose its method and the addresses
    // match after normalising. A missing http port counts as 80, so :80 matches no port while
    // :8080 does not. Host case and a leading www are ignored; path case, another host or a change
    // from http to https is not. Rows with 307, 308, GET or PUT on 301 expect the proposed
    // request.
    const Case cases[] = {
        {"Post301WithoutWWW", 301, u"POST"_s, www, bare, Expect::firstRequest},
        {"Post302WithoutWWW", 302, u"POST"_s, www, bare, Expect::firstRequest},
        {"Post303WithoutWWW", 303, u"POST"_s, www, bare, Expect::firstRequest},
        {"Put303WithoutWWW", 303, u"PUT"_s, www, bare, Expect::firstRequest},
        {"Post307KeepsItsMethodAnyway", 307, u"POST"_s, www, bare, Expect::proposed},
        {"Put308KeepsItsMethodAnyway", 308, u"PUT"_s, www, bare, Expect::proposed},
        {"Put301KeepsItsMethodAnyway", 301, u"PUT"_s, www, bare, Expect::proposed},
        {"Get301", 301, u"GET"_s, www, bare, Expect::proposed},
        {"Get303", 303, u"GET"_s, www, u"https://other.example/puzzles"_s, Expect::proposed},
        {"Get307", 307, u"GET"_s, www, bare, Expect::proposed},
        {"PostAddingWWW", 302, u"POST"_s, bare, www, Expect::firstRequest},
        {"PostToHTTPS", 302, u"POST"_s, u"http://example.org/puzzles"_s, bare, Expect::proposed},
        {"PostExplicitUsualPort", 302, u"POST"_s, u"http://example.org:80/puzzles"_s, u"http://example.org/puzzles"_s, Expect::firstRequest},
        {"PostOtherPort", 302, u"POST"_s, u"http://example.org:8080/puzzles"_s, u"http://example.org/puzzles"_s, Expect::proposed},
        {"PostLetterCaseOfSchemeAndHost", 302, u"POST"_s, u"HTTPS://WWW.Example.ORG/puzzles"_s, bare, Expect::firstRequest},
        {"PostLetterCaseOfPath", 302, u"POST"_s, www, u"https://example.org/Puzzles"_s, Expect::proposed},
        {"PostOtherHost", 302, u"POST"_s, www, u"https://example.net/puzzles"_s, Expect::proposed},
        {"PostQueryIsNotCompared", 302, u"POST"_s, www, u"https://example.org/puzzles?from=www"_s, Expect::firstRequest},
        {"NotFollowingPost", 302, u"POST"_s, www, bare, Expect::none, false},
        {"NotFollowingGet", 307, u"GET"_s, www, bare, Expect::none, false},
    };
    for (const Case &c : cases) {
        KTHTTPSessionManager manager;
        manager.setFollowsRedirects(c.follows);
        const auto task = taskFor(manager, c.method, QUrl(c.from));
        const QUrl target(c.to);
        // Made by the platform's own redirect rule from the same request and status, so the
        // expected value follows that rule instead of being spelled out for each status.
        const platform::URLRequest proposed = platform::proposedRedirectRequest(task->originalRequest(), c.status, target);
        // The outer optional tells whether the completion ran, the inner one whether it was given
        // a request. With a single level, a refused redirect would look the same as no answer at
        // all.
        std::optional<std::optional<platform::URLRequest>> answered;
        manager.willPerformHTTPRedirection(manager.session(), task, platform::HTTPURLResponse(QUrl(c.from), c.status, {{u"Location"_s, c.to}}), proposed,
            [&](std::optional<platform::URLRequest> next) { answered = std::move(next); });
        ASSERT_TRUE(answered) << c.name;
        switch (c.expected) {
        case Expect::none:
            EXPECT_FALSE(*answered) << c.name;
            break;
        case Expect::proposed:
            // An empty inner optional is unequal to any request, so a refusal fails here without a
            // check of its own.
            EXPECT_EQ(*answered, proposed) << c.name;
            break;
        case Expect::firstRequest: {
            ASSERT_TRUE(*answered) << c.name;
            const platform::URLRequest &next = **answered;
            // The whole target is expected, query included: ?from=www is left out of the
            // comparison of addresses but must still arrive in the new request.
            EXPECT_EQ(next.url(), target) << c.name;
            EXPECT_EQ(next.httpMethod(), c.method) << c.name;
            EXPECT_EQ(next.httpBody(), QByteArray("answer=LEVEL")) << c.name;
            EXPECT_EQ(next.valueForHTTPHeaderField(u"Content-Type"_s), u"application/x-www-form-urlencoded"_s) << c.name;
            break;
        }
        }
    }

    // A scheme without a known usual port gives -1, even ftp; a port written in the address is
    // returned as it stands, here 21.
    EXPECT_EQ(KTHTTPSessionManager::effectivePortForURL(QUrl(u"ftp://example.org/file"_s)), -1);
    EXPECT_EQ(KTHTTPSessionManager::effectivePortForURL(QUrl(u"ftp://example.org:21/file"_s)), 21);
    EXPECT_EQ(KTHTTPSessionManager::hostWithoutLeadingWWW(u"WWW.example.org"_s), u"WWW.example.org"_s) << "callers lower-case first";
}
