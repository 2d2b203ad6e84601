#pragma once

#include <Gridscape/gridscape_export.h>

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

/** One puzzle of a day in the puzzle calendar: one of several sources publishing that day. */
struct GRIDSCAPE_EXPORT PuzzleCalendarDayPuzzle
{
    /** Shown as the day menu's item title. */
    QString title;
    /** The archived puzzle's completion, 0…1; nothing when none is archived for the day. */
    std::optional<double> completionProgress;
    /** The library recorded that the source has no puzzle for the day. */
    bool isKnownMissing = false;

    bool operator==(const PuzzleCalendarDayPuzzle &) const = default;
};

Q_DECLARE_METATYPE(PuzzleCalendarDayPuzzle)
Q_DECLARE_METATYPE(QList<PuzzleCalendarDayPuzzle>)

/** The keys of a day's user info that the puzzle calendar reads. */
namespace PuzzleCalendarUserInfoKey
{
/** The day's puzzle's completion (a double); absent when none is archived. */
inline constexpr char16_t completionProgress[] = u"completionProgress";
/** A bool: the day's puzzle is known to be missing. */
inline constexpr char16_t isKnownMissing[] = u"isKnownMissing";
/** A QList<PuzzleCalendarDayPuzzle>, present only when two or more sources publish that day. */
inline constexpr char16_t dayPuzzles[] = u"dayPuzzles";
} // namespace PuzzleCalendarUserInfoKey
