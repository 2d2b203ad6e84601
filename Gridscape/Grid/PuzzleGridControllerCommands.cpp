// The solver's menu commands on the grid: check and reveal against the answer key, clear the active word,
// switch the typing direction. A grid in viewing mode is read-only, so none of them changes it.

#include <Gridscape/Grid/PuzzleGridController.h>

#include <Gridscape/Grid/PuzzleGridHost.h>
#include <Gridscape/GridscapeBundle.h>
#include <Gridscape/Preferences/VantrelPreferences.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleNotifications.h>
#include <VantrelFoundation/Model/PuzzleWord.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <KTFoundation/Observers/KTMainActorUndo.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/Core/Undo/UndoManager.h>

using namespace Qt::StringLiterals;

namespace
{

// Shared by clear() and restoreAnswerString(), so that the command and its undo and redo carry one
// name.
QString clearActionName()
{
    return GridscapeLocalizedString(u"Clear"_s);
}

} // namespace

void PuzzleGridController::checkCurrentLetter()
{
    if (m_editingMode == PuzzleViewEditingMode::viewing)
        return;
    // A missing puzzle is not tested here: applyCheck() answers it with the alert.
    // checkEntirePuzzle() differs, returning silently because it needs the puzzle to list the
    // squares.
    applyCheck(QList<GridPosition> {m_selectedSquare});
}

void PuzzleGridController::checkCurrentWord()
{
    if (m_editingMode == PuzzleViewEditingMode::viewing || !m_activeWord)
        return;
    applyCheck(m_activeWord->gridPositions());
}

void PuzzleGridController::checkEntirePuzzle()
{
    if (m_editingMode == PuzzleViewEditingMode::viewing || !m_puzzle)
        return;
    applyCheck(m_puzzle->whiteGridPositions());
}

void PuzzleGridController::revealCurrentLetter()
{
    if (m_editingMode == PuzzleViewEditingMode::viewing)
        return;
    applyReveal(QList<GridPosition> {m_selectedSquare});
}

void PuzzleGridController::revealCurrentWord()
{
    if (m_editingMode == PuzzleViewEditingMode::viewing || !m_activeWord)
        return;
    applyReveal(m_activeWord->gridPositions());
}

void PuzzleGridController::revealEntirePuzzle()
{
    if (m_editingMode == PuzzleViewEditingMode::viewing || !m_puzzle)
        return;
    applyReveal(m_puzzle->whiteGridPositions());
}

void PuzzleGridController::revealIncorrectLetters()
{
    if (m_editingMode == PuzzleViewEditingMode::viewing || !m_puzzle)
        return;
    // The squares are gathered before the reveal, which may change the very marks being read. Only
    // marks count: a wrong letter that has not been checked is not in the list.
    QList<GridPosition> squares;
    const QList<GridPosition> white = m_puzzle->whiteGridPositions();
    for (const GridPosition &square : white) {
        if (m_puzzle->cellStatus(square) == PuzzleCellState::markedIncorrect)
            squares.append(square);
    }
    applyReveal(squares);
}

void PuzzleGridController::applyCheck(const QList<GridPosition> &squares)
{
    if (!m_puzzle || !m_puzzle->hasPuzzleSpecifiedAnswers()) {
        presentAnswersUnavailableAlert();
        return;
    }
    // This reference keeps the checked puzzle alive through its observers. The completion test and
    // the notification below then concern that puzzle, even if an observer has put another one
    // into the grid; this is why applyStep(), which keeps its copy to itself, is not used here.
    const std::shared_ptr<CrosswordPuzzle> puzzle = m_puzzle;
    puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::check(squares)));
    // The squares' marks changed: assistive technologies hear the new descriptions.
    for (const GridPosition &square : squares)
        m_host.accessibilityValueDidChange(square, puzzleFocusDirection());
    setNeedsDisplayInSquares(squares);
    // Posted even when the puzzle was complete before: a check is the solver asking, and the window answers.
    if (puzzle->isCompleteAndCorrect())
        platform::NotificationCenter::defaultCenter().post(PuzzleNotification::completeAndCorrectPuzzle(), static_cast<const void *>(puzzle.get()));
}

void PuzzleGridController::applyReveal(const QList<GridPosition> &squares)
{
    if (!m_puzzle || !m_puzzle->hasPuzzleSpecifiedAnswers()) {
        presentAnswersUnavailableAlert();
        return;
    }
    // Unlike applyCheck(), this method needs nothing from the puzzle after the step and posts no
    // completion notification of its own.
    applyStep(SolvingStep(SolvingStep::Action::reveal(squares)));
    for (const GridPosition &square : squares)
        m_host.accessibilityValueDidChange(square, puzzleFocusDirection());
    setNeedsDisplayInSquares(squares);
}

void PuzzleGridController::presentAnswersUnavailableAlert()
{
    // A grid outside a window has nowhere to show the alert, so there the check or reveal command
    // ends without any effect.
    if (!m_host.hasWindow())
        return;
    m_host.presentAnswersUnavailableAlert(GridscapeLocalizedString(u"Puzzle Answers Unavailable"_s),
        GridscapeLocalizedString(u"The creators of this puzzle did not provide an answer key, so checking and revealing answers is not possible."_s));
}

void PuzzleGridController::clear()
{
    if (m_editingMode == PuzzleViewEditingMode::viewing || !m_puzzle || !m_activeWord)
        return;
    // The word is held by a copy of its own because the undo entry needs it later and the step's
    // observers may change m_activeWord.
    const std::shared_ptr<const PuzzleWord> word = m_activeWord;
    if (platform::UndoManager *undoManager = m_host.undoManager()) {
        // The text must be read before the squares are blanked below; afterwards there would be
        // nothing left to restore. Without an undo manager the word is still cleared, just not
        // undoably.
        const QString previous = m_puzzle->userEnteredAnswer(*word);
        ktRegisterUndoOnMainActor<PuzzleGridController>(
            *undoManager, this, [previous, word](PuzzleGridController &controller) { controller.restoreAnswerString(previous, word); });
        undoManager->setActionName(clearActionName());
    }
    // For a word of 5 squares this passes 5 spaces, which setAnswerString() turns into 5 one-space
    // entries, one for each square.
    setAnswerString(stringForBlankWord(word->length()), *word);
}

// Each call registers its own opposite before writing. After clearing CAT, undo calls this with
// CAT and first registers the text then standing in the word; redo calls it with that text and
// registers CAT again. The two can thus alternate without end.
void PuzzleGridController::restoreAnswerString(const QString &text, const std::shared_ptr<const PuzzleWord> &word)
{
    if (!word)
        return;
    platform::UndoManager *undoManager = m_host.undoManager();
    if (undoManager && m_puzzle) {
        const QString current = m_puzzle->userEnteredAnswer(*word);
        ktRegisterUndoOnMainActor<PuzzleGridController>(
            *undoManager, this, [current, word](PuzzleGridController &controller) { controller.restoreAnswerString(current, word); });
        // The way back keeps the name however often Undo and Redo alternate.
        undoManager->setActionName(clearActionName());
    }
    setAnswerString(text, *word);
    // Writing the text does not turn the cursor. This brings the typing direction back to the
    // restored word's, but only if a word runs that way through the selected square, which itself
    // is not moved.
    if (puzzleFocusDirection() != word->direction())
        setPuzzleFocusDirection(word->direction());
    const QRectF rect = displayRect(*word);
    if (!rect.isNull())
        m_host.setNeedsDisplayInRect(rect);
}

void PuzzleGridController::setAnswerString(const QString &text, const PuzzleWord &word)
{
    if (!m_puzzle)
        return;
    // One character per square: whole code points, so a character outside the basic plane is not split.
    QStringList entries;
    for (const uint character : text.toUcs4()) {
        const char32_t point = char32_t(character);
        entries.append(QString::fromUcs4(&point, 1));
    }
    setAnswerEntries(entries, word);
}

void PuzzleGridController::setAnswerEntries(const QStringList &entries, const PuzzleWord &word)
{
    if (!m_puzzle)
        return;
    const QList<GridPosition> squares = word.gridPositions();
    // The shorter of the two lists decides: AB written into a word of 5 squares sets the first 2
    // and leaves the other 3 alone, and surplus entries are dropped.
    const qsizetype count = std::min<qsizetype>(entries.size(), squares.size());
    QList<SolvingStep::ActionParameter> parameters;
    parameters.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        parameters.append(SolvingStep::ActionParameter {squares.at(i), entries.at(i)});
    // All squares go into one change step, so the model's observers see the word change as a
    // whole, not letter by letter.
    applyStep(SolvingStep(SolvingStep::Action::withParameters(SolvingStep::Action::Kind::change, parameters)));
    // Tested again because the step's observers may have taken the puzzle out of the grid.
    if (!m_puzzle)
        return;
    // Retyping makes sense only in a full word. The test looks at the active word, which need not
    // be the word just written, and ends retyping once that word has a gap, so that the advance
    // may skip filled squares again.
    if (m_userIsRetyping && m_activeWord && m_puzzle->isIncompleteWord(*m_activeWord))
        m_userIsRetyping = false;
    for (const GridPosition &square : squares)
        m_host.accessibilityValueDidChange(square, puzzleFocusDirection());
    setNeedsDisplayInSquares(squares);
    m_host.updateOverlayImages();
}

QString PuzzleGridController::stringForBlankWord(qint64 length)
{
    // A negative length is raised to 0 and gives an empty string; 3 gives three spaces.
    return QString(qsizetype(std::max<qint64>(0, length)), u' ');
}

void PuzzleGridController::changeOrientationBasedOnUserAction()
{
    if (m_editingMode == PuzzleViewEditingMode::viewing)
        return;
    // The viewing-mode test stands here because switchOrientation() does not look at the mode
    // itself.
    switchOrientation();
}

void PuzzleGridController::switchOrientation()
{
    // With no active word the switch goes to down. If no word runs the chosen way through the
    // cursor, the call changes nothing, so the code below asks puzzleFocusDirection() for the
    // direction actually in force.
    setPuzzleFocusDirection(!m_activeWord || m_activeWord->isAcross() ? PuzzleFocusDirection::down : PuzzleFocusDirection::across);
    GridPosition target = m_selectedSquare;
    if (VantrelPreferences::sharedInstance().jumpToBlankAfterDirectionSwitch() && m_puzzle) {
        if (const std::shared_ptr<const PuzzleWord> word = m_puzzle->word(target, puzzleFocusDirection())) {
            // A complete word has no incomplete square, so the cursor then stays where it was.
            if (const auto incomplete = m_puzzle->firstIncompleteGridPosition(*word))
                target = *incomplete;
        }
    }
    if (m_puzzle) {
        setSelectedSquare(target);
        // Set after the selection, because a change of active word ends retyping and would wipe
        // the flag. In a word that is already full it makes the advance go square by square over
        // the filled letters.
        if (m_activeWord && m_puzzle && !m_puzzle->isIncompleteWord(*m_activeWord))
            m_userIsRetyping = true;
    }
    // Reads the member, not target, since without a puzzle target was never selected.
    m_host.accessibilitySelectWordOfSquare(m_selectedSquare);
}
