// The New York Times' web sign-in with the real web engine, its page served by the loopback server under names of
// ".publisher.localhost" (the engine takes every "*.localhost" name for this computer): a sign-in clicked in the
// page as a sheet and in the application-modal window, the messages the page may post, the session cookies taken
// (an HttpOnly one set by the server included), the "/auth" links kept in the window, and the detection script
// kept out of pages of other hosts.

#include <VantrelUI/Sources/NewYorkTimesAuthenticationViewController.h>

#include <KTUIKit/Web/KTAppearanceSensitiveWKWebView.h>
#include <KTUIKit/Web/KTWebContentViewController.h>
#include <KTUIKit/Web/KTWebWindowController.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Windows/ModalSession.h>
#include <Platform/UI/Windows/Sheets.h>
#include <Platform/Web/WebEngineProcess.h>
#include <Platform/Web/WebProfiles.h>

#include <LoopbackHTTPServer.h>
#include <tests/support/PublisherSignInScript.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;
using vantrel::test::waitUntil;
using Sheet = NewYorkTimesAuthenticationViewController;

namespace
{

constexpr int PageWait = 60000;

using vantrel::test::PublisherDetectionScript;

/** The publisher's sign-in page: its button signs in (the server sets the cookies) and then posts "loginCompleted". */
const QByteArray SignInPage = R"html(<!DOCTYPE html><html><head><title>Publisher Sign In</title>
<script>
function signIn(post) {
    // The message goes after one more exchange, as a real sign-in moves on to its next page.
    fetch('/auth/session', { method: 'POST' }).then(function () {
        document.cookie = 'NYT-S=two; path=/auth';
        return fetch('/auth/ping');
    }).then(function () {
        document.body.setAttribute('data-post', post);
    });
}
</script></head>
<body style="margin:0;font-family:sans-serif">
<button id="signin" style="position:absolute;left:0;top:0;width:200px;height:50px"
    onclick="signIn('{&quot;action&quot;:&quot;loginCompleted&quot;}')">Sign In</button>
<a id="next" href="/auth/next" style="position:absolute;left:0;top:60px;width:200px;height:40px;display:block">Continue</a>
<p style="position:absolute;top:110px">Sign in to download the daily puzzle.</p>
</body></html>)html";

class SignInSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sheet::setPublisherDomainSuffix(u".publisher.localhost"_s);
        platform::WebEngineProcess::setExternalOpener([this](const QUrl &url) { m_opened.append(url); });
        platform::WebProfiles::persistentProfile()->cookieStore()->deleteAllCookies();
        m_server.setResponse("GET", "/login", ScriptedResponse::text(200, SignInPage, "text/html; charset=utf-8"));
        m_server.setResponse("GET", "/auth/ping", ScriptedResponse::text(200, "ok"));
        m_server.setResponse("GET", "/auth/next", ScriptedResponse::text(200, "<title>Next</title><p>Next step</p>", "text/html"));
        // The session cookie as the publisher sets it (HttpOnly: no script of the page sees it), and one whose
        // name differs only in case.
        m_server.setResponse("POST", "/auth/session",
            ScriptedResponse::text(200, "signed in").withHeader("Set-Cookie", "NYT-S=one; Path=/; HttpOnly").withHeader("Set-Cookie", "nyt-s=lower; Path=/"));
        m_server.setResponse(
            "GET", "/moving", ScriptedResponse::redirect(302, "http://elsewhere.localhost:" + QByteArray::number(m_server.port()) + "/landing"));
        m_server.setResponse("GET", "/landing", ScriptedResponse::text(200, "<title>Elsewhere</title><p>Another site</p>", "text/html"));
    }
    void TearDown() override
    {
        delete m_sheet;
        platform::MainQueue::drain();
        Sheet::setPublisherDomainSuffix(std::nullopt);
        platform::WebEngineProcess::setExternalOpener({});
    }

    QUrl publisherURL(const QString &path) const { return QUrl(u"http://signin.publisher.localhost:%1%2"_s.arg(m_server.port()).arg(path)); }
    void makeSheet(const QString &path, const QString &script = PublisherDetectionScript) { m_sheet = new Sheet(publisherURL(path), script); }
    QWidget *sheetWindow() const { return m_sheet->webWindowController()->window(); }
    QWebEnginePage *page() const { return m_sheet->webContentViewController()->webView()->page(); }
    /** The value of `script` in the page's world `world`, waiting for it. */
    QVariant evaluate(const QString &script, quint32 world = QWebEngineScript::ApplicationWorld) const
    {
        std::optional<QVariant> value;
        page()->runJavaScript(script, world, [&](const QVariant &result) { value = result; });
        waitUntil([&] { return value.has_value(); }, PageWait);
        return value.value_or(QVariant());
    }
    /** Waits until the page at `path` has loaded and its detection script ran. */
    bool waitForPublisherPage(const QString &path)
    {
        return waitUntil(
            [&] {
                return page()->url().path() == path && !page()->isLoading()
                    && evaluate(u"document.documentElement.getAttribute('data-detector')"_s) == QVariant(u"ran"_s);
            },
            PageWait);
    }
    /**
     * Clicks the page's point `at` with the mouse, as a person would, until `done` holds: a click that comes
     * before the engine has placed the page's content on screen goes nowhere.
     */
    bool clickUntil(QPoint at, const std::function<bool()> &done)
    {
        QWidget *view = m_sheet->webContentViewController()->webView();
        if (!waitUntil([&] { return view->focusProxy() != nullptr; }, PageWait))
            return false;
        for (int attempt = 0; attempt < 30 && !done(); ++attempt) {
            if (view->focusProxy())
                QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, at);
            waitUntil(done, 2000);
        }
        return done();
    }
    /** The cookie pairs, in any order. */
    static QStringList sortedPairs(const QString &cookie)
    {
        QStringList pairs = cookie.split(u"; "_s, Qt::SkipEmptyParts);
        pairs.sort();
        return pairs;
    }
    /** Lets a little real time pass, so that a second call of the handler would have come. */
    static void settle()
    {
        waitUntil([] { return false; }, 300);
    }

    LoopbackHTTPServer m_server;
    QPointer<Sheet> m_sheet;
    QList<QUrl> m_opened;
    QList<bool> m_calls;
};

TEST_F(SignInSheetTest, AClickedSignInOnASheetTakesTheSessionCookiesAndCallsTheHandlerOnce)
{
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    makeSheet(u"/login"_s);
    m_sheet->present(KTPresentationContext(&parent), [this](bool signedIn) { m_calls << signedIn; });
    EXPECT_EQ(platform::attachedSheet(&parent), sheetWindow());
    ASSERT_TRUE(waitForPublisherPage(u"/login"_s));
    // The page's own scripts do not see the application's handler.
    EXPECT_EQ(evaluate(u"typeof window.webkit"_s, QWebEngineScript::MainWorld), QVariant(u"undefined"_s));

    ASSERT_TRUE(clickUntil(QPoint(60, 25), [&] { return !m_calls.isEmpty(); }));
    settle();
    EXPECT_EQ(m_calls, QList<bool> {true});
    // Both "NYT-S" cookies (the server's HttpOnly one and the page's for "/auth"), not "nyt-s".
    EXPECT_EQ(sortedPairs(m_sheet->cookieString()), (QStringList {u"NYT-S=one"_s, u"NYT-S=two"_s}));
    EXPECT_EQ(platform::attachedSheet(&parent), nullptr);
    EXPECT_FALSE(sheetWindow()->isVisible());
}

struct MessageCase
{
    const char *name;
    /** The message body, as JSON. */
    QString post;
    bool signedIn;
};

class SignInSheetMessages : public SignInSheetTest, public ::testing::WithParamInterface<MessageCase>
{
};

TEST_P(SignInSheetMessages, EndTheModalSignInWithOneCallOfTheHandler)
{
    makeSheet(u"/login"_s);
    // The window runs its own modal session: the page is driven from inside it.
    QTimer driver;
    bool posted = false;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (posted || platform::modalWindow() != sheetWindow() || page()->url().path() != u"/login"_s || page()->isLoading())
            return;
        posted = true;
        // The JSON text as a script's string: the one string of a JSON array, without its brackets.
        const QByteArray argument = QJsonDocument(QJsonArray {GetParam().post}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        page()->runJavaScript(u"signIn("_s + QString::fromUtf8(argument) + u')', QWebEngineScript::MainWorld);
    });
    driver.start();
    m_sheet->present(std::nullopt, [this](bool signedIn) { m_calls << signedIn; });
    EXPECT_EQ(platform::modalWindow(), nullptr) << "the modal window shows on the next turn, not inside present()";
    ASSERT_TRUE(waitUntil([&] { return !m_calls.isEmpty(); }, PageWait));
    settle();
    EXPECT_EQ(m_calls, QList<bool> {GetParam().signedIn});
    EXPECT_EQ(m_sheet->cookieString().isEmpty(), !GetParam().signedIn);
    EXPECT_FALSE(sheetWindow()->isVisible());
    EXPECT_EQ(platform::modalWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Bodies, SignInSheetMessages,
    ::testing::Values(MessageCase {"LoginCompleted", uR"({"action":"loginCompleted"})"_s, true},
        MessageCase {"LoginCanceled", uR"({"action":"loginCanceled"})"_s, false}, MessageCase {"NotADictionary", uR"("loginCompleted")"_s, false},
        MessageCase {"NotAllStrings", uR"({"action":"loginCompleted","attempt":2})"_s, false},
        MessageCase {"UnknownAction", uR"({"action":"signedOut"})"_s, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SignInSheetTest, ClosingTheWindowWithoutAMessageReportsNoSignIn)
{
    makeSheet(u"/login"_s);
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (platform::modalWindow() == sheetWindow())
            sheetWindow()->close();
    });
    closer.start();
    m_sheet->present(std::nullopt, [this](bool signedIn) { m_calls << signedIn; });
    ASSERT_TRUE(waitUntil([&] { return !m_calls.isEmpty(); }, PageWait));
    settle();
    EXPECT_EQ(m_calls, QList<bool> {false});
}

TEST_F(SignInSheetTest, ThePublishersPageIsDrawnOnWhiteInEitherAppearance)
{
    // The page is drawn without our dark styles, as the web draws it: its text expects a white canvas.
    makeSheet(u"/login"_s);
    for (const auto name : {platform::Appearance::Name::Dark, platform::Appearance::Name::Light}) {
        platform::Appearance::setApplicationAppearance(platform::Appearance(name));
        QCoreApplication::processEvents();
        EXPECT_EQ(page()->backgroundColor(), QColor(Qt::white)) << (name == platform::Appearance::Name::Dark ? "dark" : "light");
    }
    platform::Appearance::setApplicationAppearance(std::nullopt);
}

TEST_F(SignInSheetTest, AuthLinksOfThePublisherStayInTheWindowAndOthersGoToTheBrowser)
{
    makeSheet(u"/login"_s);
    const auto decide = [&](const QString &url, QWebEnginePage::NavigationType type) {
        return m_sheet->webContentViewController()->decideNavigation({QUrl(url), type, true, publisherURL(u"/login"_s)});
    };
    const QString port = QString::number(m_server.port());
    EXPECT_EQ(decide(u"http://signin.publisher.localhost:"_s + port + u"/auth/next"_s, QWebEnginePage::NavigationTypeLinkClicked), KTNavigationPolicy::allow);
    EXPECT_EQ(decide(u"https://www.publisher.localhost/authorize"_s, QWebEnginePage::NavigationTypeLinkClicked), KTNavigationPolicy::allow);
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_EQ(decide(u"https://www.publisher.localhost/help"_s, QWebEnginePage::NavigationTypeLinkClicked), KTNavigationPolicy::cancel);
    EXPECT_EQ(decide(u"https://publisher.localhost.example/auth"_s, QWebEnginePage::NavigationTypeLinkClicked), KTNavigationPolicy::cancel);
    EXPECT_EQ(m_opened, (QList<QUrl> {QUrl(u"https://www.publisher.localhost/help"_s), QUrl(u"https://publisher.localhost.example/auth"_s)}));
    EXPECT_EQ(decide(u"https://www.publisher.localhost/auth"_s, QWebEnginePage::NavigationTypeFormSubmitted), KTNavigationPolicy::cancel)
        << "only links; the rest as the controller proposes";

    // A real click on the page's "/auth" link loads it in the window, where the detection script runs again.
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    m_sheet->present(KTPresentationContext(&parent), [this](bool signedIn) { m_calls << signedIn; });
    ASSERT_TRUE(waitForPublisherPage(u"/login"_s));
    ASSERT_TRUE(clickUntil(QPoint(30, 75), [&] { return page()->url().path() == u"/auth/next"_s; }));
    EXPECT_TRUE(waitForPublisherPage(u"/auth/next"_s));
    EXPECT_EQ(m_opened.size(), 2);
    EXPECT_TRUE(m_calls.isEmpty());
}

TEST_F(SignInSheetTest, TheDetectionScriptRunsInNoPageOfAnotherHost)
{
    // A script that tries to end the guard around it early, and a page that moves on to another "*.localhost" host.
    const QString escaping = u"}})(); document.documentElement.setAttribute('data-escaped', 'yes'); (function () {{"_s + PublisherDetectionScript;
    makeSheet(u"/moving"_s, escaping);
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    m_sheet->present(KTPresentationContext(&parent), [this](bool signedIn) { m_calls << signedIn; });
    ASSERT_TRUE(waitUntil([&] { return page()->url().host() == u"elsewhere.localhost"_s && !page()->isLoading(); }, PageWait));
    EXPECT_EQ(evaluate(u"document.title"_s), QVariant(u"Elsewhere"_s));
    EXPECT_EQ(evaluate(u"typeof window.webkit"_s), QVariant(u"undefined"_s));
    EXPECT_EQ(evaluate(u"document.documentElement.getAttribute('data-detector')"_s), QVariant());
    EXPECT_EQ(evaluate(u"document.documentElement.getAttribute('data-escaped')"_s), QVariant());
}

TEST(SignInSheetPage, OnlyHttpsPagesOfThePublisherOrLoopbackOnesAreShown)
{
    const struct
    {
        const char *url;
        bool acceptable;
    } cases[] = {
        {"https://www.nytimes.com/auth/login", true},
        {"https://myaccount.nytimes.com/auth/login?response_type=cookie", true},
        {"http://www.nytimes.com/auth/login", false},
        {"https://nytimes.com/auth/login", false},
        {"https://www.nytimes.com.example/auth/login", false},
        {"https://evil.example/www.nytimes.com", false},
        {"https://user:pw@www.nytimes.com/auth/login", false},
        {"ftp://www.nytimes.com/auth/login", false},
        {"file:///home/user/login.html", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Sheet::isAcceptableLoginPage(QUrl(QString::fromLatin1(c.url))), c.acceptable) << c.url;

    Sheet::setPublisherDomainSuffix(u".publisher.localhost"_s);
    EXPECT_TRUE(Sheet::isAcceptableLoginPage(QUrl(u"http://signin.publisher.localhost:8080/login"_s))) << "http only to this computer";
    EXPECT_FALSE(Sheet::isAcceptableLoginPage(QUrl(u"http://www.nytimes.com/auth/login"_s)));
    Sheet::setPublisherDomainSuffix(std::nullopt);
}

} // namespace
