#pragma once

#include <VantrelFoundation/Model/ByteOptionSet.h>

/** The per-square flag byte of the Across Lite extras section, as a one-byte option set. It has no JSON form. */
struct SquareState : ByteOptionSet<SquareState>
{
    using ByteOptionSet::ByteOptionSet;

    static const SquareState corrected;
    static const SquareState incorrect;
    static const SquareState revealed;
    static const SquareState circled;

    constexpr bool operator==(const SquareState &) const = default;
};

inline constexpr SquareState SquareState::corrected {quint8(0x10)};
inline constexpr SquareState SquareState::incorrect {quint8(0x20)};
inline constexpr SquareState SquareState::revealed {quint8(0x40)};
inline constexpr SquareState SquareState::circled {quint8(0x80)};
