// The web platform layer: which links leave the application, and message routing between page and handlers.

#include <Platform/Web/ScriptMessageRouter.h>
#include <Platform/Web/WebEngineProcess.h>
#include <Platform/Web/WebPage.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

struct LinkCase
{
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    QString url;
    bool openable;
};

class ExternalLinks : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(ExternalLinks, OnlyWebLinksLeaveTheApplication)
{
    QList<QUrl> opened;
    // The recorder stands in for the desktop, so no browser starts during the test. It refers to
    // the local list, which is why the default is restored before the test returns.
    platform::WebEngineProcess::setExternalOpener([&](const QUrl &url) { opened.append(url); });
    const QUrl url(GetParam().url);
    // EXPECT, unlike ASSERT, carries on after a failure, so the reset at the end is still reached.
    EXPECT_EQ(platform::WebEngineProcess::isExternallyOpenable(url), GetParam().openable);
    EXPECT_EQ(platform::WebEngineProcess::openExternalLink(url), GetParam().openable);
    EXPECT_EQ(opened.size(), GetParam().openable ? 1 : 0);
    platform::WebEngineProcess::setExternalOpener({});
}

// The upper-case case shows that the scheme check ignores case. "http:relative" has an accepted
// scheme but no host, so it is refused for that alone.
INSTANTIATE_TEST_SUITE_P(Schemes, ExternalLinks,
    ::testing::Values(LinkCase {"Https", u"https://example.org/a?b#c"_s, true}, LinkCase {"HttpUpperCase", u"HTTP://EXAMPLE.ORG/"_s, true},
        LinkCase {"ApplicationScheme", u"vantrel://reset-auth?token=1"_s, false}, LinkCase {"File", u"file:///home/user/x.puz"_s, false},
        LinkCase {"JavaScript", u"javascript:void(0)"_s, false}, LinkCase {"Data", u"data:text/html,<b>x</b>"_s, false},
        LinkCase {"HttpWithoutHost", u"http:relative"_s, false}, LinkCase {"Ftp", u"ftp://example.org/f"_s, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ScriptMessageRouter, AnswersOnceAndRefusesUnknownHandlers)
{
    platform::ScriptMessageRouter router;
    // Each signal carries the request's number, the answer, the error text and whether the request
    // failed, in that order.
    QSignalSpy replies(&router, &platform::ScriptMessageRouter::replied);
    platform::ScriptMessageRouter::Reply kept;
    router.addHandler(u"echo"_s, [&](const QVariant &body, const platform::ScriptMessageRouter::Reply &reply) {
        reply(body, std::nullopt);
        // A second answer to the same request must be dropped: three posts give three signals
        // below, not four.
        reply(u"again"_s, std::nullopt);
    });
    // The exception must not escape postMessage; its text "no" comes back as the error of request
    // 3.
    router.addHandler(u"throws"_s, [](const QVariant &, const platform::ScriptMessageRouter::Reply &) { throw std::runtime_error("no"); });
    router.postMessage(u"echo"_s, u"hi"_s, 1);
    router.postMessage(u"missing"_s, {}, 2);
    router.postMessage(u"throws"_s, {}, 3);
    ASSERT_EQ(replies.size(), 3);
    EXPECT_EQ(replies.at(0), (QList<QVariant> {1, QVariant(u"hi"_s), QString(), false}));
    EXPECT_EQ(replies.at(1).at(0), 2);
    EXPECT_TRUE(replies.at(1).at(3).toBool());
    EXPECT_EQ(replies.at(2).at(2), QVariant(u"no"_s));
    EXPECT_TRUE(replies.at(2).at(3).toBool());
}

TEST(WebPage, PageContentCannotReachTheHandlersButTheApplicationsScriptsCan)
{
    platform::WebViewConfiguration configuration;
    QList<QVariant> received;
    configuration.addScriptMessageHandler(u"note"_s, [&](const QVariant &body, const platform::ScriptMessageRouter::Reply &reply) {
        received.append(body);
        reply(u"noted"_s, std::nullopt);
    });
    configuration.addUserScript(platform::WebViewConfiguration::userScript(u"poster"_s,
        u"window.ktMessageHandlers.post('note', 'from the application').then(r => { document.documentElement.dataset.reply = r; });"_s,
        QWebEngineScript::DocumentReady));
    platform::WebPage page(configuration);
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    // The inline script runs in the page's main world and notes whether it can see the channel's
    // transport object or the bridge.
    page.setHtml(u"<body><script>window.pageSaw = typeof qt + '/' + typeof window.ktMessageHandlers;</script></body>"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 180000));
    // The message crosses the web channel asynchronously and may arrive after loadFinished, so it
    // gets a wait of its own, also of up to three minutes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 180000));
    EXPECT_EQ(received, QList<QVariant> {QVariant(u"from the application"_s)});

    // Stays empty until the callback runs, which tells "not answered yet" from an answer that is
    // an invalid QVariant.
    std::optional<QVariant> pageSaw;
    page.runJavaScript(u"window.pageSaw"_s, QWebEngineScript::MainWorld, [&](const QVariant &value) { pageSaw = value; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageSaw.has_value(); }, 180000));
    // Both typeof results are "undefined", although the application's script reached the handler
    // on the same page.
    EXPECT_EQ(*pageSaw, QVariant(u"undefined/undefined"_s));
}

} // namespace
