/*
 * Solves linear constraints incrementally on a simplex tableau, where a row states one basic
 * symbol as a constant plus multiples of non-basic symbols, which sit at zero. A new constraint
 * becomes a row with symbols of its own, gets a subject to be basic for, and the objective,
 * weighted by strength level, is minimised again. A changed constant only shifts row constants;
 * rows that turn negative are queued in `infeasible` and repaired by dual pivots. Required
 * constraints that cannot hold keep their record, marked broken, but stay out of the tableau until
 * a removal or a changed constant lets them in.
 */
#include "SimplexSolver.h"

#include "SimplexSolver_p.h"

#include <Platform/UI/Logging.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace platform
{

using namespace simplex;

class SimplexSolver::Private
{
public:
    // The symbols createRow made for one constraint. The marker exists for every kind of
    // constraint and shows which rows depend on it, which is what removal and constant changes
    // work from; `other` is set only for optional constraints.
    struct Tag
    {
        Symbol marker = NoSymbol;
        Symbol other = NoSymbol;
        // Coefficients of the two symbols in the constraint's own row, before any substitution.
        double markerCoefficient = 0.0;
        double otherCoefficient = 0.0;
    };

    // A constraint as the caller stated it, kept apart from the tableau so that a broken one can
    // be inserted again later. Its position in `records` is the ConstraintId.
    struct Record
    {
        Expression expression;
        Relation relation = Relation::Equal;
        float strength = Required;
        // Not derived from the strength alone: an edit constraint is optional even at the Required
        // strength.
        bool required = true;
        bool live = false;
        bool broken = false;
        // Index into levelStrengths, or -1 for a required constraint, which has no weight in the
        // objective.
        int level = -1;
        Tag tag;
    };

    struct RowSlot
    {
        Symbol basic;
        Row row;
    };

    struct Edit
    {
        ConstraintId constraint;
        // Remembered so that setEditStrength can suggest it again after rebuilding the constraint.
        double value = 0.0;
    };

    Private()
        : objective(0)
    {
    }

    // Symbols
    std::vector<SymbolType> symbolTypes;
    std::vector<Symbol> freeSymbols;
    std::vector<qint32> rowIndex;

    // Freed numbers are handed out again before the arrays grow. A symbol must therefore be gone
    // from the rows and the objective before it is freed, or its next user would inherit old
    // coefficients.
    Symbol newSymbol(SymbolType type)
    {
        Symbol symbol;
        if (!freeSymbols.empty()) {
            symbol = freeSymbols.back();
            freeSymbols.pop_back();
            symbolTypes[symbol] = type;
        } else {
            symbol = Symbol(symbolTypes.size());
            symbolTypes.push_back(type);
            rowIndex.push_back(-1);
        }
        rowIndex[symbol] = -1;
        return symbol;
    }

    void freeSymbol(Symbol symbol)
    {
        if (symbol == NoSymbol)
            return;
        symbolTypes[symbol] = SymbolType::Unused;
        rowIndex[symbol] = -1;
        freeSymbols.push_back(symbol);
    }

    SymbolType typeOf(Symbol symbol) const { return symbolTypes[symbol]; }

    // Rows
    std::vector<RowSlot> rows;

    void addRow(Symbol basic, Row row)
    {
        rowIndex[basic] = qint32(rows.size());
        rows.push_back({basic, std::move(row)});
    }

    // Fills the gap with the last row, so row positions held across this call go stale. Taking
    // index 0 out of three rows moves row 2 to index 0 and corrects its rowIndex entry.
    Row takeRow(std::size_t index)
    {
        Row row = std::move(rows[index].row);
        rowIndex[rows[index].basic] = -1;
        // The last row is just popped; running this branch for it would move it onto itself and
        // set the index that was cleared above.
        if (index + 1 != rows.size()) {
            rows[index] = std::move(rows.back());
            rowIndex[rows[index].basic] = qint32(index);
        }
        rows.pop_back();
        return row;
    }

    // Returns nullptr for a non-basic symbol, whose value is zero.
    const Row *rowOf(Symbol symbol) const
    {
        const qint32 index = rowIndex[symbol];
        return index < 0 ? nullptr : &rows[std::size_t(index)].row;
    }

    // Strength levels: ids are stable, `rank` lists them from the strongest down.
    std::vector<float> levelStrengths;
    std::vector<int> rank;

    // Finds the level of a strength by exact comparison or appends one. Levels are not dropped or
    // renumbered, so the ids in the records stay valid and only `rank` is rebuilt. Strengths
    // arriving as 250, 750, 500 get ids 0, 1, 2, and `rank` becomes 1, 2, 0.
    int levelFor(float strength)
    {
        for (std::size_t i = 0; i < levelStrengths.size(); ++i) {
            if (levelStrengths[i] == strength)
                return int(i);
        }
        levelStrengths.push_back(strength);
        rank.resize(levelStrengths.size());
        for (std::size_t i = 0; i < rank.size(); ++i)
            rank[i] = int(i);
        std::sort(rank.begin(), rank.end(), [this](int a, int b) { return levelStrengths[std::size_t(a)] > levelStrengths[std::size_t(b)]; });
        objective.setLevels(int(levelStrengths.size()));
        return int(levelStrengths.size() - 1);
    }

    Objective objective;
    // Set only while addWithArtificialVariable runs; substitute() then keeps it in step with the
    // rows.
    std::unique_ptr<Objective> artificial;
    const std::vector<int> artificialRank {0};
    // Basic symbols whose rows got a negative constant, waiting for dualOptimize. An entry may be
    // stale or repeated, so it is checked again when popped.
    std::vector<Symbol> infeasible;
    std::vector<Cell> scratch;

    // Constraints and edits
    std::vector<Record> records;
    std::vector<ConstraintId> freeRecords;
    // Includes broken constraints and the ones behind edit variables, since both hold a live
    // record.
    qsizetype liveCount = 0;
    qsizetype brokenCount = 0;
    std::unordered_map<VariableId, Edit> edits;

    Record &record(ConstraintId id)
    {
        Q_ASSERT(id < records.size() && records[id].live);
        return records[id];
    }

    ConstraintId add(const Expression &expression, Relation relation, float strength, bool forceOptional, bool *satisfied);
    bool insertIntoTableau(Record &record);
    void removeFromTableau(Record &record);
    Row createRow(Record &record, Tag &tag);
    Symbol chooseSubject(const Row &row, const Tag &tag) const;
    bool allDummies(const Row &row) const;
    bool addWithArtificialVariable(const Row &row);
    Symbol anyPivotableSymbol(const Row &row) const;
    void substitute(Symbol symbol, const Row &row);
    void pivot(std::size_t rowSlot, Symbol leaving, Symbol entering);
    bool optimize(Objective &objective, const std::vector<int> &order);
    bool dualOptimize();
    Symbol dualEnteringSymbol(const Row &row) const;
    qint64 markerLeavingRow(Symbol marker) const;
    void scrub(Symbol symbol);
    bool applyConstantDelta(const Tag &tag, double delta);
    void retryBroken();
    double valueOf(Symbol symbol) const
    {
        const Row *row = rowOf(symbol);
        return row ? row->constant() : 0.0;
    }
    // Works from the terms as the caller gave them, so the result can be compared with what the
    // tableau claims.
    double evaluate(const Expression &expression) const
    {
        double sum = expression.constant;
        for (const Term &term : expression.terms)
            sum += term.coefficient * valueOf(term.variable);
        return sum;
    }
};

// Turns the constraint into an equation over the symbols that are non-basic now. For a required x
// − 100 ≤ 0 with x non-basic, the row starts as −100 + x + slack and is then negated to 100 − x −
// slack. As slack cannot be negative, x cannot pass 100. Errors go into the objective as they are
// made, so a failed insertion has to clean up only for required constraints.
Row SimplexSolver::Private::createRow(Record &rec, Tag &tag)
{
    Row row(rec.expression.constant);
    for (const Term &term : rec.expression.terms) {
        if (nearZero(term.coefficient))
            continue;
        // A basic variable must not appear on the right of another row, so its own row is merged
        // in, scaled by the coefficient.
        if (const Row *basic = rowOf(term.variable))
            row.insert(*basic, term.coefficient, scratch);
        else
            row.insert(term.variable, term.coefficient);
    }
    switch (rec.relation) {
    case Relation::LessThanOrEqual:
    case Relation::GreaterThanOrEqual: {
        const double coefficient = rec.relation == Relation::LessThanOrEqual ? 1.0 : -1.0;
        const Symbol slack = newSymbol(SymbolType::Slack);
        tag.marker = slack;
        tag.markerCoefficient = coefficient;
        row.insert(slack, coefficient);
        // The error has the opposite sign to the slack and takes up the violation at a cost: with
        // an optional x − 100 ≤ 0 and x held at 130, the error is 30.
        if (!rec.required) {
            const Symbol error = newSymbol(SymbolType::Error);
            tag.other = error;
            tag.otherCoefficient = -coefficient;
            row.insert(error, -coefficient);
            objective.insertSymbol(error, rec.level, 1.0);
        }
        break;
    }
    case Relation::Equal:
        // Two non-negative errors cover both directions, as the expression equals plus − minus.
        // For an optional x − 50 = 0, x at 80 gives plus 30 and x at 20 gives minus 30.
        if (!rec.required) {
            const Symbol plus = newSymbol(SymbolType::Error);
            const Symbol minus = newSymbol(SymbolType::Error);
            tag.marker = plus;
            tag.markerCoefficient = -1.0;
            tag.other = minus;
            tag.otherCoefficient = 1.0;
            row.insert(plus, -1.0);
            row.insert(minus, 1.0);
            objective.insertSymbol(plus, rec.level, 1.0);
            objective.insertSymbol(minus, rec.level, 1.0);
        } else {
            // A required equation has nothing to give, so its dummy has to stay at zero. It is
            // there to mark the rows that depend on the constraint.
            const Symbol dummy = newSymbol(SymbolType::Dummy);
            tag.marker = dummy;
            tag.markerCoefficient = 1.0;
            row.insert(dummy, 1.0);
        }
        break;
    }
    // The row's constant becomes the starting value of the artificial variable, and chooseSubject
    // judges signs on the assumption that it is not negative. The tag keeps the coefficients from
    // before this reversal.
    if (row.constant() < 0.0)
        row.reverseSign();
    return row;
}

// Picks the symbol the new row is solved for. An external variable comes first because it may take
// either sign. A slack or error must have a negative coefficient: 100 − x − slack solves to a
// slack that starts at 100, while a positive coefficient would start it below zero. Just the
// constraint's own two symbols are tried, because they occur in no other row yet.
Symbol SimplexSolver::Private::chooseSubject(const Row &row, const Tag &tag) const
{
    for (const Cell &cell : row.cells()) {
        if (typeOf(cell.first) == SymbolType::External)
            return cell.first;
    }
    auto restricted = [this](Symbol symbol) { return symbol != NoSymbol && (typeOf(symbol) == SymbolType::Slack || typeOf(symbol) == SymbolType::Error); };
    if (restricted(tag.marker) && row.coefficientFor(tag.marker) < 0.0)
        return tag.marker;
    if (restricted(tag.other) && row.coefficientFor(tag.other) < 0.0)
        return tag.other;
    return NoSymbol;
}

bool SimplexSolver::Private::allDummies(const Row &row) const
{
    return std::all_of(row.cells().begin(), row.cells().end(), [this](const Cell &cell) { return typeOf(cell.first) == SymbolType::Dummy; });
}

// Prefers a slack or error and falls back to an external variable. NoSymbol means the row holds
// nothing but dummies, which must not take over a row here.
Symbol SimplexSolver::Private::anyPivotableSymbol(const Row &row) const
{
    Symbol external = NoSymbol;
    for (const Cell &cell : row.cells()) {
        const SymbolType type = typeOf(cell.first);
        if (type == SymbolType::Slack || type == SymbolType::Error)
            return cell.first;
        if (type == SymbolType::External && external == NoSymbol)
            external = cell.first;
    }
    return external;
}

// Replaces a symbol that is becoming basic by its row throughout the tableau and the objectives.
// Callers keep that row out of `rows` meanwhile, so it is not substituted into itself.
void SimplexSolver::Private::substitute(Symbol symbol, const Row &row)
{
    for (RowSlot &slot : rows) {
        // An external variable may be negative, so only the rows of other symbols are queued for
        // repair.
        if (slot.row.substitute(symbol, row, scratch) && typeOf(slot.basic) != SymbolType::External && slot.row.constant() < 0.0)
            infeasible.push_back(slot.basic);
    }
    objective.substitute(symbol, row);
    if (artificial)
        artificial->substitute(symbol, row);
}

// Swaps a basic symbol for a non-basic one. The given slot is no longer valid afterwards: takeRow
// refills it and the solved row is appended at the end.
void SimplexSolver::Private::pivot(std::size_t rowSlot, Symbol leaving, Symbol entering)
{
    Row row = takeRow(rowSlot);
    row.solveFor(leaving, entering);
    substitute(entering, row);
    addRow(entering, std::move(row));
}

// Primal simplex: it starts from rows that are feasible and lowers the target by letting in a
// symbol whose weight is negative. Weights are compared level by level in the given order, so a
// gain on a strong level outweighs losses on weaker ones.
bool SimplexSolver::Private::optimize(Objective &target, const std::vector<int> &order)
{
    // Bland's rule (lowest symbol first, on entering and on ties of the ratio test) rules out cycling; the
    // iteration cap only guards against numerical trouble.
    const std::size_t cap = 64 + 16 * (rows.size() + target.symbols().size());
    for (std::size_t iteration = 0; iteration < cap; ++iteration) {
        Symbol entering = NoSymbol;
        for (std::size_t i = 0; i < target.symbols().size(); ++i) {
            const Symbol symbol = target.symbols()[i];
            // Letting a dummy in could give it a value other than zero, and its required equation
            // would stop holding.
            if (typeOf(symbol) != SymbolType::Dummy && signOf(target.coefficients(i), order) < 0) {
                entering = symbol;
                break;
            }
        }
        if (entering == NoSymbol)
            return true;

        double best = std::numeric_limits<double>::max();
        qint64 bestSlot = -1;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const RowSlot &slot = rows[i];
            // External variables have no lower limit, so their rows do not bound the step.
            if (typeOf(slot.basic) == SymbolType::External)
                continue;
            const double coefficient = slot.row.coefficientFor(entering);
            if (coefficient >= 0.0)
                continue;
            // The entering symbol e can grow until the first row reaches zero. Rows 30 − 2e and 10
            // − e give ratios 15 and 10, so the second leaves; stepping to 15 would push it to −5.
            const double ratio = -slot.row.constant() / coefficient;
            if (bestSlot < 0 || ratio < best - Epsilon || (ratio <= best + Epsilon && slot.basic < rows[std::size_t(bestSlot)].basic)) {
                best = ratio;
                bestSlot = qint64(i);
            }
        }
        if (bestSlot < 0) {
            qCCritical(lcPlatformUI) << "Layout solver: the objective is unbounded; leaving the solution as it is";
            return false;
        }
        pivot(std::size_t(bestSlot), rows[std::size_t(bestSlot)].basic, entering);
    }
    qCCritical(lcPlatformUI) << "Layout solver: gave up optimising after too many pivots";
    return false;
}

// Ratio test of the dual simplex: for a row below zero, finds the symbol that raises it at the
// least objective cost per unit, which keeps the objective optimal. In −30 + a + 2b with weights 4
// and 6 on one level, the ratios are 4 and 3, so b enters at 15. NoSymbol means nothing can lift
// the row.
Symbol SimplexSolver::Private::dualEnteringSymbol(const Row &row) const
{
    Symbol entering = NoSymbol;
    std::vector<double> best;
    std::vector<double> ratio(std::size_t(objective.levels()), 0.0);
    for (const Cell &cell : row.cells()) {
        // Symbols grow from zero, so only a positive coefficient can raise the constant, and a
        // dummy may not move.
        if (cell.second <= 0.0 || typeOf(cell.first) == SymbolType::Dummy)
            continue;
        const double *weight = objective.coefficientFor(cell.first);
        for (std::size_t l = 0; l < ratio.size(); ++l)
            ratio[l] = weight ? weight[l] / cell.second : 0.0;
        bool better = entering == NoSymbol;
        if (!better) {
            // The strongest level on which the ratios differ decides; a difference within Epsilon
            // passes the choice to the next weaker level.
            for (int level : rank) {
                const double difference = ratio[std::size_t(level)] - best[std::size_t(level)];
                if (difference < -Epsilon) {
                    better = true;
                    break;
                }
                if (difference > Epsilon)
                    break;
            }
        }
        if (better) {
            entering = cell.first;
            best = ratio;
        }
    }
    return entering;
}

// Repairs the queued rows one pivot at a time; substitute() may queue more on the way. On false
// the queue is dropped and the tableau is left part way, so the caller has to bring back a
// solvable state, as setConstant does.
bool SimplexSolver::Private::dualOptimize()
{
    const std::size_t cap = 64 + 16 * rows.size();
    std::size_t iterations = 0;
    while (!infeasible.empty()) {
        const Symbol leaving = infeasible.back();
        infeasible.pop_back();
        const qint32 index = rowIndex[leaving];
        // An earlier pivot may have taken the symbol out of the basis, or it may have been freed
        // since it was queued.
        if (index < 0 || typeOf(leaving) == SymbolType::Unused)
            continue;
        const Row &row = rows[std::size_t(index)].row;
        if (nearZero(row.constant()) || row.constant() >= 0.0)
            continue;
        const Symbol entering = dualEnteringSymbol(row);
        if (entering == NoSymbol || ++iterations > cap) {
            infeasible.clear();
            return false;
        }
        pivot(std::size_t(index), leaving, entering);
    }
    return true;
}

// Finds the row to exchange with a non-basic marker so the constraint can be dropped. Restricted
// rows that shrink as the marker grows come first, by smallest ratio: of 20 − m and 5 − m the
// second is taken, which keeps the other at 15. An external variable's row is the last choice,
// because that variable would be left without a row and read as zero. Returns -1 when no row
// mentions the marker.
qint64 SimplexSolver::Private::markerLeavingRow(Symbol marker) const
{
    double first = std::numeric_limits<double>::max();
    double second = std::numeric_limits<double>::max();
    qint64 firstSlot = -1, secondSlot = -1, thirdSlot = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RowSlot &slot = rows[i];
        const double coefficient = slot.row.coefficientFor(marker);
        if (coefficient == 0.0)
            continue;
        if (typeOf(slot.basic) == SymbolType::External) {
            thirdSlot = qint64(i);
        } else if (coefficient < 0.0) {
            const double ratio = -slot.row.constant() / coefficient;
            if (ratio < first) {
                first = ratio;
                firstSlot = qint64(i);
            }
        } else {
            const double ratio = slot.row.constant() / coefficient;
            if (ratio < second) {
                second = ratio;
                secondSlot = qint64(i);
            }
        }
    }
    return firstSlot >= 0 ? firstSlot : secondSlot >= 0 ? secondSlot : thirdSlot;
}

// Erases a symbol from the rows and the objective, along with its own row if it is basic. The
// number stays reserved until the caller frees it.
void SimplexSolver::Private::scrub(Symbol symbol)
{
    if (symbol == NoSymbol)
        return;
    const qint32 index = rowIndex[symbol];
    if (index >= 0)
        takeRow(std::size_t(index));
    for (RowSlot &slot : rows)
        slot.row.remove(symbol);
    objective.remove(symbol);
}

// Used when no symbol can start the row at a valid value. A temporary symbol becomes basic for the
// row and is minimised; the constraint can hold only if it reaches zero. With x ≤ 100 required,
// adding x ≥ 150 gives 50 + s1 + s2, which cannot fall below 50, so the constraint is refused.
bool SimplexSolver::Private::addWithArtificialVariable(const Row &row)
{
    const Symbol art = newSymbol(SymbolType::Slack);
    addRow(art, row);
    artificial = std::make_unique<Objective>(1);
    {
        const double one = 1.0;
        artificial->insertRow(row, &one);
    }
    optimize(*artificial, artificialRank);
    artificial.reset();
    // The artificial objective equals the artificial variable, whose value is its row's constant.
    const bool success = nearZero(valueOf(art));

    if (success) {
        const qint32 index = rowIndex[art];
        // The artificial variable is zero but still owns a row. Another symbol has to take that
        // row over, or the new constraint would be lost with it.
        if (index >= 0) {
            Row artRow = takeRow(std::size_t(index));
            const Symbol entering = anyPivotableSymbol(artRow);
            if (entering != NoSymbol) {
                artRow.solveFor(art, entering);
                substitute(entering, artRow);
                addRow(entering, std::move(artRow));
            }
            // Only dummies left: the constraint is implied by the required ones and needs no row.
        }
        // In the remaining rows the variable is non-basic at zero, so removing its terms changes
        // no value.
        for (RowSlot &slot : rows)
            slot.row.remove(art);
        objective.remove(art);
        freeSymbol(art);
        return true;
    }

    // Unsatisfiable: treat the artificial variable as the marker of the new constraint and remove the
    // constraint again. Every row without the artificial variable is then a combination of the old rows only,
    // so the tableau describes the old system once the artificial variable's row is gone.
    if (rowIndex[art] < 0) {
        const qint64 leaving = markerLeavingRow(art);
        if (leaving >= 0) {
            const Symbol leavingSymbol = rows[std::size_t(leaving)].basic;
            Row leavingRow = takeRow(std::size_t(leaving));
            leavingRow.solveFor(leavingSymbol, art);
            substitute(art, leavingRow);
        }
    }
    scrub(art);
    freeSymbol(art);
    return false;
}

// Adds the constraint and optimises again. Returns false if it contradicts the required ones, with
// the tableau describing the earlier constraints as before. The `broken` flag and brokenCount are
// left to the callers.
bool SimplexSolver::Private::insertIntoTableau(Record &rec)
{
    Tag tag;
    Row row = createRow(rec, tag);
    Symbol subject = chooseSubject(row, tag);
    bool satisfiable = true;
    // Dummies alone mean that required equations already fix the left side. After a = 10, adding a
    // = 20 leaves a constant of 10, a contradiction; adding a = 10 again leaves 0, and the
    // redundant constraint just gets a row for its marker.
    if (subject == NoSymbol && allDummies(row)) {
        if (!nearZero(row.constant()))
            satisfiable = false;
        else
            subject = tag.marker;
    }
    if (satisfiable) {
        // Optional constraints do not need this step: their marker and other symbol have opposite
        // signs, so one of them qualifies as the subject.
        if (subject == NoSymbol) {
            satisfiable = addWithArtificialVariable(row);
        } else {
            row.solveFor(subject);
            substitute(subject, row);
            addRow(subject, std::move(row));
        }
    }
    if (!satisfiable) {
        // Only required constraints get here, and they put nothing into the objective.
        scrub(tag.marker);
        scrub(tag.other);
        freeSymbol(tag.marker);
        freeSymbol(tag.other);
        // Minimising the artificial variable may have moved the solution away from the optimum of
        // the constraints that remain.
        optimize(objective, rank);
        return false;
    }
    rec.tag = tag;
    optimize(objective, rank);
    return true;
}

// Expects a constraint that is in the tableau with a valid tag; callers handle broken ones without
// it.
void SimplexSolver::Private::removeFromTableau(Record &rec)
{
    const Tag tag = rec.tag;
    // The errors' weight has to be cancelled before the symbols go. For a basic error the
    // objective holds its row in its place, so that row is subtracted; otherwise the symbol itself
    // is.
    if (!rec.required) {
        std::vector<double> weight(std::size_t(objective.levels()), 0.0);
        weight[std::size_t(rec.level)] = -1.0;
        for (Symbol error : {tag.marker, tag.other}) {
            if (error == NoSymbol || typeOf(error) != SymbolType::Error)
                continue;
            if (const Row *row = rowOf(error)) {
                objective.insertRow(*row, weight.data());
            } else {
                Row single;
                single.insert(error, 1.0);
                objective.insertRow(single, weight.data());
            }
        }
    }
    // A basic marker stands in no other row, so dropping its row removes the constraint.
    const qint32 index = rowIndex[tag.marker];
    if (index >= 0) {
        takeRow(std::size_t(index));
    } else {
        const qint64 leaving = markerLeavingRow(tag.marker);
        if (leaving >= 0) {
            const Symbol leavingSymbol = rows[std::size_t(leaving)].basic;
            Row row = takeRow(std::size_t(leaving));
            row.solveFor(leavingSymbol, tag.marker);
            // The solved row is substituted into the others but not stored again, and that takes
            // the constraint out.
            substitute(tag.marker, row);
        }
        // No row mentions the marker: the constraint was implied by others and had no row of its own.
    }
    // Both symbols occurred only through this constraint; clear any rounding residue before reusing them.
    scrub(tag.marker);
    scrub(tag.other);
    freeSymbol(tag.marker);
    freeSymbol(tag.other);
    rec.tag = Tag();
    optimize(objective, rank);
}

// Applies a new constant without inserting the constraint again. Returns true when required
// equations now disagree. The shift is carried out in full even then, so calling it with the
// opposite delta undoes it.
bool SimplexSolver::Private::applyConstantDelta(const Tag &tag, double delta)
{
    // The constraint reads expr + C + a·marker (+ b·other) = 0. Raising C by delta is the same as moving the
    // marker by −delta/a, which the tableau expresses by shifting row constants.
    bool contradiction = false;
    auto check = [&](const RowSlot &slot) {
        const SymbolType type = typeOf(slot.basic);
        // A basic dummy belongs to a constraint that others already imply, so any value but zero
        // means they no longer agree.
        if (type == SymbolType::Dummy) {
            if (!nearZero(slot.row.constant()))
                contradiction = true;
        } else if (type != SymbolType::External && slot.row.constant() < 0.0) {
            infeasible.push_back(slot.basic);
        }
    };
    auto shiftBasic = [&](Symbol symbol, double coefficient) {
        RowSlot &slot = rows[std::size_t(rowIndex[symbol])];
        slot.row.addToConstant(-delta / coefficient);
        check(slot);
    };
    // A basic symbol occurs in its own row alone, so the whole change lands on that one constant.
    if (rowIndex[tag.marker] >= 0) {
        shiftBasic(tag.marker, tag.markerCoefficient);
    } else if (tag.other != NoSymbol && rowIndex[tag.other] >= 0) {
        shiftBasic(tag.other, tag.otherCoefficient);
    } else {
        // Moving an optional x = 100 to 130 changes the constant from −100 to −130, so delta is
        // −30. With the marker's coefficient −1 the shift is 30, and the row x = 100 + plus −
        // minus moves to 130.
        const double shift = delta / tag.markerCoefficient;
        for (RowSlot &slot : rows) {
            const double coefficient = slot.row.coefficientFor(tag.marker);
            if (coefficient == 0.0)
                continue;
            slot.row.addToConstant(coefficient * shift);
            check(slot);
        }
    }
    return contradiction;
}

// Goes through the records in slot order and keeps what fits, so one accepted early can keep a
// later one out.
void SimplexSolver::Private::retryBroken()
{
    if (brokenCount == 0)
        return;
    for (Record &rec : records) {
        if (rec.live && rec.broken && insertIntoTableau(rec)) {
            rec.broken = false;
            --brokenCount;
        }
    }
}

// Hands out an id even when the constraint cannot hold; the record then waits as broken and
// `satisfied` reports false.
SimplexSolver::ConstraintId SimplexSolver::Private::add(const Expression &expression, Relation relation, float strength, bool forceOptional, bool *satisfied)
{
    ConstraintId id;
    if (!freeRecords.empty()) {
        id = freeRecords.back();
        freeRecords.pop_back();
    } else {
        id = ConstraintId(records.size());
        records.emplace_back();
    }
    Record &rec = records[id];
    rec = Record();
    rec.expression = expression;
    rec.relation = relation;
    rec.strength = strength;
    rec.required = strength >= Required && !forceOptional;
    rec.live = true;
    // The level must exist before insertion, because createRow enters the errors into the
    // objective under it.
    rec.level = rec.required ? -1 : levelFor(strength);
    ++liveCount;
    const bool ok = insertIntoTableau(rec);
    if (!ok) {
        rec.broken = true;
        ++brokenCount;
    }
    if (satisfied)
        *satisfied = ok;
    return id;
}

SimplexSolver::SimplexSolver()
    : d(std::make_unique<Private>())
{
}

SimplexSolver::~SimplexSolver() = default;

// The id is the symbol number itself. The variable reads as zero until constraints give it a row.
SimplexSolver::VariableId SimplexSolver::addVariable()
{
    return d->newSymbol(SymbolType::External);
}

// Constraints that mention the variable have to be removed first: their records keep its number,
// which a later variable may be given. Only its edit constraint is taken care of here.
void SimplexSolver::removeVariable(VariableId variable)
{
    if (variable >= d->symbolTypes.size() || d->typeOf(variable) != SymbolType::External)
        return;
    if (hasEditVariable(variable))
        removeEditVariable(variable);
    d->scrub(variable);
    d->freeSymbol(variable);
}

double SimplexSolver::value(VariableId variable) const
{
    if (variable >= d->symbolTypes.size())
        return 0.0;
    return d->valueOf(variable);
}

SimplexSolver::ConstraintId SimplexSolver::addConstraint(const Expression &expression, Relation relation, float strength, bool *satisfied)
{
    return d->add(expression, relation, strength, false, satisfied);
}

void SimplexSolver::removeConstraint(ConstraintId constraint)
{
    if (!hasConstraint(constraint))
        return;
    Private::Record &rec = d->records[constraint];
    // A broken constraint has no symbols or rows in the tableau to take out.
    if (rec.broken)
        --d->brokenCount;
    else
        d->removeFromTableau(rec);
    rec = Private::Record();
    --d->liveCount;
    d->freeRecords.push_back(constraint);
    // With a required width = 100 gone, a width = 200 that was set aside against it can now go in.
    d->retryBroken();
}

bool SimplexSolver::hasConstraint(ConstraintId constraint) const
{
    return constraint < d->records.size() && d->records[constraint].live;
}

bool SimplexSolver::isBroken(ConstraintId constraint) const
{
    return hasConstraint(constraint) && d->records[constraint].broken;
}

// Returns true if the constraint is in force with the new constant, and false if the id is unknown
// or the constraint is broken afterwards.
bool SimplexSolver::setConstant(ConstraintId constraint, double constant)
{
    if (!hasConstraint(constraint))
        return false;
    Private::Record &rec = d->records[constraint];
    const double delta = constant - rec.expression.constant;
    rec.expression.constant = constant;
    if (rec.broken) {
        // A broken constraint has no row to shift, so a full insertion is tried with the new
        // constant.
        if (d->insertIntoTableau(rec)) {
            rec.broken = false;
            --d->brokenCount;
        }
        return !rec.broken;
    }
    if (nearZero(delta))
        return true;
    const bool contradiction = d->applyConstantDelta(rec.tag, delta);
    if (!contradiction && d->dualOptimize()) {
        d->retryBroken();
        return true;
    }
    // The new constant contradicts the required constraints: go back to the old one, then set the
    // constraint aside as broken.
    d->infeasible.clear();
    // Removal has to start from a consistent tableau, hence the shift back and the second repair.
    // The record keeps the new constant, which is the one later retries use.
    d->applyConstantDelta(rec.tag, -delta);
    d->dualOptimize();
    d->removeFromTableau(rec);
    rec.broken = true;
    ++d->brokenCount;
    return false;
}

// Strength decides which symbols a constraint has, so it is taken out and inserted anew. Raising
// it to Required can break it; lowering a broken one below that lets it in, since errors then
// absorb the conflict.
bool SimplexSolver::setStrength(ConstraintId constraint, float strength)
{
    if (!hasConstraint(constraint))
        return false;
    Private::Record &rec = d->records[constraint];
    if (rec.strength == strength)
        return !rec.broken;
    if (rec.broken)
        --d->brokenCount;
    else
        d->removeFromTableau(rec);
    rec.strength = strength;
    rec.required = strength >= Required;
    rec.level = rec.required ? -1 : d->levelFor(strength);
    rec.broken = !d->insertIntoTableau(rec);
    if (rec.broken)
        ++d->brokenCount;
    return !rec.broken;
}

float SimplexSolver::strength(ConstraintId constraint) const
{
    return hasConstraint(constraint) ? d->records[constraint].strength : 0.0f;
}

// An edit is the optional equation variable − value = 0. It starts at value 0 and pulls towards
// that until suggestValue is called. A second call for the same variable is ignored, including its
// strength.
void SimplexSolver::addEditVariable(VariableId variable, float strength)
{
    if (hasEditVariable(variable))
        return;
    Expression expression;
    expression.terms.push_back({variable, 1.0});
    const ConstraintId id = d->add(expression, Relation::Equal, strength, true, nullptr);
    d->edits[variable] = {id, 0.0};
}

void SimplexSolver::removeEditVariable(VariableId variable)
{
    const auto it = d->edits.find(variable);
    if (it == d->edits.end())
        return;
    // Copied out because erasing the entry invalidates the iterator.
    const ConstraintId id = it->second.constraint;
    d->edits.erase(it);
    removeConstraint(id);
}

bool SimplexSolver::hasEditVariable(VariableId variable) const
{
    return d->edits.count(variable) != 0;
}

// Rebuilds the edit instead of using setStrength, which would make it required at the Required
// strength. The value is carried over because a new edit starts at 0.
void SimplexSolver::setEditStrength(VariableId variable, float strength)
{
    const auto it = d->edits.find(variable);
    if (it == d->edits.end() || d->records[it->second.constraint].strength == strength)
        return;
    const double value = it->second.value;
    removeEditVariable(variable);
    addEditVariable(variable, strength);
    suggestValue(variable, value);
}

// The cheap path for a value that keeps changing: just the constant moves, so the constraint keeps
// its row and symbols.
void SimplexSolver::suggestValue(VariableId variable, double value)
{
    const auto it = d->edits.find(variable);
    if (it == d->edits.end()) {
        qCWarning(lcPlatformUI) << "Layout solver: a value was suggested for a variable that is not being edited";
        return;
    }
    it->second.value = value;
    // The edit constraint reads variable − value = 0.
    setConstant(it->second.constraint, -value);
}

// Sums the violations per strength, strongest first, from the expressions themselves and not the
// tableau. Two constraints at 750 missed by 10 and 5 give the pair 750 and 15; satisfied strengths
// are listed with an error near zero.
std::vector<std::pair<float, double>> SimplexSolver::objectiveValue() const
{
    std::vector<std::pair<float, double>> totals;
    for (const Private::Record &rec : d->records) {
        if (!rec.live || rec.required)
            continue;
        const double value = d->evaluate(rec.expression);
        double error = 0.0;
        switch (rec.relation) {
        case Relation::Equal:
            error = std::abs(value);
            break;
        case Relation::LessThanOrEqual:
            error = std::max(0.0, value);
            break;
        case Relation::GreaterThanOrEqual:
            error = std::max(0.0, -value);
            break;
        }
        auto it = std::find_if(totals.begin(), totals.end(), [&](const auto &entry) { return entry.first == rec.strength; });
        if (it == totals.end())
            totals.emplace_back(rec.strength, error);
        else
            it->second += error;
    }
    std::sort(totals.begin(), totals.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    return totals;
}

// Checks the solution against the required constraints as they were stated. Broken ones are
// skipped, as they are known not to be in force.
bool SimplexSolver::requiredConstraintsHold(double tolerance) const
{
    for (const Private::Record &rec : d->records) {
        if (!rec.live || !rec.required || rec.broken)
            continue;
        const double value = d->evaluate(rec.expression);
        switch (rec.relation) {
        case Relation::Equal:
            if (std::abs(value) > tolerance)
                return false;
            break;
        case Relation::LessThanOrEqual:
            if (value > tolerance)
                return false;
            break;
        case Relation::GreaterThanOrEqual:
            // For x − 100 ≥ 0 with x at 99.5 the value is −0.5, which passes only with a tolerance
            // of at least 0.5.
            if (value < -tolerance)
                return false;
            break;
        }
    }
    return true;
}

qsizetype SimplexSolver::constraintCount() const
{
    return d->liveCount;
}

qsizetype SimplexSolver::rowCount() const
{
    return qsizetype(d->rows.size());
}

} // namespace platform
