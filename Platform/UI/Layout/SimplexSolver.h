#pragma once

#include <PlatformUI/platformui_export.h>

#include <QtCore/QtGlobal>

#include <memory>
#include <utility>
#include <vector>

namespace platform
{

/**
 * An incremental solver for systems of linear equalities and inequalities with priorities, in the manner of
 * Cassowary: a simplex tableau kept optimal while constraints come and go and edit variables take new values.
 *
 * A constraint reads `Σ coefficient·variable + constant  (relation)  0`. A strength of 1000 or more makes it
 * required: it holds exactly or, when it contradicts the required constraints already present, it is kept aside
 * as broken (and tried again whenever another constraint is removed or changes its constant). Lower strengths
 * are optional and compared lexicographically: satisfying one constraint of a higher strength always outweighs
 * any number of errors at lower strengths. Within one strength the solver minimises the sum of the errors.
 *
 * Edit variables are variables a caller moves from outside (a window's size): each is held to its suggested
 * value by an optional constraint of its own strength, and suggesting a new value re-solves incrementally.
 *
 * Not thread-safe; every layout engine owns one on the main thread.
 */
class PLATFORMUI_EXPORT SimplexSolver
{
public:
    using VariableId = quint32;
    using ConstraintId = quint32;

    enum class Relation { LessThanOrEqual, Equal, GreaterThanOrEqual };

    /** The strength at and above which a constraint is required. */
    static constexpr float Required = 1000.0f;

    struct Term
    {
        VariableId variable = 0;
        double coefficient = 0.0;
    };

    struct Expression
    {
        std::vector<Term> terms;
        double constant = 0.0;
    };

    SimplexSolver();
    ~SimplexSolver();
    SimplexSolver(const SimplexSolver &) = delete;
    SimplexSolver &operator=(const SimplexSolver &) = delete;

    /** A new variable, 0 until constraints move it. */
    VariableId addVariable();
    /** Forgets a variable that no constraint or edit refers to any more. */
    void removeVariable(VariableId variable);
    /** The variable's value in the current solution. */
    double value(VariableId variable) const;

    /**
     * Adds a constraint and re-solves. `satisfied` (when given) is set to false when a required constraint
     * contradicts the required constraints present: it is then kept aside as broken and the solution is
     * unchanged.
     */
    ConstraintId addConstraint(const Expression &expression, Relation relation, float strength, bool *satisfied = nullptr);
    void removeConstraint(ConstraintId constraint);
    bool hasConstraint(ConstraintId constraint) const;
    /** True for a required constraint that is kept aside because it contradicts the others. */
    bool isBroken(ConstraintId constraint) const;
    /**
     * Gives a constraint a new constant and re-solves incrementally. Answers false when the constraint is
     * required and the new constant contradicts the others: it is then broken (and the solution is that of the
     * system without it).
     */
    bool setConstant(ConstraintId constraint, double constant);
    /** Changes a constraint's strength (removing and adding it again). Answers as addConstraint. */
    bool setStrength(ConstraintId constraint, float strength);
    float strength(ConstraintId constraint) const;

    /** Makes `variable` an edit variable held at its suggested value (initially 0) with an optional strength. */
    void addEditVariable(VariableId variable, float strength);
    void removeEditVariable(VariableId variable);
    bool hasEditVariable(VariableId variable) const;
    /** Changes the strength of an edit variable, keeping its suggested value. */
    void setEditStrength(VariableId variable, float strength);
    /** Moves an edit variable towards `value` and re-solves incrementally. */
    void suggestValue(VariableId variable, double value);

    /**
     * The error of the optional constraints (edits included) in the current solution, summed per strength and
     * ordered from the highest strength down: what the solver minimises, lexicographically.
     */
    std::vector<std::pair<float, double>> objectiveValue() const;
    /** True when every required constraint that is not broken holds within `tolerance`. */
    bool requiredConstraintsHold(double tolerance = 1e-6) const;

    qsizetype constraintCount() const;
    qsizetype rowCount() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
