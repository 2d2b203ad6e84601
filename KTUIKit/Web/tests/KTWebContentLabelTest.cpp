// The web content label and its page: the font fitting, the band around which words wrap, overtaken updates,
// plain text and image descriptions, coalesced updates, escaping, sizing to content, reloads, content that
// tries to run script, and when the label makes its web view.

#include "WebTestSupport.h"

#include <KTUIKit/Web/KTWebContentLabel.h>
#include <KTUIKit/Web/KTWebContentLabelWebView.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Appearance/Appearance.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWebEngineSettings>

using namespace Qt::StringLiterals;
using webtest::evaluate;
using webtest::invokeAsync;

namespace
{

// The label is driven against its real page: some tests send HTML through setHtmlString and wait
// for contentUpdated, others call the page's own JavaScript functions through invokeAsync. Tests
// on the LabelPage fixture share one label and one loaded page, so content and callbacks left by
// one are still there for the next. Tests about timing, sizing, reloads or the moment the web view
// appears build their own label, because they need it in a known early state. The subclass here
// counts updates actually performed, as opposed to changes requested.
class CountingLabel : public KTWebContentLabel
{
public:
    using KTWebContentLabel::KTWebContentLabel;
    int updates = 0;
    // The base still does the work, so a counted label behaves like an ordinary one.
    void performContentUpdate() override
    {
        ++updates;
        KTWebContentLabel::performContentUpdate();
    }
};

/** One label for the suite: its page loads once. */
class LabelPage : public ::testing::Test
{
protected:
    // GoogleTest runs this once per suite. LabelFontFitting is a suite of its own, so it makes its
    // own label here and loads the page again.
    static void SetUpTestSuite()
    {
        s_label = new CountingLabel(QRect(0, 0, 320, 34));
        // Without this the label would draw simple styled text itself and make no web view,
        // leaving the tests no page to call.
        s_label->setRendering(KTWebContentLabel::Rendering::webPage);
        QSignalSpy loaded(s_label, &KTWebContentLabel::pageLoaded);
        s_loaded = webtest::waitUntil([&] { return !loaded.isEmpty(); });
    }
    static void TearDownTestSuite()
    {
        delete s_label;
        s_label = nullptr;
    }
    // A fatal failure here keeps the test body from running, so no test uses a page that never
    // loaded.
    void SetUp() override { ASSERT_TRUE(s_loaded) << "the label's page did not load"; }

    static KTWebContentLabelWebView *view() { return s_label->webView(); }
    // Returns the map the page reported for this update, or an empty map if none came in time;
    // callers therefore assert that it is not empty. The spy exists before the text is set, so the
    // signal cannot be missed.
    static QVariantMap update(const QString &html)
    {
        QSignalSpy updated(s_label, &KTWebContentLabel::contentUpdated);
        s_label->setHtmlString(html);
        if (!webtest::waitUntil([&] { return !updated.isEmpty(); }))
            return {};
        return updated.last().first().toMap();
    }

    static inline CountingLabel *s_label = nullptr;
    static inline bool s_loaded = false;
};

struct FitCase
{
    const char *name;
    double start;
    double fitsUpTo; // sizes above this overflow
    double expected;
};

// Inherits the shared page from LabelPage and adds the parameter, so every size case runs on the
// same loaded document.
class LabelFontFitting : public LabelPage, public ::testing::WithParamInterface<FitCase>
{
};

// The replaced getters sit on HTMLElement.prototype and hide the real ones further up the chain;
// deleting them in the finally block brings those back even if the search throws. With a limit of
// 15, a font size of 15.5 reports 100000 and overflows, while 15 reports 0 and fits. The first
// arg() fills %1 with the start and the second fills %2 with the limit, although %2 stands first
// in the text.
TEST_P(LabelFontFitting, SearchesDownToAHalfPoint)
{
    const FitCase &c = GetParam();
    // Layout stands in for a text that fits exactly up to a size: anything larger overflows.
    const QString script = uR"(
        const overflow = { configurable: true, get() { return (parseFloat(this.style.fontSize) || 0) > %2 ? 100000 : 0; } };
        Object.defineProperty(HTMLElement.prototype, 'scrollHeight', overflow);
        Object.defineProperty(HTMLElement.prototype, 'scrollWidth', overflow);
        try { minFontSize = 9; adjustFontSize(null, %1); }
        finally { delete HTMLElement.prototype.scrollHeight; delete HTMLElement.prototype.scrollWidth; }
        return document.getElementById('labelText').style.fontSize;)"_s.arg(c.start)
                               .arg(c.fitsUpTo);
    const auto outcome = invokeAsync(view(), script);
    ASSERT_FALSE(outcome.error.has_value()) << outcome.error->description().toStdString();
    // Formatting a double this way drops trailing zeros, so 9 becomes "9px" and 19.5 becomes
    // "19.5px", as the style reads back.
    EXPECT_EQ(outcome.result, QVariant(u"%1px"_s.arg(c.expected)));
}

// The search ends half a point below the largest size that fits: a start of 20 gives 19.5 even
// when nothing overflows, and a limit of 15 gives 14.5. When nothing fits, or the start of 8 is
// already under the minimum, the result is the minimum of 9.
INSTANTIATE_TEST_SUITE_P(Sizes, LabelFontFitting,
    ::testing::Values(FitCase {"FitsEverywhere", 20, 1000, 19.5}, FitCase {"FitsUpTo15", 20, 15, 14.5}, FitCase {"FitsNowhere", 20, 1, 9},
        FitCase {"StartBelowTheMinimum", 8, 1000, 9}),
    [](const auto &info) { return std::string(info.param.name); });

// The bands are computed from the line as first measured without one, so the checks do not depend
// on the font's widths. Each later call works on the same element, so it must also undo the
// margins and breaks of the call before. The widest band takes 300 of the 320 pixels around the
// centre, leaving about 10 on each side, too few for a word. Comparisons allow half a pixel for
// fractional positions.
TEST_F(LabelPage, TheBandOpensACentredLineOrMovesItOrBreaksIt)
{
    const QString setup = uR"(
        const text = document.getElementById('labelText');
        text.style.fontSize = '16px';
        // The label's text box is a flex container sized to the view: the line's box must not shrink with it.
        text.innerHTML = '<div style="text-align: center; width: 320px; flex: none">alpha beta gamma</div>';
        wrapWordsForExcludedBand(text);
        const words = () => Array.from(text.querySelectorAll('.labelWord')).map(w => w.getBoundingClientRect());
        const first = words(); const lineLeft = first[0].left; const lineRight = first[first.length - 1].right;
        const middle = (lineLeft + lineRight) / 2;
        const results = {};
        // A narrow band over the middle of the line: words on both sides, one line, none in the band.
        excludedBand = [middle - 6, middle + 6];
        keepOutOfExcludedBand(text);
        let rects = words();
        results.middleClear = rects.every(r => r.right <= excludedBand[0] + 0.5 || r.left >= excludedBand[1] - 0.5);
        results.middleOneLine = rects.every(r => Math.abs(r.top - rects[0].top) < 1);
        results.middleBothSides = rects.some(r => r.right <= excludedBand[0] + 0.5) && rects.some(r => r.left >= excludedBand[1] - 0.5);
        // A band over the line's left end: the whole line moves after it.
        excludedBand = [lineLeft - 4, lineLeft + 10];
        keepOutOfExcludedBand(text);
        rects = words();
        results.leftEndAfterBand = rects.every(r => r.left >= excludedBand[1] - 0.5);
        // A band too wide to open the line on one row: the line is broken instead.
        excludedBand = [middle - 150, middle + 150];
        keepOutOfExcludedBand(text);
        results.breaks = text.querySelectorAll('.labelBandBreak').length;
        // No band: margins and breaks go.
        excludedBand = null;
        keepOutOfExcludedBand(text);
        results.cleared = text.querySelectorAll('.labelBandBreak').length === 0
            && Array.from(text.querySelectorAll('.labelWord')).every(w => !w.style.marginLeft && !w.style.marginRight);
        return results;)"_s;
    const auto outcome = invokeAsync(view(), setup);
    ASSERT_TRUE(outcome.result.has_value()) << (outcome.error ? outcome.error->description().toStdString() : "no result");
    const QVariantMap results = outcome.result->toMap();
    EXPECT_TRUE(results.value(u"middleClear"_s).toBool());
    EXPECT_TRUE(results.value(u"middleOneLine"_s).toBool());
    EXPECT_TRUE(results.value(u"middleBothSides"_s).toBool());
    EXPECT_TRUE(results.value(u"leftEndAfterBand"_s).toBool());
    // How many breaks are needed depends on the word widths, so only their presence is checked.
    EXPECT_GE(results.value(u"breaks"_s).toInt(), 1);
    EXPECT_TRUE(results.value(u"cleared"_s).toBool());
    // Puts ordinary text through the normal update path, replacing the markup this test wrote
    // straight into the shared page.
    update(u"reset %1"_s.arg(__LINE__));
}

// The second update starts before the first is awaited, so the first is out of date when it
// resumes and must resolve to undefined. One remaining child of the body shows that neither update
// left its measuring container behind.
TEST_F(LabelPage, AnOvertakenUpdateReturnsNothingAndLeavesNoHiddenContainer)
{
    const auto outcome = invokeAsync(view(), uR"(
        const first = updateContent(9.0, 20.0, 'first', '#000000', false, true, null);
        const second = updateContent(9.0, 20.0, 'second', '#000000', false, true, null);
        const [a, b] = await Promise.all([first, second]);
        return [a === undefined, b.plainText, document.body.children.length, document.getElementById('labelText').textContent];)"_s);
    ASSERT_TRUE(outcome.result.has_value());
    EXPECT_EQ(outcome.result->toList(), (QVariantList {true, u"second"_s, 1.0, u"second"_s}));
}

// The tall text goes first and the short one second on the same page, so a height carried over
// from the earlier update would make the two equal and fail the comparison.
TEST_F(LabelPage, AFixedFrameUpdateReportsTheSmallerHeightOfShorterText)
{
    const auto outcome = invokeAsync(view(), uR"(
        const three = await updateContent(9.0, 16.0, 'one<br>two<br>three', '#000000', false, false, null);
        const one = await updateContent(9.0, 16.0, 'one', '#000000', false, false, null);
        return [three.size.height, one.size.height];)"_s);
    ASSERT_TRUE(outcome.result.has_value());
    const QVariantList heights = outcome.result->toList();
    EXPECT_LT(heights.at(1).toDouble(), heights.at(0).toDouble());
}

// The double space in "A  star" collapses to one, and the picture whose description is only spaces
// adds nothing, which leaves "Clue Image description: A star".
TEST_F(LabelPage, PlainTextJoinsImageDescriptionsAndBlankTextHasNoBounds)
{
    const QVariantMap result = update(
        u"<span class='clueText'>Clue <img alt='A  star' src='data:image/svg+xml,%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 width=%2210%22 height=%2210%22/%3E'> <img alt='  ' src='data:,'></span>"_s);
    ASSERT_FALSE(result.isEmpty());
    EXPECT_EQ(s_label->plainTextString(), u"Clue Image description: A star"_s);
    EXPECT_EQ(s_label->toolTip(), s_label->plainTextString());
    EXPECT_TRUE(s_label->contentBounds().has_value());

    // The callback is set only after the first update, so the count covers just the change from
    // having bounds to having none.
    int boundsChanges = 0;
    s_label->setContentBoundsDidChange([&] { ++boundsChanges; });
    ASSERT_FALSE(update(u"   "_s).isEmpty());
    EXPECT_FALSE(s_label->contentBounds().has_value());
    EXPECT_EQ(boundsChanges, 1);
    // The label outlives this test, while the callback refers to a local counter, so it has to be
    // cleared here.
    s_label->setContentBoundsDidChange({});
}

TEST_F(LabelPage, TemplateLiteralCharactersReachThePageUnchanged)
{
    const QString text = u"a`b\\c${d}e\\${f}"_s;
    // A backslash is doubled, and a backtick or the dollar of "${" gets a backslash before it. In
    // the last group both rules meet: the existing backslash becomes two and the dollar adds a
    // third. Unescaped, a backtick would end the literal and "${d}" would be evaluated as an
    // expression.
    EXPECT_EQ(KTWebContentLabel::escapedForTemplateLiteral(text), u"a\\`b\\\\c\\${d}e\\\\\\${f}"_s);
    ASSERT_FALSE(update(text).isEmpty());
    EXPECT_EQ(evaluate(view()->page(), u"document.getElementById('labelText').textContent"_s), QVariant(text));
}

TEST_F(LabelPage, ContentThatTriesToRunScriptRunsNothingAndReachesNoHandler)
{
    // The setting turns off script belonging to the content; the label's own calls into the page
    // still work, as the update below shows.
    EXPECT_FALSE(view()->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    // The image, the script element and the SVG would each write a different value to the same
    // data attribute, and the image also tries to post to a message handler. The plain text must
    // still end in "Clue", so the update has to finish despite them.
    const QVariantMap result = update(u"<img src=x onerror=\"document.body.dataset.ran='img'; window.ktMessageHandlers.post('filterText','x')\">"
                                      "<script>document.body.dataset.ran='script'</script>"
                                      "<svg onload=\"document.body.dataset.ran='svg'\"></svg>Clue"_s);
    ASSERT_FALSE(result.isEmpty());
    EXPECT_TRUE(result.value(u"plainText"_s).toString().endsWith(u"Clue"_s));
    // The document is shared by every world: a handler that ran anywhere would have left its mark.
    EXPECT_EQ(evaluate(view()->page(), u"String(document.body.dataset.ran)"_s), QVariant(u"undefined"_s));
    EXPECT_TRUE(s_label->plainTextString().endsWith(u"Clue"_s));
}

TEST(LabelUpdates, ChangesWithinAMillisecondRunOneUpdateAndBuildTheScriptOnce)
{
    // Time moves only when the test advances it, which makes the one-millisecond delay exact and
    // independent of the machine's speed.
    auto clock = std::make_shared<platform::ManualClock>();
    platform::ScopedClock scoped(clock);
    CountingLabel label(QRect(0, 0, 200, 34));
    label.setRendering(KTWebContentLabel::Rendering::webPage);
    QSignalSpy loaded(&label, &KTWebContentLabel::pageLoaded);
    ASSERT_TRUE(webtest::waitUntil([&] { return !loaded.isEmpty(); }));
    platform::MainQueue::drain();
    // Two milliseconds go past the update delay, so updates still pending from the load run now
    // and are not counted after the reset.
    clock->advance(0.002);
    platform::MainQueue::drain();
    label.updates = 0;

    // Three different kinds of change, each of which asks for an update. Draining the queue with
    // the clock standing still must run none; one millisecond later a single update covers them
    // all.
    label.setHtmlString(u"<b>Clue</b>"_s);
    label.setHighlighted(true);
    label.resize(240, 34);
    platform::MainQueue::drain();
    EXPECT_EQ(label.updates, 0);
    clock->advance(0.001);
    platform::MainQueue::drain();
    EXPECT_EQ(label.updates, 1);

    // The script of that update: its numbers, colour and flags.
    const QString script = label.contentUpdateScript();
    EXPECT_TRUE(script.contains(u"const invertDarkLineArt = true;"_s)) << script.toStdString();
    EXPECT_TRUE(script.contains(u"const newAutosizeText = true;"_s));
    // The 20.0 comes from the label's height, 34 / 1.7; the resize above changed only the width,
    // so it stays. White is the colour of a highlighted label.
    EXPECT_TRUE(script.contains(u"return updateContent(9.0, 20.0, `<b>Clue</b>`, \"#ffffff\""_s)) << script.toStdString();
}

// Whole numbers keep a ".0", and others use the fewest digits that read back as the same double,
// so 0.1 stays "0.1" while a third needs sixteen digits.
TEST(LabelUpdates, ScriptNumbersAreShortestWithAPoint)
{
    EXPECT_EQ(KTWebContentLabel::scriptNumber(9), u"9.0"_s);
    EXPECT_EQ(KTWebContentLabel::scriptNumber(34 / 1.7), u"20.0"_s);
    EXPECT_EQ(KTWebContentLabel::scriptNumber(1.0 / 3), u"0.3333333333333333"_s);
    EXPECT_EQ(KTWebContentLabel::scriptNumber(14.5), u"14.5"_s);
    EXPECT_EQ(KTWebContentLabel::scriptNumber(0.1), u"0.1"_s);
}

TEST(LabelSizing, SizedToContentTakesTheMeasuredSizeThroughItsConstraints)
{
    KTWebContentLabel label(QRect(0, 0, 300, 80));
    QSignalSpy loaded(&label, &KTWebContentLabel::pageLoaded);
    // No rendering is set here: sizing to content is itself enough to bring up the page, whose
    // load is awaited below.
    label.setAutosizesToFitContent(true);
    EXPECT_TRUE(label.widthConstraint()->isActive() || label.widthConstraint()->firstItem() == label.webView());
    ASSERT_TRUE(webtest::waitUntil([&] { return !loaded.isEmpty(); }));
    QSignalSpy updated(&label, &KTWebContentLabel::contentUpdated);
    // An empty box of fixed size makes the measurement independent of fonts.
    label.setHtmlString(u"<span style='display:inline-block;width:180px;height:40px'></span>"_s);
    ASSERT_TRUE(webtest::waitUntil([&] { return !updated.isEmpty(); }));
    const QVariantMap size = updated.last().first().toMap().value(u"size"_s).toMap();
    // Compared with the size the page reported, not with 180 by 40, so the test holds whatever
    // room the page adds around the content.
    EXPECT_EQ(label.widthConstraint()->constant(), size.value(u"width"_s).toDouble());
    EXPECT_EQ(label.heightConstraint()->constant(), size.value(u"height"_s).toDouble());
    EXPECT_TRUE(label.pageHTML().contains(u"min-height: 36px"_s));
}

TEST(LabelReloads, AnAppearanceChangeLoadsThePageAgainAndTheLatestTextArrives)
{
    KTWebContentLabel label(QRect(0, 0, 200, 34));
    label.setRendering(KTWebContentLabel::Rendering::webPage);
    QSignalSpy loaded(&label, &KTWebContentLabel::pageLoaded);
    // Set before the page is ready, so the label has to keep the text and send it once loading
    // ends.
    label.setHtmlString(u"before load"_s);
    ASSERT_TRUE(webtest::waitUntil([&] { return !loaded.isEmpty(); }));
    QSignalSpy updated(&label, &KTWebContentLabel::contentUpdated);
    ASSERT_TRUE(webtest::waitUntil([&] { return !updated.isEmpty(); }));
    EXPECT_EQ(label.plainTextString(), u"before load"_s);

    // Only the notification is posted; the appearance itself does not change. The label must count
    // as not loaded as soon as the post returns, so that text set next waits for the new page.
    platform::NotificationCenter::defaultCenter().post(platform::Appearance::EffectiveAppearanceDidChangeNotification);
    EXPECT_FALSE(label.didFinishLoading());
    label.setHtmlString(u"after reload"_s);
    // The spy also saw the first load, so the reload makes it two.
    ASSERT_TRUE(webtest::waitUntil([&] { return loaded.size() == 2; }));
    // Waits for the text itself, since the arrival of an update alone would not say which text it
    // carried.
    ASSERT_TRUE(webtest::waitUntil([&] { return label.plainTextString() == u"after reload"_s; }));
}

/** Notes whether the label had its web view when the window it watches first painted. */
class FirstPaintWatcher : public QObject
{
public:
    explicit FirstPaintWatcher(const KTWebContentLabel *label)
        : m_label(label)
    {
    }
    // Empty until the first paint, which keeps "not painted yet" apart from "painted without a web
    // view".
    std::optional<bool> hadWebViewAtFirstPaint;

protected:
    // An event filter runs before the window handles the event, so the state noted is the one just
    // before painting. Later paints leave the first answer alone, and returning false lets the
    // window go on to paint.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !hadWebViewAtFirstPaint)
            hadWebViewAtFirstPaint = m_label->webView() != nullptr;
        return false;
    }

private:
    const KTWebContentLabel *m_label;
};

TEST(LabelStart, ALabelInAWindowMakesItsWebViewOnceTheWindowHasPaintedAndThenShowsItsText)
{
    // As a window builds its layout: the label made on its own, placed and given a clue that needs the page
    // (a picture) and sizes in the same turn; the window shown only turns later.
    QWidget window;
    window.resize(360, 60);
    auto *layout = new QVBoxLayout(&window);
    // Made without a parent, so at first it belongs to no window; the layout then places it in
    // this one, which owns and deletes it from there on.
    auto *label = new KTWebContentLabel;
    label->setFixedHeight(34);
    layout->addWidget(label);
    // The picture is what makes the page necessary, and its empty description adds nothing to the
    // plain text expected below.
    label->setHtmlString(u"<b>D\u00e9j\u00e0</b> vu<img alt='' src='data:,'>"_s);
    label->setMaxFontSize(14.0);
    platform::MainQueue::drain();
    EXPECT_EQ(label->webView(), nullptr) << "a label whose window has not shown started the web engine";

    // Declared after the window, so it is destroyed first and never filters events for a window
    // that outlives it.
    FirstPaintWatcher watcher(label);
    window.installEventFilter(&watcher);
    window.show();
    ASSERT_TRUE(webtest::waitUntil([&] { return watcher.hadWebViewAtFirstPaint.has_value(); }));
    EXPECT_FALSE(*watcher.hadWebViewAtFirstPaint) << "the window waited for the web engine before it painted";
    // A native window that was made again would come with a different id, so this one is kept for
    // comparison once the web view has arrived.
    const WId shownWindow = window.winId();

    ASSERT_TRUE(webtest::waitUntil([&] { return label->plainTextString() == u"D\u00e9j\u00e0 vu"_s; }));
    ASSERT_NE(label->webView(), nullptr);
    EXPECT_TRUE(label->webView()->isVisible());
    // The view arriving in a window already on the screen does not make that window again (it would flash).
    EXPECT_EQ(window.winId(), shownWindow);
    // The view fills the label between its paddings, and the size set before it existed reached the page.
    EXPECT_EQ(QRect(label->webView()->mapTo(label, QPoint(0, 0)), label->webView()->size()), QRect(0, 2, label->width(), label->height() - 3));
    // The view's expected rectangle leaves 2 points above and 1 below, so it is 31 high in a label
    // of 34. Here parseFloat drops the "px", and a failed evaluation becomes an invalid variant
    // that reads as 0 and fails the first check below.
    const QVariant fontSize = evaluate(label->webView()->page(), u"parseFloat(document.getElementById('labelText').style.fontSize)"_s).value_or(QVariant());
    EXPECT_GT(fontSize.toDouble(), 0.0);
    EXPECT_LE(fontSize.toDouble(), 14.0);
}

TEST(LabelStart, ALabelOnItsOwnMakesItsWebViewOnTheNextTurnOnlyForContentThatNeedsItAndAPreparedOneAtOnce)
{
    KTWebContentLabel label(QRect(0, 0, 200, 34));
    label.setHtmlString(u"<b>Plain</b> text"_s);
    platform::MainQueue::drain();
    EXPECT_EQ(label.webView(), nullptr) << "styled text started the web engine";

    // Setting the content makes no view by itself; that is left to the main queue, so the view
    // exists only after the drain.
    label.setHtmlString(u"A picture <img alt='star' src='data:,'>"_s);
    EXPECT_EQ(label.webView(), nullptr);
    platform::MainQueue::drain();
    EXPECT_NE(label.webView(), nullptr);

    KTWebContentLabel::prepareLabel();
    // The caller takes ownership of the prepared label. It already has its view and is set to use
    // the page, so it needs neither a turn of the queue nor content that calls for one.
    std::unique_ptr<KTWebContentLabel> prepared(KTWebContentLabel::preparedLabel());
    EXPECT_NE(prepared->webView(), nullptr);
    EXPECT_EQ(prepared->rendering(), KTWebContentLabel::Rendering::webPage);
}

} // namespace
