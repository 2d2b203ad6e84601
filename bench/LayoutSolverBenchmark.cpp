// The layout solver on a window-sized system: a form of rows of views, each view with its intrinsic size
// held by compression resistance (750) and hugging (250), chained left to right 8 points apart, rows stacked,
// all inside a container whose size is an edit variable (a window being resized).

#include <Platform/UI/Layout/SimplexSolver.h>

#include <benchmark/benchmark.h>

#include <memory>

using platform::SimplexSolver;
using Relation = SimplexSolver::Relation;

namespace
{

// What a benchmark needs after the build: the solver, the two edit variables to resize through,
// and the count to report. Each benchmark makes its own, so no solver state passes from one to
// another.
struct Form
{
    std::unique_ptr<SimplexSolver> solver = std::make_unique<SimplexSolver>();
    SimplexSolver::VariableId width = 0, height = 0;
    // Counts what goes through makeForm's `add`: for 14 × 5 views, 14 × 5 × 7 = 490, two per row =
    // 28 and one for the bottom margin, 519 in all. The 70 definitions of `right` go straight to
    // the solver and are left out.
    qsizetype constraints = 0;
};

/** A form of `rows` × `columns` views; about 7 constraints per view. */
Form makeForm(int rows, int columns)
{
    Form form;
    SimplexSolver &s = *form.solver;
    // An expression is its terms plus a constant, compared with zero: rowTop with -20 and Equal
    // means rowTop = 20.
    auto add = [&](SimplexSolver::Expression e, Relation relation, float strength) {
        s.addConstraint(e, relation, strength);
        ++form.constraints;
    };
    form.width = s.addVariable();
    form.height = s.addVariable();
    // 510 lies between hugging (250) and resistance (750), so a suggested size may stretch views
    // but gives way before it squeezes them.
    s.addEditVariable(form.width, 510);
    s.addEditVariable(form.height, 510);
    s.suggestValue(form.width, 800);
    s.suggestValue(form.height, 600);
    SimplexSolver::VariableId previousRowBottom = 0;
    for (int r = 0; r < rows; ++r) {
        const auto rowTop = s.addVariable();
        const auto rowBottom = s.addVariable();
        if (r == 0)
            add({{{rowTop, 1}}, -20}, Relation::Equal, 1000);
        else
            add({{{rowTop, 1}, {previousRowBottom, -1}}, -8}, Relation::Equal, 1000);
        SimplexSolver::VariableId previousRight = 0;
        for (int c = 0; c < columns; ++c) {
            const auto x = s.addVariable(), y = s.addVariable(), w = s.addVariable(), h = s.addVariable();
            const double intrinsicWidth = 40 + 7 * ((r * columns + c) % 9);
            add({{{w, 1}}, -intrinsicWidth}, Relation::GreaterThanOrEqual, 750);
            // The last column hugs a little less, so stretching it costs least and it takes the
            // row's slack. Row 0 at width 800: margins (40) and gaps (32) leave 728, the intrinsic
            // widths add up to 270, so the last view grows by 458, from 68 to 526.
            add({{{w, 1}}, -intrinsicWidth}, Relation::LessThanOrEqual, c == columns - 1 ? 249 : 250);
            add({{{h, 1}}, -20}, Relation::GreaterThanOrEqual, 750);
            add({{{h, 1}}, -20}, Relation::LessThanOrEqual, 250);
            add({{{y, 1}, {rowTop, -1}}, 0}, Relation::Equal, 1000);
            add({{{rowBottom, 1}, {y, -1}, {h, -1}}, 0}, Relation::GreaterThanOrEqual, 1000);
            // previousRight holds no variable yet for the first view, so that one is pinned to the
            // left margin.
            if (c == 0)
                add({{{x, 1}}, -20}, Relation::Equal, 1000);
            else
                add({{{x, 1}, {previousRight, -1}, {w, 0}}, -8}, Relation::Equal, 1000);
            const auto right = s.addVariable();
            s.addConstraint({{{right, 1}, {x, -1}, {w, -1}}, 0}, Relation::Equal, 1000);
            previousRight = right;
        }
        add({{{form.width, 1}, {previousRight, -1}}, -20}, Relation::Equal, 1000);
        previousRowBottom = rowBottom;
    }
    add({{{form.height, 1}, {previousRowBottom, -1}}, -20}, Relation::GreaterThanOrEqual, 1000);
    return form;
}

// 14 rows × 5 views: about 500 constraints.
constexpr int Rows = 14;
constexpr int Columns = 5;

void BM_SolveFromScratch(benchmark::State &state)
{
    qsizetype constraints = 0;
    for (auto _ : state) {
        Form form = makeForm(Rows, Columns);
        constraints = form.constraints;
        // The timed part covers building, solving and freeing the form.
        benchmark::DoNotOptimize(form.solver->value(form.width));
    }
    state.counters["constraints"] = double(constraints);
}
BENCHMARK(BM_SolveFromScratch)->Unit(benchmark::kMicrosecond);

void BM_ResizeSteps(benchmark::State &state)
{
    Form form = makeForm(Rows, Columns);
    const int steps = int(state.range(0));
    for (auto _ : state) {
        for (int step = 0; step < steps; ++step) {
            // Heights run from 400 to 699, but 14 rows need 14 × 20 + 13 × 8 + 40 = 424 points.
            // For suggestions below that the height gives way, 510 being weaker than 750.
            form.solver->suggestValue(form.width, 500 + step % 700);
            form.solver->suggestValue(form.height, 400 + step % 300);
        }
        benchmark::DoNotOptimize(form.solver->value(form.width));
    }
    state.counters["constraints"] = double(form.constraints);
    state.SetItemsProcessed(state.iterations() * steps);
}
BENCHMARK(BM_ResizeSteps)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_AddAndRemoveOneConstraint(benchmark::State &state)
{
    Form form = makeForm(Rows, Columns);
    SimplexSolver &s = *form.solver;
    const auto extra = s.addVariable();
    for (auto _ : state) {
        // extra = width / 2. No other constraint mentions extra, so the form need not move, and
        // the removal keeps the system the same size for the next iteration.
        const auto id = s.addConstraint({{{extra, 1}, {form.width, -0.5}}, 0}, Relation::Equal, 1000);
        s.removeConstraint(id);
    }
    state.counters["constraints"] = double(form.constraints);
}
BENCHMARK(BM_AddAndRemoveOneConstraint)->Unit(benchmark::kMicrosecond);

void BM_AddAndRemoveOneRequiredInsideTheForm(benchmark::State &state)
{
    // A constraint that ties two existing views together, so the tableau has to pivot.
    Form form = makeForm(Rows, Columns);
    SimplexSolver &s = *form.solver;
    const auto probe = s.addVariable();
    const auto link = s.addConstraint({{{probe, 1}, {form.height, -1}}, 0}, Relation::Equal, 1000);
    for (auto _ : state) {
        // Asks for probe ≤ width − 100. The link makes probe equal to height, so at 800 × 600 that
        // is 600 ≤ 700.
        const auto id = s.addConstraint({{{probe, 1}, {form.width, -1}}, 100}, Relation::LessThanOrEqual, 1000);
        s.removeConstraint(id);
    }
    s.removeConstraint(link);
}
BENCHMARK(BM_AddAndRemoveOneRequiredInsideTheForm)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
