// The grid's state: the puzzle shown, the delegate, the editing mode, geometry in the host's view and the
// letter font size.

#include <Gridscape/Grid/PuzzleGridController.h>

#include <Gridscape/Grid/AutoIncorrectSweep_p.h>
#include <Gridscape/Grid/PuzzleGridHost.h>
#include <Gridscape/Grid/PuzzleViewDelegate.h>
#include <Gridscape/Logging.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

PuzzleGridController::PuzzleGridController(PuzzleGridHost &host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
    // The host may still be under construction (the view makes its controller in its own constructor), so
    // nothing here asks it anything; the view fits the font once it has a size.
    AutoIncorrectSweep::instance().add(this);
}

PuzzleGridController::~PuzzleGridController()
{
    // remove() finds the entry by comparing pointers, which still works here because QPointer is
    // cleared later, in QObject's own destructor.
    AutoIncorrectSweep::instance().remove(this);
    // The timer is shared, so releasing this reference need not end it; invalidating it keeps it
    // from firing for a controller that is gone.
    if (m_directClueDismissalTimer)
        m_directClueDismissalTimer->invalidate();
}

void PuzzleGridController::setPuzzle(std::shared_ptr<CrosswordPuzzle> puzzle)
{
    // A multi-letter entry belongs to the puzzle it was typed over: commit it there before the puzzle goes.
    endSpecialAnswerEntry();
    m_puzzle = std::move(puzzle);
    if (!m_puzzle)
        return;
    // The square size follows from the new puzzle's column and row counts, so this must come after
    // m_puzzle is set: going from 15 to 21 columns in the same view needs a smaller letter.
    // Recording the size next keeps refitFontIfCellSizeChanged() from fitting again until the size
    // really changes.
    adjustFontSizeForCurrentCellSize();
    m_cellSizeForCurrentInterface = cellSize();

    const std::shared_ptr<PuzzleClue> first = m_puzzle->firstClue();
    // The old word is stored before it is replaced, because activeWordDidChange() works from the
    // pair of old and new words.
    m_lastActiveWord = m_activeWord;
    m_activeWord = first ? first->gridWord() : nullptr;
    activeWordDidChange();
    // Selected after the word is active: the selection prefers the word in the current direction,
    // and that direction comes from the active word. Without a first clue the word is null and the
    // cursor goes to column 0, row 0.
    setSelectedSquare(m_activeWord ? m_activeWord->startingSquare() : GridPosition {0, 0});

    m_host.accessibilityLayoutDidChange();
    m_host.updateOverlayImages();
    m_host.setNeedsDisplay();
}

PuzzleViewDelegate *PuzzleGridController::puzzleDelegate() const
{
    // m_delegate is a raw pointer that nothing resets when the delegate dies; m_delegateObject, a
    // QPointer to the same object, turns null then and decides whether the raw pointer may be
    // used. Go through this getter instead of reading m_delegate.
    return m_delegateObject ? m_delegate : nullptr;
}

void PuzzleGridController::setPuzzleDelegate(PuzzleViewDelegate *delegate)
{
    // The delegate is held weakly, which Qt can only do for QObjects: a delegate that is not one would be a
    // dangling pointer waiting to happen, so it is refused.
    QObject *object = dynamic_cast<QObject *>(delegate);
    // The assertion stops debug builds only; in other builds a refused delegate is logged and also
    // clears the one set before.
    Q_ASSERT_X(!delegate || object, "PuzzleGridController::setPuzzleDelegate", "the delegate must be a QObject");
    if (delegate && !object)
        qCWarning(lcGridscape) << "ignoring a grid delegate that is not a QObject";
    // Both members must change together, since puzzleDelegate() judges one by the other.
    m_delegateObject = object;
    m_delegate = object ? delegate : nullptr;
}

void PuzzleGridController::configureForViewingMode()
{
    m_editingMode = PuzzleViewEditingMode::viewing;
    m_highlightsFocusedWord = false;
    if (m_activeWord)
        setNeedsDisplayInWord(*m_activeWord);
}

void PuzzleGridController::setHighlightsFocusedWord(bool highlights)
{
    m_highlightsFocusedWord = highlights;
    if (m_activeWord)
        setNeedsDisplayInWord(*m_activeWord);
}

std::shared_ptr<PuzzleClue> PuzzleGridController::activeClue() const
{
    if (!m_activeWord)
        return nullptr;
    return clue(*m_activeWord);
}

std::shared_ptr<PuzzleClue> PuzzleGridController::clue(const PuzzleWord &word) const
{
    if (!m_puzzle)
        return nullptr;
    // Looked up by start and direction, not by the word object, so a word kept from another puzzle
    // would be resolved by its position in the present one.
    return m_puzzle->clueForWord(word.startingSquare(), word.direction());
}

void PuzzleGridController::postNotification(const QString &name)
{
    // The sender is the one the host names, not this controller, so observers that filter by
    // sender must register with the host's.
    platform::NotificationCenter::defaultCenter().post(name, m_host.notificationSender());
}

// Needs a puzzle: m_puzzle is dereferenced without a test, so callers check it first. After the
// call m_puzzle may be null or another puzzle, and a caller that goes on using it must test it
// again, as setAnswerEntries() does.
void PuzzleGridController::applyStep(const SolvingStep &step)
{
    // The step's observers may drop the last outside reference to the puzzle, or replace it in this grid.
    const std::shared_ptr<CrosswordPuzzle> puzzle = m_puzzle;
    puzzle->applySolvingStep(step);
}

bool PuzzleGridController::delegateSkipsToBlankAfterChangingWords()
{
    PuzzleViewDelegate *delegate = puzzleDelegate();
    return delegate && delegate->puzzleViewSkipsToBlankAfterChangingWords(*this);
}

QSizeF PuzzleGridController::cellSize() const
{
    const qint64 width = m_puzzle ? m_puzzle->gridWidth() : 0;
    const qint64 height = m_puzzle ? m_puzzle->gridHeight() : 0;
    const QSizeF frame = m_host.viewSize();
    // Square size and line width depend on each other. The circle is broken by choosing the line
    // width from a magnitude worked out from the view's size and the column count alone, then
    // computing the squares with that width.
    const double lineWidth = m_host.puzzleGridLineWidthForCellMagnitude(PuzzleGridGeometry::cellMagnitudeForLineWidth(frame, width));
    return PuzzleGridGeometry::cellSize(frame, width, height, m_host.backingScale(), lineWidth);
}

double PuzzleGridController::puzzleGridLineWidth() const
{
    // This starts from the finished square width, whereas cellSize() has to start from a
    // provisional magnitude.
    return m_host.puzzleGridLineWidthForCellMagnitude(cellSize().width());
}

QRectF PuzzleGridController::displayRect(GridPosition square) const
{
    return PuzzleGridGeometry::displayRect(square, cellSize(), m_host.backingScale());
}

QRectF PuzzleGridController::displayRect(const PuzzleWord &word) const
{
    return displayRect(word.gridPositions());
}

QRectF PuzzleGridController::displayRect(const QList<GridPosition> &squares) const
{
    return PuzzleGridGeometry::displayRect(squares, cellSize(), m_host.backingScale());
}

QRectF PuzzleGridController::insetDisplayRect(GridPosition square) const
{
    return PuzzleGridGeometry::insetDisplayRect(square, cellSize(), m_host.backingScale());
}

PuzzleGridGeometry::IndexRange PuzzleGridController::rowRange(const QRectF &rect) const
{
    return PuzzleGridGeometry::rowRange(rect, cellSize(), m_puzzle ? m_puzzle->gridHeight() : 0);
}

PuzzleGridGeometry::IndexRange PuzzleGridController::columnRange(const QRectF &rect) const
{
    return PuzzleGridGeometry::columnRange(rect, cellSize(), m_puzzle ? m_puzzle->gridWidth() : 0);
}

QList<GridPosition> PuzzleGridController::gridPositions() const
{
    return m_puzzle ? m_puzzle->gridPositions() : QList<GridPosition>();
}

void PuzzleGridController::setNeedsDisplayInSquare(GridPosition square)
{
    const QRectF rect = displayRect(square);
    // QRectF::isNull() is true only when width and height are both zero, so a rectangle with just
    // one of them zero is still passed on.
    if (!rect.isNull())
        m_host.setNeedsDisplayInRect(rect);
}

void PuzzleGridController::setNeedsDisplayInSquares(const QList<GridPosition> &squares)
{
    // One rectangle spans all the squares: for the opposite corners of a 15 by 15 grid, the whole
    // grid is redrawn.
    const QRectF rect = displayRect(squares);
    if (!rect.isNull())
        m_host.setNeedsDisplayInRect(rect);
}

void PuzzleGridController::setNeedsDisplayInWord(const PuzzleWord &word)
{
    setNeedsDisplayInSquares(word.gridPositions());
}

void PuzzleGridController::adjustFontSizeForCurrentCellSize()
{
    const QSizeF size = cellSize();
    // A view not laid out yet has no usable square size; the font size then stays as it was.
    if (size.width() == 0 || size.height() == 0)
        return;
    m_fontPointSize = PuzzleGridGeometry::fittedLetterFontPointSize(m_fontPointSize, size.width());
}

bool PuzzleGridController::refitFontIfCellSizeChanged()
{
    const QSizeF size = cellSize();
    // The stored size starts as QSizeF's default of -1 by -1, so the first call with a laid-out
    // view counts as a change. QSizeF compares approximately, which keeps tiny rounding
    // differences from causing a refit.
    if (size == m_cellSizeForCurrentInterface)
        return false;
    adjustFontSizeForCurrentCellSize();
    m_cellSizeForCurrentInterface = size;
    return true;
}
