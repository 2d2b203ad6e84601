#pragma once

#include <QMetaType>

/**
 * What the welcome window keeps about one day of its calendar, beside the facts the calendar draws: whether
 * the library lacks the day's puzzle and whether the day is known to have none.
 */
struct PuzzleProperties
{
    bool unsolved = false;
    bool knownMissing = false;

    bool operator==(const PuzzleProperties &) const = default;
};

Q_DECLARE_METATYPE(PuzzleProperties)
