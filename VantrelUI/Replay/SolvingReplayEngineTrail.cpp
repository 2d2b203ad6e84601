// The trail of recently replayed entries and the sweep that ends a replay.

#include "SolvingReplayEngine.h"

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>

#include <cmath>

namespace
{

// The sweep's wave needs this long to cross the rows and the columns; it reaches the last square about
// 0.8 seconds after the fade-out begins.
constexpr double SweepRowSpread = 0.25;
constexpr double SweepColumnSpread = 0.55;
constexpr double SweepDuration = 0.8;

} // namespace

double SolvingReplayEngine::trailFadeDuration()
{
    const platform::UserDefaults &defaults = platform::UserDefaults::standard();
    if (!defaults.objectForKey(TrailFadeDurationKey).isValid())
        return 1.0;
    const double stored = defaults.doubleForKey(TrailFadeDurationKey);
    // The defaults file can be edited by hand: a value that is no number of seconds (NaN, +∞) reads as
    // absent, since the GIF's frame count is computed from it; −∞ is negative like any other.
    if (std::isnan(stored) || stored == std::numeric_limits<double>::infinity())
        return 1.0;
    return stored < 0 ? 0.0 : stored;
}

void SolvingReplayEngine::setTrailFadeDuration(double seconds)
{
    platform::UserDefaults::standard().setValue(TrailFadeDurationKey, seconds);
}

SolvingReplayEngine::Strengths SolvingReplayEngine::recentEntryStrengths(
    const Timeline &timeline, qsizetype through, double at, const std::function<double(qsizetype)> &entryTime)
{
    const double fade = trailFadeDuration();
    if (!(fade > 0))
        return std::nullopt;
    QHash<GridPosition, double> result;
    QSet<GridPosition> seen;
    for (qsizetype i = std::min(timeline.size(), through) - 1; i >= 0; --i) {
        const double age = std::max(0.0, at - entryTime(i));
        if (age >= fade)
            break; // entry times never decrease: every earlier entry is older still
        const double strength = 1.0 - age / fade;
        const QList<SolvingStep::Action> &actions = timeline.at(i).step.actions();
        for (qsizetype a = actions.size() - 1; a >= 0; --a) {
            const SolvingStep::Action &action = actions.at(a);
            switch (action.kind()) {
            case SolvingStep::Action::Kind::change:
            case SolvingStep::Action::Kind::foundEntry: {
                const auto &parameters = action.parameters();
                for (qsizetype p = parameters.size() - 1; p >= 0; --p) {
                    const SolvingStep::ActionParameter &parameter = parameters.at(p);
                    const bool seenBefore = seen.contains(parameter.gridPosition);
                    seen.insert(parameter.gridPosition);
                    // The latest action on a square decides: a square cleared since it was typed does not glow.
                    if (!seenBefore && parameter.value && !parameter.value->isEmpty())
                        result.insert(parameter.gridPosition, strength);
                }
                break;
            }
            case SolvingStep::Action::Kind::reveal:
                // Revealed squares never glow, and hide what was typed there before.
                for (const SolvingStep::ActionParameter &parameter : action.parameters())
                    seen.insert(parameter.gridPosition);
                break;
            case SolvingStep::Action::Kind::reset:
                return result; // nothing entered before a reset glows
            default:
                break;
            }
        }
    }
    return result;
}

SolvingReplayEngine::Strengths SolvingReplayEngine::currentRecentEntryStrengths(std::optional<double> fadingOutSince) const
{
    const double speed = effectiveSpeed();
    const double now = platform::Clock::current()->monotonicSeconds();
    const double present = fadingOutSince ? currentTimeOffset() / speed + (now - *fadingOutSince) : playbackTimeOffset() / speed;
    Strengths strengths = recentEntryStrengths(m_timeline, m_currentIndex, present, [this, speed](qsizetype i) { return m_timeline.at(i).offset / speed; });
    if (fadingOutSince)
        mergeStrengths(strengths, fadeOutSweepStrengths(m_replayPuzzle->gridHeight(), m_replayPuzzle->gridWidth(), now - *fadingOutSince));
    return strengths;
}

bool SolvingReplayEngine::isTrailFadingOut(std::optional<double> since)
{
    if (!since)
        return false;
    const double fade = trailFadeDuration();
    if (!(fade > 0))
        return false;
    return platform::Clock::current()->monotonicSeconds() - *since < SweepDuration + fade;
}

QHash<GridPosition, double> SolvingReplayEngine::fadeOutSweepStrengths(qint64 rows, qint64 columns, double elapsed)
{
    QHash<GridPosition, double> result;
    const double fade = trailFadeDuration();
    if (rows <= 0 || columns <= 0 || !(fade > 0))
        return result;
    const double rowDelay = SweepRowSpread / double(rows);
    const double columnDelay = SweepColumnSpread / double(columns);
    for (qint64 row = 0; row < rows; ++row) {
        for (qint64 column = 0; column < columns; ++column) {
            const double local = (elapsed - double(row) * rowDelay) - double(column) * columnDelay;
            if (local >= 0 && local < fade)
                result.insert(GridPosition {column, row}, 1.0 - local / fade);
        }
    }
    return result;
}

void SolvingReplayEngine::mergeStrengths(Strengths &strengths, const QHash<GridPosition, double> &other)
{
    if (!strengths)
        return;
    for (auto it = other.cbegin(); it != other.cend(); ++it) {
        auto found = strengths->find(it.key());
        if (found == strengths->end())
            strengths->insert(it.key(), it.value());
        else
            *found = std::max(*found, it.value());
    }
}
