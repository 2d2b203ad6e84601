// The kit's base web view: the asynchronous bridge, the page styles of each appearance, the debugging switch,
// new-window requests and wheel forwarding, on a real engine page offscreen.

#include "WebTestSupport.h"

#include <KTUIKit/Views/KTAppearanceExtensions.h>
#include <KTUIKit/Web/KTWebContentViewController.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/Web/WebEngineProcess.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using webtest::evaluate;
using webtest::invokeAsync;

namespace
{

// Tests that share one view and one loaded page. A test must therefore leave the page as it found
// it, with no message handler registered.
class AsyncBridge : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The second argument is the flag that turns the kit's page styles off; false leaves them
        // on.
        s_view = new KTAppearanceSensitiveWKWebView(platform::WebViewConfiguration {}, false);
        s_view->resize(300, 200);
        // The outcome is stored here and asserted in SetUp(), where a fatal failure skips the test
        // body, so each test reports a page that did not load.
        s_loaded = webtest::loadHTML(s_view->page(), u"<html><body>bridge</body></html>"_s);
    }
    static void TearDownTestSuite()
    {
        delete s_view;
        s_view = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_loaded) << "the web engine did not load a page here"; }

    static inline KTAppearanceSensitiveWKWebView *s_view = nullptr;
    static inline bool s_loaded = false;
};

// One script body and its expected outcome. Result and error both absent is an outcome of its own:
// the call finished and gave undefined. An empty description means that the text is not compared.
struct BridgeCase
{
    const char *name;
    QString body;
    std::optional<QVariant> result;
    std::optional<KTAsyncJavaScriptError::Kind> errorKind;
    QString errorDescription;
};

class AsyncBridgeCases : public AsyncBridge, public ::testing::WithParamInterface<BridgeCase>
{
};

TEST_P(AsyncBridgeCases, CompletesOnceWithTheAwaitedValueOrWhatWasThrown)
{
    const BridgeCase &c = GetParam();
    const auto outcome = invokeAsync(s_view, c.body);
    // Checked first, because an unfinished call also has neither result nor error and would pass
    // for the NoResult case.
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.result, c.result);
    // Fatal, because the error is dereferenced below when one is expected.
    ASSERT_EQ(outcome.error.has_value(), c.errorKind.has_value());
    if (c.errorKind) {
        EXPECT_EQ(outcome.error->kind(), *c.errorKind);
        // The text of a syntax error is the engine's own wording, so that case leaves the
        // description empty and checks only the kind.
        if (!c.errorDescription.isEmpty()) {
            EXPECT_EQ(outcome.error->description(), c.errorDescription);
        }
    }
    // The one-call handler is gone afterwards.
    const auto names = s_view->scriptMessageRouter()->handlerNames();
    EXPECT_TRUE(names.isEmpty()) << names.join(u',').toStdString();
}

// Numbers arrive as doubles, so 42 is compared with 42.0. A thrown string is described by itself,
// a thrown Error by its name and message. A body that cannot be parsed never runs, so it counts as
// a failed evaluation and not as something thrown.
INSTANTIATE_TEST_SUITE_P(Bodies, AsyncBridgeCases,
    ::testing::Values(BridgeCase {"Number", u"return 42;"_s, QVariant(42.0), std::nullopt, {}},
        BridgeCase {"AwaitedString", u"await new Promise(r => setTimeout(r, 5)); return 'late';"_s, QVariant(u"late"_s), std::nullopt, {}},
        BridgeCase {"ThrownString", u"throw 'boom';"_s, std::nullopt, KTAsyncJavaScriptError::Kind::javaScriptThrew, u"boom"_s},
        BridgeCase {
            "ThrownError", u"throw new TypeError('bad thing');"_s, std::nullopt, KTAsyncJavaScriptError::Kind::javaScriptThrew, u"TypeError: bad thing"_s},
        BridgeCase {"NoResult", u"return undefined;"_s, std::nullopt, std::nullopt, {}},
        BridgeCase {"SyntaxError", u"return (;"_s, std::nullopt, KTAsyncJavaScriptError::Kind::evaluationFailed, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AsyncBridge, TwoCallsFinishIndependentlyInEitherOrder)
{
    // Each order is tried. With delays of 120 and 1 milliseconds the second call finishes first;
    // with 1 and 120 the first does. A bridge that answered calls in the order they were made
    // would fail the first round.
    for (const bool firstIsSlower : {true, false}) {
        QList<QString> order;
        auto call = [&](const QString &tag, int delay) {
            // The delay and the tag are put into the script, so each completion names the call it
            // belongs to and mixed-up answers would show in the list.
            s_view->ktInvokeAsyncJavaScriptFunction(u"await new Promise(r => setTimeout(r, %1)); return '%2';"_s.arg(delay).arg(tag),
                [&order](const std::optional<QVariant> &result, const std::optional<KTAsyncJavaScriptError> &error) {
                    EXPECT_FALSE(error.has_value());
                    order.append(result.value_or(QVariant()).toString());
                });
        };
        call(u"first"_s, firstIsSlower ? 120 : 1);
        call(u"second"_s, firstIsSlower ? 1 : 120);
        ASSERT_TRUE(webtest::waitUntil([&] { return order.size() == 2; }));
        EXPECT_EQ(order, firstIsSlower ? (QList<QString> {u"second"_s, u"first"_s}) : (QList<QString> {u"first"_s, u"second"_s}));
    }
}

TEST_F(AsyncBridge, TheBridgeAndTheStylesWorkOnAPageWhoseOwnScriptsAreBlocked)
{
    platform::WebViewConfiguration configuration;
    // Turns off the page's own scripts only; calls made by the application must still run.
    configuration.javaScriptEnabled = false;
    KTAppearanceSensitiveWKWebView view(configuration, false);
    ASSERT_TRUE(webtest::loadHTML(view.page(), u"<body><script>window.pageRan = 1;</script><img src=x onerror='window.pageRan = 2'></body>"_s));
    // The script and img elements are parsed even though their code is blocked, so the body has
    // two children. The awaited answer also shows that the bridge works on this page.
    EXPECT_EQ(invokeAsync(&view, u"return document.body.childElementCount;"_s).result, QVariant(2.0));
    EXPECT_EQ(evaluate(view.page(), u"String(window.pageRan)"_s, QWebEngineScript::ApplicationWorld), QVariant(u"undefined"_s));
    // The kit's switching function is defined here too, so the page styles do not depend on the
    // page being allowed to run scripts.
    EXPECT_EQ(evaluate(view.page(), u"typeof internalSwitchToDarkMode"_s), QVariant(u"function"_s));
}

// Page styles of each appearance (the dark and light style elements of the kit).
class PageStyles : public ::testing::TestWithParam<bool>
{
};

// The parameter is the flag that turns the kit's styles off. With it set, no style element may
// appear in either appearance.
TEST_P(PageStyles, DarkStylesAreAddedOnceAndNotAtAllWithTheFlag)
{
    const bool disabled = GetParam();
    KTAppearanceSensitiveWKWebView view(platform::WebViewConfiguration {}, disabled);
    // The page counts calls of its own switchToDarkMode(), which makes them visible apart from the
    // kit's style elements.
    ASSERT_TRUE(webtest::loadHTML(
        view.page(), u"<html><head><script>window.darkCalls = 0; function switchToDarkMode() { window.darkCalls++; }</script></head><body>x</body></html>"_s));
    // Gives the numbers of dark and light style elements as one string: "1,0" means one dark
    // element and no light one.
    const QString count
        = u"[document.querySelectorAll('#internalDarkModeStyles').length, document.querySelectorAll('#internalLightModeStyles').length].join()"_s;

    // Dark is applied, left and applied again, and then the update is repeated with no change of
    // appearance. One dark element must remain: the light one is removed on the way, and the
    // repeated update adds nothing.
    platform::Appearance::setAppearance(&view, platform::Appearance::named(platform::Appearance::Name::Dark));
    platform::Appearance::setAppearance(&view, platform::Appearance::named(platform::Appearance::Name::Light));
    platform::Appearance::setAppearance(&view, platform::Appearance::named(platform::Appearance::Name::Dark));
    view.updateContentForEffectiveAppearance();
    EXPECT_EQ(evaluate(view.page(), count), QVariant(disabled ? u"0,0"_s : u"1,0"_s));
    // The page's own switch runs in its own world, whether or not the kit's styles are on.
    EXPECT_TRUE(webtest::waitUntil([&] { return evaluate(view.page(), u"window.darkCalls"_s, QWebEngineScript::MainWorld).value_or(0).toInt() >= 2; }));

    platform::Appearance::setAppearance(&view, platform::Appearance::named(platform::Appearance::Name::Light));
    EXPECT_EQ(evaluate(view.page(), count), QVariant(disabled ? u"0,0"_s : u"0,1"_s));
    if (!disabled) {
        // The styles go in front of everything else in the head, so that a page's own rules of
        // equal weight come later and win.
        EXPECT_EQ(evaluate(view.page(), u"document.head.firstElementChild.id"_s), QVariant(u"internalLightModeStyles"_s));
    }
}

INSTANTIATE_TEST_SUITE_P(Flag, PageStyles, ::testing::Values(false, true),
    [](const auto &info) { return info.param ? std::string("InternalStylesDisabled") : std::string("InternalStylesOn"); });

// The engine's software path never puts a page with an opaque body over a transparent background on the screen
// (a dark page stayed blank), so a page that fills a window is drawn on the window's colour.
TEST(PageBackground, AWindowsPageIsDrawnOnTheWindowColourOfItsAppearanceAndALabelStaysTransparent)
{
    KTWebContentViewController controller(KTWebContent::htmlContent(u"<body>x</body>"_s), {}, false);
    KTAppearanceSensitiveWKWebView *view = controller.webView();
    ASSERT_TRUE(view->drawsBackground());
    // Dark comes back after light, so the colour must follow each change and not only the first.
    for (const auto name : {platform::Appearance::Name::Dark, platform::Appearance::Name::Light, platform::Appearance::Name::Dark}) {
        platform::Appearance::setAppearance(view, platform::Appearance::named(name));
        const QColor background = view->page()->backgroundColor();
        EXPECT_EQ(background.alpha(), 255);
        EXPECT_EQ(background, view->palette().color(QPalette::Window));
        // Lightness runs from 0 to 255, so 128 divides it in half: the colour must be in the lower
        // half exactly when the appearance is dark.
        EXPECT_EQ(ktIsDarkMode(platform::Appearance::effectiveAppearance(view)), background.lightness() < 128);
    }

    // A view made directly, without a content view controller, keeps its transparent page even
    // after the appearance changes.
    KTAppearanceSensitiveWKWebView label(platform::WebViewConfiguration {}, false);
    platform::Appearance::setAppearance(&label, platform::Appearance::named(platform::Appearance::Name::Dark));
    EXPECT_EQ(label.page()->backgroundColor().alpha(), 0);
}

TEST(WebViewDebuggingSwitch, MakesTheViewInspectableOnlyWhenSet)
{
    // The setting is read when a view is made, so each round changes it first and then creates a
    // new view.
    auto &defaults = platform::UserDefaults::standard();
    for (const bool on : {false, true}) {
        if (on)
            defaults.setValue(KTAppearanceSensitiveWKWebView::debuggingEnabledDefaultsKey(), true);
        else
            defaults.removeObject(KTAppearanceSensitiveWKWebView::debuggingEnabledDefaultsKey());
        KTAppearanceSensitiveWKWebView view(platform::WebViewConfiguration {}, false);
        EXPECT_EQ(view.isInspectable(), on);
        EXPECT_EQ(view.webPage()->configuration().developerExtrasEnabled, on);
    }
    // The standard defaults are shared by the whole process, so the key is removed to keep later
    // tests from getting inspectable views.
    defaults.removeObject(KTAppearanceSensitiveWKWebView::debuggingEnabledDefaultsKey());
}

// New-window requests: only http(s) reach the browser; the application's own links and other schemes do not.
struct NewWindowCase
{
    const char *name;
    QString url;
    bool opened;
};

// Replaces the process-wide opener with one that records the addresses, so that no browser starts
// and the tests can compare exactly what was passed on.
class NewWindowRequests : public ::testing::TestWithParam<NewWindowCase>
{
protected:
    void SetUp() override
    {
        platform::WebEngineProcess::setExternalOpener([this](const QUrl &url) { m_opened.append(url); });
    }
    // The opener holds a pointer to this fixture and must be removed before the fixture is
    // destroyed.
    void TearDown() override { platform::WebEngineProcess::setExternalOpener({}); }
    QList<QUrl> m_opened;
};

TEST_P(NewWindowRequests, OpenOnlyWebLinksOutside)
{
    KTAppearanceSensitiveWKWebView view(platform::WebViewConfiguration {}, false);
    view.handleNewWindowRequest(QUrl(GetParam().url));
    // Comparing whole lists also catches a link that is handed over twice or in a changed form.
    EXPECT_EQ(m_opened, GetParam().opened ? QList<QUrl> {QUrl(GetParam().url)} : QList<QUrl> {});
}

INSTANTIATE_TEST_SUITE_P(Schemes, NewWindowRequests,
    ::testing::Values(NewWindowCase {"Https", u"https://example.org/page"_s, true}, NewWindowCase {"Http", u"http://example.org/"_s, true},
        NewWindowCase {"CredentialReset", u"vantrel://reset-auth?source=x"_s, false}, NewWindowCase {"File", u"file:///etc/passwd"_s, false},
        NewWindowCase {"Script", u"javascript:alert(1)"_s, false}, NewWindowCase {"Mail", u"mailto:someone@example.org"_s, false},
        NewWindowCase {"Empty", QString(), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NewWindowRequests, AScriptOpeningAWindowCreatesNoSecondViewAndHandsTheLinkOver)
{
    platform::WebViewConfiguration configuration;
    // The script is started by the test and not by a click, so the engine would block
    // window.open() without this setting.
    configuration.javaScriptCanOpenWindowsAutomatically = true;
    KTAppearanceSensitiveWKWebView view(configuration, false);
    ASSERT_TRUE(webtest::loadHTML(view.page(), u"<body>x</body>"_s));
    // The address and the number of top-level widgets are noted before the script runs, to show
    // afterwards that neither this view nor a new one took the link.
    const QUrl before = view.page()->url();
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    // The engine hands the script a window object of its own whatever the answer; what counts is that no view
    // shows the link here and that it went to the desktop once.
    ASSERT_TRUE(evaluate(view.page(), u"String(window.open('https://example.org/news'))"_s, QWebEngineScript::MainWorld).has_value());
    // The engine passes the request on asynchronously, so it may arrive after the script has
    // returned.
    ASSERT_TRUE(webtest::waitUntil([&] { return !m_opened.isEmpty(); }));
    EXPECT_EQ(m_opened, QList<QUrl> {QUrl(u"https://example.org/news"_s)});
    EXPECT_EQ(view.page()->url(), before);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
}

// With scrolling off, wheel events reach the enclosing widget, not the page.
class WheelCounter : public QWidget
{
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        ++wheels;
        // Accepted so that the event goes no further up and is counted once.
        event->accept();
    }
};

TEST(WebViewScrolling, WheelEventsGoToTheParentWhenScrollingIsOff)
{
    WheelCounter parent;
    auto *view = new KTAppearanceSensitiveWKWebView(platform::WebViewConfiguration {}, false, &parent);
    parent.resize(200, 100);
    view->resize(200, 100);
    parent.show();
    ASSERT_TRUE(webtest::loadHTML(view->page(), u"<body style='height:3000px'>tall</body>"_s));
    // The engine's view takes input through an inner widget, set as its focus proxy, which may not
    // exist right after loading. Events sent to the outer view would bypass the path that real
    // wheel events take.
    ASSERT_TRUE(webtest::waitUntil([&] { return view->focusProxy() != nullptr; }));
    QWidget *target = view->focusProxy();
    auto wheel = [&] {
        // An angle of -120 is one notch of an ordinary wheel, turned to scroll down.
        QWheelEvent event(
            QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Delivered before the call returns, so the counter can be checked at once.
        QApplication::sendEvent(target, &event);
    };
    view->setScrollEnabled(false);
    wheel();
    EXPECT_EQ(parent.wheels, 1);
    view->setScrollEnabled(true);
    wheel();
    // Still 1: with scrolling on again, the event stays with the page, which is 3000 pixels high
    // in a view of 100 and so has room to scroll.
    EXPECT_EQ(parent.wheels, 1);
}

} // namespace
