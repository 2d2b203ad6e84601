// The news window: an item's page shows its text, while its scripts, event attributes and javascript: links do
// nothing and open nothing.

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

TEST(NewsWindow, AnItemsPageShowsItsTextAndRunsNothingItHolds)
{
    QList<QUrl> opened;
    platform::WebEngineProcess::setExternalOpener([&](const QUrl &url) { opened.append(url); });
    const QString description = u"<h2 id='headline'>Vantrel 2.1 is out</h2>"
                                "<script>document.title = 'scripted'; document.body.setAttribute('data-script', '1');</script>"
                                "<img src='missing.png' onerror=\"document.body.setAttribute('data-error', '1')\">"
                                "<a id='scripted-link' href=\"javascript:document.body.setAttribute('data-link', '1')\">Details</a>"
                                "<a id='web-link' href='https://news.vantrel.example/2.1'>Release notes</a>"_s;
    KTInstallWebWindowFactories();
    std::unique_ptr<KTShellWindowController> made
        = KTWebWindowFactories::current().news(KTWebContent::htmlContent(KTFeedNewsPresenter::newsPageHTML(description)));
    auto *controller = dynamic_cast<KTNewsWindowController *>(made.get());
    ASSERT_NE(controller, nullptr);
    QSignalSpy loaded(controller, &KTWebWindowController::firstLoadFinished);
    controller->window()->show();
    ASSERT_TRUE(webtest::waitUntil([&] { return !loaded.isEmpty(); }));
    EXPECT_EQ(controller->window()->objectName(), u"KTNewsWindowController"_s);
    QWebEnginePage *page = controller->webContentViewController()->webView()->page();

    EXPECT_EQ(webtest::evaluate(page, u"document.getElementById('headline').textContent"_s), QVariant(u"Vantrel 2.1 is out"_s));
    webtest::evaluate(page, u"document.getElementById('scripted-link').click(); 0"_s);
    webtest::waitUntil([] { return false; }, 1);
    const auto marks = webtest::evaluate(page,
        u"[document.body.getAttribute('data-script'), document.body.getAttribute('data-error'), document.body.getAttribute('data-link'), document.title].join('|')"_s);
    ASSERT_TRUE(marks);
    EXPECT_EQ(marks->toString(), u"|||"_s) << "no script of the description ran";
    EXPECT_TRUE(opened.isEmpty()) << "a javascript: link opens nothing";

    webtest::evaluate(page, u"document.getElementById('web-link').click(); 0"_s);
    ASSERT_TRUE(webtest::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl> {QUrl(u"https://news.vantrel.example/2.1"_s)}) << "a web link goes to the browser";
    platform::WebEngineProcess::setExternalOpener({});
}

} // namespace
