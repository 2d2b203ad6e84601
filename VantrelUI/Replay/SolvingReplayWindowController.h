#pragma once

#include <VantrelUI/Replay/SolvingReplayContentViewController.h>
#include <VantrelUI/Window/PuzzleWindowServices.h>
#include <VantrelUI/vantrelui_export.h>

#include <Platform/UI/Windows/WindowController.h>
#include <Platform/UI/Windows/WindowDelegate.h>

#include <QPointer>
#include <QSize>
#include <QSizeF>

#include <memory>

class CrosswordPuzzle;
class QTimer;

/**
 * The replay of one puzzle in a window of its own: the replay with its control bar fills the window, whose size
 * keeps the grid's squares whole and square. Closing the window stops the replay. The document makes one on its
 * "Replay Solving" command and keeps it for later requests.
 */
class VANTRELUI_EXPORT SolvingReplayWindowController : public platform::WindowController, public PuzzleReplayWindow, public platform::WindowResizeDelegate
{
    Q_OBJECT

public:
    static constexpr double HorizontalAllowance = 20;
    static constexpr double VerticalAllowance = 44 + 40;
    static constexpr double MinimumCellSize = 15;
    static constexpr QSize MinimumSize {300, 200};

    /**
     * A window replaying `puzzle`, sized for cells of max(30, 400 / width) points, titled "Replay: " and the title.
     * \throws the replay's decoding error (see SolvingReplayEngine::make()).
     */
    explicit SolvingReplayWindowController(std::shared_ptr<CrosswordPuzzle> puzzle, QObject *parent = nullptr);
    ~SolvingReplayWindowController() override;

    /**
     * The size the window takes for a proposed one: whole square cells of at least 15 points, the smaller of the
     * two fits, with the margins and bar around them. `chrome` is what the window adds above its content (0 when
     * sizes are content sizes); `backingScale` decides the grid's line width.
     */
    static QSizeF aspectConstrainedSize(QSize gridDimensions, QSizeF proposed, double chrome, double backingScale);

    SolvingReplayContentViewController *replayContentViewController() const { return m_content; }

    void showWindow() override;
    void close() override;
    bool isWindowVisible() const override;
    QSizeF windowWillResize(QWidget *window, const QSizeF &frameSize) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSize gridDimensions() const;
    void applyWindowManagerHints();
    void userResizeSettled();

    QPointer<SolvingReplayContentViewController> m_content;
    QTimer *m_resizeSettleTimer = nullptr;
    QSize m_lastCodeSetSize;
};

/** Installs the replay window into the puzzle window's services (the application does at start-up). */
VANTRELUI_EXPORT void installSolvingReplayWindowFactory();
