// The puzzle window as a person meets it: opening a 21 × 21 puzzle with a 2,000-step history as a document
// until its window has painted once, and one key press in the grid until the step is applied, handed to the
// library and what it changed repainted. The key press reports the main thread's own CPU time and the wall
// time, median and 99th percentile, with the median of each phase (the key, the hand-over on the main queue,
// the paint). Offscreen.

#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Window/PuzzleWindowController.h>

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <Gridscape/View/PuzzleView.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/UI/Documents/DocumentController.h>

#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

using vantrel::bench::percentile;
using vantrel::bench::threadMicros;

// One temporary folder, made on first use and removed at exit, holds what both benchmarks write:
// the native document with its history, the copy to type into and the library. The first benchmark
// opens that document again and again in fresh windows. The second sets up an archive as the
// shared one, keeps a single window open and sends it keys, timing each phase. Both finish the
// queued work outside the measured time, so that one pass does not pay for another.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The 21 × 21 fixture with 2,000 letter steps in its history, written as a native document.
QString sundayWithHistory()
{
    // Built once per process. Any failure gives an empty path, which is kept as well, so a later
    // call does not try again and the caller has to test for it.
    static const QString path = [] {
        QFile file(QStringLiteral(VANTREL_FIXTURES_DIR "/puz/crossyourheart__Mar2920.puz"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        const auto puzzle = CrosswordPuzzle::fromAcrossLiteData(file.readAll(), nullptr);
        if (!puzzle)
            return QString();
        const QList<GridPosition> squares = puzzle->whiteGridPositions();
        // The steps go round the white squares and the alphabet separately: step 27 writes B. A 21
        // × 21 grid has at most 441 squares, so each white one is written at least four times and
        // the history also holds overwritten letters.
        for (int i = 0; i < 2000; ++i)
            puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change(squares.at(i % squares.size()), QString(QChar(u'A' + i % 26)))));
        PuzzleDocument document;
        document.setPuzzleModelObject(puzzle);
        const QString target = folder().filePath(u"sunday.vantrel"_s);
        // The file is flushed and closed when the initialiser returns, before anyone reads the
        // path.
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            return QString();
        out.write(document.data(CrosswordFormat(CrosswordFormat::vantrel).uti()));
        return target;
    }();
    return path;
}

void BM_OpenPuzzleWindow21x21With2000Steps(benchmark::State &state)
{
    const QString path = sundayWithHistory();
    if (path.isEmpty()) {
        state.SkipWithError("the 21 x 21 fixture puzzle is not available");
        return;
    }
    const QString type = CrosswordFormat(CrosswordFormat::vantrel).uti();
    platform::DocumentController controller;
    for (const auto &documentType : PuzzleDocument::documentTypes())
        controller.registerDocumentType(documentType);
    for (auto _ : state) {
        auto *document = static_cast<PuzzleDocument *>(controller.makeDocument(type));
        // A result that tests true is an error here. The document has not been given to the
        // controller yet, so it is deleted by hand; after addDocument it is ended with close
        // instead.
        if (document->initWithContentsOfURL(QUrl::fromLocalFile(path), type)) {
            state.SkipWithError("the document could not be read");
            delete document;
            return;
        }
        controller.addDocument(document);
        document->makeWindowControllers();
        document->showWindows();
        QWidget *window = document->mainWindowController()->window();
        window->repaint(); // the first paint, done now rather than on the next turn
        // Closing leaves work on the main queue and in the event loop. It is run here, off the
        // clock, or the next opening would be charged for it.
        state.PauseTiming();
        document->close();
        platform::MainQueue::drain();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPuzzleWindow21x21With2000Steps)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_KeyPressPersistedAndRepainted(benchmark::State &state)
{
    QFile file(QStringLiteral(VANTREL_FIXTURES_DIR "/puz/crossyourheart__Mar2920.puz"));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the 21 x 21 fixture puzzle is not available");
        return;
    }
    const QString target = folder().filePath(u"typing.puz"_s);
    // QFile::copy does not overwrite, so an earlier copy has to go first. Typing then works on the
    // copy and leaves the fixture alone.
    QFile::remove(target);
    file.copy(target);
    // The copy takes over the fixture's permissions, which may be read-only.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    auto archive = PuzzleArchive::make(QUrl::fromLocalFile(folder().filePath(u"Library/Puzzles"_s)), {});
    // The pool is emptied before the main queue, so anything the workers post there is run too.
    // The same pair follows the activation, and the archive becomes the shared one only after
    // that.
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
    // Has to be set before activateDatabase, so that the activation finds it true.
    platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
    archive->activateDatabase();
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
    PuzzleArchive::setShared(archive);

    platform::DocumentController controller;
    for (const auto &documentType : PuzzleDocument::documentTypes())
        controller.registerDocumentType(documentType);
    const QString type = CrosswordFormat(CrosswordFormat::acrossLite).uti();
    auto *document = static_cast<PuzzleDocument *>(controller.makeDocument(type));
    if (document->initWithContentsOfURL(QUrl::fromLocalFile(target), type)) {
        state.SkipWithError("the document could not be read");
        return;
    }
    controller.addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
    // The controller exists only after makeWindowControllers, so this reference cannot be taken
    // earlier.
    PuzzleWindowController &window = *document->mainWindowController();
    PuzzleView *grid = window.puzzleView();
    (void)QTest::qWaitForWindowExposed(window.window());
    const auto puzzle = document->puzzleModelObject();
    const QList<GridPosition> squares = puzzle->whiteGridPositions();
    std::vector<double> micros, cpu, k1, k2, k3;
    qsizetype next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The selection is moved and painted while the timer is paused, so the paint phase below
        // holds the key's own changes and not those of the new selection.
        grid->setPuzzleFocusDirection(PuzzleFocusDirection::across);
        grid->setSelectedSquare(squares.at(next));
        // Advanced before the letter is chosen: the first pass selects square 0 and types b. The
        // index wraps at the last white square, so squares are typed over once all have had a
        // letter.
        next = (next + 1) % squares.size();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const double cpuStart = threadMicros();
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(grid, char('a' + next % 26));
        const auto t1 = std::chrono::steady_clock::now();
        platform::MainQueue::drain(); // the step's hand-over to the library and the document's edit mark
        const auto t2 = std::chrono::steady_clock::now();
        QCoreApplication::processEvents(); // paints what the key press marked dirty, and only that
        const auto t3 = std::chrono::steady_clock::now();
        k1.push_back(std::chrono::duration<double, std::micro>(t1 - start).count());
        k2.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        k3.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
        // A fresh clock reading, so the wall time also covers the three appends above and comes
        // out slightly larger than the phases together.
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(threadMicros() - cpuStart);
        state.PauseTiming();
        // Lets the background work finish off the clock, so it does not pile up or compete with
        // the next key.
        platform::WorkerPool::shared().waitForAll();
        state.ResumeTiming();
    }
    // Each percentile is taken from its own list, so the three phase medians need not add up to
    // the wall median.
    state.counters["wall_p50_us"] = percentile(micros, 0.5);
    state.counters["wall_p99_us"] = percentile(micros, 0.99);
    state.counters["cpu_p50_us"] = percentile(cpu, 0.5);
    state.counters["cpu_p99_us"] = percentile(cpu, 0.99);
    state.counters["key_p50_us"] = percentile(k1, 0.5);
    state.counters["handover_p50_us"] = percentile(k2, 0.5);
    state.counters["paint_p50_us"] = percentile(k3, 0.5);
    // The shared archive stays in place until the close, the workers and the main queue are done,
    // since they may still use it.
    document->close();
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
    PuzzleArchive::setShared(nullptr);
}
// With a fixed count the set-up runs for one series of 400 keys, and about four samples lie above
// the 99th percentile.
BENCHMARK(BM_KeyPressPersistedAndRepainted)->Unit(benchmark::kMicrosecond)->Iterations(400);

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform name while QApplication is constructed, so this has to come first, as
    // does the context sharing attribute below.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Flags already in the environment are kept; these are only the default.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Takes the benchmark options out of argv, after QApplication has removed Qt's own.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
