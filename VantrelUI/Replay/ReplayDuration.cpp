/*
 * Defines the selectable replay lengths, their seconds and titles, and picks a default from the
 * grid size and the solving time. The lookups and the default walk allReplayDurations(), whose
 * ascending order decides ties.
 */
#include "ReplayDuration.h"

#include <VantrelUI/VantrelUIBundle.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

const std::array<ReplayDuration, 5> &allReplayDurations()
{
    static const std::array<ReplayDuration, 5> durations {
        ReplayDuration::seconds1, ReplayDuration::seconds5, ReplayDuration::seconds15, ReplayDuration::seconds30, ReplayDuration::minute1};
    return durations;
}

double replayDurationSeconds(ReplayDuration duration)
{
    switch (duration) {
    case ReplayDuration::seconds1:
        return 1.0;
    case ReplayDuration::seconds5:
        return 5.0;
    case ReplayDuration::seconds15:
        return 15.0;
    case ReplayDuration::seconds30:
        return 30.0;
    case ReplayDuration::minute1:
        return 60.0;
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return 15.0;
}

std::optional<ReplayDuration> replayDurationFromSeconds(double seconds)
{
    for (const ReplayDuration duration : allReplayDurations()) {
        // Exact comparison works because these whole numbers have exact double values; 14.9
        // matches nothing.
        if (replayDurationSeconds(duration) == seconds)
            return duration;
    }
    return std::nullopt;
}

QString replayDurationDisplayTitle(ReplayDuration duration)
{
    switch (duration) {
    case ReplayDuration::seconds1:
        return VantrelUILocalizedString(u"1 Second"_s);
    case ReplayDuration::seconds5:
        return VantrelUILocalizedString(u"5 Seconds"_s);
    case ReplayDuration::seconds15:
        return VantrelUILocalizedString(u"15 Seconds"_s);
    case ReplayDuration::seconds30:
        return VantrelUILocalizedString(u"30 Seconds"_s);
    case ReplayDuration::minute1:
        return VantrelUILocalizedString(u"1 Minute"_s);
    }
    return QString();
}

ReplayDuration defaultReplayDuration(qint64 gridWidth, qint64 gridHeight, double solveDuration)
{
    std::vector<ReplayDuration> candidates;
    for (const ReplayDuration duration : allReplayDurations()) {
        // A replay should not outlast the solving: 10 s leaves 1 and 5. A zero, negative or NaN
        // time counts as unknown and leaves all five.
        if (!(solveDuration > 0) || replayDurationSeconds(duration) <= solveDuration)
            candidates.push_back(duration);
    }
    // Happens for a known time under one second, such as 0.5.
    if (candidates.empty())
        return ReplayDuration::seconds1;
    // The geometric mean of the sides, read as seconds: a 21 × 21 grid gives 21, nearer to 15 than
    // to 30. Sides below 1 count as 1, and converting before multiplying avoids integer overflow.
    const double reference = std::sqrt(double(std::max<qint64>(1, gridWidth)) * double(std::max<qint64>(1, gridHeight)));
    // For a 10 × 10 grid, 5 and 15 are equally near, so 5 stays.
    ReplayDuration best = candidates.front();
    for (const ReplayDuration candidate : candidates) {
        // Strictly nearer only: on a tie the shorter duration, met first, stays.
        if (std::abs(replayDurationSeconds(candidate) - reference) < std::abs(replayDurationSeconds(best) - reference))
            best = candidate;
    }
    return best;
}
