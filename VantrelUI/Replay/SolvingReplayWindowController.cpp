/*
 * Shows one puzzle's replay in a window and brings that window to sizes at which the grid has
 * whole, square cells. The constructor chooses the first size, and aspectConstrainedSize() does
 * the fitting whenever a proposed size has to be adapted. A user's resize is followed by the event
 * filter, which restarts a timer on each resize event; once the timer runs out,
 * userResizeSettled() snaps the window. The size set there is remembered, so that the resize event
 * it causes does not start the timer again. The replay is stopped from close(), from the window's
 * close event and from the destructor.
 */
#include "SolvingReplayWindowController.h"

#include <VantrelUI/Replay/SolvingReplayContentViewController.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <Gridscape/Grid/PuzzleGridGeometry.h>
#include <Gridscape/View/PuzzleView.h>

#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Windows/Window.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;
using platform::LayoutAnchor;
using platform::LayoutAttribute;

namespace
{
// How long a user's resize must rest before the window snaps to whole cells.
constexpr int ReplayResizeSettleMilliseconds = 200;
// What the window manager's title bar and frame may take of the screen's height.
constexpr double TitleBarAllowance = 40;
} // namespace

SolvingReplayWindowController::SolvingReplayWindowController(std::shared_ptr<CrosswordPuzzle> puzzle, QObject *parent)
    : platform::WindowController(parent)
{
    // The content has to exist first: gridDimensions() and the title read the puzzle from its
    // replay engine.
    m_content = new SolvingReplayContentViewController(std::move(puzzle), SolvingReplayContentViewController::ControlsPlacement::bottomBar, this);
    const QSize dimensions = gridDimensions();
    // 15 columns would give 26 points and are raised to 30; 5 columns give 80.
    const double cell = std::max(30.0, std::floor(400.0 / double(dimensions.width())));
    auto *window = new platform::Window;
    window->setObjectName(u"ReplayWindow"_s);
    const double line = PuzzleGridGeometry::puzzleGridLineWidth(cell, window->devicePixelRatioF());
    QSizeF content(double(dimensions.width()) * cell + line + HorizontalAllowance, double(dimensions.height()) * cell + line + VerticalAllowance);
    // A window taller than the screen (a large grid, or a small screen at scale 2) takes the largest whole
    // cells that fit, leaving room for the title bar.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSizeF available = QSizeF(screen->availableGeometry().size()) - QSizeF(0, TitleBarAllowance);
        // Each dimension is cut to the screen separately, then the smaller cell fit decides both.
        // The cell does not go below MinimumCellSize, so a very large grid can still come out
        // larger than the screen.
        if (content.width() > available.width() || content.height() > available.height())
            content = aspectConstrainedSize(dimensions, content.boundedTo(available), 0, window->devicePixelRatioF());
    }
    window->setWindowTitle(VantrelUILocalizedString(u"Replay: "_s) + m_content->replayEngine()->replayPuzzle()->title());
    window->setMinimumSize(MinimumSize);
    // Rounded up, so that a fractional line width does not cut into the last row or column.
    window->resize(QSize(int(std::ceil(content.width())), int(std::ceil(content.height()))));
    window->setDelegate(this);
    setWindow(window);

    QWidget *view = m_content->view();
    view->setParent(window);
    platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    platform::addConstraints(window,
        {LayoutAnchor(view, LayoutAttribute::Leading).constraintEqualTo({window, LayoutAttribute::Leading}),
            LayoutAnchor(view, LayoutAttribute::Trailing).constraintEqualTo({window, LayoutAttribute::Trailing}),
            LayoutAnchor(view, LayoutAttribute::Top).constraintEqualTo({window, LayoutAttribute::Top}),
            LayoutAnchor(view, LayoutAttribute::Bottom).constraintEqualTo({window, LayoutAttribute::Bottom})});
    platform::layoutSubtreeIfNeeded(window);

    m_resizeSettleTimer = new QTimer(this);
    m_resizeSettleTimer->setSingleShot(true);
    m_resizeSettleTimer->setInterval(ReplayResizeSettleMilliseconds);
    connect(m_resizeSettleTimer, &QTimer::timeout, this, [this] { userResizeSettled(); });
    // Installed after the first sizing, and after the timer that the filter starts has been made.
    window->installEventFilter(this);
    applyWindowManagerHints();
    // Only where the window system lets a client place its windows.
    if (!QGuiApplication::platformName().startsWith(u"wayland"_s))
        platform::centerWindow(window);
}

SolvingReplayWindowController::~SolvingReplayWindowController()
{
    // The content is held weakly and may already be gone; otherwise the replay is stopped while
    // this object is still whole.
    if (m_content)
        m_content->stopReplay();
}

QSize SolvingReplayWindowController::gridDimensions() const
{
    const auto &puzzle = m_content->replayEngine()->replayPuzzle();
    // An empty dimension counts as 1, since the cell size is found by dividing by it.
    return QSize(int(std::max<qint64>(1, puzzle->gridWidth())), int(std::max<qint64>(1, puzzle->gridHeight())));
}

QSizeF SolvingReplayWindowController::aspectConstrainedSize(QSize gridDimensions, QSizeF proposed, double chrome, double backingScale)
{
    const double columns = gridDimensions.width();
    const double rows = gridDimensions.height();
    if (columns < 1 || rows < 1)
        return proposed;
    const double extra = chrome + VerticalAllowance;
    // For a 15 by 15 grid and a proposal of 500 by 600 without chrome, the width allows floor(480
    // / 15) = 32 and the height floor(516 / 15) = 34. The cell is 32, and the result is 500 by
    // 564, each plus the line width.
    const double cell
        = std::max(MinimumCellSize, std::min(std::floor((proposed.width() - HorizontalAllowance) / columns), std::floor((proposed.height() - extra) / rows)));
    const double line = PuzzleGridGeometry::puzzleGridLineWidth(cell, backingScale);
    return QSizeF(HorizontalAllowance + line + cell * columns, extra + line + cell * rows);
}

QSizeF SolvingReplayWindowController::windowWillResize(QWidget *window, const QSizeF &frameSize)
{
    // The chrome is 0 because the sizes passed in are content sizes, as QWidget::size() gives
    // them.
    return aspectConstrainedSize(gridDimensions(), frameSize, 0, window ? window->devicePixelRatioF() : 1.0);
}

void SolvingReplayWindowController::applyWindowManagerHints()
{
    if (!isWindowLoaded())
        return;
    // While the user drags, the window manager steps the size by one point per cell each way; the margins, the
    // bar and the grid lines are the base.
    QWidget *window = this->window();
    const QSize dimensions = gridDimensions();
    // The line width is computed from the cell size, but the hint takes one fixed base, so the
    // smallest cell's line is used. Any remaining difference is corrected by userResizeSettled().
    const int line = int(std::ceil(PuzzleGridGeometry::puzzleGridLineWidth(MinimumCellSize, window->devicePixelRatioF())));
    window->setSizeIncrement(dimensions);
    window->setBaseSize(QSize(int(HorizontalAllowance) + line, int(VerticalAllowance) + line));
}

void SolvingReplayWindowController::userResizeSettled()
{
    if (!isWindowLoaded())
        return;
    QWidget *window = this->window();
    // A maximised or full-screen window has its size from the window system, so it is left
    // unsnapped.
    if (window->isMaximized() || window->isFullScreen())
        return;
    const QSizeF size = windowWillResize(window, QSizeF(window->size()));
    const QSize target(int(std::ceil(size.width())), int(std::ceil(size.height())));
    if (target != window->size()) {
        // Recorded before the resize, because the filter compares the coming event with it. If the
        // window system grants a different size, that event starts the timer again.
        m_lastCodeSetSize = target;
        window->resize(target);
    }
}

bool SolvingReplayWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (isWindowLoaded() && watched == window()) {
        // Catches a close from the title bar as well, which does not start in close(). Events are
        // only observed here; the base class decides what becomes of them.
        if (event->type() == QEvent::Close && m_content)
            m_content->stopReplay();
        // Starting a running timer begins its interval anew, so snapping waits until 200 ms after
        // the last resize event.
        if (event->type() == QEvent::Resize && window()->isVisible() && static_cast<QResizeEvent *>(event)->size() != m_lastCodeSetSize)
            m_resizeSettleTimer->start();
    }
    return platform::WindowController::eventFilter(watched, event);
}

void SolvingReplayWindowController::showWindow()
{
    platform::WindowController::showWindow();
}

bool SolvingReplayWindowController::isWindowVisible() const
{
    return isWindowLoaded() && const_cast<SolvingReplayWindowController *>(this)->window()->isVisible();
}

void SolvingReplayWindowController::close()
{
    // The destructor stops the replay again after this, so stopReplay() must allow repeated calls.
    if (m_content)
        m_content->stopReplay();
    platform::WindowController::close();
}

void installSolvingReplayWindowFactory()
{
    // Each call builds a new controller owned by the caller. An error thrown by the constructor
    // for a replay that cannot be decoded passes through to that caller.
    PuzzleWindowServices::setReplayWindowFactory([](std::shared_ptr<CrosswordPuzzle> puzzle) -> std::unique_ptr<PuzzleReplayWindow> {
        return std::make_unique<SolvingReplayWindowController>(std::move(puzzle));
    });
}
