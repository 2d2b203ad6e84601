// The grid's drawing on a 21 × 21 Sunday grid: a full paint into an image at one and two device pixels per
// point, and one key press delivered to the grid view with the area it asks to redraw then painted.

#include "BenchmarkSupport.h"

#include <Gridscape/Preferences/VantrelPreferences.h>
#include <Gridscape/View/PuzzleView.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace
{

// Reads the fixture from disk on each call, so every benchmark run alters a puzzle of its own. A
// file that cannot be opened gives null, which both benchmarks turn into a skipped run.
std::shared_ptr<CrosswordPuzzle> sundayPuzzle()
{
    QFile file(QStringLiteral(VANTREL_FIXTURES_DIR "/puz/crossyourheart__Mar2920.puz"));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return CrosswordPuzzle::fromAcrossLiteData(file.readAll(), nullptr);
}

/** A grid view that paints, into an image, exactly the areas it is asked to redraw. */
class DirtyAreaView final : public PuzzleView
{
public:
    QRectF dirty;
    // Requests merge into one bounding rectangle, gaps included: (0, 0, 30, 30) and (60, 0, 30,
    // 30) become (0, 0, 90, 30). Uniting with a null rectangle returns the other one, so a cleared
    // `dirty` takes the first request unchanged.
    void setNeedsDisplayInRect(const QRectF &rect) override { dirty = dirty.united(rect); }
    void setNeedsDisplay() override { dirty = rect(); }
};

void BM_FullPaint21x21(benchmark::State &state)
{
    const double ratio = double(state.range(0));
    const auto puzzle = sundayPuzzle();
    if (!puzzle) {
        state.SkipWithError("the 21 x 21 fixture puzzle is not available");
        return;
    }
    PuzzleView view;
    view.resize(631, 631);
    view.setBackingScaleOverride(ratio);
    view.setPuzzle(puzzle);
    // Part-solved, so letters and numbers are drawn.
    const QList<GridPosition> squares = puzzle->whiteGridPositions();
    for (qsizetype i = 0; i < squares.size(); i += 2)
        puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change(squares.at(i), QStringLiteral("E"))));
    // At ratio 2 the image has 1262 × 1262 pixels, while the device pixel ratio set on it keeps
    // the painter's coordinates at 631 × 631 points.
    QImage image(QSize(int(631 * ratio), int(631 * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        QPainter painter(&image);
        view.drawGrid(painter, QRectF(0, 0, 631, 631));
    }
}
BENCHMARK(BM_FullPaint21x21)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_KeystrokeToRepaintedGrid21x21(benchmark::State &state)
{
    const auto puzzle = sundayPuzzle();
    if (!puzzle) {
        state.SkipWithError("the 21 x 21 fixture puzzle is not available");
        return;
    }
    puzzle->clearUserAnswers();
    DirtyAreaView view;
    view.resize(631, 631);
    view.setPuzzle(puzzle);
    view.sharedUndoManager().setLevelsOfUndo(100);
    // Runs what the setup queued, so the first keystroke is not charged for it.
    platform::MainQueue::drain();
    QImage image(QSize(631, 631), QImage::Format_ARGB32_Premultiplied);
    const QList<GridPosition> squares = puzzle->whiteGridPositions();
    qsizetype next = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        // Moving the selection is untimed. Its queued work must be drained before `dirty` is
        // cleared, or its redraw requests would be painted as part of the keystroke.
        view.setSelectedSquare(squares.at(next));
        next = (next + 1) % squares.size();
        platform::MainQueue::drain();
        view.dirty = QRectF();
        state.ResumeTiming();

        // Each keystroke is also timed separately, because the median and 99th percentile need
        // individual samples, not a total.
        const auto start = std::chrono::steady_clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
        QApplication::sendEvent(&view, &press);
        // Must come before the painting, so that redraw requests made by queued work are already
        // in `dirty`.
        platform::MainQueue::drain();
        {
            // The inner scope ends the painter before the clock is read, so finishing the paint
            // counts in the sample.
            QPainter painter(&image);
            painter.setClipRect(view.dirty);
            view.drawGrid(painter, view.dirty);
        }
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        // With 200 sorted samples these read indexes 100 and 198; with one sample, both read index
        // 0.
        state.counters["median_us"] = samples.at(samples.size() / 2);
        state.counters["p99_us"] = samples.at(std::min(samples.size() - 1, samples.size() * 99 / 100));
    }
}
BENCHMARK(BM_KeystrokeToRepaintedGrid21x21)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Declared before the application, so the directory outlives it. The environment is set first
    // because Qt picks its platform plugin when QApplication is constructed; a QT_QPA_PLATFORM
    // already set is kept.
    QTemporaryDir home;
    ::setenv("XDG_CONFIG_HOME", home.path().toLocal8Bit().constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    platform::UserDefaults::standard().registerDefaults(VantrelPreferences::defaultValues());
    return vantrel::bench::runBenchmarks(argc, argv);
}
