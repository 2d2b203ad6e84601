// The news window: an item's page shows its text, while its scripts, event attributes, javascript: links and
// refreshes do nothing and open nothing.

#include "WebTestSupport.h"

#include <KTUIKit/News/KTFeedNewsPresenter.h>
#include <KTUIKit/Web/KTNewsWindowController.h>
#include <KTUIKit/Web/KTWebContentViewController.h>
#include <KTUIKit/Web/KTWebWindowFactories.h>

#include <Platform/Web/WebEngineProcess.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// Item descriptions become pages through newsPageHTML, load in a real news window, and are then
// inspected from outside with webtest::evaluate. Anything meant for the browser lands in a local
// list through setExternalOpener, and an empty opener goes back at each test's end. Both tests
// wait for firstLoadFinished before reading the page. The first gets its window from the factory
// and clicks links; the second uses a subclass that records navigation decisions.
TEST(NewsWindow, AnItemsPageShowsItsTextAndRunsNothingItHolds)
{
    QList<QUrl> opened;
    platform::WebEngineProcess::setExternalOpener([&](const QUrl &url) { opened.append(url); });
    // The script, the failing image and the link each leave a different mark, so a wrong result
    // below tells which of them ran.
    const QString description = u"<h2 id='headline'>Vantrel 2.1 is out</h2>"
                                "<script>document.title = 'scripted'; document.body.setAttribute('data-script', '1');</script>"
                                "<img src='missing.png' onerror=\"document.body.setAttribute('data-error', '1')\">"
                                "<a id='scripted-link' href=\"javascript:document.body.setAttribute('data-link', '1')\">Details</a>"
                                "<a id='web-link' href='https://news.vantrel.example/2.1'>Release notes</a>"_s;
    KTInstallWebWindowFactories();
    std::unique_ptr<KTShellWindowController> made
        = KTWebWindowFactories::current().news(KTWebContent::htmlContent(KTFeedNewsPresenter::newsPageHTML(description)));
    // The factory returns the base type; the cast proves it made a news window and gives access to
    // its web view.
    auto *controller = dynamic_cast<KTNewsWindowController *>(made.get());
    ASSERT_NE(controller, nullptr);
    QSignalSpy loaded(controller, &KTWebWindowController::firstLoadFinished);
    controller->window()->show();
    ASSERT_TRUE(webtest::waitUntil([&] { return !loaded.isEmpty(); }));
    EXPECT_EQ(controller->window()->objectName(), u"KTNewsWindowController"_s);
    QWebEnginePage *page = controller->webContentViewController()->webView()->page();

    EXPECT_EQ(webtest::evaluate(page, u"document.getElementById('headline').textContent"_s), QVariant(u"Vantrel 2.1 is out"_s));
    webtest::evaluate(page, u"document.getElementById('scripted-link').click(); 0"_s);
    // The condition is never true, so this waits out its whole limit. A click takes effect
    // asynchronously, and checking at once could pass before its mark arrived.
    webtest::waitUntil([] { return false; }, 1);
    // In JavaScript join writes null as nothing, so three absent attributes and an empty title
    // give "|||". Had the script run, the result would be "1|||scripted".
    const auto marks = webtest::evaluate(page,
        u"[document.body.getAttribute('data-script'), document.body.getAttribute('data-error'), document.body.getAttribute('data-link'), document.title].join('|')"_s);
    ASSERT_TRUE(marks);
    EXPECT_EQ(marks->toString(), u"|||"_s) << "no script of the description ran";
    EXPECT_TRUE(opened.isEmpty()) << "a javascript: link opens nothing";

    // The counterpart to the check above: the same opener does receive an ordinary link, so its
    // empty list meant that nothing was sent.
    webtest::evaluate(page, u"document.getElementById('web-link').click(); 0"_s);
    ASSERT_TRUE(webtest::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl> {QUrl(u"https://news.vantrel.example/2.1"_s)}) << "a web link goes to the browser";
    // The opener holds a reference to the local list, so it must be replaced before that list
    // goes.
    platform::WebEngineProcess::setExternalOpener({});
}

// A news window that notes every navigation it decides on.
class RecordingNewsWindow : public KTNewsWindowController
{
public:
    using KTNewsWindowController::KTNewsWindowController;
    // The base class decides and its answer is returned unchanged, so recording does not alter how
    // the window behaves.
    KTNavigationPolicy webContentWillReturnNavigationPolicy(
        KTWebContentViewController *controller, KTNavigationPolicy defaultPolicy, const platform::WebPage::NavigationAction &action) override
    {
        const KTNavigationPolicy policy = KTNewsWindowController::webContentWillReturnNavigationPolicy(controller, defaultPolicy, action);
        decided.append({action.url, policy});
        return policy;
    }
    // Kept in the order of asking: the page's own load comes first, the refresh second.
    QList<std::pair<QUrl, KTNavigationPolicy>> decided;
};

TEST(NewsWindow, ARefreshInTheDescriptionTakesTheWindowNowhere)
{
    QList<QUrl> opened;
    platform::WebEngineProcess::setExternalOpener([&](const QUrl &url) { opened.append(url); });
    // A page on this machine's loopback, so that a window that followed the refresh would reach nothing else.
    const QString description = u"<meta http-equiv='refresh' content='0; url=http://127.0.0.1:9/elsewhere'><h2 id='headline'>Vantrel 2.1 is out</h2>"_s;
    RecordingNewsWindow controller(KTWebContent::htmlContent(KTFeedNewsPresenter::newsPageHTML(description)), std::nullopt, std::nullopt);
    QSignalSpy loaded(&controller, &KTWebWindowController::firstLoadFinished);
    controller.window()->show();
    ASSERT_TRUE(webtest::waitUntil([&] { return !loaded.isEmpty(); }));
    // The refresh may be asked for after the load has finished, so this waits for a second
    // decision, which also makes at(1) valid below.
    ASSERT_TRUE(webtest::waitUntil([&] { return controller.decided.size() >= 2; })) << "the refresh was asked for";
    EXPECT_NE(controller.decided.first().second, KTNavigationPolicy::cancel) << "the page given loads";
    EXPECT_EQ(controller.decided.at(1), std::pair(QUrl(u"http://127.0.0.1:9/elsewhere"_s), KTNavigationPolicy::cancel));
    QWebEnginePage *page = controller.webContentViewController()->webView()->page();
    // The headline is still there, so the refused refresh did not replace the document.
    EXPECT_EQ(webtest::evaluate(page, u"document.getElementById('headline').textContent"_s), QVariant(u"Vantrel 2.1 is out"_s));
    EXPECT_TRUE(opened.isEmpty()) << "a refresh is no link: nothing goes to the browser";
    platform::WebEngineProcess::setExternalOpener({});
}

} // namespace
