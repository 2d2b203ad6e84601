// Web content: how long the main thread is blocked while a kit widget and the first web view are created, the
// time from creating a current-clue label to its first finished update (cold: the first in the process; warm:
// later ones), and the round trip of one change of the label's HTML.

#include <KTUIKit/Web/KTAppearanceSensitiveWKWebView.h>
#include <KTUIKit/Web/KTWebContentLabel.h>

#include <Platform/Web/WebEngineProcess.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace
{

bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 60'000);
}

// A plain kit widget, for comparison with a web view.
void BM_CreateKitWidget(benchmark::State &state)
{
    for (auto _ : state) {
        QWidget widget;
        widget.resize(300, 40);
        benchmark::DoNotOptimize(&widget);
    }
}
BENCHMARK(BM_CreateKitWidget)->Unit(benchmark::kMicrosecond);

// The main thread's share of making a web view: its first run starts the engine (cold).
void BM_CreateWebViewBlocksMainThread(benchmark::State &state)
{
    for (auto _ : state) {
        auto *view = new KTAppearanceSensitiveWKWebView(platform::WebViewConfiguration {}, false);
        state.PauseTiming();
        delete view;
        QTest::qWait(10);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateWebViewBlocksMainThread)->Unit(benchmark::kMillisecond)->Iterations(1)->Name("CreateWebViewBlocksMainThread/cold");
BENCHMARK(BM_CreateWebViewBlocksMainThread)->Unit(benchmark::kMillisecond)->Iterations(10)->Name("CreateWebViewBlocksMainThread/warm");

// From creating a label to its first finished content update (page load, scripts, fitting, measuring).
void BM_LabelFirstUpdate(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *label = new KTWebContentLabel(QRect(0, 0, 520, 40));
        QSignalSpy updated(label, &KTWebContentLabel::contentUpdated);
        label->setHtmlString(u"<span class='clueText'>Bird’s “nest” in <i>Swan Lake</i> (5)</span>"_s);
        if (!waitFor([&] { return !updated.isEmpty(); }))
            state.SkipWithError("the label never updated");
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        delete label;
    }
}
BENCHMARK(BM_LabelFirstUpdate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Name("LabelFirstUpdate/cold");
BENCHMARK(BM_LabelFirstUpdate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Name("LabelFirstUpdate/warm");

// One change of the HTML of a loaded label until the page answered with its measurements.
void BM_LabelHTMLChangeRoundTrip(benchmark::State &state)
{
    KTWebContentLabel label(QRect(0, 0, 520, 40));
    QSignalSpy loaded(&label, &KTWebContentLabel::pageLoaded);
    waitFor([&] { return !loaded.isEmpty(); });
    int round = 0;
    for (auto _ : state) {
        QSignalSpy updated(&label, &KTWebContentLabel::contentUpdated);
        label.setHtmlString(u"<span class='clueText'>Clue number %1, with “quotes” -- and dashes</span>"_s.arg(++round));
        if (!waitFor([&] { return !updated.isEmpty(); }))
            state.SkipWithError("the label never updated");
    }
}
BENCHMARK(BM_LabelHTMLChangeRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    platform::WebEngineProcess::prepareBeforeApplication();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
