#pragma once

#include <VantrelFoundation/Model/ByteOptionSet.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <nlohmann/json_fwd.hpp>

/**
 * The mark that checking and revealing leave on a square, as a one-byte option set.
 *
 * \note A square carries one of these values at a time; compare whole values rather than testing membership.
 */
struct PuzzleCellState : ByteOptionSet<PuzzleCellState>
{
    using ByteOptionSet::ByteOptionSet;

    static const PuzzleCellState none;
    static const PuzzleCellState markedRevealed;
    static const PuzzleCellState markedIncorrect;
    static const PuzzleCellState markedCorrected;

    constexpr bool operator==(const PuzzleCellState &) const = default;
};

inline constexpr PuzzleCellState PuzzleCellState::none {quint8(0x00)};
inline constexpr PuzzleCellState PuzzleCellState::markedRevealed {quint8(0x01)};
inline constexpr PuzzleCellState PuzzleCellState::markedIncorrect {quint8(0x02)};
inline constexpr PuzzleCellState PuzzleCellState::markedCorrected {quint8(0x04)};

/** JSON form: a single unsigned number, the raw byte. */
VANTRELFOUNDATION_EXPORT void to_json(nlohmann::ordered_json &json, const PuzzleCellState &state);
/** Throws KTDecodingError for anything but a number from 0 to 255. */
VANTRELFOUNDATION_EXPORT void from_json(const nlohmann::ordered_json &json, PuzzleCellState &state);
