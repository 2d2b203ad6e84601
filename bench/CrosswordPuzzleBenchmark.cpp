// The puzzle operations that run on every keystroke: each applied step computes the content hash and the
// completion of the whole grid for its notification, so a 21 × 21 Sunday grid pays both per letter.

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <Platform/Core/Dates/Clock.h>

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

namespace
{

constexpr qint64 Side = 21;
constexpr int ChangeCount = 10000;

// A 21 × 21 grid with a black square in every fifth cell, a letter answer everywhere else (some rebus
// squares) and 150 clues of realistic length.
std::shared_ptr<CrosswordPuzzle> makeSundayPuzzle()
{
    auto puzzle = CrosswordPuzzle::make(GridSize {Side, Side});
    puzzle->setNotificationsEnabled(false);
    for (qint64 offset = 0; offset < Side * Side; ++offset) {
        const GridPosition position = GridPosition::fromCellOffset(offset, Side);
        if (offset % 5 == 4)
            puzzle->setIsWhiteSquare(false, position);
        else if (offset % 37 == 0)
            puzzle->setPuzzleSpecifiedAnswers({QStringLiteral("STAR"), QStringLiteral("S")}, position);
        else
            puzzle->setPuzzleSpecifiedAnswers({QString(QChar(char16_t(u'A' + offset % 26)))}, position);
    }
    CrosswordPuzzle::ClueList across;
    CrosswordPuzzle::ClueList down;
    for (qint64 i = 0; i < 75; ++i) {
        const GridPosition start {i % Side, i / Side};
        across.append(std::make_shared<PuzzleClue>(QStringLiteral("Something said about clue number %1, with a little more").arg(i), std::nullopt, i,
            std::make_shared<const PuzzleWord>(start, 3, PuzzleFocusDirection::across, i, i)));
        down.append(std::make_shared<PuzzleClue>(QStringLiteral("Down clue %1 of a typical length").arg(i), std::nullopt, i,
            std::make_shared<const PuzzleWord>(start, 3, PuzzleFocusDirection::down, i, i)));
    }
    puzzle->setAcrossClues(across);
    puzzle->setDownClues(down);
    puzzle->setNotificationsEnabled(true);
    return puzzle;
}

// The hash after a change of content (a circle toggled), which is when it is worked out again.
void BM_ContentHash21x21(benchmark::State &state)
{
    const auto puzzle = makeSundayPuzzle();
    puzzle->setNotificationsEnabled(false);
    for (auto _ : state) {
        puzzle->toggleCircle(GridPosition {0, 0});
        benchmark::DoNotOptimize(puzzle->contentHash());
    }
}
BENCHMARK(BM_ContentHash21x21)->Unit(benchmark::kMicrosecond);

// The hash a step notification carries when only entries changed: kept from the last time.
void BM_ContentHash21x21Unchanged(benchmark::State &state)
{
    const auto puzzle = makeSundayPuzzle();
    for (auto _ : state) {
        puzzle->programmaticSetUserAnswer(QStringLiteral("A"), GridPosition {1, 1});
        benchmark::DoNotOptimize(puzzle->contentHash());
    }
}
BENCHMARK(BM_ContentHash21x21Unchanged)->Unit(benchmark::kMicrosecond);

// 10,000 typed letters (right and wrong) across the grid, each a recorded and announced step.
void BM_Apply10000ChangeSteps21x21(benchmark::State &state)
{
    platform::ScopedClock clock(std::make_shared<platform::ManualClock>());
    QList<SolvingStep> steps;
    steps.reserve(ChangeCount);
    for (int i = 0; i < ChangeCount; ++i) {
        const GridPosition position = GridPosition::fromCellOffset((i * 7) % (Side * Side), Side);
        steps.append(SolvingStep(SolvingStep::Action::change(position, QString(QChar(char16_t(u'A' + (i * 3) % 26))))));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto puzzle = makeSundayPuzzle();
        state.ResumeTiming();
        for (const SolvingStep &step : std::as_const(steps))
            puzzle->applySolvingStep(step);
        benchmark::DoNotOptimize(puzzle->isCompleteAndCorrect());
    }
    state.SetItemsProcessed(state.iterations() * ChangeCount);
}
BENCHMARK(BM_Apply10000ChangeSteps21x21)->Unit(benchmark::kMillisecond);

// One typed letter applied as a step, announced with its notification (which carries the content hash and
// the completion): what each keystroke costs the model.
void BM_ApplyOneTypedLetter21x21(benchmark::State &state)
{
    platform::ScopedClock clock(std::make_shared<platform::ManualClock>());
    const auto puzzle = makeSundayPuzzle();
    const SolvingStep steps[] = {SolvingStep(SolvingStep::Action::change(GridPosition {1, 1}, QStringLiteral("A"))),
        SolvingStep(SolvingStep::Action::change(GridPosition {1, 1}, QStringLiteral("B")))};
    qint64 i = 0;
    for (auto _ : state)
        puzzle->applySolvingStep(steps[i++ % 2]);
}
BENCHMARK(BM_ApplyOneTypedLetter21x21)->Unit(benchmark::kMicrosecond);

// The same steps replayed from storage (no hash, no announcement).
void BM_Replay10000ChangeSteps21x21(benchmark::State &state)
{
    QList<SolvingStep> steps;
    for (int i = 0; i < ChangeCount; ++i)
        steps.append(SolvingStep(SolvingStep::Action::change(GridPosition::fromCellOffset((i * 7) % (Side * Side), Side), QStringLiteral("A"))));
    for (auto _ : state) {
        state.PauseTiming();
        auto puzzle = makeSundayPuzzle();
        state.ResumeTiming();
        platform::Date date = platform::Date::fromSecondsSinceReferenceDate(1000.0);
        for (const SolvingStep &step : std::as_const(steps)) {
            date = date.addingSeconds(1.0);
            puzzle->replaySolvingStep(step, QStringLiteral("REMOTE"), std::nullopt, date);
        }
        benchmark::DoNotOptimize(puzzle->isCompleteAndCorrect());
    }
    state.SetItemsProcessed(state.iterations() * ChangeCount);
}
BENCHMARK(BM_Replay10000ChangeSteps21x21)->Unit(benchmark::kMillisecond);

} // namespace

// What a reader does with the largest board a file may claim: every square made white or black and given
// its answers one at a time, with no real answer anywhere (the case that once rescanned the whole grid).
void BM_FillLargestGridSquareBySquare(benchmark::State &state)
{
    constexpr qint64 LargestSide = 255;
    for (auto _ : state) {
        const auto puzzle = CrosswordPuzzle::make(GridSize {LargestSide, LargestSide});
        puzzle->setNotificationsEnabled(false);
        for (qint64 row = 0; row < LargestSide; ++row) {
            for (qint64 column = 0; column < LargestSide; ++column) {
                puzzle->setIsWhiteSquare((row + column) % 7 != 0, GridPosition {column, row});
                puzzle->setPuzzleSpecifiedAnswers({}, GridPosition {column, row});
            }
        }
        benchmark::DoNotOptimize(puzzle->hasPuzzleSpecifiedAnswers());
    }
}
BENCHMARK(BM_FillLargestGridSquareBySquare)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
