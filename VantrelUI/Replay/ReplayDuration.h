#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QString>

#include <array>
#include <optional>

/** How long a whole replay lasts, whatever the solve took. The raw value is the number of seconds. */
enum class ReplayDuration {
    seconds1,
    seconds5,
    seconds15,
    seconds30,
    minute1,
};

/** Every duration, shortest first (the order menus show them in). */
VANTRELUI_EXPORT const std::array<ReplayDuration, 5> &allReplayDurations();
/** The duration's seconds: 1, 5, 15, 30 or 60. */
VANTRELUI_EXPORT double replayDurationSeconds(ReplayDuration duration);
/** The duration of exactly `seconds` (1, 5, 15, 30 or 60); nothing for any other number. */
VANTRELUI_EXPORT std::optional<ReplayDuration> replayDurationFromSeconds(double seconds);
/** "1 Second", "5 Seconds", "15 Seconds", "30 Seconds" or "1 Minute", from the library's string table. */
VANTRELUI_EXPORT QString replayDurationDisplayTitle(ReplayDuration duration);

/**
 * The duration a replay starts with: among the durations no longer than the solve (all of them when the solve
 * took no time; one second when none is that short), the one nearest the square root of the grid's area in
 * seconds (15 for a 15 × 15 grid), the shorter one on a tie.
 */
VANTRELUI_EXPORT ReplayDuration defaultReplayDuration(qint64 gridWidth, qint64 gridHeight, double solveDuration);
