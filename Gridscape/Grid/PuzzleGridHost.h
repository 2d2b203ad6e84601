#pragma once

#include <Gridscape/gridscape_export.h>

#include <VantrelFoundation/Model/GridPosition.h>
#include <VantrelFoundation/Model/PuzzleFocusDirection.h>

#include <QRectF>
#include <QSizeF>
#include <QString>

class PuzzleWord;

namespace platform
{
class UndoManager;
}

/**
 * What the grid's rules need from the view that shows them. The grid view implements it; tests implement it
 * with counters. Every member is called on the main thread, from inside PuzzleGridController.
 *
 * The rules never draw, present or speak themselves: they compute the rectangles to redraw and say what
 * happened, and the host turns that into repaints, the system beep, an alert, the floating multi-letter
 * field and accessibility notifications. The accessibility and overlay-image members do nothing unless the
 * host overrides them.
 */
class GRIDSCAPE_EXPORT PuzzleGridHost
{
public:
    virtual ~PuzzleGridHost();

    /** @name Geometry
     * @{ */
    /** The view's size in device-independent pixels. */
    virtual QSizeF viewSize() const = 0;
    /** Device pixels per device-independent pixel of the view (devicePixelRatioF). */
    virtual double backingScale() const = 0;
    /**
     * The width of the grid's lines for squares \a cellMagnitude wide: PuzzleGridGeometry::puzzleGridLineWidth()
     * at the backing scale, unless the host draws lines of its own width.
     */
    virtual double puzzleGridLineWidthForCellMagnitude(double cellMagnitude) const;
    /** @} */

    /** @name Redisplay
     * @{ */
    /** Marks a rectangle of the view, in view coordinates, for redrawing. Never called with a null rectangle. */
    virtual void setNeedsDisplayInRect(const QRectF &rect) = 0;
    /** Marks the whole view for redrawing. */
    virtual void setNeedsDisplay() = 0;
    /** @} */

    /** The system beep: the answer to a key the grid cannot use. */
    virtual void beep() = 0;
    /** Whether the view is in a window; alerts and the multi-letter field need one. */
    virtual bool hasWindow() const = 0;
    /** The undo manager the grid registers its changes with; null when there is none. */
    virtual platform::UndoManager *undoManager() = 0;

    /** Presents the alert saying the puzzle has no answer key, window-modal on the view's window, with one button. */
    virtual void presentAnswersUnavailableAlert(const QString &title, const QString &message) = 0;

    /** @name Multi-letter entry
     * The floating field reports its text through PuzzleGridController::specialAnswerInputDidEnd() whenever
     * an entry ends, by dismissal or by itself; there is no separate cancel.
     * @{ */
    /** Shows the floating field over \a square, starting with \a initialValue. */
    virtual void presentSpecialAnswerInput(GridPosition square, const QString &initialValue) = 0;
    /** Closes the field; its text then arrives through PuzzleGridController::specialAnswerInputDidEnd(). */
    virtual void dismissSpecialAnswerInput() = 0;
    /** Makes the view's window the key window and brings it to the front (after the field closed). */
    virtual void makeWindowKeyAndOrderFront() { }
    /** @} */

    /** Brings the overlay pictures up to date (the solved picture may now apply). */
    virtual void updateOverlayImages() { }

    /** @name Accessibility
     * @{ */
    /** The layout of the grid's accessibility elements changed (new puzzle, new typing direction, new size): rebuild them and say so. */
    virtual void accessibilityLayoutDidChange() { }
    /** The cursor moved (or was set again): move the accessibility focus (and the screen magnifier) to its square's element. */
    virtual void accessibilityCursorDidMove() { }
    /** A word was made active explicitly: its element, parent of \a square's element, becomes the selected word element. */
    virtual void accessibilitySelectWordOfSquare(GridPosition /*square*/) { }
    /** The entry of \a square changed to \a text (the element's string value). */
    virtual void accessibilityCellTextDidChange(GridPosition /*square*/, const QString & /*text*/) { }
    /** The value of \a square's element changed; \a direction is the word direction its element lies in. */
    virtual void accessibilityValueDidChange(GridPosition /*square*/, PuzzleFocusDirection /*direction*/) { }
    /** @} */

    /**
     * The sender of the grid's notifications (gridscape::PuzzleViewSelectionChangedNotification and
     * gridscape::PuzzleViewFocusDirectionChangedNotification): the view, so observers filter by it.
     */
    virtual const void *notificationSender() const { return this; }
};
