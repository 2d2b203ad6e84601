#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <nlohmann/json_fwd.hpp>

#include <QtGlobal>

#include <functional>

/**
 * The dimensions of a grid: number of columns and rows.
 *
 * Building a size checks nothing; a width or height of 0 gives a grid without squares. Sizes that come
 * from outside (files, downloads, rows) go through isAcceptable() or checked() before anything is
 * allocated for them, so every reader and the puzzle apply the same limit.
 */
struct VANTRELFOUNDATION_EXPORT GridSize
{
    qint64 width = 0;
    qint64 height = 0;

    /** The most squares a grid read from outside may have (a 255 × 255 grid). */
    static constexpr qint64 MaximumSquareCount = 255 * 255;

    /** True when both dimensions are at least 1 and the grid has at most MaximumSquareCount squares. */
    static constexpr bool isAcceptable(qint64 width, qint64 height) noexcept { return width > 0 && height > 0 && width <= MaximumSquareCount / height; }
    /** The size, or CrosswordPuzzleError::invalidPuzzleDataError when isAcceptable() says no. */
    static GridSize checked(qint64 width, qint64 height);

    /** Whether this size passes isAcceptable(). */
    constexpr bool isAcceptable() const noexcept { return isAcceptable(width, height); }
    /** width × height; only meaningful for acceptable sizes (no overflow check). */
    constexpr qint64 squareCount() const noexcept { return width * height; }

    constexpr bool operator==(const GridSize &) const = default;
};

/** JSON form: an object with integer members "width" and "height". */
VANTRELFOUNDATION_EXPORT void to_json(nlohmann::ordered_json &json, const GridSize &size);
/** Throws KTDecodingError when a member is missing or not an integer. */
VANTRELFOUNDATION_EXPORT void from_json(const nlohmann::ordered_json &json, GridSize &size);

template<>
struct std::hash<GridSize>
{
    std::size_t operator()(const GridSize &size) const noexcept
    {
        std::size_t seed = std::hash<qint64>()(size.width);
        seed ^= std::hash<qint64>()(size.height) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
