#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QString>

#include <functional>
#include <memory>

class CrosswordPuzzle;

/**
 * The completion window shown when a puzzle is solved (with the replay of the solve). The puzzle window knows
 * it only through this interface; the replay and completion library installs the factory that makes it.
 */
class VANTRELUI_EXPORT PuzzleCompletionWindow
{
public:
    virtual ~PuzzleCompletionWindow();
    /** Whether the sidebar shows the solving time when the window opens. */
    virtual void setShowsSolvingTimeByDefault(bool shows) = 0;
    /** Run when the window is about to close (empty: nothing). */
    virtual void setWindowWillCloseHandler(std::function<void()> handler) = 0;
    /** Run by the window's "solve another" button. */
    virtual void setSolveAnotherHandler(std::function<void()> handler) = 0;
    virtual void showWindow() = 0;
    virtual void close() = 0;
};

/** The window that replays a puzzle's solving history. */
class VANTRELUI_EXPORT PuzzleReplayWindow
{
public:
    virtual ~PuzzleReplayWindow();
    virtual void showWindow() = 0;
    virtual void close() = 0;
    /** Whether the window is on screen. */
    virtual bool isWindowVisible() const = 0;
};

/** What the puzzle window asks of the application after a solve: the next puzzle, or what to show instead. */
class VANTRELUI_EXPORT PuzzleApplicationRouting
{
public:
    virtual ~PuzzleApplicationRouting();
    /** Opens the next puzzle of the source with this identifier. */
    virtual void openNextPuzzleForSourceWithUniqueIdentifier(const QString &identifier) = 0;
    /** Shows the welcome window or the open panel, as the auto-open preference says. */
    virtual void presentUIForUntitledDocument() = 0;
};

/**
 * Where the puzzle window finds the pieces that later libraries and the application provide. Until they are
 * installed the factories make nothing (the completion road falls back to its alert, the replay command beeps)
 * and the routing does nothing. Main thread only.
 */
namespace PuzzleWindowServices
{
/** Makes the completion window of a solved puzzle; null or a thrown exception counts as a failure. */
using CompletionWindowFactory = std::function<std::unique_ptr<PuzzleCompletionWindow>(std::shared_ptr<CrosswordPuzzle> puzzle, bool showsSolvingTimeByDefault)>;
/** Makes the replay window of a puzzle; throws (any std::exception) when it cannot. */
using ReplayWindowFactory = std::function<std::unique_ptr<PuzzleReplayWindow>(std::shared_ptr<CrosswordPuzzle> puzzle)>;

VANTRELUI_EXPORT void setCompletionWindowFactory(CompletionWindowFactory factory);
VANTRELUI_EXPORT const CompletionWindowFactory &completionWindowFactory();
VANTRELUI_EXPORT void setReplayWindowFactory(ReplayWindowFactory factory);
VANTRELUI_EXPORT const ReplayWindowFactory &replayWindowFactory();
/** The application's routing (not owned; null: none). */
VANTRELUI_EXPORT void setApplicationRouting(PuzzleApplicationRouting *routing);
VANTRELUI_EXPORT PuzzleApplicationRouting *applicationRouting();
} // namespace PuzzleWindowServices
