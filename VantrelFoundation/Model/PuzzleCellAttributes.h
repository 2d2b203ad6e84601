#pragma once

#include <VantrelFoundation/Model/ByteOptionSet.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <nlohmann/json_fwd.hpp>

/**
 * What a square is, as a one-byte option set. The empty set is a black (blocked) square, which is also
 * what a square without an entry in the attribute table counts as. `circled` and `shaded` are independent
 * of `white`: a black square can carry a circle.
 */
struct PuzzleCellAttributes : ByteOptionSet<PuzzleCellAttributes>
{
    using ByteOptionSet::ByteOptionSet;

    static const PuzzleCellAttributes black;
    static const PuzzleCellAttributes white;
    static const PuzzleCellAttributes circled;
    static const PuzzleCellAttributes shaded;

    constexpr bool operator==(const PuzzleCellAttributes &) const = default;
};

inline constexpr PuzzleCellAttributes PuzzleCellAttributes::black {quint8(0x00)};
inline constexpr PuzzleCellAttributes PuzzleCellAttributes::white {quint8(0x01)};
inline constexpr PuzzleCellAttributes PuzzleCellAttributes::circled {quint8(0x02)};
inline constexpr PuzzleCellAttributes PuzzleCellAttributes::shaded {quint8(0x04)};

/** JSON form: a single unsigned number, the raw byte. */
VANTRELFOUNDATION_EXPORT void to_json(nlohmann::ordered_json &json, const PuzzleCellAttributes &attributes);
/** Throws KTDecodingError for anything but a number from 0 to 255. */
VANTRELFOUNDATION_EXPORT void from_json(const nlohmann::ordered_json &json, PuzzleCellAttributes &attributes);
