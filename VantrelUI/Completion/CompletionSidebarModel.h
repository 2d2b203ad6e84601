#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <Platform/Core/Dispatch/WorkItem.h>

#include <QColor>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class CompletionReplayControlling;
class CrosswordPuzzle;

/**
 * The state behind the completion window's sidebar: the puzzle's solving time, the two replay options it offers
 * (mirrored onto the replay on every assignment), the feedback after Copy GIF, and the two actions the window
 * hands in. Each tracked property has a change signal, emitted only when the value really changes.
 *
 * The replay is not owned and must outlive the model (the completion window owns both). Main thread only.
 */
class VANTRELUI_EXPORT CompletionSidebarModel : public QObject
{
    Q_OBJECT

public:
    enum class CopyFeedback {
        preparing,
        copied,
    };

    /** How long "Copied!" stays after a copy. */
    static constexpr double CopiedFeedbackDuration = 1.5;

    /**
     * The model for `puzzle` (whose coalesced solving time it keeps; not the puzzle itself) and `replay`. Hands
     * `showsSolvingTimeByDefault` to the replay's default and then takes the replay's options as they are.
     */
    CompletionSidebarModel(const CrosswordPuzzle &puzzle, CompletionReplayControlling *replay, bool showsSolvingTimeByDefault, QObject *parent = nullptr);
    ~CompletionSidebarModel() override;

    double puzzleSolvingTime() const { return m_puzzleSolvingTime; }
    CompletionReplayControlling *replayController() const { return m_replay; }

    std::function<void()> solveAnotherHandler() const { return m_solveAnotherHandler; }
    void setSolveAnotherHandler(std::function<void()> handler) { m_solveAnotherHandler = std::move(handler); }
    std::function<void()> closeHandler() const { return m_closeHandler; }
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }
    /** Runs the handler when there is one ("Solve Another…" and "Maybe Later"). */
    void solveAnother();
    void close();

    /** While true, "Solve Another…" shows a spinner instead of its title and ignores clicks. */
    bool isOpeningAnotherPuzzle() const { return m_isOpeningAnotherPuzzle; }
    void setOpeningAnotherPuzzle(bool opening);
    /** The tint of the two action buttons; none keeps the palette's accent. */
    std::optional<QColor> actionButtonTint() const { return m_actionButtonTint; }
    void setActionButtonTint(std::optional<QColor> tint) { m_actionButtonTint = tint; }

    /** What the popover beside Copy GIF says; none hides it. */
    std::optional<CopyFeedback> copyFeedback() const { return m_copyFeedback; }
    void setCopyFeedback(std::optional<CopyFeedback> feedback);

    /** Whether the replay shows the answers; assigning sets the replay's spoiler-free mode to the opposite. */
    bool showsSpoilers() const { return m_showsSpoilers; }
    void setShowsSpoilers(bool shows);
    /** Whether the replay ends with the solving time; assigning stores it in the replay when it differs there. */
    bool replayShowsSolvingTime() const { return m_replayShowsSolvingTime; }
    void setReplayShowsSolvingTime(bool shows);
    /** The replay's default; assigning it lets the solving-time choice follow unless the user made one. */
    bool showsSolvingTimeByDefault() const;
    void setShowsSolvingTimeByDefault(bool shows);

    /**
     * The Copy GIF action: "Copied!" at once when the GIF is made, else "Preparing…"; then the copy, after which
     * "Copied!" stays 1.5 seconds, or nothing when no GIF could be made. A newer copy cancels the older one's
     * clearing.
     */
    void copyGIF();

Q_SIGNALS:
    void openingAnotherPuzzleChanged(bool opening);
    void copyFeedbackChanged();
    void showsSpoilersChanged(bool shows);
    void replayShowsSolvingTimeChanged(bool shows);

private:
    /** One Copy GIF: cancelling it keeps it from clearing the feedback later. */
    struct CopyTask
    {
        bool cancelled = false;
        platform::WorkItem clearing;
        void cancel();
    };

    void setReplayShowsSolvingTimeValue(bool shows);

    double m_puzzleSolvingTime = 0;
    CompletionReplayControlling *m_replay = nullptr;
    std::function<void()> m_solveAnotherHandler;
    std::function<void()> m_closeHandler;
    bool m_isOpeningAnotherPuzzle = false;
    std::optional<QColor> m_actionButtonTint;
    std::optional<CopyFeedback> m_copyFeedback;
    std::shared_ptr<CopyTask> m_copyFeedbackTask;
    bool m_showsSpoilers = false;
    bool m_replayShowsSolvingTime = false;
};
