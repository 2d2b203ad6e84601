#pragma once

#include <VantrelUI/Replay/ReplayDuration.h>
#include <VantrelUI/Replay/SolvingReplayEngineDelegate.h>
#include <VantrelUI/vantrelui_export.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/GridPosition.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <Platform/UI/Colors/Color.h>

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QPainter;
class QRectF;

namespace platform
{
class Timer;
}

/**
 * Plays a puzzle's solving history back on a private copy of the puzzle.
 *
 * The history becomes a timeline: the steps that changed something, in the order they were made across all
 * sessions, with long pauses shortened and bursts spread out, up to the step that completed the puzzle. The
 * engine plays it under a timer so that the whole replay takes targetDuration(), or steps and seeks through
 * it. The copy is decoded from the source puzzle's native document, so the solver's puzzle is never touched,
 * and nothing the engine does records a solving step anywhere.
 *
 * Main thread only. Elapsed playback time comes from the monotonic reading of platform::Clock::current(), so
 * a change of the wall clock neither jumps nor stalls a replay. Held by std::shared_ptr; the playback timer
 * holds the engine weakly and ends itself once the engine is gone.
 *
 * The same class computes the trail of recently entered squares and draws the ending badge (see
 * recentEntryStrengths() and drawEnding()).
 */
class VANTRELUI_EXPORT SolvingReplayEngine : public std::enable_shared_from_this<SolvingReplayEngine>
{
    struct PrivateTag
    {
    };

public:
    /** One step on the replay's timeline. */
    struct TimelineEntry
    {
        /** Seconds from the start of the replay on the normalised timeline; starts at 0, never decreases. */
        double offset = 0.0;
        SolvingStep step;
        /** The session the step came from. */
        QString sessionID;

        bool operator==(const TimelineEntry &) const = default;
    };
    using Timeline = QList<TimelineEntry>;
    /** Glow per square, each in (0, 1]; nothing means the trail is off, an empty map that nothing glows now. */
    using Strengths = std::optional<QHash<GridPosition, double>>;

    /** How the ending looks at one moment of its animation. */
    struct EndingAppearance
    {
        double scale = 1.0;
        double opacity = 1.0;
        /** Where the shimmer band is across the badge (−0.3 … 1.3); nothing when there is no shimmer. */
        std::optional<double> shimmerPosition;

        bool operator==(const EndingAppearance &) const = default;
    };

    static constexpr double PlaybackInterval = 0.05;
    static constexpr double OpeningHoldDuration = 1.0;
    static constexpr double EndingAnimationDuration = 1.08;
    static constexpr double EndingHoldDuration = 3.0;
    /** The user-defaults key of trailFadeDuration(). */
    static inline const QString TrailFadeDurationKey = QStringLiteral("SolvingReplayTrailFadeDuration");

    /**
     * An engine for `puzzle`'s history, positioned before the first step with an empty copy of the grid.
     * \throws the native document's decoding error when the puzzle's own data cannot be read back.
     */
    [[nodiscard]] static std::shared_ptr<SolvingReplayEngine> make(const CrosswordPuzzle &puzzle);
    SolvingReplayEngine(PrivateTag, const CrosswordPuzzle &puzzle);
    /** Stops the playback timer for good. */
    ~SolvingReplayEngine();
    SolvingReplayEngine(const SolvingReplayEngine &) = delete;
    SolvingReplayEngine &operator=(const SolvingReplayEngine &) = delete;

    /** A new copy of the source puzzle with every entry and mark cleared (what a GIF is drawn on). */
    [[nodiscard]] std::shared_ptr<CrosswordPuzzle> freshPuzzleClone() const;

    /** The engine's copy, on which playback writes entries. */
    const std::shared_ptr<CrosswordPuzzle> &replayPuzzle() const { return m_replayPuzzle; }
    const QByteArray &originalPuzzleData() const { return m_originalPuzzleData; }
    const Timeline &timeline() const { return m_timeline; }
    /** The number of entries applied to the copy, 0 … totalSteps(). */
    qsizetype currentIndex() const { return m_currentIndex; }
    bool isPlaying() const { return m_isPlaying; }
    qsizetype totalSteps() const { return m_timeline.size(); }
    /** The last entry's offset; 0 for an empty timeline. */
    double totalDuration() const;
    /** The offset of the last applied entry; 0 at the start. */
    double currentTimeOffset() const;
    /** Timeline seconds per real second; 1 when the timeline has no length. */
    double effectiveSpeed() const;
    /** The timeline position now: moving with the clock while playing, else currentTimeOffset(). */
    double playbackTimeOffset() const;

    ReplayDuration targetDuration() const { return m_targetDuration; }
    /** Takes effect at the next playback computation; owners pause and play again to change speed mid-run. */
    void setTargetDuration(ReplayDuration duration) { m_targetDuration = duration; }

    /**
     * Sets the delegate, held weakly: it is no longer called once `delegate` (a QObject that implements
     * SolvingReplayEngineDelegate) is destroyed. nullptr removes it.
     */
    template<typename T>
    void setDelegate(T *delegate)
    {
        static_assert(std::is_base_of_v<QObject, T> && std::is_base_of_v<SolvingReplayEngineDelegate, T>);
        m_delegateObject = delegate;
        m_delegate = delegate;
    }
    /** Removes the delegate. */
    void clearDelegate()
    {
        m_delegateObject = nullptr;
        m_delegate = nullptr;
    }
    SolvingReplayEngineDelegate *delegate() const;

    /** Starts playback from the present position; nothing when playing or at the end. */
    void play();
    /** Stops playback; position and grid stay. */
    void pause();
    /** Pauses and goes back to the empty grid (the delegate hears replayEngineDidReset() only). */
    void reset();
    /** Applies the next entry without pausing; at the end, pauses and reports the finish. */
    void stepForward();
    /** Pauses and goes back one entry, rebuilding the grid from empty. */
    void stepBackward();
    /** Goes to `position` (clamped), rebuilding the grid; resumes playing when it was playing and is not at the end. */
    void seek(qsizetype position);

    /**
     * Applies a step's letters, reveals and resets to `puzzle` without recording a step or re-checking marked
     * squares (checks are not replayed); only the model's own change notifications are posted.
     */
    static void applyStep(CrosswordPuzzle &puzzle, const SolvingStep &step);

    /** @name Trail
     * @{ */
    /** Seconds a replayed entry glows ("SolvingReplayTrailFadeDuration"): 1 when absent or not finite, negatives as 0. */
    static double trailFadeDuration();
    static void setTrailFadeDuration(double seconds);
    /**
     * The glow of the entries before `through`, seen at time `at`, where entry i happened at `entryTime(i)` on
     * the same clock. Nothing when the trail is off.
     */
    static Strengths recentEntryStrengths(const Timeline &timeline, qsizetype through, double at, const std::function<double(qsizetype)> &entryTime);
    /**
     * The glow at the present position, in real seconds. With `fadingOutSince` (a monotonic clock reading), the
     * fade-out after the end that began then, with the sweep across the grid.
     */
    Strengths currentRecentEntryStrengths(std::optional<double> fadingOutSince = std::nullopt) const;
    /** Whether a fade-out that began at `since` (a monotonic clock reading) is still running. */
    static bool isTrailFadingOut(std::optional<double> since);
    /** The wave of light that crosses the grid from top left to bottom right when a replay ends. */
    static QHash<GridPosition, double> fadeOutSweepStrengths(qint64 rows, qint64 columns, double elapsed);
    /** The larger glow of each square of the two maps, into `strengths` (nothing stays nothing). */
    static void mergeStrengths(Strengths &strengths, const QHash<GridPosition, double> &other);
    /** @} */

    /** @name Ending
     * @{ */
    static EndingAppearance endingAppearance(double time);
    /** The badge colour for the grid's solved colour: half as saturated again, in sRGB. */
    static QColor endingBadgeColor(const platform::Color &solvedColor);
    /** "Solved!" or "Solved in 12:34!". */
    static QString solvedMessage(double solvingTime);
    /** Whether dark text reads better on the colour (relative luminance above 0.179). */
    static bool isLightColor(const QColor &color);
    /**
     * Draws the dimmed grid and the badge over `bounds` with `painter` (any paint device), in the painter's
     * coordinates. The badge is centred, scaled by `scale` about the centre, drawn at `opacity`, and crossed by
     * the shimmer band at `shimmerPosition` when given.
     */
    static void drawEnding(QPainter &painter, const QRectF &bounds, const QString &message, const QColor &badgeColor, double scale, double opacity,
        std::optional<double> shimmerPosition);
    /** @} */

private:
    void buildTimeline(const QList<TimedSolvingSession> &sessions);
    void normalizeTimelineGaps();
    void advancePlayback();
    void applyEntriesFromEmpty(qsizetype count);

    void notifyDidUpdate();
    void notifyDidFinish();
    void notifyDidReset();

    std::shared_ptr<CrosswordPuzzle> m_replayPuzzle;
    QByteArray m_originalPuzzleData;
    Timeline m_timeline;
    qsizetype m_currentIndex = 0;
    bool m_isPlaying = false;
    ReplayDuration m_targetDuration = ReplayDuration::seconds15;
    QPointer<QObject> m_delegateObject;
    SolvingReplayEngineDelegate *m_delegate = nullptr;
    std::shared_ptr<platform::Timer> m_playbackTimer;
    /** Monotonic clock reading at which the current playback run began. */
    std::optional<double> m_playbackStartTime;
    double m_playbackStartOffset = 0.0;
};
