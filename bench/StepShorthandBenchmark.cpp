// Writing and reading the step shorthand: every step applied, stored, synchronised or replayed goes
// through these, so a long solving history costs 100,000 of them at a time.

#include <VantrelFoundation/Model/SolvingStep.h>

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

namespace
{

// Measures how fast solving steps turn into shorthand text and back, in batches of 100,000.
// Writing and parsing are timed apart on one mixed list of steps, and a third run times both
// directions together on values full of punctuation. Input is built before each timed loop, and
// the sums made inside keep the results in use so the work cannot be optimised away.
constexpr int StepCount = 100000;

// A mix shaped like real histories: mostly single letters, some rebus entries and word checks, timer steps.
QList<SolvingStep> makeSteps()
{
    using Action = SolvingStep::Action;
    QList<SolvingStep> steps;
    steps.reserve(StepCount);
    for (int i = 0; i < StepCount; ++i) {
        // Walks a 15 × 15 grid row by row and starts over after 225 steps: step 47 lands on column
        // 2, row 3.
        const qint64 column = i % 15;
        const qint64 row = (i / 15) % 15;
        switch (i % 10) {
        case 0:
            steps.append(SolvingStep(Action::check({{0, row}, {1, row}, {2, row}, {3, row}, {4, row}})));
            break;
        case 1:
            steps.append(SolvingStep(Action::change({column, row}, QStringLiteral("STAR"))));
            break;
        case 2:
            // One step with two actions, so ten steps in a row hold eleven actions.
            steps.append(SolvingStep {Action::reveal({{column, row}}), Action::change({column, row}, QStringLiteral("Q"))});
            break;
        case 3:
            // Only numbers ending in 3 get here, so starts and stops alternate: 3 starts the
            // timer, 13 stops it, 23 starts it again.
            steps.append(i % 20 == 3 ? SolvingStep(Action::startTimer()) : SolvingStep(Action::stopTimer()));
            break;
        default:
            steps.append(SolvingStep(Action::change({column, row}, QString(QChar(u'A' + i % 26)))));
            break;
        }
    }
    return steps;
}

void BM_WriteShorthand(benchmark::State &state)
{
    const QList<SolvingStep> steps = makeSteps();
    for (auto _ : state) {
        qsizetype total = 0;
        for (const SolvingStep &step : steps)
            total += step.shorthandDescription().size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * StepCount);
}
BENCHMARK(BM_WriteShorthand)->Unit(benchmark::kMillisecond);

void BM_ParseShorthand(benchmark::State &state)
{
    // The texts are written ahead of the loop so that only parsing is timed.
    QList<QString> texts;
    texts.reserve(StepCount);
    for (const SolvingStep &step : makeSteps())
        texts.append(step.shorthandDescription());
    for (auto _ : state) {
        qsizetype actions = 0;
        for (const QString &text : std::as_const(texts)) {
            const auto step = SolvingStep::fromShorthand(text);
            // A text that does not parse adds nothing to the sum.
            actions += step ? step->actions().size() : 0;
        }
        benchmark::DoNotOptimize(actions);
    }
    state.SetItemsProcessed(state.iterations() * StepCount);
}
BENCHMARK(BM_ParseShorthand)->Unit(benchmark::kMillisecond);

// Values that need the escape: the slower path of both directions.
void BM_RoundTripEscapedShorthand(benchmark::State &state)
{
    QList<SolvingStep> steps;
    steps.reserve(StepCount);
    for (int i = 0; i < StepCount; ++i)
        steps.append(SolvingStep(SolvingStep::Action::change({i % 15, i % 21}, QStringLiteral("A,B:C;D"))));
    for (auto _ : state) {
        qsizetype actions = 0;
        for (const SolvingStep &step : std::as_const(steps)) {
            const auto parsed = SolvingStep::fromShorthand(step.shorthandDescription());
            actions += parsed ? parsed->actions().size() : 0;
        }
        benchmark::DoNotOptimize(actions);
    }
    // An item here is one step both written and read back.
    state.SetItemsProcessed(state.iterations() * StepCount);
}
BENCHMARK(BM_RoundTripEscapedShorthand)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
