#pragma once

#include <QtGlobal>

#include <initializer_list>

/**
 * Set algebra on a one-byte raw value, shared by the model's option sets.
 *
 * `Derived` is the option set itself (PuzzleCellAttributes, PuzzleCellState, SquareState); it inherits
 * the constructors and names its members as constants. Union is OR, intersection AND, symmetric
 * difference XOR, subtraction AND NOT.
 */
template<typename Derived>
struct ByteOptionSet
{
    quint8 rawValue = 0;

    constexpr ByteOptionSet() = default;
    constexpr explicit ByteOptionSet(quint8 raw)
        : rawValue(raw)
    {
    }
    /** Members given as a list combine by OR. */
    constexpr ByteOptionSet(std::initializer_list<Derived> members)
    {
        for (const Derived &member : members)
            rawValue |= member.rawValue;
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    /** True when every bit of `member` is set here. */
    constexpr bool contains(Derived member) const { return (rawValue & member.rawValue) == member.rawValue; }

    constexpr Derived unionWith(Derived other) const { return Derived(quint8(rawValue | other.rawValue)); }
    constexpr Derived intersection(Derived other) const { return Derived(quint8(rawValue & other.rawValue)); }
    constexpr Derived symmetricDifference(Derived other) const { return Derived(quint8(rawValue ^ other.rawValue)); }
    constexpr Derived subtracting(Derived other) const { return Derived(quint8(rawValue & ~other.rawValue)); }

    /** Adds `member`; true when that changed the set. */
    constexpr bool insert(Derived member)
    {
        const quint8 before = rawValue;
        rawValue |= member.rawValue;
        return rawValue != before;
    }
    /** Removes `member`; true when that changed the set. */
    constexpr bool remove(Derived member)
    {
        const quint8 before = rawValue;
        rawValue &= quint8(~member.rawValue);
        return rawValue != before;
    }
    /** Adds `member`, as insert. */
    constexpr bool update(Derived member) { return insert(member); }

    constexpr friend Derived operator|(Derived a, Derived b) { return a.unionWith(b); }
    constexpr friend Derived operator&(Derived a, Derived b) { return a.intersection(b); }
    constexpr friend Derived operator^(Derived a, Derived b) { return a.symmetricDifference(b); }

    constexpr bool operator==(const ByteOptionSet &) const = default;
};
