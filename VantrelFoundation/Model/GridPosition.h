#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <nlohmann/json_fwd.hpp>

#include <QHashFunctions>
#include <QtGlobal>

#include <functional>

/**
 * A square of a grid by zero-based column and row: the key of every per-square table.
 *
 * A position is only a pair of numbers; negative or out-of-range coordinates are legal values and only
 * the puzzle can tell whether one lies in its grid. Grid order is row-major: the square with cell
 * offset k in a grid of width w is at column k mod w, row k / w. No ordering is defined.
 */
struct VANTRELFOUNDATION_EXPORT GridPosition
{
    qint64 column = 0;
    qint64 row = 0;

    /** The square at `cellOffset` in row-major order. `gridWidth` must be positive. */
    static constexpr GridPosition fromCellOffset(qint64 cellOffset, qint64 gridWidth)
    {
        Q_ASSERT(gridWidth > 0);
        return GridPosition {cellOffset % gridWidth, cellOffset / gridWidth};
    }

    /** row × gridWidth + column; the inverse of fromCellOffset() inside a grid of that width. */
    constexpr qint64 cellOffset(qint64 gridWidth) const { return row * gridWidth + column; }

    /** The position moved by the given columns and rows, without a bounds check. */
    constexpr GridPosition relativeSquare(qint64 xDelta, qint64 yDelta) const { return GridPosition {column + xDelta, row + yDelta}; }

    constexpr bool operator==(const GridPosition &) const = default;
};

/** JSON form: an object with integer members "column" and "row". */
VANTRELFOUNDATION_EXPORT void to_json(nlohmann::ordered_json &json, const GridPosition &position);
/** Throws KTDecodingError when a member is missing or not an integer. */
VANTRELFOUNDATION_EXPORT void from_json(const nlohmann::ordered_json &json, GridPosition &position);

template<>
struct std::hash<GridPosition>
{
    std::size_t operator()(const GridPosition &position) const noexcept
    {
        // Column first, then row, combined as boost::hash_combine does.
        std::size_t seed = std::hash<qint64>()(position.column);
        seed ^= std::hash<qint64>()(position.row) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};

/** So positions can key QHash and QSet too. */
inline size_t qHash(const GridPosition &position, size_t seed = 0) noexcept
{
    return qHashMulti(seed, position.column, position.row);
}
