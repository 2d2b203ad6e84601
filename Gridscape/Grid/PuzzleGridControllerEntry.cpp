// Answer entry: every change to one square, with its undo, its solving step, the check of marked squares,
// the follow-up of a letter, and the two clearing keys built on it.

#include <Gridscape/Grid/PuzzleGridController.h>

#include <Gridscape/Grid/PuzzleGridHost.h>
#include <Gridscape/Grid/PuzzleViewDelegate.h>
#include <Gridscape/GridscapeBundle.h>
#include <Gridscape/Preferences/VantrelPreferences.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleWord.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <KTFoundation/Observers/KTMainActorUndo.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Undo/UndoManager.h>

using namespace Qt::StringLiterals;

namespace
{

QString lastSquareEntryActionName()
{
    return GridscapeLocalizedString(u"Last Square Entry"_s);
}

bool isCheckMarked(PuzzleCellState state)
{
    return state == PuzzleCellState::markedIncorrect || state == PuzzleCellState::markedCorrected || state == PuzzleCellState::markedRevealed;
}

} // namespace

void PuzzleGridController::userDrivenSetAnswerString(const QString &text, GridPosition square, bool selectCell)
{
    setSquareText(text, square, selectCell, m_editingMode == PuzzleViewEditingMode::composing ? EntryTarget::answerKey : EntryTarget::solverEntry);
}

void PuzzleGridController::setSquareText(const QString &text, GridPosition square, bool selectCell, EntryTarget target)
{
    if (!m_puzzle)
        return;
    // The step's observers may replace the grid's puzzle; the rest of this entry concerns the one typed into.
    const std::shared_ptr<CrosswordPuzzle> puzzle = m_puzzle;
    const bool composing = target == EntryTarget::answerKey;

    if (composing) {
        registerUndoForSpecifiedAnswers(square, lastSquareEntryActionName());
        puzzle->setPuzzleSpecifiedAnswers(QStringList {text}, square);
        m_host.accessibilityCellTextDidChange(square, text);
    } else {
        registerUndoForSquareEntry(square, lastSquareEntryActionName());
        puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change(square, text)));
        if (text.isEmpty() && m_userIsRetyping && m_activeWord && puzzle->isIncompleteWord(*m_activeWord))
            m_userIsRetyping = false;
        // A marked square is checked again so that its mark follows the new text.
        if (isCheckMarked(puzzle->cellStatus(square)))
            queueCheck(puzzle, square);
        // Before the cursor moves on: a screen reader hears the new text while the square still has the focus.
        m_host.accessibilityCellTextDidChange(square, text);
        if (!text.isEmpty())
            userEnteredAnswer(square);
    }

    if (selectCell)
        setSelectedSquare(square);
    // Only the square changed; the overlay pictures ask for a whole redraw themselves when they change.
    setNeedsDisplayInSquare(square);
    m_host.updateOverlayImages();
}

void PuzzleGridController::userEnteredAnswer(GridPosition square)
{
    if (!m_puzzle)
        return;
    if (m_activeWord && square == m_activeWord->endingSquare())
        m_userIsRetyping = false;

    const VantrelPreferences &preferences = VantrelPreferences::sharedInstance();
    if (preferences.autoIndicateIncorrectLetter() && !m_puzzle->isScrambled() && m_puzzle->hasPuzzleSpecifiedAnswers())
        queueCheck(m_puzzle, square);

    if (preferences.advanceFocusAfterEntry()) {
        if (preferences.advanceToNextUnsolvedWhenAdvancing())
            changeFocusToNextSquare(true);
        else
            changeFocusToNextSquare();
    }
    m_host.accessibilityValueDidChange(square, puzzleFocusDirection());
}

void PuzzleGridController::queueCheck(const std::shared_ptr<CrosswordPuzzle> &puzzle, GridPosition square)
{
    // After the current event, so the cursor has moved on before the check's own notifications arrive. The
    // check belongs to the puzzle the letter went into, even if the grid shows another one by then.
    platform::MainQueue::async([controller = QPointer<PuzzleGridController>(this), puzzle, square] {
        puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::check(QList<GridPosition> {square})));
        if (controller && controller->puzzle() == puzzle)
            controller->setNeedsDisplayInSquare(square);
    });
}

void PuzzleGridController::registerUndoForSquareEntry(GridPosition square, const QString &actionName)
{
    platform::UndoManager *undoManager = m_host.undoManager();
    if (!m_puzzle || !undoManager)
        return;
    // The undo restores the solver's entry whatever the editing mode is by the time it runs.
    const QString previous = m_puzzle->userEnteredAnswer(square);
    ktRegisterUndoOnMainActor<PuzzleGridController>(*undoManager, this,
        [previous, square](PuzzleGridController &controller) { controller.setSquareText(previous, square, true, EntryTarget::solverEntry); });
    undoManager->setActionName(actionName);
}

// While composing, an entry replaces the square's accepted answers, so its undo must put back the whole
// list: restoring the solver's entry instead would write it into the answer key.
void PuzzleGridController::registerUndoForSpecifiedAnswers(GridPosition square, const QString &actionName)
{
    platform::UndoManager *undoManager = m_host.undoManager();
    if (!m_puzzle || !undoManager)
        return;
    const QStringList previous = m_puzzle->puzzleSpecifiedAnswers(square);
    ktRegisterUndoOnMainActor<PuzzleGridController>(
        *undoManager, this, [previous, square](PuzzleGridController &controller) { controller.restorePuzzleSpecifiedAnswers(previous, square); });
    undoManager->setActionName(actionName);
}

void PuzzleGridController::restorePuzzleSpecifiedAnswers(const QStringList &answers, GridPosition square)
{
    if (!m_puzzle)
        return;
    registerUndoForSpecifiedAnswers(square, lastSquareEntryActionName());
    m_puzzle->setPuzzleSpecifiedAnswers(answers, square);
    setSelectedSquare(square);
    m_host.accessibilityCellTextDidChange(square, answers.isEmpty() ? QString() : answers.constFirst());
    setNeedsDisplayInSquare(square);
}

void PuzzleGridController::deleteContent(GridPosition square)
{
    userDrivenSetAnswerString(QString(), square, false);
}

void PuzzleGridController::performDeleteAndMoveForwardAction()
{
    if (!m_activeWord)
        return;
    const std::shared_ptr<const PuzzleWord> word = m_activeWord;
    if (word->nextSquare(m_selectedSquare) == m_selectedSquare && m_puzzle && m_puzzle->isBlankUserAnswer(m_selectedSquare)) {
        // A blank last square: the space bar moves on to the next word instead of clearing.
        const std::shared_ptr<const PuzzleWord> next = m_puzzle->nextWord(*word);
        if (!next)
            return;
        GridPosition square = next->startingSquare();
        if (delegateSkipsToBlankAfterChangingWords()) {
            if (const auto incomplete = m_puzzle->firstIncompleteGridPosition(*next))
                square = *incomplete;
        }
        changeFocusToWord(next, square);
        return;
    }
    userDrivenSetAnswerString(QString(), m_selectedSquare, false);
    changeFocusToNextSquare();
}

void PuzzleGridController::performDeleteAndMoveBackwardAction()
{
    if (!m_activeWord)
        return;
    const std::shared_ptr<const PuzzleWord> word = m_activeWord;
    if (word->previousSquare(m_selectedSquare) == m_selectedSquare && m_puzzle && m_puzzle->isBlankUserAnswer(m_selectedSquare)) {
        // A blank first square: Delete goes back to the previous word's last square without clearing it.
        const std::shared_ptr<const PuzzleWord> previous = m_puzzle->previousWord(*word);
        if (previous)
            changeFocusToWord(previous, previous->endingSquare());
        return;
    }
    userDrivenSetAnswerString(QString(), m_selectedSquare, false);
    changeFocusToPreviousSquare();
}
