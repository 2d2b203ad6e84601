// One typed letter on a 21 × 21 Sunday grid through the grid's rules: the key event in, the undo
// registered, the change step applied and announced, the cursor advanced and the rectangles to redraw
// computed, then the end of the event-loop turn (the undo group closes). The drawing itself is not part
// of it.

#include "BenchmarkSupport.h"

#include <Gridscape/Grid/PuzzleGridController.h>
#include <Gridscape/Grid/PuzzleGridHost.h>
#include <Gridscape/Preferences/VantrelPreferences.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Undo/UndoManager.h>
#include <Platform/UI/Events/KeyEvent.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace
{

// A view that only counts what it is asked to redraw.
class CountingHost final : public PuzzleGridHost
{
public:
    QSizeF viewSize() const override { return {631, 631}; }
    double backingScale() const override { return 2.0; }
    void setNeedsDisplayInRect(const QRectF &rect) override
    {
        ++rectangles;
        benchmark::DoNotOptimize(rect);
    }
    void setNeedsDisplay() override { ++wholeView; }
    void beep() override { ++beeps; }
    bool hasWindow() const override { return true; }
    platform::UndoManager *undoManager() override { return &undo; }
    void presentAnswersUnavailableAlert(const QString &, const QString &) override { }
    void presentSpecialAnswerInput(GridPosition, const QString &) override { }
    void dismissSpecialAnswerInput() override { }

    platform::UndoManager undo;
    qint64 rectangles = 0;
    qint64 wholeView = 0;
    qint64 beeps = 0;
};

std::shared_ptr<CrosswordPuzzle> sundayPuzzle()
{
    QFile file(QStringLiteral(VANTREL_FIXTURES_DIR "/puz/crossyourheart__Mar2920.puz"));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return CrosswordPuzzle::fromAcrossLiteData(file.readAll(), nullptr);
}

void BM_TypeOneLetter21x21(benchmark::State &state)
{
    const auto puzzle = sundayPuzzle();
    if (!puzzle || puzzle->gridWidth() != 21 || puzzle->gridHeight() != 21) {
        state.SkipWithError("the 21 x 21 fixture puzzle is not available");
        return;
    }
    puzzle->clearUserAnswers();
    CountingHost host;
    host.undo.setLevelsOfUndo(100);
    PuzzleGridController grid(host);
    grid.setPuzzle(puzzle);
    platform::MainQueue::drain();

    const QList<GridPosition> squares = puzzle->whiteGridPositions();
    const platform::KeyEvent letter = platform::KeyEvent::keyDown(QStringLiteral("e"));
    qsizetype next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        grid.setSelectedSquare(squares.at(next));
        next = (next + 1) % squares.size();
        platform::MainQueue::drain();
        state.ResumeTiming();

        grid.keyDown(letter);
        platform::MainQueue::drain();
    }
    state.counters["rectangles per letter"] = benchmark::Counter(double(host.rectangles), benchmark::Counter::kAvgIterations);
    if (host.beeps != 0)
        state.SkipWithError("the grid beeped");
}
BENCHMARK(BM_TypeOneLetter21x21)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The grid reads the solving preferences from the user's defaults: keep the real ones out of it.
    QTemporaryDir home;
    ::setenv("XDG_CONFIG_HOME", home.path().toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);
    platform::UserDefaults::standard().registerDefaults(VantrelPreferences::defaultValues());

    return vantrel::bench::runBenchmarks(argc, argv);
}
