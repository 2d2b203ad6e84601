// Reading and writing the native document of a 21 × 21 puzzle with a 2,000-step solving history.

#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace
{

// Builds the same content on every call, as all of it comes from constants and loop counters. The
// history is put together from the inside out, steps into the session, session into the history,
// history into the puzzle, so each part is complete when it is handed on.
std::shared_ptr<CrosswordPuzzle> samplePuzzle()
{
    constexpr qint64 size = 21;
    auto puzzle = CrosswordPuzzle::make(GridSize {size, size});
    puzzle->setNotificationsEnabled(false);
    CrosswordPuzzle::ClueList across, down;
    for (const GridPosition &position : puzzle->gridPositions()) {
        // Every sixth square, counted along the rows, is black: 73 of the 441. These get neither
        // an answer nor an entry.
        if ((position.row * size + position.column) % 6 == 5) {
            puzzle->setIsWhiteSquare(false, position);
            continue;
        }
        puzzle->setPuzzleSpecifiedAnswers({QString(QChar(char16_t(u'A' + (position.column * 7 + position.row) % 26)))}, position);
        puzzle->programmaticSetUserAnswer(QString(QChar(char16_t(u'A' + position.column % 26))), position);
    }
    // Starting squares repeat after 21 clues, so clues 0, 21, 42 and 63 share one. Across clues
    // pass nullopt where down clues pass their styled text again, which puts both cases into the
    // document.
    for (qint64 i = 0; i < 70; ++i) {
        const qint64 row = i % size;
        across.append(std::make_shared<PuzzleClue>(u"Across clue number %1 with some words"_s.arg(i), std::nullopt, i,
            std::make_shared<const PuzzleWord>(GridPosition {0, row}, 5, PuzzleFocusDirection::across, i, i)));
        down.append(std::make_shared<PuzzleClue>(u"Down clue number %1, <i>styled</i>"_s.arg(i), u"Down clue number %1, <i>styled</i>"_s.arg(i), i,
            std::make_shared<const PuzzleWord>(GridPosition {row, 0}, 5, PuzzleFocusDirection::down, i, i)));
    }
    puzzle->setAcrossClues(across);
    puzzle->setDownClues(down);
    SolvingHistory history(1234.5);
    TimedSolvingSession session(platform::Date::fromSecondsSinceReferenceDate(726000000.5), u"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"_s);
    QList<TimedSolvingStep> steps;
    // Steps lie 0.61 apart, the last at 1999 × 0.61 = 1219.39, and pass over the 441 squares about
    // four and a half times.
    for (int i = 0; i < 2000; ++i)
        steps.append(
            TimedSolvingStep {i * 0.61, SolvingStep(SolvingStep::Action::change({i % size, (i / size) % size}, QString(QChar(char16_t(u'A' + i % 26)))))});
    session.setTimedSolvingSteps(steps);
    history.setSessions({session});
    puzzle->setSolvingHistory(history);
    puzzle->setImportedPuzzleData(QByteArray(20000, 'x'));
    puzzle->setImportedPuzzleUTI(u"com.example.imported"_s);
    // Back on only after the last setter, so the filling above runs with notifications off.
    puzzle->setNotificationsEnabled(true);
    return puzzle;
}

void BM_WriteNativeDocument(benchmark::State &state)
{
    const auto puzzle = samplePuzzle();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray data = CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle);
        bytes = data.size();
        benchmark::DoNotOptimize(data.constData());
    }
    state.counters["documentBytes"] = double(bytes);
    // Multiplies the last size by the iterations, which relies on the puzzle staying unchanged
    // between writes.
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteNativeDocument)->Unit(benchmark::kMillisecond);

void BM_ReadNativeDocument(benchmark::State &state)
{
    // Serialized once, before timing starts. The loop then covers parsing and also freeing each
    // parsed puzzle.
    const QByteArray data = CrosswordPuzzleDocument::vantrelDataRepresentation(*samplePuzzle());
    for (auto _ : state) {
        const auto puzzle = CrosswordPuzzleDocument::fromVantrelJSONData(data);
        benchmark::DoNotOptimize(puzzle.get());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_ReadNativeDocument)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
