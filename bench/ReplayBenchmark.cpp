// The solving replay of a generated 21 × 21 solve whose timeline keeps 2,000 entries (two sessions, wrong letters
// overwritten, the last step completing the grid), offscreen:
// - the animated GIF with the default options as the replay view makes it: every frame drawn on this thread
//   while the frames drawn so far are compressed on the worker pool, then the compression of the last ones
//   (frame count, bytes, the time until the last frame is drawn and the time after it, the processor time of
//   this thread and of the whole process, and the peak memory above the start as counters); the same with every
//   frame drawn first and then encoded as one list; and the same through the render job of the replay view
//   (slices on the main queue);
// - playback in an open replay window under a manual clock: one trail tick (the strengths for the present
//   moment and the repaint of the grid at ratios 1 and 2) and one playback tick (0.05 s: the steps that fall due
//   applied to the replay's copy and reported to the view), median and 99th percentile;
// - building the engine and seeking to the middle of the timeline, and the rebuild after one live step while a
//   replay window is open (the keystroke, which only schedules it, and the rebuild itself once a burst has ended,
//   beside the same step with no window open).

#include <VantrelUI/Replay/ReplayAnimationBuilder.h>
#include <VantrelUI/Replay/ReplayAnimationRenderJob.h>
#include <VantrelUI/Replay/ReplayGIFCompression.h>
#include <VantrelUI/Replay/SolvingReplayContentViewController.h>
#include <VantrelUI/Replay/SolvingReplayEngine.h>
#include <VantrelUI/Replay/SolvingReplayWindowController.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/SolvingStep.h>
#include <VantrelFoundation/Model/TimedSolvingSession.h>

#include <Gridscape/View/PuzzleView.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

using vantrel::bench::percentile;
using vantrel::bench::processMicros;
using vantrel::bench::threadMicros;

constexpr qint64 Side = 21;
constexpr int Entries = 2000;

QString letter(qint64 offset, int shift)
{
    return QString(QChar(u'A' + char16_t((offset + shift) % 26)));
}

// Every square's answer is a letter; the first 1,559 steps type wrong letters (square after square, each pass a
// different wrong letter, so every step changes its square), the last 441 type every answer in grid order, the
// last of them completing the grid. Two sessions a day apart; a step every 1.2 seconds within each.
std::shared_ptr<CrosswordPuzzle> generatedSolve()
{
    constexpr qint64 squares = Side * Side;
    auto puzzle = CrosswordPuzzle::make(GridSize {Side, Side});
    puzzle->setNotificationsEnabled(false);
    for (qint64 offset = 0; offset < squares; ++offset)
        puzzle->setPuzzleSpecifiedAnswers({letter(offset, 0)}, GridPosition::fromCellOffset(offset, Side));
    QList<TimedSolvingSession> sessions;
    for (int session = 0; session < 2; ++session)
        sessions.append(TimedSolvingSession(platform::Date::fromSecondsSinceReferenceDate(1000 + session * 86400), u"S%1"_s.arg(session + 1)));
    constexpr int wrongSteps = Entries - int(squares);
    for (int i = 0; i < Entries; ++i) {
        const qint64 offset = i < wrongSteps ? i % squares : i - wrongSteps;
        const QString value = i < wrongSteps ? letter(offset, 1 + i / int(squares)) : letter(offset, 0);
        const GridPosition position = GridPosition::fromCellOffset(offset, Side);
        TimedSolvingSession &session = sessions[i < Entries / 2 ? 0 : 1];
        session.timedSolvingSteps().append(TimedSolvingStep {1.2 * double(i % (Entries / 2)), SolvingStep(SolvingStep::Action::change(position, value))});
        puzzle->programmaticSetUserAnswer(value, position);
    }
    puzzle->solvingHistory().setSessions(sessions);
    puzzle->setElapsedSolvingTime(2 * 1.2 * Entries / 2);
    puzzle->setNotificationsEnabled(true);
    return puzzle;
}

double millisSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Kibibytes of a "Vm…" line of /proc/self/status.
double statusKiB(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// Starts the resident-memory peak afresh at the present size.
void resetPeakMemory()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void BM_ReplayGIF21x21With2000Entries(benchmark::State &state)
{
    const auto puzzle = generatedSolve();
    SolvingReplayContentViewController controller(puzzle, SolvingReplayContentViewController::ControlsPlacement::bottomBar);
    if (controller.replayEngine()->totalSteps() != Entries) {
        state.SkipWithError("the generated solve does not keep 2,000 entries");
        return;
    }
    const auto settings = controller.currentAnimationSettings();
    std::vector<double> drawing, compressing, total, drawingCPU, processCPU;
    double frames = 0, bytes = 0, peakMiB = 0;
    for (auto _ : state) {
        resetPeakMemory();
        const double residentBefore = statusKiB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadMicros();
        const double processStart = processMicros();
        std::unique_ptr<ReplayAnimationBuilder> builder = controller.makeAnimationBuilder(settings);
        const auto compression = ReplayGIFCompression::make();
        builder->setFrameHandler(compression->frameHandler());
        while (!builder->runSlice(ReplayAnimationRenderJob::DefaultSliceBudget)) { }
        std::vector<double> durations = ReplayAnimationBuilder::durations(builder->takeFrames());
        builder.reset();
        const double drawn = millisSince(start);
        drawingCPU.push_back((threadMicros() - cpuStart) / 1000.0);
        const auto compressStart = std::chrono::steady_clock::now();
        frames = double(durations.size());
        const std::optional<QByteArray> data = compression->finishAndWait(std::move(durations));
        compressing.push_back(millisSince(compressStart));
        processCPU.push_back((processMicros() - processStart) / 1000.0);
        drawing.push_back(drawn);
        total.push_back(millisSince(start));
        if (!data) {
            state.SkipWithError("no GIF");
            return;
        }
        bytes = double(data->size());
        peakMiB = std::max(peakMiB, (statusKiB("VmHWM") - residentBefore) / 1024.0);
    }
    state.counters["frames"] = frames;
    state.counters["gif_bytes"] = bytes;
    state.counters["draw_p50_ms"] = percentile(drawing, 0.5);
    state.counters["after_last_frame_p50_ms"] = percentile(compressing, 0.5);
    state.counters["total_p50_ms"] = percentile(total, 0.5);
    state.counters["draw_cpu_p50_ms"] = percentile(drawingCPU, 0.5);
    state.counters["process_cpu_p50_ms"] = percentile(processCPU, 0.5);
    state.counters["peak_above_start_MiB"] = peakMiB;
}
BENCHMARK(BM_ReplayGIF21x21With2000Entries)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every frame drawn first, then the whole list encoded at once (as a replay with an encoder of its own does).
void BM_ReplayGIFDrawnThenEncoded(benchmark::State &state)
{
    const auto puzzle = generatedSolve();
    SolvingReplayContentViewController controller(puzzle, SolvingReplayContentViewController::ControlsPlacement::bottomBar);
    if (controller.replayEngine()->totalSteps() != Entries) {
        state.SkipWithError("the generated solve does not keep 2,000 entries");
        return;
    }
    const auto settings = controller.currentAnimationSettings();
    const auto encoder = ReplayAnimationRenderJob::gifEncoder();
    std::vector<double> drawing, encoding, total, drawingCPU, encodingCPU;
    double frames = 0, bytes = 0, peakMiB = 0;
    for (auto _ : state) {
        resetPeakMemory();
        const double residentBefore = statusKiB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadMicros();
        const std::unique_ptr<ReplayAnimationBuilder> builder = controller.makeAnimationBuilder(settings);
        ReplayAnimationBuilder::Frames built = builder->buildAll();
        const double drawn = millisSince(start);
        const double cpuDrawn = threadMicros();
        const auto encodeStart = std::chrono::steady_clock::now();
        const std::optional<QByteArray> data = encoder(built);
        encoding.push_back(millisSince(encodeStart));
        encodingCPU.push_back((threadMicros() - cpuDrawn) / 1000.0);
        drawingCPU.push_back((cpuDrawn - cpuStart) / 1000.0);
        drawing.push_back(drawn);
        total.push_back(millisSince(start));
        if (!data) {
            state.SkipWithError("no GIF");
            return;
        }
        frames = double(built.size());
        bytes = double(data->size());
        peakMiB = std::max(peakMiB, (statusKiB("VmHWM") - residentBefore) / 1024.0);
        state.PauseTiming();
        built.clear();
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
    state.counters["gif_bytes"] = bytes;
    state.counters["draw_p50_ms"] = percentile(drawing, 0.5);
    state.counters["encode_p50_ms"] = percentile(encoding, 0.5);
    state.counters["total_p50_ms"] = percentile(total, 0.5);
    state.counters["draw_cpu_p50_ms"] = percentile(drawingCPU, 0.5);
    state.counters["encode_cpu_p50_ms"] = percentile(encodingCPU, 0.5);
    state.counters["peak_above_start_MiB"] = peakMiB;
}
BENCHMARK(BM_ReplayGIFDrawnThenEncoded)->Unit(benchmark::kMillisecond)->Iterations(5);

// The path a copy takes: the render job draws in slices between other events and encodes on the worker pool.
void BM_ReplayGIFThroughTheRenderJob(benchmark::State &state)
{
    const auto puzzle = generatedSolve();
    for (auto _ : state) {
        state.PauseTiming();
        SolvingReplayContentViewController controller(puzzle, SolvingReplayContentViewController::ControlsPlacement::bottomBar);
        state.ResumeTiming();
        bool done = false;
        std::optional<QByteArray> result;
        controller.animationData([&](const std::optional<QByteArray> &data) {
            result = data;
            done = true;
        });
        while (!done) {
            platform::MainQueue::drain();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (!result) {
            state.SkipWithError("no GIF");
            return;
        }
    }
}
BENCHMARK(BM_ReplayGIFThroughTheRenderJob)->Unit(benchmark::kMillisecond)->Iterations(5);

// An open replay window playing the middle of the replay, on a manual clock.
class PlayingReplayWindow
{
public:
    PlayingReplayWindow()
        : m_puzzle(generatedSolve())
        , m_window(m_puzzle)
    {
        m_window.showWindow();
        QCoreApplication::processEvents();
        restart();
    }
    ~PlayingReplayWindow() { m_window.close(); }

    SolvingReplayContentViewController &content() const { return *m_window.replayContentViewController(); }
    platform::ManualClock &clock() { return *m_clock; }

    /** Goes back to the middle when the replay has ended. */
    void keepPlaying()
    {
        if (!content().replayEngine()->isPlaying())
            restart();
    }

private:
    void restart()
    {
        const auto &engine = content().replayEngine();
        engine->seek(engine->totalSteps() / 2);
        engine->play();
        // Half a second in, so that the trail glows as it does while a replay plays.
        for (int tick = 0; tick < 15; ++tick)
            m_clock->advance(SolvingReplayContentViewController::AnimationTickInterval);
        platform::MainQueue::drain();
    }

    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(5000));
    platform::ScopedClock m_scope {m_clock};
    std::shared_ptr<CrosswordPuzzle> m_puzzle;
    SolvingReplayWindowController m_window;
};

void BM_ReplayTrailTick(benchmark::State &state)
{
    const double ratio = double(state.range(0));
    PlayingReplayWindow window;
    PuzzleView *grid = window.content().puzzleView();
    QImage target(grid->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    std::vector<double> micros, cpu;
    double glowing = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.clock().advance(SolvingReplayContentViewController::AnimationTickInterval);
        platform::MainQueue::drain();
        window.keepPlaying();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadMicros();
        const SolvingReplayEngine::Strengths strengths = window.content().replayEngine()->currentRecentEntryStrengths();
        grid->setRecentEntryStrengths(strengths);
        grid->render(&target);
        cpu.push_back(threadMicros() - cpuStart);
        micros.push_back(millisSince(start) * 1000.0);
        glowing = strengths ? double(strengths->size()) : 0.0;
    }
    state.counters["p50_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["cpu_p50_us"] = percentile(cpu, 0.5);
    state.counters["cpu_p99_us"] = percentile(cpu, 0.99);
    state.counters["glowing_squares"] = glowing;
    state.counters["grid_points"] = double(grid->width());
}
BENCHMARK(BM_ReplayTrailTick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(600);

void BM_ReplayPlaybackTick(benchmark::State &state)
{
    PlayingReplayWindow window;
    std::vector<double> micros, cpu;
    qsizetype applied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.keepPlaying();
        const qsizetype before = window.content().replayEngine()->currentIndex();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadMicros();
        window.clock().advance(SolvingReplayEngine::PlaybackInterval);
        platform::MainQueue::drain();
        cpu.push_back(threadMicros() - cpuStart);
        micros.push_back(millisSince(start) * 1000.0);
        applied += std::max<qsizetype>(0, window.content().replayEngine()->currentIndex() - before);
    }
    state.counters["p50_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["cpu_p50_us"] = percentile(cpu, 0.5);
    state.counters["cpu_p99_us"] = percentile(cpu, 0.99);
    state.counters["steps_per_tick"] = double(applied) / double(std::max<size_t>(1, micros.size()));
}
BENCHMARK(BM_ReplayPlaybackTick)->Unit(benchmark::kMicrosecond)->Iterations(600);

void BM_ReplayEngineBuildAndSeekToTheMiddle(benchmark::State &state)
{
    const auto puzzle = generatedSolve();
    for (auto _ : state) {
        const auto engine = SolvingReplayEngine::make(*puzzle);
        engine->seek(engine->totalSteps() / 2);
        benchmark::DoNotOptimize(engine->currentIndex());
    }
}
BENCHMARK(BM_ReplayEngineBuildAndSeekToTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(50);

// One step typed into the live puzzle, on a manual clock: with a replay window open (range 1) the keystroke only
// schedules the rebuild of the replay, which runs once after the last step of a burst and is measured apart
// ("rebuild": the puzzle's native document written and read back, the timeline built); without one (range 0)
// only the step itself is measured.
void BM_LiveStep(benchmark::State &state)
{
    const auto clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(5000));
    const platform::ScopedClock scope(clock);
    const auto puzzle = generatedSolve();
    std::unique_ptr<SolvingReplayWindowController> window;
    if (state.range(0)) {
        window = std::make_unique<SolvingReplayWindowController>(puzzle);
        window->showWindow();
        QCoreApplication::processEvents();
    }
    std::vector<double> micros, cpu, rebuildMicros;
    int next = 0;
    for (auto _ : state) {
        const GridPosition position = GridPosition::fromCellOffset(next % (Side * Side), Side);
        const QString value = letter(next % (Side * Side), 1 + (next / int(Side * Side)) % 2);
        ++next;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadMicros();
        puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change(position, value)));
        platform::MainQueue::drain();
        cpu.push_back(threadMicros() - cpuStart);
        micros.push_back(millisSince(start) * 1000.0);
        if (window) {
            state.PauseTiming();
            const auto before = window->replayContentViewController()->replayEngine();
            const auto rebuildStart = std::chrono::steady_clock::now();
            clock->advance(SolvingReplayContentViewController::LiveStepRebuildDelay + 0.01);
            platform::MainQueue::drain();
            rebuildMicros.push_back(millisSince(rebuildStart) * 1000.0);
            state.ResumeTiming();
            if (window->replayContentViewController()->replayEngine() == before) {
                state.SkipWithError("the replay did not follow the live step");
                break;
            }
        }
    }
    state.counters["p50_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["cpu_p50_us"] = percentile(cpu, 0.5);
    state.counters["cpu_p99_us"] = percentile(cpu, 0.99);
    if (window) {
        state.counters["rebuild_p50_us"] = percentile(rebuildMicros, 0.5);
        state.counters["rebuild_p99_us"] = percentile(rebuildMicros, 0.99);
        window->close();
    }
}
BENCHMARK(BM_LiveStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The replay reads and writes its options in user defaults: keep them away from the user's own.
    QTemporaryDir home;
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(variable, QFile::encodeName(home.filePath(QString::fromLatin1(variable))));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::WorkerPool::shared().waitForAll();
    return 0;
}
