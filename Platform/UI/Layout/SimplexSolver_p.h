/*
 * Provides the sparse linear algebra that a simplex pivot is made of. A pivot turns one Row around
 * with solveFor, then uses that row to replace the symbol that became basic, through substitute,
 * in the other rows and in the Objective. Both classes keep their symbols sorted, so that lookups
 * are binary searches and additions are linear merges, and both drop terms that cancel to nearly
 * zero. The Objective holds a vector of weights per symbol instead of one number, and signOf
 * reduces such a vector to a sign once it is given the order of the levels.
 */
#pragma once

// Rows of the layout solver's tableau and its symbolic objective. Internal to SimplexSolver.cpp.

#include <QtCore/QtGlobal>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace platform::simplex
{

// An absolute tolerance, not relative to the size of the operands. It decides when a term has
// cancelled, so rounding residue does not linger as a tiny coefficient that a later solveFor would
// divide by.
inline constexpr double Epsilon = 1.0e-8;

// Both bounds are strict: a value of exactly Epsilon counts as non-zero, and so does NaN, for
// which every comparison is false.
inline bool nearZero(double value)
{
    return value < Epsilon && -value < Epsilon;
}

using Symbol = quint32;
inline constexpr Symbol NoSymbol = std::numeric_limits<Symbol>::max();

enum class SymbolType : quint8 { Unused, External, Slack, Error, Dummy };

using Cell = std::pair<Symbol, double>;

// Compares a cell with a bare symbol, which is the mixed form std::lower_bound needs; the
// coefficient plays no part in the order.
inline bool cellBefore(const Cell &cell, Symbol symbol)
{
    return cell.first < symbol;
}

/**
 * One row of the tableau: basic symbol = constant + Σ coefficient·symbol, cells sorted by symbol. A 128-bit
 * mask of the symbols present (by symbol number modulo 128) lets the many rows without a symbol be passed over
 * without a search; a bit may stay set after its symbol left, never the other way round.
 */
class Row
{
public:
    Row() = default;
    explicit Row(double constant)
        : m_constant(constant)
    {
    }

    double constant() const { return m_constant; }
    void addToConstant(double value) { m_constant += value; }
    const std::vector<Cell> &cells() const { return m_cells; }

    // Bit 6 of the symbol picks the word and the low six bits pick the bit. Symbol 200 gives word
    // 1, bit 8, and so does symbol 72, so a set bit only means that a search is worthwhile.
    bool mayContain(Symbol symbol) const { return (m_mask[(symbol >> 6) & 1] >> (symbol & 63)) & 1; }

    double coefficientFor(Symbol symbol) const
    {
        if (!mayContain(symbol))
            return 0.0;
        const auto it = std::lower_bound(m_cells.begin(), m_cells.end(), symbol, cellBefore);
        return (it != m_cells.end() && it->first == symbol) ? it->second : 0.0;
    }

    // Accumulates onto a coefficient already present and leaves the constant alone. When the sum
    // cancels, the cell goes but its mask bit stays, because another symbol of the row may share
    // that bit.
    void insert(Symbol symbol, double coefficient)
    {
        const auto it = std::lower_bound(m_cells.begin(), m_cells.end(), symbol, cellBefore);
        if (it != m_cells.end() && it->first == symbol) {
            it->second += coefficient;
            if (nearZero(it->second))
                m_cells.erase(it);
        } else if (!nearZero(coefficient)) {
            m_cells.insert(it, {symbol, coefficient});
            mark(symbol);
        }
    }

    /**
     * Adds `factor` times `other` (its cells and its constant), merging through `scratch` so that steady-state
     * pivots allocate nothing.
     */
    void insert(const Row &other, double factor, std::vector<Cell> &scratch)
    {
        // Example: adding 2 times (1 - s1 + 4·s2) to 5 + 2·s1 + s3 gives the constant 7, drops s1
        // because 2 - 2 cancels, and leaves 8·s2 + s3.
        m_constant += other.m_constant * factor;
        scratch.clear();
        scratch.reserve(m_cells.size() + other.m_cells.size());
        // The mask is rebuilt from the cells that survive the merge, which also clears bits left
        // stale by earlier removals.
        m_mask[0] = m_mask[1] = 0;
        auto a = m_cells.cbegin();
        auto b = other.m_cells.cbegin();
        while (a != m_cells.cend() || b != other.m_cells.cend()) {
            if (b == other.m_cells.cend() || (a != m_cells.cend() && a->first < b->first)) {
                mark(a->first);
                scratch.push_back(*a++);
            } else if (a == m_cells.cend() || b->first < a->first) {
                const double value = b->second * factor;
                if (!nearZero(value)) {
                    mark(b->first);
                    scratch.emplace_back(b->first, value);
                }
                ++b;
            } else {
                const double value = a->second + b->second * factor;
                if (!nearZero(value)) {
                    mark(a->first);
                    scratch.emplace_back(a->first, value);
                }
                ++a;
                ++b;
            }
        }
        // The old cell buffer becomes the next scratch, so capacity circulates between the rows
        // that share it.
        m_cells.swap(scratch);
    }

    bool remove(Symbol symbol)
    {
        if (!mayContain(symbol))
            return false;
        const auto it = std::lower_bound(m_cells.begin(), m_cells.end(), symbol, cellBefore);
        if (it == m_cells.end() || it->first != symbol)
            return false;
        m_cells.erase(it);
        return true;
    }

    void reverseSign()
    {
        m_constant = -m_constant;
        for (Cell &cell : m_cells)
            cell.second = -cell.second;
    }

    /** Rewrites `0 = constant + … + c·symbol + …` as `symbol = …`. */
    void solveFor(Symbol symbol)
    {
        // The symbol must be present, since its coefficient is the divisor, and it must be read
        // before the cell is removed. Example: 0 = 6 + 2·x - 4·y solved for x has the factor -0.5
        // and becomes x = -3 + 2·y.
        const double factor = -1.0 / coefficientFor(symbol);
        remove(symbol);
        m_constant *= factor;
        m_mask[0] = m_mask[1] = 0;
        for (Cell &cell : m_cells) {
            cell.second *= factor;
            mark(cell.first);
        }
    }

    /** Rewrites `lhs = …(rhs)…` as `rhs = …(lhs)…`. */
    void solveFor(Symbol lhs, Symbol rhs)
    {
        // Moves lhs to the right-hand side, giving the `0 = …` form the other overload expects.
        // Example: x = 10 + 2·y becomes 0 = 10 + 2·y - x, and then y = -5 + 0.5·x.
        insert(lhs, -1.0);
        solveFor(rhs);
    }

    /** Replaces `symbol` by the expression `row`; answers whether the symbol occurred. */
    bool substitute(Symbol symbol, const Row &row, std::vector<Cell> &scratch)
    {
        if (!mayContain(symbol))
            return false;
        const auto it = std::lower_bound(m_cells.begin(), m_cells.end(), symbol, cellBefore);
        if (it == m_cells.end() || it->first != symbol)
            return false;
        // Copied out because the erase invalidates the iterator. The cell has to go before the
        // merge, or the symbol would remain beside its own replacement. With a = 1 + 3·x and x = 2
        // + y, the result is a = 7 + 3·y.
        const double coefficient = it->second;
        m_cells.erase(it);
        insert(row, coefficient, scratch);
        return true;
    }

private:
    void mark(Symbol symbol) { m_mask[(symbol >> 6) & 1] |= quint64(1) << (symbol & 63); }

    // Strictly ascending by symbol, without duplicates; every search and merge here relies on it.
    std::vector<Cell> m_cells;
    double m_constant = 0.0;
    quint64 m_mask[2] = {0, 0};
};

/**
 * The objective row, whose coefficients are symbolic weights: one component per strength level, compared from
 * the strongest level down, so no number of weak errors can outweigh one strong error.
 */
class Objective
{
public:
    explicit Objective(int levels)
        : m_levels(levels)
    {
    }

    int levels() const { return m_levels; }
    const std::vector<Symbol> &symbols() const { return m_symbols; }
    // Weights lie in one flat array, m_levels per symbol: with 3 levels, index 2 covers elements 6
    // to 8. The pointer does not survive a change to the objective.
    const double *coefficients(std::size_t index) const { return m_coefficients.data() + index * std::size_t(m_levels); }

    void setLevels(int levels)
    {
        if (levels == m_levels)
            return;
        // Changing the level count changes the stride, so every weight is copied to its new place.
        // Existing levels keep their index, added ones start at zero, and shrinking cuts off the
        // highest indices.
        std::vector<double> relaid(m_symbols.size() * std::size_t(levels), 0.0);
        for (std::size_t i = 0; i < m_symbols.size(); ++i)
            std::copy_n(coefficients(i), std::min(levels, m_levels), relaid.data() + i * std::size_t(levels));
        m_coefficients.swap(relaid);
        m_levels = levels;
    }

    /** The weight of `symbol`, or nullptr when it has none. */
    const double *coefficientFor(Symbol symbol) const
    {
        const auto it = std::lower_bound(m_symbols.begin(), m_symbols.end(), symbol);
        if (it == m_symbols.end() || *it != symbol)
            return nullptr;
        return coefficients(std::size_t(it - m_symbols.begin()));
    }

    void insertSymbol(Symbol symbol, int level, double value)
    {
        const auto it = std::lower_bound(m_symbols.begin(), m_symbols.end(), symbol);
        const std::size_t index = std::size_t(it - m_symbols.begin());
        const std::size_t stride = std::size_t(m_levels);
        if (it == m_symbols.end() || *it != symbol) {
            m_symbols.insert(it, symbol);
            // Opens a zeroed block at the same index as the new symbol, keeping the two arrays
            // parallel.
            m_coefficients.insert(m_coefficients.begin() + std::ptrdiff_t(index * stride), stride, 0.0);
        }
        // Taken only after the insertion, which may have moved the storage.
        double *weight = m_coefficients.data() + index * stride;
        weight[level] += value;
        // A symbol stays as long as one level has weight, so the whole block is tested and not
        // just the level that changed.
        if (std::all_of(weight, weight + stride, [](double component) { return nearZero(component); }))
            remove(symbol);
    }

    /** Adds `weight` ⊗ the cells of `row` (the row's constant is not tracked here). */
    void insertRow(const Row &row, const double *weight)
    {
        const std::size_t stride = std::size_t(m_levels);
        std::vector<Symbol> &symbols = m_scratchSymbols;
        std::vector<double> &coefficientsOut = m_scratchCoefficients;
        symbols.clear();
        coefficientsOut.clear();
        symbols.reserve(m_symbols.size() + row.cells().size());
        coefficientsOut.reserve((m_symbols.size() + row.cells().size()) * stride);
        std::size_t i = 0;
        auto b = row.cells().cbegin();
        const auto bEnd = row.cells().cend();
        // Appends base + weight·factor level by level, and takes the block back if every level
        // came out near zero. With base {-6, 1}, weight {2, 0} and factor 3 the result is {0, 1},
        // which is kept.
        auto emit = [&](Symbol symbol, const double *base, double factor) {
            bool zero = true;
            const std::size_t at = coefficientsOut.size();
            for (std::size_t l = 0; l < stride; ++l) {
                const double value = (base ? base[l] : 0.0) + weight[l] * factor;
                coefficientsOut.push_back(value);
                if (!nearZero(value))
                    zero = false;
            }
            if (zero)
                coefficientsOut.resize(at);
            else
                symbols.push_back(symbol);
        };
        while (i < m_symbols.size() || b != bEnd) {
            if (b == bEnd || (i < m_symbols.size() && m_symbols[i] < b->first)) {
                symbols.push_back(m_symbols[i]);
                coefficientsOut.insert(coefficientsOut.end(), coefficients(i), coefficients(i) + stride);
                ++i;
            } else if (i == m_symbols.size() || b->first < m_symbols[i]) {
                emit(b->first, nullptr, b->second);
                ++b;
            } else {
                emit(m_symbols[i], coefficients(i), b->second);
                ++i;
                ++b;
            }
        }
        m_symbols.swap(symbols);
        m_coefficients.swap(coefficientsOut);
    }

    void remove(Symbol symbol)
    {
        const auto it = std::lower_bound(m_symbols.begin(), m_symbols.end(), symbol);
        if (it == m_symbols.end() || *it != symbol)
            return;
        // The index is worked out before either erase, since both arrays must lose the same entry.
        const std::size_t index = std::size_t(it - m_symbols.begin());
        const std::size_t stride = std::size_t(m_levels);
        m_coefficients.erase(m_coefficients.begin() + std::ptrdiff_t(index * stride), m_coefficients.begin() + std::ptrdiff_t((index + 1) * stride));
        m_symbols.erase(it);
    }

    bool substitute(Symbol symbol, const Row &row)
    {
        const double *weight = coefficientFor(symbol);
        if (!weight)
            return false;
        // The weight is copied first because the pointer refers to storage that remove shifts and
        // insertRow then swaps out.
        m_weight.assign(weight, weight + m_levels);
        remove(symbol);
        insertRow(row, m_weight.data());
        return true;
    }

private:
    int m_levels;
    std::vector<Symbol> m_symbols;
    // Holds exactly m_symbols.size() · m_levels values, in the order of m_symbols.
    std::vector<double> m_coefficients;
    // Reused buffers: the objective changes at every pivot.
    std::vector<Symbol> m_scratchSymbols;
    std::vector<double> m_scratchCoefficients;
    std::vector<double> m_weight;
};

/** Sign of a symbolic weight: the first level (in rank order) that is not zero decides. */
inline int signOf(const double *weight, const std::vector<int> &rank)
{
    // Accepts the nullptr that coefficientFor returns for a symbol without weight.
    if (!weight)
        return 0;
    // A level number is only a storage position; `rank` lists the levels from the strongest down.
    // With weight {5, -1} and rank {1, 0} the answer is -1, although level 0 is positive.
    for (int level : rank) {
        if (weight[level] < -Epsilon)
            return -1;
        if (weight[level] > Epsilon)
            return 1;
    }
    return 0;
}

} // namespace platform::simplex
