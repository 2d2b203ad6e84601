/*
 * Builds a frameless window that puts a looping replay beside a sidebar and sizes the replay's
 * squares to suit the sidebar's height. The constructor measures the sidebar first, because the
 * square size, the window size and the fixed grid height are derived from those numbers. The
 * static sizing functions do the arithmetic, and their member overloads supply the measured
 * values. A close asked for by the sidebar arrives through close(), one from the window system
 * through the event filter. Both end in windowWillClose(), where m_isOpen lets the close steps run
 * once per showing.
 */
#include "CompletionWindowController.h"

#include <VantrelUI/Completion/CompletionSidebarModel.h>
#include <VantrelUI/Completion/CompletionSidebarView.h>
#include <VantrelUI/Replay/SolvingReplayContentViewController.h>

#include <Gridscape/Grid/PuzzleGridGeometry.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Windows/Window.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using platform::LayoutAnchor;
using platform::LayoutAttribute;

namespace
{

// The replay's margins: 20 above and below the grid and before it (the grid meets the sidebar without one).
constexpr double ReplayVerticalMargins = 40;
constexpr double ReplayLeadingMargin = 20;

/** A window without a title bar that still takes the keyboard, moved by dragging its background. */
class CompletionWindow final : public platform::Window
{
public:
    CompletionWindow()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setObjectName(u"CompletionWindow"_s);
    }

protected:
    // windowHandle() is null until the native window exists, and startSystemMove() returns false
    // where the platform cannot move a window this way. In both cases the press goes on to the
    // base class.
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only presses that no control took reach the window: they land on its background.
        if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
            event->accept();
            return;
        }
        platform::Window::mousePressEvent(event);
    }
};

} // namespace

CompletionWindowController::CompletionWindowController(std::shared_ptr<CrosswordPuzzle> puzzle, bool showsSolvingTimeByDefault, QObject *parent)
    : platform::WindowController(parent)
{
    // The replay keeps the puzzle only weakly: this copy keeps it here until the model has read its time.
    m_replay = new SolvingReplayContentViewController(puzzle, SolvingReplayContentViewController::ControlsPlacement::external, this);
    // The model is given the replay, so the replay has to be created first.
    m_sidebarModel = new CompletionSidebarModel(*puzzle, m_replay, showsSolvingTimeByDefault, this);

    auto *window = new CompletionWindow;
    setWindow(window);
    // A provisional size, replaced below once the sidebar has been measured.
    window->resize(600, 400);
    QWidget *replayView = m_replay->view();
    replayView->setParent(window);
    platform::setTranslatesAutoresizingMaskIntoConstraints(replayView, false);

    // The handlers capture a guarded pointer instead of `this`, so a call that comes after the
    // controller is gone does nothing.
    QPointer<CompletionWindowController> self(this);
    m_sidebarModel->setSolveAnotherHandler([self] {
        if (!self)
            return;
        if (self->m_replay)
            self->m_replay->stopReplay();
        if (self->m_solveAnotherHandler)
            self->m_solveAnotherHandler();
        // The handler may have deleted this controller, so the pointer is tested again before
        // closing.
        if (self)
            self->close();
    });
    m_sidebarModel->setCloseHandler([self] {
        if (self)
            self->close();
    });

    m_sidebarView = new CompletionSidebarView(m_sidebarModel, CompletionSidebarView::Arrangement::regular, true, window);
    // Measured alone: its natural width, and its height at that width with the flexible space at nothing.
    m_sidebarWidth = m_sidebarView->sizeHint().width();
    // The width came from an integer size hint, so the cast to int loses nothing.
    m_sidebarMinimumHeight
        = m_sidebarView->hasHeightForWidth() ? m_sidebarView->heightForWidth(int(m_sidebarWidth)) : m_sidebarView->minimumSizeHint().height();
    platform::setTranslatesAutoresizingMaskIntoConstraints(m_sidebarView, false);

    // The sidebar has a constant width and the replay none: the replay takes whatever width is
    // left between the window's leading edge and the sidebar.
    platform::addConstraints(window,
        {LayoutAnchor(replayView, LayoutAttribute::Leading).constraintEqualTo({window, LayoutAttribute::Leading}),
            LayoutAnchor(replayView, LayoutAttribute::Top).constraintEqualTo({window, LayoutAttribute::Top}),
            LayoutAnchor(replayView, LayoutAttribute::Bottom).constraintEqualTo({window, LayoutAttribute::Bottom}),
            LayoutAnchor(replayView, LayoutAttribute::Trailing).constraintEqualTo({m_sidebarView, LayoutAttribute::Leading}),
            LayoutAnchor(m_sidebarView, LayoutAttribute::Top).constraintEqualTo({window, LayoutAttribute::Top}),
            LayoutAnchor(m_sidebarView, LayoutAttribute::Bottom).constraintEqualTo({window, LayoutAttribute::Bottom}),
            LayoutAnchor(m_sidebarView, LayoutAttribute::Trailing).constraintEqualTo({window, LayoutAttribute::Trailing}),
            LayoutAnchor(m_sidebarView, LayoutAttribute::Width).constraintEqualToConstant(m_sidebarWidth)});

    // Valid only from here on, since both functions read the sidebar measurements stored above.
    // The window size is rounded up so that a fractional point never cuts off content.
    const double cell = cellMagnitude();
    const QSizeF content = contentSize(cell);
    window->resize(int(std::ceil(content.width())), int(std::ceil(content.height())));
    // Rows times the square size plus one line width, the same grid height that contentSize()
    // counts before it adds the margins. The two must stay in step, or the grid no longer fits the
    // window.
    m_replay->setFixedGridHeight(double(gridDimensions().height()) * cell + PuzzleGridGeometry::puzzleGridLineWidth(cell, backingScale()));
    platform::layoutSubtreeIfNeeded(window);
    window->installEventFilter(this);
    // Only where the window system lets a client place its windows.
    if (!QGuiApplication::platformName().startsWith(u"wayland"_s))
        platform::centerWindow(window);
}

// Stops the replay without running the close handler. The pointer is tested because the replay is
// a separate object that may already be deleted.
CompletionWindowController::~CompletionWindowController()
{
    if (m_replay)
        m_replay->stopReplay();
}

// Negative dimensions count as zero, so a grid without rows reaches the guard in cellMagnitude().
// The replay must still exist.
QSize CompletionWindowController::gridDimensions() const
{
    const auto &puzzle = m_replay->replayEngine()->replayPuzzle();
    return QSize(int(std::max<qint64>(0, puzzle->gridWidth())), int(std::max<qint64>(0, puzzle->gridHeight())));
}

double CompletionWindowController::backingScale() const
{
    return const_cast<CompletionWindowController *>(this)->window()->devicePixelRatioF();
}

// Divides the height left by the margins and one grid line among the rows, rounding up so that the
// grid does not fall short of the sidebar. With a sidebar of 380 and a line of 1, 15 rows give 339
// / 15 = 22.6, so 23; 5 rows give 68, held to 25; 30 rows give 12, raised to 15. The line is
// measured at the minimum size because the final size is not known yet.
double CompletionWindowController::cellMagnitude(qint64 rows, double sidebarMinimumHeight, double backingScale)
{
    if (rows < 1)
        return MinimumCellMagnitude;
    const double line = PuzzleGridGeometry::puzzleGridLineWidth(MinimumCellMagnitude, backingScale);
    const double cell = std::ceil((sidebarMinimumHeight - ReplayVerticalMargins - line) / double(rows));
    return std::clamp(cell, MinimumCellMagnitude, MaximumCellMagnitude);
}

// For 15 × 15 squares of 23, a line of 1 and a sidebar of 260 × 380, the width is 345 + 1 + 20 +
// 260 = 626 and the height 345 + 1 + 40 = 386. With only 5 rows of 25 the grid needs 166, so the
// sidebar's 380 decides.
QSizeF CompletionWindowController::contentSize(QSize grid, double cellMagnitude, QSizeF sidebar, double backingScale)
{
    const double line = PuzzleGridGeometry::puzzleGridLineWidth(cellMagnitude, backingScale);
    const double width = double(grid.width()) * cellMagnitude + line + ReplayLeadingMargin + sidebar.width();
    const double height = std::max(sidebar.height(), double(grid.height()) * cellMagnitude + line + ReplayVerticalMargins);
    return QSizeF(width, height);
}

double CompletionWindowController::cellMagnitude() const
{
    return cellMagnitude(gridDimensions().height(), m_sidebarMinimumHeight, backingScale());
}

QSizeF CompletionWindowController::contentSize(double cellMagnitude) const
{
    return contentSize(gridDimensions(), cellMagnitude, QSizeF(m_sidebarWidth, m_sidebarMinimumHeight), backingScale());
}

void CompletionWindowController::setShowsSolvingTimeByDefault(bool shows)
{
    if (m_sidebarModel)
        m_sidebarModel->setShowsSolvingTimeByDefault(shows);
}

void CompletionWindowController::setWindowWillCloseHandler(std::function<void()> handler)
{
    m_windowWillCloseHandler = std::move(handler);
}

void CompletionWindowController::setSolveAnotherHandler(std::function<void()> handler)
{
    m_solveAnotherHandler = std::move(handler);
}

void CompletionWindowController::showWindow()
{
    // The loop setting doubles as the mark that the first showing has been prepared; while it is
    // on, a later call skips these steps.
    if (m_replay && !m_replay->loopsPlayback()) {
        m_replay->setLoopsPlayback(true);
        m_replay->showCompletedState();
        m_replay->scheduleLoopRestart(FirstReplayDelay);
    }
    // Set before the window appears, so that a close from then on is counted.
    m_isOpen = true;
    platform::WindowController::showWindow();
    // Now that the replay is on screen, its GIF is prepared ahead of a copy.
    if (m_replay)
        m_replay->animationSettingsDidChange();
}

void CompletionWindowController::close()
{
    // Runs before the base class closes the window: should that send a Close event, the event
    // filter finds m_isOpen already false and the handler is not queued twice.
    windowWillClose();
    platform::WindowController::close();
}

// Does nothing for a window that was never shown or is already closed. The handler is copied, so
// the member stays set for the next showing and the queued call does not depend on this
// controller.
void CompletionWindowController::windowWillClose()
{
    if (!m_isOpen)
        return;
    m_isOpen = false;
    if (m_replay)
        m_replay->stopReplay();
    // The handler may close the document, which deletes this controller and its window: it runs on the next
    // turn of the main queue, when no button of the window is still handling its click.
    if (std::function<void()> handler = m_windowWillCloseHandler)
        platform::MainQueue::async(std::move(handler));
}

bool CompletionWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: the base class still gets it and its answer is returned.
    if (isWindowLoaded() && watched == window() && event->type() == QEvent::Close)
        windowWillClose();
    return platform::WindowController::eventFilter(watched, event);
}

void installCompletionWindowFactory()
{
    PuzzleWindowServices::setCompletionWindowFactory(
        [](std::shared_ptr<CrosswordPuzzle> puzzle, bool showsSolvingTimeByDefault) -> std::unique_ptr<PuzzleCompletionWindow> {
            // No parent is passed, which leaves the returned pointer as the owner. An exception
            // from the constructor passes on to the factory's caller.
            return std::make_unique<CompletionWindowController>(std::move(puzzle), showsSolvingTimeByDefault);
        });
}
