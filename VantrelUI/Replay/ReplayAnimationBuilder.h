#pragma once

#include <VantrelUI/Replay/ReplayDuration.h>
#include <VantrelUI/Replay/SolvingReplayEngine.h>
#include <VantrelUI/vantrelui_export.h>

#include <KTUIKit/Images/KTImage.h>

#include <QColor>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/**
 * Draws the frames of a replay's animated GIF: the finished picture, the empty grid, the steps spread evenly
 * over a fixed number of frames with their trail and selected square, the fade-out sweep, the badge popping in
 * and shimmering, and the finished picture again. Frames in which nothing visible changes lengthen the one
 * before instead of being drawn.
 *
 * Work is done in slices (runSlice()), so a caller on the main thread can let events through between them.
 * The builder applies the timeline to the puzzle it is given, a throwaway copy (see
 * SolvingReplayEngine::freshPuzzleClone()); it never touches the engine. Main thread only.
 */
class VANTRELUI_EXPORT ReplayAnimationBuilder
{
public:
    /**
     * Draws the grid with the given trail (nothing clears it), selecting the square when one is given (else
     * keeping the selection), and returns the image, or nothing when drawing failed.
     */
    using DrawFrame = std::function<std::optional<QImage>(const SolvingReplayEngine::Strengths &strengths, std::optional<GridPosition> selectedSquare)>;
    using Frames = std::vector<KTImage::AnimatedGIFFrame>;
    /** Where a new frame goes: after the others, or in front of them all (the opening picture, made last). */
    enum class FramePlacement {
        appended,
        prepended,
    };
    /** Receives each frame's image the moment it joins the list (see setFrameHandler()). */
    using FrameHandler = std::function<void(const QImage &image, FramePlacement placement)>;

    static constexpr double FrameInterval = 0.08;
    static constexpr double EndingFrameInterval = 0.04;

    /** The timeline is copied; the puzzle is changed (every step applied, notifications off). */
    ReplayAnimationBuilder(const SolvingReplayEngine::Timeline &timeline, ReplayDuration targetDuration, std::shared_ptr<CrosswordPuzzle> puzzle,
        const QColor &badgeColor, bool showsSolvingTime, DrawFrame drawFrame);

    /** The frames over which all steps are spread: the duration over 0.08 s, rounded (13, 63, 188, 375, 750). */
    static int stepFrameCount(ReplayDuration duration);
    /** The frames after the last step, long enough for the sweep and the fade: 1 when the trail is off. */
    static int tailFrameCount(double fadeDuration);
    /** The square a frame selects for a step: the first square of its first action over squares. */
    static std::optional<GridPosition> primaryGridPosition(const SolvingStep &step);

    /**
     * Draws frames until `budgetSeconds` of steady time have passed (at least one frame), or everything is
     * drawn. Returns true when the builder is finished.
     */
    bool runSlice(double budgetSeconds);
    bool isFinished() const { return m_phase == Phase::finished; }
    /** The frames in display order, once finished; empty when the timeline was empty or nothing could be drawn. */
    Frames takeFrames() { return std::move(m_frames); }

    /** Runs every slice at once and returns the frames (for callers that need no event loop between frames). */
    Frames buildAll();

    /**
     * Hands each frame's image to \a handler as soon as it joins the list, instead of keeping them all: the
     * builder then holds only the newest image (the ending is drawn over it), so work such as compressing can
     * go on while later frames are drawn, and a frame's memory goes once that work is done. The frames taken
     * at the end keep their durations; their images are null but for the newest and the opening picture. Set
     * it before the first slice.
     */
    void setFrameHandler(FrameHandler handler) { m_frameHandler = std::move(handler); }
    /** The durations of \a frames, in their order. */
    static std::vector<double> durations(const Frames &frames);

private:
    enum class Phase {
        opening,
        steps,
        ending,
        finished,
    };

    void drawOpening();
    void drawFrame(int frame);
    void appendEnding();
    void appendOrLengthen(const std::optional<QImage> &image);
    void appendFrame(const QImage &image, double duration);
    static double frameTime(qint64 frames);

    SolvingReplayEngine::Timeline m_timeline;
    std::shared_ptr<CrosswordPuzzle> m_puzzle;
    QColor m_badgeColor;
    bool m_showsSolvingTime = false;
    DrawFrame m_draw;
    int m_stepFrames = 1;
    int m_totalFrames = 1;
    double m_fadeStart = 0.0;
    double m_fade = 0.0;
    Phase m_phase = Phase::opening;
    int m_nextFrame = 1;
    qsizetype m_applied = 0;
    SolvingReplayEngine::Strengths m_previousStrengths;
    Frames m_frames;
    FrameHandler m_frameHandler;
};

/** Renders one frame of the ending over `base` (same pixel size, device pixel ratio 1); nothing when it cannot. */
VANTRELUI_EXPORT std::optional<QImage> renderReplayEndingFrame(
    const QImage &base, const QString &message, const QColor &badgeColor, const SolvingReplayEngine::EndingAppearance &appearance);
