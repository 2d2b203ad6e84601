// Multi-letter entry: a floating field over one square takes several letters, a word or a symbol, and its
// text becomes that square's entry when the field closes, as one entry with one undo step.

#include <Gridscape/Grid/PuzzleGridController.h>

#include <Gridscape/Grid/PuzzleGridHost.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>

void PuzzleGridController::beginSpecialAnswerEntry()
{
    presentSpecialAnswerInput(m_selectedSquare);
}

void PuzzleGridController::presentSpecialAnswerInput(GridPosition square)
{
    if (m_editingMode == PuzzleViewEditingMode::viewing || !m_host.hasWindow())
        return;
    if (m_isPresentingSpecialAnswerInputView) {
        // A second request while the field is open closes it, committing what was typed.
        endSpecialAnswerEntry();
        return;
    }
    const QString initialValue = m_puzzle ? m_puzzle->userEnteredAnswer(square) : QString();
    m_isPresentingSpecialAnswerInputView = true;
    m_specialAnswerSquare = square;
    m_host.presentSpecialAnswerInput(square, initialValue);
}

void PuzzleGridController::endSpecialAnswerEntry()
{
    if (m_isPresentingSpecialAnswerInputView)
        m_host.dismissSpecialAnswerInput();
}

void PuzzleGridController::specialAnswerInputDidEnd(const QString &text)
{
    if (!m_isPresentingSpecialAnswerInputView)
        return;
    m_host.makeWindowKeyAndOrderFront();
    m_isPresentingSpecialAnswerInputView = false;
    // Entries are upper case whichever way they are typed, as single letters are.
    userDrivenSetAnswerString(text.toUpper(), m_specialAnswerSquare, false);
}
