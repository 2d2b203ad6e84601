#pragma once

#include <VantrelUI/Completion/CompletionSidebarModel.h>
#include <VantrelUI/Completion/CompletionSidebarView.h>
#include <VantrelUI/Replay/SolvingReplayContentViewController.h>
#include <VantrelUI/Window/PuzzleWindowServices.h>
#include <VantrelUI/vantrelui_export.h>

#include <Platform/UI/Windows/WindowController.h>

#include <QPointer>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <memory>

class CrosswordPuzzle;

/**
 * The window shown when a puzzle is solved: the replay of the solve on the left, looping, and the completion
 * sidebar on the right (the solving time, the replay's options, Copy GIF, and the buttons to solve another
 * puzzle or close). The window has no title bar but takes the keyboard; it is moved by its background. The
 * replay's squares are sized so that the grid matches the sidebar's natural height.
 *
 * Showing it starts the loop from the completed grid with its badge (the replay begins a second later);
 * closing it, by the sidebar or the window manager, stops the loop and runs the close handler on the next turn of
 * the main queue (it may delete this controller). It can be shown again. Main thread only.
 */
class VANTRELUI_EXPORT CompletionWindowController : public platform::WindowController, public PuzzleCompletionWindow
{
    Q_OBJECT

public:
    /** Points per square when the grid has no rows, and the bounds of the size taken from the sidebar. */
    static constexpr double MinimumCellMagnitude = 15;
    static constexpr double MaximumCellMagnitude = 25;
    /** How long the completed grid rests before the first replay. */
    static constexpr double FirstReplayDelay = 1.0;

    /**
     * The window for `puzzle`, not yet shown.
     * \throws the replay's decoding error (see SolvingReplayEngine::make()); the caller shows something else.
     */
    CompletionWindowController(std::shared_ptr<CrosswordPuzzle> puzzle, bool showsSolvingTimeByDefault, QObject *parent = nullptr);
    ~CompletionWindowController() override;

    SolvingReplayContentViewController *replayContentViewController() const { return m_replay; }
    CompletionSidebarModel *sidebarModel() const { return m_sidebarModel; }
    CompletionSidebarView *sidebarView() const { return m_sidebarView; }
    /** The sidebar's natural width, and its height at that width. */
    double sidebarWidth() const { return m_sidebarWidth; }
    double sidebarMinimumHeight() const { return m_sidebarMinimumHeight; }

    /** Points per square: the grid as tall as the sidebar's natural height, within 15 … 25. */
    double cellMagnitude() const;
    /** The window's content size with squares of `cellMagnitude` points. */
    QSizeF contentSize(double cellMagnitude) const;
    /** cellMagnitude() for a grid of `rows` rows beside a sidebar `sidebarMinimumHeight` high. */
    static double cellMagnitude(qint64 rows, double sidebarMinimumHeight, double backingScale);
    /** contentSize() for a grid of `grid` (columns × rows) squares beside a sidebar of the given size. */
    static QSizeF contentSize(QSize grid, double cellMagnitude, QSizeF sidebar, double backingScale);

    std::function<void()> solveAnotherHandler() const { return m_solveAnotherHandler; }
    std::function<void()> windowWillCloseHandler() const { return m_windowWillCloseHandler; }

    void setShowsSolvingTimeByDefault(bool shows) override;
    void setWindowWillCloseHandler(std::function<void()> handler) override;
    void setSolveAnotherHandler(std::function<void()> handler) override;
    /** Starts the loop the first time (completed grid with its badge, the replay a second later), then shows. */
    void showWindow() override;
    void close() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSize gridDimensions() const;
    double backingScale() const;
    void windowWillClose();

    QPointer<SolvingReplayContentViewController> m_replay;
    QPointer<CompletionSidebarModel> m_sidebarModel;
    QPointer<CompletionSidebarView> m_sidebarView;
    std::function<void()> m_solveAnotherHandler;
    std::function<void()> m_windowWillCloseHandler;
    double m_sidebarWidth = 0;
    double m_sidebarMinimumHeight = 0;
    bool m_isOpen = false;
};

/** Installs the completion window into the puzzle window's services (the application does at start-up). */
VANTRELUI_EXPORT void installCompletionWindowFactory();
