// The web content view controller and the web window: navigation decisions and where links go, the ready
// point in virtual time, content heights in both modes, the context-menu filter, paging, the delegate's
// configuration hook, window sizing and title, the bounded wait of showWindow(), and printing to PDF.

#include "WebTestSupport.h"

#include <KTUIKit/Web/KTWebContentPrinter.h>
#include <KTUIKit/Web/KTWebContentViewController.h>
#include <KTUIKit/Web/KTWebKitContextMenuItemTag.h>
#include <KTUIKit/Web/KTWebWindowController.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Web/WebEngineProcess.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

using Action = platform::WebPage::NavigationAction;

// One row of the policy table: source and target become the two URLs of the action, and policy and
// opensOutside are the two halves of the expected decision, checked separately because a cancelled
// navigation may or may not be handed on.
struct PolicyCase
{
    const char *name;
    QWebEnginePage::NavigationType type;
    QString source;
    QString target;
    KTNavigationPolicy policy;
    bool opensOutside;
};

class NavigationPolicy : public ::testing::TestWithParam<PolicyCase>
{
};

TEST_P(NavigationPolicy, DefaultsByTypeAndWhetherTheLinkLeavesThePage)
{
    const PolicyCase &c = GetParam();
    // The target comes first in the action and the page holding the link comes last. The call is
    // static, so no page is loaded and no link is opened here; the test reads only the decision.
    const auto decision = KTWebContentViewController::defaultPolicy(Action {QUrl(c.target), c.type, true, QUrl(c.source)});
    EXPECT_EQ(decision.policy, c.policy);
    EXPECT_EQ(decision.opensOutside, c.opensOutside);
}

// The first two rows differ in what changes between source and target: only the fragment (#notes),
// which stays in the view, or the path (/p to /q), which is cancelled and marked for outside.
// ApplicationLink is marked for outside as well, although decideNavigation() opens nothing for
// that scheme, as the link test below shows. FormSubmission and Reload are cancelled with nothing
// opened, and Typed has an empty source.
INSTANTIATE_TEST_SUITE_P(Actions, NavigationPolicy,
    ::testing::Values(PolicyCase {"AnchorOfTheSamePage", QWebEnginePage::NavigationTypeLinkClicked, u"https://a.example/p"_s, u"https://a.example/p#notes"_s,
                          KTNavigationPolicy::allowWithoutTryingAppLink, false},
        PolicyCase {"OtherPageOfTheSite", QWebEnginePage::NavigationTypeLinkClicked, u"https://a.example/p"_s, u"https://a.example/q"_s,
            KTNavigationPolicy::cancel, true},
        PolicyCase {"FileLink", QWebEnginePage::NavigationTypeLinkClicked, u"https://a.example/p"_s, u"file:///tmp/help.html"_s,
            KTNavigationPolicy::allowWithoutTryingAppLink, false},
        PolicyCase {"ApplicationLink", QWebEnginePage::NavigationTypeLinkClicked, u"https://a.example/p"_s, u"vantrel://reset-auth?x=1"_s,
            KTNavigationPolicy::cancel, true},
        PolicyCase {"FormSubmission", QWebEnginePage::NavigationTypeFormSubmitted, u"https://a.example/p"_s, u"https://a.example/p"_s,
            KTNavigationPolicy::cancel, false},
        PolicyCase {"Reload", QWebEnginePage::NavigationTypeReload, u"https://a.example/p"_s, u"https://a.example/p"_s, KTNavigationPolicy::cancel, false},
        PolicyCase {"BackForward", QWebEnginePage::NavigationTypeBackForward, u"https://a.example/p"_s, u"https://a.example/o"_s,
            KTNavigationPolicy::allowWithoutTryingAppLink, false},
        PolicyCase {"Typed", QWebEnginePage::NavigationTypeTyped, {}, u"https://a.example/"_s, KTNavigationPolicy::allowWithoutTryingAppLink, false}),
    [](const auto &info) { return std::string(info.param.name); });

/** A delegate that records what it hears and answers a chosen policy. */
class RecordingDelegate : public KTWebContentViewControllerDelegate
{
public:
    // While this is empty, the controller's own default policy is handed back unchanged.
    std::optional<KTNavigationPolicy> answer;
    QList<QVariant> messages;
    // The log of calls in order of arrival. waitForFinish() counts its "finish" entries, so
    // clearing it also means resetting that counter.
    QStringList calls;
    QString title;
    QSizeF size;
    // Has to be set before the controller is made, since the configuration hook is called while
    // the controller is being constructed.
    bool addsScript = false;

    void webContentWillUseConfiguration(KTWebContentViewController *, platform::WebViewConfiguration &configuration) override
    {
        calls.append(u"configuration"_s);
        if (!addsScript)
            return;
        // The handler captures this delegate, so the delegate has to outlive any page that can
        // still post. It answers each message with success and no error.
        configuration.addScriptMessageHandler(u"signedIn"_s, [this](const QVariant &body, const platform::ScriptMessageRouter::Reply &reply) {
            messages.append(body);
            reply(true, std::nullopt);
        });
        // Runs at DocumentReady, when the body has been parsed and the account element can be
        // found; on a page without that element it posts null instead of text.
        configuration.addUserScript(platform::WebViewConfiguration::userScript(u"detectSignIn"_s,
            u"window.ktMessageHandlers.post('signedIn', document.getElementById('account') ? document.getElementById('account').textContent : null);"_s,
            QWebEngineScript::DocumentReady));
    }
    void webContentWillBeginLoading(KTWebContentViewController *) override { calls.append(u"begin"_s); }
    // The log entry, title and size are written in one call, so a test that sees the new "finish"
    // entry from its wait loop can read the title and size that belong to it.
    void webContentDidFinishLoading(KTWebContentViewController *, const QString &pageTitle, QSizeF contentSize) override
    {
        calls.append(u"finish"_s);
        title = pageTitle;
        size = contentSize;
    }
    KTNavigationPolicy webContentWillReturnNavigationPolicy(KTWebContentViewController *, KTNavigationPolicy defaultPolicy, const Action &) override
    {
        return answer.value_or(defaultPolicy);
    }
};

class ViewControllerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The opener is process-wide state. Replacing it records the URLs in m_opened instead of
        // starting the desktop's browser.
        platform::WebEngineProcess::setExternalOpener([this](const QUrl &url) { m_opened.append(url); });
    }
    // The installed lambda points at this fixture, so it has to be removed before the fixture is
    // destroyed.
    void TearDown() override { platform::WebEngineProcess::setExternalOpener({}); }

    std::unique_ptr<KTWebContentViewController> make(const QString &html)
    {
        auto controller = std::make_unique<KTWebContentViewController>(KTWebContent::htmlContent(html), m_delegate, false);
        // A fixed viewport of 400 x 300 makes layout and measured sizes repeatable.
        controller->webView()->resize(400, 300);
        return controller;
    }
    /** Waits for the delegate's next finished load (counted, so one that came during earlier work counts). */
    bool waitForFinish(KTWebContentViewController *)
    {
        // The expected total rises by one with each call: the first wait needs one "finish" in the
        // log, the second needs two. A finish that arrived before the call satisfies it at once.
        const qsizetype wanted = ++m_finishesSeen;
        return webtest::waitUntil([&] { return m_delegate->calls.count(u"finish"_s) >= wanted; });
    }
    qsizetype m_finishesSeen = 0;

    // The fixture holds its own reference, so the recorder and its log stay valid for the whole
    // test, whichever controllers come and go.
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
    QList<QUrl> m_opened;
};

using ViewControllerLinks = ViewControllerFixture;

TEST_F(ViewControllerLinks, OnlyWebLinksOpenOutsideAndADelegateMayKeepThemIn)
{
    auto controller = make(u"<p>x</p>"_s);
    // Asks for the decision directly, without a real click, so the effect on m_opened can be
    // checked as soon as the call returns.
    auto click = [&](const QString &target) {
        return controller->decideNavigation(Action {QUrl(target), QWebEnginePage::NavigationTypeLinkClicked, true, QUrl(u"https://a.example/p"_s)});
    };
    EXPECT_EQ(click(u"https://b.example/news"_s), KTNavigationPolicy::cancel);
    EXPECT_EQ(click(u"vantrel://reset-auth?token=1"_s), KTNavigationPolicy::cancel);
    EXPECT_EQ(click(u"mailto:someone@example.org"_s), KTNavigationPolicy::cancel);
    // All three clicks were cancelled, but only the https link reached the opener; the application
    // and mailto links were dropped.
    EXPECT_EQ(m_opened, QList<QUrl> {QUrl(u"https://b.example/news"_s)});

    m_delegate->answer = KTNavigationPolicy::allow;
    EXPECT_EQ(click(u"https://b.example/other"_s), KTNavigationPolicy::allow);
    // The count is still 1: once the delegate allows the link, the page itself goes there and
    // nothing is opened outside.
    EXPECT_EQ(m_opened.size(), 1);
}

TEST_F(ViewControllerFixture, TheDelegatesScriptRunsAndItsHandlerReceivesAMessage)
{
    m_delegate->addsScript = true;
    auto controller = make(u"<html><body><span id='account'>solver@example.org</span></body></html>"_s);
    // Checked before the event loop runs, so both calls must have come from the constructor, with
    // the configuration hook ahead of the start of loading. That order is what lets the delegate's
    // script take part in the first page.
    EXPECT_EQ(m_delegate->calls.mid(0, 2), (QStringList {u"configuration"_s, u"begin"_s}));
    ASSERT_TRUE(webtest::waitUntil([&] { return !m_delegate->messages.isEmpty(); }));
    EXPECT_EQ(m_delegate->messages.first(), QVariant(u"solver@example.org"_s));
}

TEST_F(ViewControllerFixture, ContentHeightsInQuirksAndStandardsModeAndAnEmptyTitle)
{
    struct Case
    {
        QString html;
        double height;
    };
    // The first height is 100 + 10 + 50 = 160 and the second 100 + 7 = 107. Both are below the 300
    // of the viewport, so a measurement that merely returned the viewport's height would fail.
    const Case cases[] = {
        // Quirks mode: the footer's bottom margin extends past the body and counts.
        {u"<html><body style='margin:0'><div style='height:100px'></div><div style='height:10px;margin-bottom:50px'></div></body></html>"_s, 160},
        // Standards mode: the root element's height and its margins.
        {u"<!DOCTYPE html><html style='margin:0 0 7px 0'><body style='margin:0'><div style='height:100px'></div></body></html>"_s, 107},
    };
    for (const Case &c : cases) {
        // The log and the counter are reset together; with only the log cleared, the second pass
        // would wait for two finishes and get one.
        m_delegate->calls.clear();
        m_finishesSeen = 0;
        auto controller = make(c.html);
        ASSERT_TRUE(waitForFinish(controller.get()));
        EXPECT_EQ(m_delegate->size.height(), c.height) << c.html.toStdString();
        // Neither page has a title element, and the delegate must hear an empty title rather than
        // some substitute such as the address.
        EXPECT_EQ(m_delegate->title, QString());
    }
}

TEST_F(ViewControllerFixture, TheReadyPointComesAtTheFirstFinishOrTheTimeOutWhicheverIsFirst)
{
    auto clock = std::make_shared<platform::ManualClock>();
    // Installed before the controller is made, so that its time-outs run on the manual clock and
    // pass only when the test advances it.
    platform::ScopedClock scoped(clock);
    auto controller = make(u"<title>Ready</title><p>x</p>"_s);
    int first = 0, second = 0, later = 0;
    controller->whenReady(5, [&] { ++first; });
    controller->whenReady(2, [&] { ++second; });
    // Two virtual seconds reach the second request's limit but not the first one's five. The
    // page's real finish has not been delivered yet, so the time-out alone brings the ready point.
    clock->advance(2);
    platform::MainQueue::drain();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // The time-out counts as loaded, even though the delegate has not yet heard a finish.
    EXPECT_TRUE(controller->contentHasLoaded());
    ASSERT_TRUE(waitForFinish(controller.get()));
    EXPECT_EQ(m_delegate->title, u"Ready"_s);
    // The real finish comes after the time-out and must not call the same callback again.
    EXPECT_EQ(second, 1);
    controller->whenReady(5, [&] { ++later; });
    // The ready point has already passed, so the callback runs inside whenReady() itself, with no
    // turn of the event loop.
    EXPECT_EQ(later, 1);
    clock->advance(10);
    platform::MainQueue::drain();
    // The clock now stands at 12, past the first request's limit of 5, and its callback has still
    // not run: neither the other request's time-out, the finish nor its own limit called it.
    EXPECT_EQ(first, 0);

    // After new content, the ready point waits for its finish.
    controller->replaceWebContent(KTWebContent::htmlContent(u"<p>y</p>"_s));
    int replaced = 0;
    // The clock is not advanced after this, so the 30 second limit cannot be reached and only the
    // new page's finish can make the call.
    controller->whenReady(30, [&] { ++replaced; });
    EXPECT_EQ(replaced, 0);
    ASSERT_TRUE(waitForFinish(controller.get()));
    EXPECT_EQ(replaced, 1);
}

TEST_F(ViewControllerFixture, PagesScrollOnlyWhileThereIsRoom)
{
    auto controller = make(u"<body style='margin:0'><div style='height:2000px'>tall</div></body>"_s);
    controller->view()->resize(400, 300);
    controller->view()->show();
    ASSERT_TRUE(waitForFinish(controller.get()));
    // Turns the asynchronous answer into a return value: true when the page moved, false when
    // there was no room in that direction.
    auto page = [&](bool down) {
        std::optional<bool> scrolled;
        if (down)
            controller->scrollPageDownIfPossible([&](bool value) { scrolled = value; });
        else
            controller->scrollPageUpIfPossible([&](bool value) { scrolled = value; });
        webtest::waitUntil([&] { return scrolled.has_value(); });
        return scrolled.value_or(false);
    };
    // The page starts at the top, so there is no room upwards, while 2000 of content in a view 300
    // high leaves plenty below.
    EXPECT_FALSE(page(false));
    EXPECT_TRUE(page(true));
    // The engine clamps the oversized offset to the bottom of the page. evaluate() returns only
    // after the script has answered, so the next request starts from there.
    webtest::evaluate(controller->webView()->page(), u"window.scrollTo(0, 100000); 0"_s);
    EXPECT_FALSE(page(true));
    EXPECT_TRUE(page(false));
}

TEST(ViewControllerContextMenu, DropsUnwantedItemsAndKeepsInspectOnlyWhenDebugging)
{
    // Each row is a tag, whether debugging is on, and whether the item stays. Tag 57 appears with
    // both settings because its result depends on debugging; -1 is dropped, and the neighbours 94
    // and 95 fall on different sides.
    for (const auto &[tag, debugging, kept] : std::initializer_list<std::tuple<int, bool, bool>> {{8, false, true}, {3, false, true}, {1, false, false},
             {12, false, false}, {33, false, false}, {57, false, false}, {57, true, true}, {95, false, false}, {-1, false, false}, {94, false, true}})
        EXPECT_EQ(KTWebContentViewController::keepsContextMenuItem(tag, debugging), kept) << tag << ' ' << debugging;

    QMenu menu;
    for (const int tag : {8, 1, 12, 100, 3}) {
        QAction *action = menu.addAction(QString::number(tag));
        ktSetContextMenuItemTag(action, tag);
    }
    // An action that was never given a tag has to go too, not just those with an unwanted one.
    menu.addAction(u"untagged"_s);
    auto controller
        = std::make_unique<KTWebContentViewController>(KTWebContent::htmlContent(u"x"_s), std::weak_ptr<KTWebContentViewControllerDelegate>(), false);
    // The menu is filtered in place. Of 8, 1, 12, 100, 3 and the untagged item, 8 and 3 remain in
    // their original order. The controller has no delegate here, so the filter must work without
    // one.
    controller->ktWebViewMenu(controller->webView(), &menu, nullptr);
    QStringList titles;
    for (QAction *action : menu.actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList {u"8"_s, u"3"_s}));
}

/** A window controller on a 1440 x 900 screen. */
class FixedScreenWindowController : public KTWebWindowController
{
public:
    using KTWebWindowController::KTWebWindowController;

protected:
    // Replaces the real display, so that the expected sizes and positions do not depend on the
    // machine running the tests.
    std::optional<QRect> screenFrame() const override { return QRect(0, 0, 1440, 900); }
};

// A page and the size its content area should have once the first load has resized the window.
struct SizingCase
{
    const char *name;
    QString html;
    QSize expected;
};

class WebWindowSizing : public ::testing::TestWithParam<SizingCase>
{
};

TEST_P(WebWindowSizing, SizesTheContentBetweenTheMinimumAndTheMaximum)
{
    FixedScreenWindowController controller(KTWebContent::htmlContent(GetParam().html), std::nullopt, std::nullopt);
    QWidget *window = controller.window();
    ASSERT_TRUE(window);
    window->move(100, 100);
    window->show();
    // Taken after show(), when the window has its real position. Even the tallest result, 675 from
    // a top of 100, ends at 775 on a screen 900 high, so nothing forces the top edge to move while
    // the window grows.
    const QPoint topLeft = window->geometry().topLeft();
    // Connected before the event loop is run by the wait, so the one signal of the first load is
    // not missed.
    QSignalSpy loaded(&controller, &KTWebWindowController::firstLoadFinished);
    ASSERT_TRUE(webtest::waitUntil([&] { return !loaded.isEmpty(); }));
    EXPECT_EQ(controller.webContentContainerView()->size(), GetParam().expected);
    EXPECT_EQ(window->geometry().top(), topLeft.y());
    EXPECT_EQ(window->windowTitle(), u"Sized"_s);
    EXPECT_TRUE(controller.loadingProgressContainerView()->isHidden());
}

// SmallContent is 100 x 100 and is raised to the minimum of 360 x 200. VeryTallPage keeps its
// width of 500, which lies within the limits, while its height of 5000 is cut to 675, three
// quarters of the 900 high screen.
INSTANTIATE_TEST_SUITE_P(Pages, WebWindowSizing,
    ::testing::Values(
        SizingCase {"SmallContent", u"<title>Sized</title><body style='margin:0'><div style='width:100px;height:100px'></div></body>"_s, QSize(360, 200)},
        SizingCase {"VeryTallPage", u"<!DOCTYPE html><title>Sized</title><body style='margin:0'><div style='width:500px;height:5000px'></div></body>"_s,
            QSize(500, 675)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WebWindow, APageLoadedWhileHiddenIsMeasuredAgainOnceShown)
{
    // Wrapping text is as wide as the page is laid out; hidden, the engine lays it out at no size of the window's.
    FixedScreenWindowController controller(
        KTWebContent::htmlContent(u"<title>Wrapped</title><p>"_s + QString(u"word "_s).repeated(400) + u"</p>"_s), std::nullopt, std::nullopt);
    QSignalSpy loaded(&controller, &KTWebWindowController::firstLoadFinished);
    // Creating the window is enough to start the load; it stays hidden until showWindow().
    controller.window();
    ASSERT_TRUE(webtest::waitUntil([&] { return !loaded.isEmpty(); }));
    // Connected only after the hidden load has finished, so what it catches is the measurement
    // that follows showWindow(). Argument 1 of the signal is the content size.
    QSignalSpy measured(controller.webContentViewController(), &KTWebContentViewController::contentDidFinishLoading);
    controller.showWindow();
    ASSERT_TRUE(webtest::waitUntil([&] { return !measured.isEmpty(); }));
    // At the width the window shows it (less a scroll bar), not at the engine's default width.
    EXPECT_LE(measured.first().at(1).toSizeF().width(), 360);
    EXPECT_EQ(controller.webContentContainerView()->width(), 360);
}

// A starting left edge and the one expected after growth; a negative expectedLeft stands for
// centred growth, which the test works out from the geometry before the load.
struct EdgeCase
{
    const char *name;
    int left;
    int expectedLeft;
};

class WebWindowNearTheScreenEdge : public ::testing::TestWithParam<EdgeCase>
{
};

TEST_P(WebWindowNearTheScreenEdge, GrowsWithoutLeavingTheScreen)
{
    FixedScreenWindowController controller(
        KTWebContent::htmlContent(u"<title>Wide</title><body style='margin:0'><div style='width:1000px;height:100px'></div></body>"_s), std::nullopt,
        std::nullopt);
    QWidget *window = controller.window();
    window->move(GetParam().left, 100);
    window->show();
    // The geometry before the load is the reference for the centred case, so it has to be read
    // before the wait lets the window grow.
    const QRect before = window->geometry();
    QSignalSpy loaded(&controller, &KTWebWindowController::firstLoadFinished);
    ASSERT_TRUE(webtest::waitUntil([&] { return !loaded.isEmpty(); }));
    EXPECT_EQ(window->width(), 1000);
    // Where there is room, half the growth goes to each side.
    const int centred = before.left() - (window->width() - before.width()) / 2;
    // For a window 360 wide at 400, growing to 1000 adds 640, so the left edge moves by 320 to 80.
    // From 0 the same shift would give -320, so the edge stays at 0; from 1080 it would give 760
    // and end at 1760, so the edge is held at 1440 - 1000 = 440.
    EXPECT_EQ(window->geometry().left(), GetParam().expectedLeft < 0 ? centred : GetParam().expectedLeft);
}

// The screen is 1440 wide and the window grows to 1000; -1: centred on where it was.
INSTANTIATE_TEST_SUITE_P(Placements, WebWindowNearTheScreenEdge,
    ::testing::Values(EdgeCase {"Middle", 400, -1}, EdgeCase {"LeftEdge", 0, 0}, EdgeCase {"RightEdge", 1080, 440}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WebWindow, ShowWindowWaitsForTheFirstLoadAtMostASecond)
{
    {
        FixedScreenWindowController controller(KTWebContent::htmlContent(u"<title>Shown</title><p>x</p>"_s), std::nullopt, std::nullopt);
        controller.window();
        controller.showWindow();
        // Either the load finished within the wait (titled) or the second ran out; never longer.
        if (!controller.isWaitingForFirstLoad()) {
            EXPECT_EQ(controller.window()->windowTitle(), u"Shown"_s);
        }
        // Whichever way the wait ended, the window must be on screen when showWindow() returns.
        EXPECT_TRUE(controller.window()->isVisible());
    }
    {
        FixedScreenWindowController controller(KTWebContent::htmlContent(u"<title>Kept</title><p>x</p>"_s), std::nullopt, std::nullopt);
        // Set before the event loop runs, so the page's title cannot have reached the window
        // before the setting takes effect.
        controller.setAppliesWebContentTitleToWindow(false);
        controller.window()->setWindowTitle(u"Original"_s);
        QSignalSpy loaded(&controller, &KTWebWindowController::firstLoadFinished);
        ASSERT_TRUE(webtest::waitUntil([&] { return !loaded.isEmpty(); }));
        QElapsedTimer timer;
        timer.start();
        controller.showWindow();
        // The first load is already over, so showWindow() has nothing to wait for; 500 ms is well
        // under the full second that a needless wait would take.
        EXPECT_LT(timer.elapsed(), 500);
        EXPECT_EQ(controller.window()->windowTitle(), u"Original"_s);
    }
}

TEST(WebContentPrinter, PrintsHTMLToPDFAndOnlyTheLatestRequestAnswers)
{
    // The printed text is checked with this external tool, so the test is skipped where it is
    // missing.
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    KTWebContentPrinter printer(QRect(0, 0, 600, 800), platform::WebViewConfiguration {});
    int firstAnswers = 0;
    KTWebContentPrintJob *job = nullptr;
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
    // Overtaken by the next request before the event loop has run. Its callback must stay silent,
    // which is checked once the second request has answered.
    printer.requestPrintOperation(u"<p>Overtaken</p>"_s, layout, [&](KTWebContentPrintJob *) { ++firstAnswers; });
    printer.requestPrintOperation(
        u"<h1>Printed crossword notes</h1><script>document.write('script ran')</script>"_s, layout, [&](KTWebContentPrintJob *answered) { job = answered; });
    ASSERT_TRUE(webtest::waitUntil([&] { return job != nullptr; }));
    EXPECT_EQ(firstAnswers, 0);
    // The job takes its width from the 600 x 800 frame given to the printer, not from the A4
    // layout.
    EXPECT_EQ(job->frameWidth(), 600);

    // The folder is deleted with this object, so it has to live until pdftotext has read the file.
    QTemporaryDir folder;
    const QString path = folder.filePath(u"notes.pdf"_s);
    std::optional<bool> written;
    job->printToPdf(path, [&](bool ok) { written = ok; });
    ASSERT_TRUE(webtest::waitUntil([&] { return written.has_value(); }));
    ASSERT_TRUE(*written);
    QProcess pdftotext;
    // The "-" makes pdftotext write to its standard output, which is read below.
    pdftotext.start(u"pdftotext"_s, {path, u"-"_s});
    ASSERT_TRUE(pdftotext.waitForFinished(30'000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    // Finding the heading proves that the page was printed and its text extracted; without it, the
    // next check would also pass on an empty document. That check shows that scripts in the
    // printed HTML do not run.
    EXPECT_TRUE(text.contains(u"Printed crossword notes"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"script ran"_s));
}

} // namespace
