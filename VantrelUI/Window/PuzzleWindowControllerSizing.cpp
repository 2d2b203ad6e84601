// The puzzle window's size: whole cells of one integral size, zoom steps, maximise and full screen.

#include <VantrelUI/Window/PuzzleWindowController.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <Gridscape/Grid/PuzzleGridGeometry.h>
#include <Gridscape/View/PuzzleView.h>

#include <KTUIKit/Extensions/KTDynamicSizing.h>
#include <KTUIKit/Geometry/KTViewGeometry.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Windows/ScreenGeometry.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace
{
// How far each new window stands down and right of the one placed before it.
constexpr int CascadeStep = 24;
} // namespace

// The view's device pixel ratio goes into the line width, so the result can change when the window
// moves to a screen of another scale. Without a grid view the ratio counts as 1.
double PuzzleWindowController::gridLineWidth(double cellSize) const
{
    return PuzzleGridGeometry::puzzleGridLineWidth(cellSize, m_puzzleView ? m_puzzleView->devicePixelRatioF() : 1.0);
}

// A missing puzzle, or one reporting zero or less, gives 1 by 1, so the cell products and the size
// increment built from these dimensions are never zero.
QSize PuzzleWindowController::currentPuzzleDimensions() const
{
    const auto puzzle = gridPuzzle();
    const qint64 columns = puzzle ? puzzle->gridWidth() : 0;
    const qint64 rows = puzzle ? puzzle->gridHeight() : 0;
    return QSize(columns > 0 ? int(columns) : 1, rows > 0 ? int(rows) : 1);
}

// Measured from the live widgets, so the layout must be up to date: a grid view still at its old
// size would pass its difference into the chrome. Before the window is loaded the result is Qt's
// invalid size (-1, -1), not zero.
QSizeF PuzzleWindowController::sizeOfNonPuzzleGridWindowContent() const
{
    if (!isWindowLoaded() || !m_puzzleView)
        return QSizeF();
    const QSize frame = platform::windowFrame(const_cast<PuzzleWindowController *>(this)->window()).size();
    return QSizeF(frame - m_puzzleView->size());
}

// Collects afresh, for every call, what the sizer needs to know. All sizes in it are frame sizes,
// which is why the decorations are added to the widget's own minimum.
PuzzleWindowGeometry PuzzleWindowController::geometry() const
{
    PuzzleWindowGeometry geometry;
    geometry.chromeSize = sizeOfNonPuzzleGridWindowContent();
    geometry.gridDimensions = currentPuzzleDimensions();
    if (isWindowLoaded()) {
        QWidget *window = const_cast<PuzzleWindowController *>(this)->window();
        const QSize decorations = window->frameGeometry().size() - window->size();
        geometry.minimumSize = QSizeF(window->minimumSize() + decorations);
        geometry.backingScale = window->devicePixelRatioF();
        if (const auto screen = platform::screenGeometry(window)) {
            const QSizeF limit = QSizeF(screen->availableGeometry.size());
            // The limit is captured by value, so the rule stays usable after the screen object
            // here is gone. Without a screen no such rule is set.
            geometry.constrainToScreen = [limit](QSizeF size) { return size.boundedTo(limit); };
        }
    }
    geometry.fullScreen = m_fullScreen;
    geometry.zooming = m_isZooming;
    return geometry;
}

// Takes and returns frame sizes, window manager decorations included. Before loading it answers 0
// by 0, so callers check isWindowLoaded() first where the size would be applied.
QSizeF PuzzleWindowController::constrainedWindowSizeForProposedSize(QSizeF proposed)
{
    if (!isWindowLoaded())
        return QSizeF(0, 0);
    return m_sizer.constrainedWindowSizeForProposedSize(proposed, geometry());
}

QSizeF PuzzleWindowController::windowWillResize(QWidget *, const QSizeF &frameSize)
{
    return constrainedWindowSizeForProposedSize(frameSize);
}

// The common way for code to set the frame: remember the size, apply it, lay out, then renew the
// hints.
void PuzzleWindowController::setWindowFrame(const QRect &frame)
{
    if (!isWindowLoaded())
        return;
    QWidget *window = this->window();
    const QSize decorations = window->frameGeometry().size() - window->size();
    // Kept as a client size, the frame less its decorations, and stored before the frame changes
    // so that it is already current for anything that runs during the resize.
    m_lastCodeSetSize = frame.size() - decorations;
    platform::setWindowFrame(window, frame);
    // The hints are computed from the grid view's size, so the layout has to be done before them.
    layOutNow(window);
    applyWindowManagerHints();
}

// A visible window's own answer is final, even when it is zero. Only a window not yet shown looks
// at the others, and full-screen windows are passed over because they carry no usual frame.
QSize PuzzleWindowController::frameDecorations() const
{
    QWidget *window = const_cast<PuzzleWindowController *>(this)->window();
    const QSize own = window->frameGeometry().size() - window->size();
    if (!own.isEmpty() || window->isVisible())
        return own;
    // Not yet shown, the window knows nothing of its frame: another shown window's frame is the best guess.
    for (QWidget *other : QApplication::topLevelWidgets()) {
        const QSize decorations = other->frameGeometry().size() - other->size();
        if (other != window && other->isVisible() && !other->isFullScreen() && !decorations.isEmpty())
            return decorations;
    }
    return QSize(0, 0);
}

// Works out the cell first, then changes the frame by the difference between the grid's wanted and
// present size, so the chrome keeps its size.
void PuzzleWindowController::adaptWindowSizeToIntegralPuzzleSize()
{
    if (!isWindowLoaded() || !m_puzzleView)
        return;
    // While this is set, userResizeSettled() does not store a zoom, so a size chosen by code does
    // not replace the user's preference.
    m_ignoreWindowResizeZoomFactor = true;
    QWidget *window = this->window();
    const QSize dimensions = currentPuzzleDimensions();
    const double zoom = platform::UserDefaults::standard().objectForKey(kUserPreferredZoomFactorKey).toDouble();
    // The preference holds a difference from the reference cell size; a missing one converts to 0
    // and gives the reference size itself.
    const double magnitude = zoom + PuzzleView::referenceCellDimensionSize;
    std::optional<QSizeF> available;
    if (const auto screen = platform::screenGeometry(window))
        available = QSizeF(screen->availableGeometry.size());
    // Client size less the grid, plus decorations that may be borrowed from another window while
    // this one is not yet shown.
    const QSizeF frameChrome = QSizeF(window->size() - m_puzzleView->size() + frameDecorations());
    const double cell = PuzzleWindowSizer::initialCellSize(
        ktBackingAlignedSize(window, QSizeF(magnitude, magnitude)).width(), dimensions, frameChrome, available, window->devicePixelRatioF());
    const double lineWidth = gridLineWidth(cell);
    // One line width is added to the cells. With 15 columns of 30 points and a line of 1, the grid
    // wants 451; a view now 400 wide makes the frame 51 wider.
    const double dw = dimensions.width() * cell + lineWidth - m_puzzleView->width();
    const double dh = dimensions.height() * cell + lineWidth - m_puzzleView->height();
    QRect frame = platform::windowFrame(window);
    frame.setSize(QSize(int(std::lround(frame.width() + dw)), int(std::lround(frame.height() + dh))));
    setWindowFrame(frame);
    const QSize chrome = window->size() - m_puzzleView->size();
    // A widget's minimum is a client size, so this chrome leaves the decorations out; geometry()
    // adds them again.
    window->setMinimumSize(dimensions.width() * int(PuzzleWindowSizer::minimumCellSize) + chrome.width(),
        dimensions.height() * int(PuzzleWindowSizer::minimumCellSize) + chrome.height());
    m_ignoreWindowResizeZoomFactor = false;
}

void PuzzleWindowController::cascadeWindow()
{
    if (!isWindowLoaded())
        return;
    // Shared by all controllers. It becomes null when that window is destroyed, and the next
    // window is then placed as if it were the first.
    static QPointer<QWidget> s_lastPlacedWindow;
    QWidget *window = this->window();
    const auto screen = platform::screenGeometry(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry;
    QRect frame(QPoint(0, 0), platform::windowFrame(window).size() + (window->isVisible() ? QSize() : frameDecorations()));
    QWidget *previous = s_lastPlacedWindow;
    // A last window that is hidden, gone or this very window gives no point to step from, so the
    // frame is centred. A frame larger than the area starts at the area's edge, since the offset
    // is never below 0.
    if (previous && previous != window && previous->isVisible()) {
        // A previous window at (100, 80) puts this one at (124, 104). The whole frame must lie in
        // the area, otherwise the cascade begins again at its corner.
        frame.moveTopLeft(platform::windowFrame(previous).topLeft() + QPoint(CascadeStep, CascadeStep));
        if (!area.contains(frame))
            frame.moveTopLeft(area.topLeft());
    } else {
        // A little above the middle, as centred windows stand.
        frame.moveTopLeft(QPoint(area.x() + std::max(0, (area.width() - frame.width()) / 2), area.y() + std::max(0, (area.height() - frame.height()) / 3)));
    }
    // Qt's move() places the frame's corner, not the client area's, which matches the frame worked
    // out above.
    window->move(frame.topLeft());
    s_lastPlacedWindow = window;
}

void PuzzleWindowController::fitOnScreenOnceFramed()
{
    if (!isWindowLoaded() || m_fullScreen)
        return;
    QWidget *window = this->window();
    const auto screen = platform::screenGeometry(window);
    if (!screen)
        return;
    // The window was sized before it had its window manager's frame (and the menu bar it gets when shown):
    // with them it may stand out of the screen. Fewer points per cell, then back inside the screen.
    const QRect area = screen->availableGeometry;
    QRect frame = platform::windowFrame(window);
    if (area.contains(frame))
        return;
    if (frame.width() > area.width() || frame.height() > area.height()) {
        // Run again now that the real decorations are known: the chrome is larger, so the cell may
        // come out smaller.
        adaptWindowSizeToIntegralPuzzleSize();
        // The sizer keeps state between calls. It is reset before constraining and then given the
        // size actually reached, so later proposals start from this frame.
        m_sizer.reset(QSizeF(0, 0));
        constrainWindowFrame();
        m_sizer.reset(QSizeF(platform::windowFrame(window).size()));
        frame = platform::windowFrame(window);
    }
    // QRect::right() is the last column inside, hence the + 1: in an area from 0 to 1439 a frame
    // 600 wide may start at 840 at most. The inner max keeps the upper bound from falling below
    // the lower one, which std::clamp requires; a frame that is still too wide stands at the left
    // edge.
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
    window->move(frame.topLeft());
}

// The top left corner stays where it is; only the size is snapped.
void PuzzleWindowController::constrainWindowFrame()
{
    if (!isWindowLoaded())
        return;
    QRect frame = platform::windowFrame(window());
    frame.setSize(constrainedWindowSizeForProposedSize(QSizeF(frame.size())).toSize());
    setWindowFrame(frame);
}

void PuzzleWindowController::applyWindowManagerHints()
{
    if (!isWindowLoaded() || !m_puzzleView)
        return;
    // While the user drags, the window manager steps the size by one point per cell each way; the chrome and
    // the grid lines are the base.
    QWidget *window = this->window();
    const QSize dimensions = currentPuzzleDimensions();
    // Read from the present layout, so this must run after layOutNow().
    const QSize chrome = window->size() - m_puzzleView->size();
    const int lineWidth = int(std::ceil(m_puzzleView->puzzleGridLineWidth()));
    // For a grid of 15 by 13 the window grows in steps of 15 by 13, which adds exactly one point
    // to every cell and keeps the cells square.
    window->setSizeIncrement(dimensions);
    window->setBaseSize(chrome + QSize(lineWidth, lineWidth));
}

// Snaps first and reads the zoom afterwards, so the stored preference belongs to a whole cell size
// and not to the size the drag ended at. In full screen nothing is snapped or stored.
void PuzzleWindowController::userResizeSettled()
{
    if (!isWindowLoaded() || m_fullScreen)
        return;
    constrainWindowFrame();
    // The user's resize is the user's zoom: the next window opens at it.
    if (m_puzzleView && !m_ignoreWindowResizeZoomFactor)
        platform::UserDefaults::standard().setValue(kUserPreferredZoomFactorKey, m_puzzleView->zoomFactor());
}

QRect PuzzleWindowController::standardFrameForDefaultFrame(const QRect &defaultFrame)
{
    // The flag reaches the sizer through geometry(), so it must be set around the call and cleared
    // right after it; ordinary resizes must not be treated as zooms.
    m_isZooming = true;
    const QSizeF size = constrainedWindowSizeForProposedSize(QSizeF(defaultFrame.size()));
    m_isZooming = false;
    // A default frame 1440 wide at x 0 with a constrained width of 1000 gives x 220.
    return QRect(int(defaultFrame.x() + (defaultFrame.width() - size.width()) * 0.5), defaultFrame.y(), int(size.width()), int(size.height()));
}

bool PuzzleWindowController::windowShouldZoomToFrame(const QRect &frame)
{
    m_isZooming = true;
    const QSizeF size = constrainedWindowSizeForProposedSize(QSizeF(frame.size()));
    m_isZooming = false;
    return size == QSizeF(frame.size());
}

// Asks with the same changes zoomBy() applies. One step in a grid of 15 columns and 13 rows is 60
// points of width and 52 of height; a negative step shrinks by as much. The height goes first in
// the call.
bool PuzzleWindowController::canZoomBy(int step)
{
    if (!isWindowLoaded())
        return false;
    const QSize dimensions = currentPuzzleDimensions();
    return ktCanResizeVerticallyBy(window(), step * ZoomStep * dimensions.height(), step * ZoomStep * dimensions.width());
}

void PuzzleWindowController::zoomBy(int step)
{
    if (!isWindowLoaded())
        return;
    const QSize dimensions = currentPuzzleDimensions();
    QWidget *window = this->window();
    const int heightChange = step * ZoomStep * dimensions.height();
    const int widthChange = step * ZoomStep * dimensions.width();
    // The kit resizes through this controller's size rule, keeping the top edge and spreading the width evenly.
    m_lastCodeSetSize = ktSizeForRequestedResize(window, heightChange, widthChange) - (window->frameGeometry().size() - window->size());
    ktResizeWindowVerticallyBy(window, heightChange, widthChange, false);
    layOutNow(window);
    applyWindowManagerHints();
    // Reads back the zoom the grid really has after the resize, so a step that was cut short by a
    // limit is not stored as if it had been taken in full.
    if (m_puzzleView)
        platform::UserDefaults::standard().setValue(kUserPreferredZoomFactorKey, m_puzzleView->zoomFactor());
}

void PuzzleWindowController::enterFullScreen()
{
    if (!isWindowLoaded() || m_fullScreen)
        return;
    QWidget *window = this->window();
    // Taken before the window changes, since afterwards its frame is the full-screen one.
    m_frameBeforeFullScreen = platform::windowFrame(window);
    // Set before the window is shown full screen, so a resize settling meanwhile is left alone,
    // and geometry() already describes full screen when the width is computed below.
    m_fullScreen = true;
    window->showFullScreen();
    layOutNow(window);
    // The grid is centred at the constrained width: the panes take the same width each side.
    const auto screen = platform::screenGeometry(window);
    const QSize screenSize = screen ? screen->frame.size() : window->size();
    const QSizeF size = constrainedWindowSizeForProposedSize(QSizeF(screenSize));
    // On a screen 1920 wide a constrained width of 1100 leaves 410 on each side. A width beyond
    // the screen gives no margin instead of a negative one.
    const int side = std::max(0, int((screenSize.width() - size.width()) * 0.5));
    window->setContentsMargins(side, 0, side, 0);
}

void PuzzleWindowController::exitFullScreen()
{
    if (!isWindowLoaded() || !m_fullScreen)
        return;
    QWidget *window = this->window();
    // Cleared first, so the constraint at the end uses the rules of an ordinary window.
    m_fullScreen = false;
    // The margins would otherwise count as chrome, as the chrome is all of the window that is not
    // grid.
    window->setContentsMargins(0, 0, 0, 0);
    window->showNormal();
    // Without a remembered frame the window keeps what showNormal() gave it, and that is
    // constrained below. A remembered one is constrained too, as the puzzle or the screen may have
    // changed meanwhile.
    if (m_frameBeforeFullScreen.isValid())
        setWindowFrame(m_frameBeforeFullScreen);
    constrainWindowFrame();
}
