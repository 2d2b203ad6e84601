// Selection, typing direction and active word: the selected square and the word through it stay
// consistent, and every change tells the delegate, the observers and accessibility.

#include <Gridscape/Grid/PuzzleGridController.h>

#include <Gridscape/Grid/PuzzleGridHost.h>
#include <Gridscape/Grid/PuzzleViewDelegate.h>
#include <Gridscape/Preferences/GridscapeKeys.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

namespace
{

// With two directions, one comparison is enough: across gives down, and any other value gives
// across.
PuzzleFocusDirection otherDirection(PuzzleFocusDirection direction)
{
    return direction == PuzzleFocusDirection::across ? PuzzleFocusDirection::down : PuzzleFocusDirection::across;
}

} // namespace

// Selects a square on request, closing any open multi-letter field first. The puzzle is tested
// again afterwards because closing the field hands control to the host, and selectSquare()
// dereferences m_puzzle without a test of its own.
void PuzzleGridController::setSelectedSquare(GridPosition square)
{
    if (!m_puzzle)
        return;
    // A multi-letter entry belongs to the square it began on: commit it before the cursor leaves.
    endSpecialAnswerEntry();
    if (!m_puzzle)
        return;
    selectSquare(square);
}

// Moves the cursor and picks the word through it, preferring the current typing direction and
// falling back to the crossing word. With no word either way the active word becomes null. The
// caller must ensure that m_puzzle is set.
void PuzzleGridController::selectSquare(GridPosition square)
{
    if (square.column < 0 || square.row < 0 || square.row >= m_puzzle->gridHeight() || square.column >= m_puzzle->gridWidth())
        return;

    const PuzzleFocusDirection direction = puzzleFocusDirection();
    std::shared_ptr<const PuzzleWord> word = m_puzzle->word(square, direction);
    if (!word)
        word = m_puzzle->word(square, m_activeWord ? otherDirection(direction) : PuzzleFocusDirection::down);

    // Both squares are marked before m_selectedSquare is overwritten; afterwards the old position
    // would be lost and its highlight would stay on screen.
    setNeedsDisplayInSquare(square);
    setNeedsDisplayInSquare(m_selectedSquare);

    m_selectedSquare = square;
    // The outgoing word must be saved before the new one is stored, because activeWordDidChange()
    // compares these two members.
    m_lastActiveWord = m_activeWord;
    m_activeWord = std::move(word);
    activeWordDidChange();

    if (PuzzleViewDelegate *delegate = puzzleDelegate())
        delegate->squareSelected(square);
    // Sent even when the word stayed the same. If the word changed, activeWordDidChange() has
    // already sent one, so observers can receive two for a single move.
    postNotification(gridscape::PuzzleViewSelectionChangedNotification);

    m_host.accessibilityCursorDidMove();
}

void PuzzleGridController::setActiveWord(std::shared_ptr<const PuzzleWord> word)
{
    m_lastActiveWord = m_activeWord;
    m_activeWord = std::move(word);
    activeWordDidChange();
}

// Expects m_lastActiveWord and m_activeWord to be set already. The local copies keep both words
// alive and fixed while observers run, even if one of them changes the selection.
void PuzzleGridController::activeWordDidChange()
{
    // Words are compared by identity: the puzzle hands out one word object per clue.
    const std::shared_ptr<const PuzzleWord> oldWord = m_lastActiveWord;
    const std::shared_ptr<const PuzzleWord> newWord = m_activeWord;
    const bool changed = bool(oldWord) != bool(newWord) || (oldWord && oldWord.get() != newWord.get());
    if (changed) {
        if (oldWord)
            setNeedsDisplayInWord(*oldWord);
        // Gaining or losing a word counts as a direction change too, even if the direction
        // reported by puzzleFocusDirection() stays across.
        if (!oldWord || !newWord || oldWord->direction() != newWord->direction())
            postNotification(gridscape::PuzzleViewFocusDirectionChangedNotification);
        m_userIsRetyping = false;
        postNotification(gridscape::PuzzleViewSelectionChangedNotification);
    }
    if (newWord)
        setNeedsDisplayInWord(*newWord);
}

PuzzleFocusDirection PuzzleGridController::puzzleFocusDirection() const
{
    return m_activeWord ? m_activeWord->direction() : PuzzleFocusDirection::across;
}

// Turns the cursor in place. When no word runs through the selected square in the wanted
// direction, the current word and direction stay as they are.
void PuzzleGridController::setPuzzleFocusDirection(PuzzleFocusDirection direction)
{
    if (!m_puzzle || direction == puzzleFocusDirection())
        return;
    if (const std::shared_ptr<const PuzzleWord> word = m_puzzle->word(m_selectedSquare, direction))
        changeFocusToWord(word, m_selectedSquare);
}

void PuzzleGridController::togglePuzzleFocusDirection()
{
    setPuzzleFocusDirection(!m_activeWord || m_activeWord->isAcross() ? PuzzleFocusDirection::down : PuzzleFocusDirection::across);
}

void PuzzleGridController::changeFocusToWord(const std::shared_ptr<const PuzzleWord> &word, GridPosition square)
{
    if (!word)
        return;
    // Tested before m_activeWord is replaced, since puzzleFocusDirection() reads the direction
    // from it.
    if (puzzleFocusDirection() != word->direction())
        m_host.accessibilityLayoutDidChange();
    m_lastActiveWord = m_activeWord;
    m_activeWord = word;
    activeWordDidChange();
    // Follows the change of word so that selectSquare() looks first in the new word's direction.
    // Out-of-range squares are rejected there, which is why the next call passes m_selectedSquare
    // rather than the argument.
    setSelectedSquare(square);
    m_host.accessibilitySelectWordOfSquare(m_selectedSquare);
}

// Answers yes when there is no puzzle. selectSquare() does not consult this, so a caller that
// wants to keep off black squares has to ask first.
bool PuzzleGridController::canSelectSquare(GridPosition square) const
{
    return !m_puzzle || !m_puzzle->isBlackSquare(square);
}
