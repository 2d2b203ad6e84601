#pragma once

#include <VantrelUI/Completion/CompletionReplayControlling.h>
#include <VantrelUI/Replay/ReplayDuration.h>
#include <VantrelUI/Replay/ReplayFrameRenderer.h>
#include <VantrelUI/Replay/SolvingReplayEngine.h>
#include <VantrelUI/vantrelui_export.h>

#include <Gridscape/View/PuzzleView.h>

#include <KTUIKit/Images/KTImage.h>

#include <Platform/Core/Dispatch/WorkItem.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Controllers/ViewController.h>
#include <Platform/UI/Layout/LayoutConstraint.h>

#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QSlider>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class ReplayAnimationBuilder;
class ReplayAnimationRenderJob;
class ReplayEndingView;

namespace platform
{
class Timer;
}

/**
 * Shows the replay of one puzzle's solving history in a read-only grid, with the fading trail of recent
 * entries and, in a looping replay, the ending badge; follows the live puzzle (every recorded step rebuilds the
 * replay); and makes the replay's animated GIF for copying, saving and dragging.
 *
 * Two placements: `bottomBar` carries its own controls in a 44-point bar under the grid (play/pause, the
 * duration, spoiler-free and the share menu: the replay window); `external` has none (the completion window,
 * whose sidebar drives it), loops, and renders the GIF ahead of need. The replay grid is always drawn light.
 *
 * Main thread only. The timers and queued work of the controller hold it weakly and are ended when it goes.
 */
class VANTRELUI_EXPORT SolvingReplayContentViewController : public platform::ViewController,
                                                            public SolvingReplayEngineDelegate,
                                                            public CompletionReplayControlling
{
    Q_OBJECT

public:
    enum class ControlsPlacement {
        bottomBar,
        external,
    };

    /** The five colours of the replay grid. Only the revealed colour differs in spoiler-free mode. */
    struct Palette
    {
        platform::Color background;
        platform::Color solved;
        platform::Color incorrect;
        platform::Color revealed;
        platform::Color settled;

        /** In the order background, solved, incorrect, revealed, settled, as "#rrggbb" (what a GIF depends on). */
        QStringList names() const;
    };

    /** What a rendered GIF depends on; a GIF is made once per distinct value. */
    struct AnimationSettings
    {
        bool spoilerFree = false;
        bool showsSolvingTime = false;
        ReplayDuration duration = ReplayDuration::seconds15;
        qsizetype stepCount = 0;
        QStringList colors;
        double fadeDuration = 1.0;

        bool operator==(const AnimationSettings &) const = default;
    };

    static inline const QString ShowsSolvingTimeKey = QStringLiteral("SolvingReplayShowsSolvingTime");
    static inline const QString SpoilerFreeKey = QStringLiteral("SolvingReplaySpoilerFree");
    static constexpr double GridMargin = 20;
    static constexpr double ControlBarHeight = 44;
    static constexpr double AnimationTickInterval = 1.0 / 30.0;
    static constexpr double LoopRestartDelay = 4.0;
    static constexpr double AnimationPreparationDelay = 0.5;
    /** Points per square of the GIF's grid, drawn at two pixels per point. */
    static constexpr double AnimationCellSize = 14;
    /** How long after the last of a burst of live steps the replay is rebuilt. */
    static constexpr double LiveStepRebuildDelay = 0.3;

    /**
     * A controller for `puzzle`'s replay; the view is built at once.
     * \throws the replay engine's decoding error (see SolvingReplayEngine::make()).
     */
    SolvingReplayContentViewController(std::shared_ptr<CrosswordPuzzle> puzzle, ControlsPlacement placement, QObject *parent = nullptr);
    /** Ends the timers, the pending restart and the GIF work. */
    ~SolvingReplayContentViewController() override;

    static const Palette &palette(bool spoilerFree);

    const std::shared_ptr<SolvingReplayEngine> &replayEngine() const { return m_engine; }
    PuzzleView *puzzleView() const { return m_puzzleView; }
    ControlsPlacement controlsPlacement() const { return m_placement; }

    /** Whether the replay starts again 4 seconds after its ending (the completion window). */
    bool loopsPlayback() const { return m_loopsPlayback; }
    void setLoopsPlayback(bool loops) { m_loopsPlayback = loops; }

    /** Fixes the grid's height (instead of filling the view down to the bar or the bottom). */
    void setFixedGridHeight(double height);
    /** Ends looping and any pending restart, hides the ending and pauses (when a window closes). */
    void stopReplay();
    /** The finished grid with the badge fully grown and no trail. */
    void showCompletedState();
    /** Restarts the loop `seconds` from now (replacing a pending restart). */
    void scheduleLoopRestart(double seconds);

    /** @name Playback actions (also reachable as action messages through the responder chain)
     * @{ */
    /** Pauses a playing replay; otherwise plays, from the start when at the end. */
    void togglePlayback();
    void stepBack();
    void stepForward();
    void resetReplay();
    /** Seeks to a position as the (unplaced) slider does. */
    void seekToSliderPosition(int position);
    /** @} */

    /** @name Options
     * @{ */
    ReplayDuration replayDuration() const override;
    /** Takes effect at once: a playing replay goes on at the new speed. */
    void setReplayDuration(ReplayDuration duration) override;
    bool isSpoilerFree() const override { return m_isSpoilerFree; }
    /** Stored in "SolvingReplaySpoilerFree"; hides solved letters and changes the revealed colour. */
    void setSpoilerFree(bool spoilerFree) override;
    /** The user's choice ("SolvingReplayShowsSolvingTime") when made, else defaultShowsSolvingTime(). */
    bool showsSolvingTime() const override;
    /** Stores the choice (always written, even when the value stays). */
    void setShowsSolvingTime(bool shows) override;
    bool defaultShowsSolvingTime() const override { return m_defaultShowsSolvingTime; }
    void setDefaultShowsSolvingTime(bool shows) override;
    /** "Solved!" or "Solved in 12:34!" with the live puzzle's solving time when it is shown. */
    QString endingMessage() const;
    /** Forces the light appearance and sets the palette and the hidden letters of the present options on `view`. */
    void applyReplayAppearance(AbstractPuzzleView *view) const;
    /** @} */

    /** @name The animated GIF
     * @{ */
    AnimationSettings currentAnimationSettings() const;
    /** A GIF made for the present options is at hand. */
    bool hasPreparedAnimation() const override;
    /**
     * Calls `completion` with the GIF for the present options: the one at hand, the render under way for the
     * same options, or a new render. A render whose options changed meanwhile is asked again for the new ones.
     * Nothing when no GIF could be made.
     */
    void animationData(std::function<void(const std::optional<QByteArray> &)> completion) override;
    /** Called by every option change and a rebuild: drops an outdated render and, in the completion window, prepares the GIF after 0.5 s. */
    void animationSettingsDidChange();
    /**
     * Called when the view leaves the screen (its window closes or hides): cancels the waiting GIF preparation and
     * a render under way, whose waiters then get nothing. The replay itself is not paused.
     */
    void viewWillDisappear();
    /** "<title> Replay.gif" or "<title> Replay (Spoiler-Free).gif", safe as a file name. */
    QString animationFileName(bool spoilerFree) const override;
    /**
     * Puts the GIF on the clipboard as "image/gif" (pausing a replay that does not loop); `completion` (may be
     * empty) hears whether it did. Without a GIF: a beep, the clipboard untouched.
     */
    void copyAnimationToPasteboard(std::function<void(bool)> completion = {}) override;
    /** The save sheet on the view's window, proposing animationFileName(); writes the GIF atomically. */
    void saveAnimationToFile() override;
    /** Writes the GIF to `path` atomically; false (with a beep and a log line) when it cannot. */
    void writeAnimation(const QString &path, std::function<void(bool)> completion = {});
    /**
     * The GIF for the present options now, without waiting for the event loop: the one at hand, else the render
     * under way (or a new one) finished at once. For a drag's receiver, which waits for the data.
     */
    std::optional<QByteArray> animationDataNow() override;
    /** The grid's rectangle as the user sees it (the badge too when it shows): the image of a drag. */
    QImage snapshotImage() const;
    /**
     * The data of a drag of the GIF, made before the drag starts (at once when the GIF is prepared): a receiver
     * waits only a few seconds at the drop. The file is written when a receiver asks for it.
     */
    QMimeData *makeDragMimeData();
    /** Starts a copy-only drag of the GIF with the snapshot as its image (no drag without a snapshot). */
    void startAnimationDrag(QWidget *source);
    /** The grid a GIF's frames are drawn with, showing `puzzle`: never shown, two pixels per point whatever the screen. */
    std::shared_ptr<PuzzleView> makeAnimationPuzzleView(const std::shared_ptr<CrosswordPuzzle> &puzzle) const;
    /**
     * The frame builder of a GIF for `settings`: a fresh copy of the puzzle drawn by a grid that is never shown,
     * 14 points per square at two pixels per point, always light, each frame drawing again only what changed
     * (unless `redrawing` says otherwise). Null when the puzzle's data does not decode.
     */
    std::unique_ptr<ReplayAnimationBuilder> makeAnimationBuilder(
        const AnimationSettings &settings, ReplayFrameRenderer::Redrawing redrawing = ReplayFrameRenderer::Redrawing::changedSquares) const;
    /** The render under way, if any (for tests). */
    std::shared_ptr<ReplayAnimationRenderJob> animationExport() const;
    /** The slice budget of renders started from now on (tests make it tiny to cancel between slices). */
    void setRenderSliceBudget(double seconds) { m_renderSliceBudget = seconds; }
    /**
     * Replaces the GIF encoder of renders started from now on, which then gets the whole list of frames (tests
     * give one that fails); none, the default, compresses each frame while the next ones are drawn.
     */
    void setAnimationEncoder(std::function<std::optional<QByteArray>(const std::vector<KTImage::AnimatedGIFFrame> &)> encoder);
    /** @} */

    /** @name State for tests and screenshots
     * @{ */
    bool isEndingVisible() const;
    SolvingReplayEngine::EndingAppearance endingAppearance() const;
    bool isTrailTimerRunning() const;
    bool isEndingTimerRunning() const;
    bool hasPendingLoopRestart() const;
    /** Live steps arrived that the replay does not show yet. */
    bool hasPendingRebuild() const { return !m_pendingRebuild.isCancelled(); }
    std::optional<double> trailEndTime() const { return m_trailEndTime; }
    QToolButton *playPauseButton() const { return m_playPauseButton; }
    QComboBox *durationMenu() const { return m_durationMenu; }
    QCheckBox *spoilerFreeSwitch() const { return m_spoilerFreeSwitch; }
    QToolButton *shareButton() const { return m_shareButton; }
    QWidget *controlBar() const { return m_controlBar; }
    QWidget *endingView() const;
    QLabel *stepLabel() const { return m_stepLabel.get(); }
    QLabel *timeLabel() const { return m_timeLabel.get(); }
    QSlider *progressSlider() const { return m_progressSlider.get(); }
    /** @} */

    void replayEngineDidUpdate(SolvingReplayEngine &engine) override;
    void replayEngineDidFinish(SolvingReplayEngine &engine) override;
    void replayEngineDidReset(SolvingReplayEngine &engine) override;

protected:
    void loadView() override;

private:
    void configurePlaybackControls();
    void installControlBarContent(QWidget *bar);
    void installActions(QWidget *root);
    void updateControls();
    void solvingStepDidApply(const platform::Notification &notification);
    void reloadReplay();
    void reloadPendingReplay();
    void startTrailTimerIfNeeded();
    void trailTimerFired();
    void trailDidFadeOut();
    void showEnding(bool immediately);
    void endingTimerFired();
    void hideEnding();
    void restartLoop();
    void refreshEndingMessage();
    void observeSourcePuzzle();
    std::optional<QByteArray> renderedFor(const AnimationSettings &settings) const;
    std::shared_ptr<ReplayAnimationRenderJob> startRender(const AnimationSettings &settings);
    void pauseUnlessLooping();

    std::shared_ptr<SolvingReplayEngine> m_engine;
    std::weak_ptr<CrosswordPuzzle> m_sourcePuzzle;
    QPointer<PuzzleView> m_puzzleView;
    ControlsPlacement m_placement;
    QPointer<QWidget> m_controlBar;
    QPointer<QToolButton> m_playPauseButton;
    QPointer<QComboBox> m_durationMenu;
    QPointer<QCheckBox> m_spoilerFreeSwitch;
    QPointer<QToolButton> m_shareButton;
    // Kept current but not placed.
    std::unique_ptr<QToolButton> m_stepBackButton;
    std::unique_ptr<QToolButton> m_stepForwardButton;
    std::unique_ptr<QToolButton> m_resetButton;
    std::unique_ptr<QSlider> m_progressSlider;
    std::unique_ptr<QLabel> m_stepLabel;
    std::unique_ptr<QLabel> m_timeLabel;
    bool m_loopsPlayback = false;
    platform::WorkItem m_loopRestart;
    std::shared_ptr<platform::Timer> m_trailTimer;
    std::optional<double> m_trailEndTime; // monotonic clock reading
    QPointer<ReplayEndingView> m_endingView;
    QPointer<QWidget> m_dragSourceView;
    std::shared_ptr<platform::Timer> m_endingTimer;
    std::optional<double> m_endingStartTime; // monotonic clock reading
    bool m_defaultShowsSolvingTime = false;
    std::optional<bool> m_chosenShowsSolvingTime;
    bool m_isSpoilerFree = false;
    bool m_isUpdatingSlider = false;
    platform::LayoutConstraintPtr m_gridHeightConstraint;
    platform::LayoutConstraintPtr m_gridFillsHeightConstraint;
    platform::ObserverToken m_stepObserver;
    platform::WorkItem m_pendingRebuild;
    bool m_rebuildResumesPlayback = false;
    std::optional<std::pair<AnimationSettings, QByteArray>> m_cachedAnimation;
    std::optional<std::pair<AnimationSettings, std::shared_ptr<ReplayAnimationRenderJob>>> m_animationExport;
    platform::WorkItem m_animationPreparation;
    double m_renderSliceBudget;
    std::function<std::optional<QByteArray>(const std::vector<KTImage::AnimatedGIFFrame> &)> m_animationEncoder;
};
