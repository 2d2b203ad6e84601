/*
 * Checks a prioritised linear constraint solver against answers worked out by hand and against
 * itself. Fixed systems are written as rows of variable indices, turned into solver expressions
 * and compared with expected values. Further tests follow a single solver through conflicts,
 * changed constants, removals and edits, where each step depends on the state the previous one
 * left. The last test applies random operations to one solver, enters the resulting system into a
 * fresh one, and compares the two objectives priority by priority.
 */
#include <Platform/UI/Layout/SimplexSolver.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

using namespace platform;
using Relation = SimplexSolver::Relation;

namespace
{

/** One constraint of a test system: Σ coefficient·variable + constant (relation) 0 at a priority. */
struct Row
{
    // The int is an index into the test's own list of variables, not a solver id, so the same row
    // can be entered into two solvers.
    std::vector<std::pair<int, double>> terms;
    double constant = 0.0;
    Relation relation = Relation::Equal;
    float priority = 1000.0f;
};

// The constant stands on the left-hand side, so its sign is the reverse of the usual notation: x =
// 10 is eq({{0, 1}}, -10), and x1 = x0 + 5 is eq({{1, 1}, {0, -1}}, -5).
Row eq(std::vector<std::pair<int, double>> terms, double constant, float priority = 1000.0f)
{
    return {std::move(terms), constant, Relation::Equal, priority};
}
Row le(std::vector<std::pair<int, double>> terms, double constant, float priority = 1000.0f)
{
    return {std::move(terms), constant, Relation::LessThanOrEqual, priority};
}
// With the same sign rule, ge({{0, 1}}, -100, 750) reads x - 100 ≥ 0, a wish for at least 100.
Row ge(std::vector<std::pair<int, double>> terms, double constant, float priority = 1000.0f)
{
    return {std::move(terms), constant, Relation::GreaterThanOrEqual, priority};
}

// Replaces each index by the id at that position; the indices must lie within the list, as they
// aren't checked. A variable named twice stays as two terms. Relation and priority aren't part of
// the expression and are passed on separately.
SimplexSolver::Expression expressionOf(const Row &row, const std::vector<SimplexSolver::VariableId> &variables)
{
    SimplexSolver::Expression expression;
    expression.constant = row.constant;
    for (const auto &[index, coefficient] : row.terms)
        expression.terms.push_back({variables[std::size_t(index)], coefficient});
    return expression;
}

struct SolverCase
{
    // Becomes part of the test's name, so it must be unique in the table and made of characters
    // GoogleTest accepts there, without spaces.
    std::string name;
    int variables;
    std::vector<Row> rows;
    // One value per variable, in index order.
    std::vector<double> expected;
};

void PrintTo(const SolverCase &c, std::ostream *os)
{
    *os << c.name;
}

class SolverSystems : public ::testing::TestWithParam<SolverCase>
{
};

TEST_P(SolverSystems, SolvesToTheExpectedValues)
{
    const SolverCase &c = GetParam();
    SimplexSolver solver;
    std::vector<SimplexSolver::VariableId> variables;
    for (int i = 0; i < c.variables; ++i)
        variables.push_back(solver.addVariable());
    for (const Row &row : c.rows) {
        // Starts false, so the check passes only if the solver sets it. It tells whether the
        // constraint was accepted, not whether its wish came true: with x = 0 and then x = 10,
        // both at 250, one must miss its target and yet both have to report true.
        bool satisfied = false;
        solver.addConstraint(expressionOf(row, variables), row.relation, row.priority, &satisfied);
        EXPECT_TRUE(satisfied);
    }
    // Stops the test here on a mismatch, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(c.expected.size(), variables.size());
    for (std::size_t i = 0; i < variables.size(); ++i)
        EXPECT_NEAR(solver.value(variables[i]), c.expected[i], 1e-7) << "variable " << i;
    EXPECT_TRUE(solver.requiredConstraintsHold());
}

// Variables of the layout cases: a view's left edge is x, its width w; the container spans 0 … c.
INSTANTIATE_TEST_SUITE_P(
    Table,
    SolverSystems,
    ::testing::Values(
        SolverCase{"EqualityChain", 3, {eq({{0, 1}}, -10), eq({{1, 1}, {0, -1}}, -5), eq({{2, 1}, {1, -2}}, 0)}, {10, 15, 30}},
        SolverCase{"MultiplierAndConstant", 2, {eq({{1, 1}}, -100), eq({{0, 1}, {1, -0.5}}, -10)}, {60, 100}},
        SolverCase{"InequalityBoundsAWeakWishFromBelow", 1, {ge({{0, 1}}, -10), le({{0, 1}}, -20), eq({{0, 1}}, 0, 250)}, {10}},
        SolverCase{"InequalityBoundsAWeakWishFromAbove", 1, {ge({{0, 1}}, -10), le({{0, 1}}, -20), eq({{0, 1}}, -100, 250)}, {20}},
        SolverCase{"RequiredBeats999", 1, {eq({{0, 1}}, -50, 999), eq({{0, 1}}, -100)}, {100}},
        SolverCase{"ConflictingOptionalSettledByPriority", 1, {eq({{0, 1}}, -10, 500), eq({{0, 1}}, -20, 510)}, {20}},
        // A width fixed at 999 wins over an intrinsic width of 100 held by compression resistance and hugging.
        SolverCase{"FixedSizeAt999BeatsTheIntrinsicPair", 1, {eq({{0, 1}}, -80, 999), ge({{0, 1}}, -100, 750), le({{0, 1}}, -100, 250)}, {80}},
        // Twenty wishes at 998 lose to one at 999: a higher priority outweighs any number of lower ones.
        SolverCase{"OneHigherPriorityOutweighsManyLower",
                   1,
                   [] {
                       // If errors were merely weighted by priority and added up, x = 0 would win:
                       // it costs 999 · 10 = 9990, while x = 10 costs 20 · 998 · 10 = 199600. The
                       // expected 10 therefore shows that priorities are settled one level after
                       // another.
                       std::vector<Row> rows{eq({{0, 1}}, -10, 999)};
                       for (int i = 0; i < 20; ++i)
                           rows.push_back(eq({{0, 1}}, 0, 998));
                       return rows;
                   }(),
                   {10}},
        // Within one priority the sum of the errors is minimised: the median of 0, 10, 10.
        SolverCase{"SumOfErrorsWithinAPriority", 1, {eq({{0, 1}}, 0, 250), eq({{0, 1}}, -10, 250), eq({{0, 1}}, -10, 250)}, {10}},
        SolverCase{"OptionalInequalityAbove249", 1, {ge({{0, 1}}, -50, 250), eq({{0, 1}}, 0, 249)}, {50}},
        SolverCase{"OptionalInequalityBelow251", 1, {ge({{0, 1}}, -50, 250), eq({{0, 1}}, 0, 251)}, {0}},
        // Two labels of intrinsic width 100 side by side in a 300-point container: the one hugging at 249
        // stretches, the one at 250 keeps its width. Variables: w1, w2.
        SolverCase{"HuggingAt249Stretches",
                   2,
                   {eq({{0, 1}, {1, 1}}, -300),
                    ge({{0, 1}}, -100, 750),
                    le({{0, 1}}, -100, 250),
                    ge({{1, 1}}, -100, 750),
                    le({{1, 1}}, -100, 249)},
                   {100, 200}},
        // The same labels squeezed into 150 points: the one resisting compression at 750 gives way to 751.
        SolverCase{"CompressionResistanceDecidesWhoShrinks",
                   2,
                   {eq({{0, 1}, {1, 1}}, -150),
                    ge({{0, 1}}, -100, 751),
                    le({{0, 1}}, -100, 250),
                    ge({{1, 1}}, -100, 750),
                    le({{1, 1}}, -100, 250)},
                   {100, 50}},
        // A window dragged at 510 against a height wish at 500 (stay put): the drag wins.
        SolverCase{"DragAt510BeatsStayPutAt500", 1, {eq({{0, 1}}, -400, 500), eq({{0, 1}}, -640, 510)}, {640}},
        // Pinned edges with paddings: x = 20, right edge 20 from a 300-point container (w = 260 − …).
        SolverCase{"PaddedEdgesInAContainer", 3, {eq({{2, 1}}, -300), eq({{0, 1}}, -20), eq({{2, 1}, {0, -1}, {1, -1}}, -20)}, {20, 260, 300}}),
    [](const ::testing::TestParamInfo<SolverCase> &info) { return info.param.name; });

TEST(SimplexSolver, UnsatisfiableRequiredConstraintIsBrokenThenRetriedWhenTheConflictGoes)
{
    SimplexSolver solver;
    const auto x = solver.addVariable();
    bool satisfied = false;
    const auto first = solver.addConstraint({{{x, 1}}, -10}, Relation::Equal, 1000, &satisfied);
    EXPECT_TRUE(satisfied);
    // Of two contradicting required constraints the later one is set aside. It keeps its id, so it
    // can be queried and retried.
    const auto second = solver.addConstraint({{{x, 1}}, -20}, Relation::Equal, 1000, &satisfied);
    EXPECT_FALSE(satisfied);
    EXPECT_TRUE(solver.isBroken(second));
    EXPECT_NEAR(solver.value(x), 10, 1e-9);
    // Holds even though the second constraint is broken: those set aside don't count.
    EXPECT_TRUE(solver.requiredConstraintsHold());

    // The removal alone must bring the broken constraint back, as nothing else is called before x
    // is expected at 20.
    solver.removeConstraint(first);
    EXPECT_FALSE(solver.isBroken(second));
    EXPECT_NEAR(solver.value(x), 20, 1e-9);
}

TEST(SimplexSolver, UnsatisfiableThroughSeveralRequiredConstraintsLeavesTheSolutionIntact)
{
    // a + b = 100, a = 30, b ≥ 80 cannot all hold; the last one breaks and the others keep their solution.
    SimplexSolver solver;
    const auto a = solver.addVariable();
    const auto b = solver.addVariable();
    solver.addConstraint({{{a, 1}, {b, 1}}, -100}, Relation::Equal, 1000);
    solver.addConstraint({{{a, 1}}, -30}, Relation::Equal, 1000);
    // Can't be met, since the required rows fix b at 70. It gives the system an optional error
    // that has to survive the failed addition below.
    solver.addConstraint({{{b, 1}}, 0}, Relation::Equal, 10);
    bool satisfied = true;
    const auto conflict = solver.addConstraint({{{b, 1}}, -80}, Relation::GreaterThanOrEqual, 1000, &satisfied);
    EXPECT_FALSE(satisfied);
    EXPECT_TRUE(solver.isBroken(conflict));
    EXPECT_NEAR(solver.value(a), 30, 1e-9);
    EXPECT_NEAR(solver.value(b), 70, 1e-9);
    EXPECT_TRUE(solver.requiredConstraintsHold());
    // The solver keeps working afterwards.
    solver.addEditVariable(a, 500);
    // The edit has strength 500 and a is required to be 30, so suggesting 5 must not move it.
    solver.suggestValue(a, 5);
    EXPECT_NEAR(solver.value(a), 30, 1e-9);
}

TEST(SimplexSolver, ConstantChangeThatContradictsBreaksTheChangedConstraint)
{
    SimplexSolver solver;
    const auto x = solver.addVariable();
    solver.addConstraint({{{x, 1}}, -50}, Relation::LessThanOrEqual, 1000);
    const auto floor = solver.addConstraint({{{x, 1}}, -10}, Relation::GreaterThanOrEqual, 1000);
    // A weak pull towards 0 keeps x resting on the lower bound, so the value of x shows which
    // bound is in force.
    solver.addConstraint({{{x, 1}}, 0}, Relation::Equal, 1);
    EXPECT_NEAR(solver.value(x), 10, 1e-9);
    EXPECT_TRUE(solver.setConstant(floor, -40));
    EXPECT_NEAR(solver.value(x), 40, 1e-9);
    // A floor of 60 contradicts x ≤ 50. The floor is then dropped altogether instead of going back
    // to 40, which is why x falls to 0 below.
    EXPECT_FALSE(solver.setConstant(floor, -60));
    EXPECT_TRUE(solver.isBroken(floor));
    EXPECT_NEAR(solver.value(x), 0, 1e-9);
    EXPECT_TRUE(solver.requiredConstraintsHold());
    // Changing the constant of a broken constraint tries it again; 45 fits under 50, so it takes
    // effect.
    EXPECT_TRUE(solver.setConstant(floor, -45));
    EXPECT_FALSE(solver.isBroken(floor));
    EXPECT_NEAR(solver.value(x), 45, 1e-9);
}

TEST(SimplexSolver, IncrementalAddRemoveAndEdit)
{
    // A view between two container edges: x = 10, right edge ≤ c − 10, width wants 500 at 250.
    SimplexSolver solver;
    const auto c = solver.addVariable();
    const auto x = solver.addVariable();
    const auto w = solver.addVariable();
    // Stronger than the width's wish at 250, so when space is short the width gives way and the
    // container keeps its suggested size.
    solver.addEditVariable(c, 510);
    solver.suggestValue(c, 300);
    solver.addConstraint({{{x, 1}}, -10}, Relation::Equal, 1000);
    // Reads x + w - c + 10 ≤ 0. With c = 300 and x = 10 this leaves w ≤ 280, short of the wished
    // 500.
    const auto right = solver.addConstraint({{{x, 1}, {w, 1}, {c, -1}}, 10}, Relation::LessThanOrEqual, 1000);
    const auto wish = solver.addConstraint({{{w, 1}}, -500}, Relation::Equal, 250);
    EXPECT_NEAR(solver.value(w), 280, 1e-9);

    for (double width : {400.0, 200.0, 1000.0, 20.0}) {
        solver.suggestValue(c, width);
        EXPECT_NEAR(solver.value(c), width, 1e-9);
        // The margins take 20: container widths of 400, 200 and 20 leave 380, 180 and 0, while
        // 1000 would leave 980 and the wish stops the width at 500.
        EXPECT_NEAR(solver.value(w), std::min(500.0, width - 20), 1e-9) << width;
    }
    solver.removeConstraint(right);
    EXPECT_NEAR(solver.value(w), 500, 1e-9);
    EXPECT_TRUE(solver.setConstant(wish, -120));
    EXPECT_NEAR(solver.value(w), 120, 1e-9);
    // The width is already 120, so making the wish required must not move it.
    EXPECT_TRUE(solver.setStrength(wish, 1000));
    EXPECT_NEAR(solver.value(w), 120, 1e-9);
    solver.removeConstraint(wish);
    EXPECT_EQ(solver.constraintCount(), 2); // the edit and x = 10
}

// Randomised small systems: a sequence of additions, removals, constant changes and edits must end at the
// same optimum as solving the final system from scratch, with every required constraint holding.
class RandomSystem
{
public:
    // The same seed repeats the same sequence, so the seed in a failure message is enough to
    // replay a failing system.
    explicit RandomSystem(unsigned seed)
        : m_random(seed)
    {
    }

    Row randomRow()
    {
        // Three of the eleven entries are 1000, so about a quarter of the rows are required and
        // conflicts do arise. The lengths of both tables are repeated as the moduli below and must
        // change with them.
        static const float priorities[] = {1000, 1000, 1000, 999, 750, 510, 500, 250, 249, 50, 1};
        static const double coefficients[] = {1, -1, 0.5, 2, -2};
        Row row;
        const int termCount = 1 + int(m_random() % 3);
        // A variable can be drawn twice, and 2 and -2 then cancel out. Such a row may be left with
        // its constant alone, say 5 = 0, which no values can satisfy.
        for (int t = 0; t < termCount; ++t)
            row.terms.emplace_back(int(m_random() % Variables), coefficients[m_random() % 5]);
        // Gives whole numbers from -100 to 100. The conversion to int comes before the subtraction
        // because the unsigned result would wrap around below zero.
        row.constant = double(int(m_random() % 201) - 100);
        // Casts 0, 1 or 2, so it depends on the relations being numbered that way.
        row.relation = Relation(m_random() % 3);
        row.priority = priorities[m_random() % 11];
        return row;
    }

    // Handed out by reference so that the test and randomRow draw from one stream; a copy would
    // repeat the same numbers.
    std::mt19937 &random() { return m_random; }
    static constexpr int Variables = 6;

private:
    std::mt19937 m_random;
};

TEST(SimplexSolverRandomised, IncrementalResultEqualsSolvingFromScratch)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        RandomSystem system(seed);
        SimplexSolver incremental;
        std::vector<SimplexSolver::VariableId> variables;
        for (int i = 0; i < RandomSystem::Variables; ++i)
            variables.push_back(incremental.addVariable());

        // Pairs a constraint's id with its row as it currently stands, so that the final system
        // can be entered into another solver.
        struct Live
        {
            SimplexSolver::ConstraintId id;
            Row row;
        };
        std::vector<Live> live;
        std::map<int, std::pair<float, double>> edits; // variable index → strength, value
        for (int step = 0; step < 40; ++step) {
            // Out of ten, 0 to 4 add a row, 5 and 6 remove one, 7 and 8 change a constant and 9
            // edits a variable. With no rows left it adds whatever was drawn, which also keeps the
            // modulo by live.size() away from zero.
            const unsigned action = system.random()() % 10;
            if (action < 5 || live.empty()) {
                const Row row = system.randomRow();
                live.push_back({incremental.addConstraint(expressionOf(row, variables), row.relation, row.priority), row});
            } else if (action < 7) {
                const std::size_t index = system.random()() % live.size();
                incremental.removeConstraint(live[index].id);
                live.erase(live.begin() + std::ptrdiff_t(index));
            } else if (action < 9) {
                Live &changed = live[system.random()() % live.size()];
                changed.row.constant = double(int(system.random()() % 201) - 100);
                // The result is ignored: a change that contradicts other rows is a valid step, and
                // isBroken sorts those rows out at the end.
                incremental.setConstant(changed.id, changed.row.constant);
            } else {
                const int index = int(system.random()() % RandomSystem::Variables);
                const double value = double(int(system.random()() % 201) - 100);
                // Each variable gets one edit at most. Its strength is drawn the first time and
                // kept; later draws only suggest a new value.
                if (!edits.count(index)) {
                    // Neither strength occurs among the row priorities, so an edit never shares a
                    // level with a row.
                    const float strength = (system.random()() % 2) ? 600.0f : 100.0f;
                    incremental.addEditVariable(variables[std::size_t(index)], strength);
                    edits[index] = {strength, 0.0};
                }
                incremental.suggestValue(variables[std::size_t(index)], value);
                edits[index].second = value;
            }
        }
        ASSERT_TRUE(incremental.requiredConstraintsHold()) << "seed " << seed;

        // The same final system, solved at once: the constraints the incremental solver kept, then the edits.
        SimplexSolver scratch;
        std::vector<SimplexSolver::VariableId> scratchVariables;
        for (int i = 0; i < RandomSystem::Variables; ++i)
            scratchVariables.push_back(scratch.addVariable());
        std::vector<Row> broken;
        for (const Live &entry : live) {
            // Which of two contradicting rows is set aside depends on the order of the steps, so
            // the second solver gets only the rows this one kept.
            if (incremental.isBroken(entry.id)) {
                broken.push_back(entry.row);
                continue;
            }
            bool satisfied = false;
            scratch.addConstraint(expressionOf(entry.row, scratchVariables), entry.row.relation, entry.row.priority, &satisfied);
            // The kept rows must fit together when entered on their own; a refusal means the
            // incremental solver kept a contradiction.
            ASSERT_TRUE(satisfied) << "seed " << seed;
        }
        for (const auto &[index, edit] : edits) {
            scratch.addEditVariable(scratchVariables[std::size_t(index)], edit.first);
            scratch.suggestValue(scratchVariables[std::size_t(index)], edit.second);
        }
        ASSERT_TRUE(scratch.requiredConstraintsHold()) << "seed " << seed;

        // Objectives are compared instead of variable values because an optimum needn't be unique:
        // with x = 0 and x = 10 wished at one priority, every x between them has a total error of
        // 10.
        const auto expected = scratch.objectiveValue();
        const auto actual = incremental.objectiveValue();
        ASSERT_EQ(actual.size(), expected.size()) << "seed " << seed;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(actual[i].first, expected[i].first) << "seed " << seed;
            // The tolerance grows with the error: 1e-6 for an expected 0, about 2e-4 for 200.
            EXPECT_NEAR(actual[i].second, expected[i].second, 1e-6 * (1 + std::abs(expected[i].second)))
                << "seed " << seed << " priority " << expected[i].first;
        }
        // Every constraint the incremental solver set aside really contradicts the ones it kept.
        for (const Row &row : broken) {
            bool satisfied = true;
            const auto id = scratch.addConstraint(expressionOf(row, scratchVariables), row.relation, row.priority, &satisfied);
            EXPECT_FALSE(satisfied) << "seed " << seed;
            // Taken out again so that the next broken row is tested against the kept rows alone.
            scratch.removeConstraint(id);
        }
    }
}

} // namespace
