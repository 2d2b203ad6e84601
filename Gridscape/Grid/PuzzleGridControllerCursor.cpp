// Cursor movement: one square on or back in the active word, the advance after a letter, the arrow keys
// and the moves between words, with the retyping state that suspends skipping.

#include <Gridscape/Grid/PuzzleGridController.h>

#include <Gridscape/Grid/PuzzleViewDelegate.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <cstdlib>

GridPosition PuzzleGridController::nextUnsolvedSquareForSquare(const PuzzleWord &word, GridPosition baseSquare, bool honoringRetyping) const
{
    if (!m_puzzle || m_puzzle->isIncompleteUserAnswer(baseSquare))
        return baseSquare;
    if (honoringRetyping && m_userIsRetyping)
        return baseSquare;

    // Toward the word's end, then once more from its start. A base square off the word's line would never
    // reach the end square, so the walk is bounded by one round of the word.
    const GridPosition ending = word.endingSquare();
    GridPosition square = baseSquare;
    bool wrapped = false;
    for (qint64 steps = 0; steps <= 2 * word.length() + 1; ++steps) {
        if (square == ending) {
            if (wrapped)
                return baseSquare;
            square = word.startingSquare();
            wrapped = true;
        } else {
            square = word.nextSquare(square);
        }
        if (m_puzzle->isIncompleteUserAnswer(square))
            return square;
    }
    return baseSquare;
}

GridPosition PuzzleGridController::nextUnsolvedSquareFromSquareInActiveWord(GridPosition square) const
{
    if (!m_activeWord || !m_puzzle)
        return square;
    return nextUnsolvedSquareForSquare(*m_activeWord, square, true);
}

bool PuzzleGridController::userDrivenMoveToSquareIfPossible(GridPosition square)
{
    if (!m_puzzle)
        return false;
    if (square.row < m_puzzle->gridHeight() && square.column < m_puzzle->gridWidth() && canSelectSquare(square)) {
        setSelectedSquare(square);
        if (m_activeWord && m_puzzle && !m_puzzle->isIncompleteWord(*m_activeWord))
            m_userIsRetyping = true;
        return true;
    }
    return false;
}

void PuzzleGridController::changeFocusToNextSquare(bool skipToUnsolvedIfAllowed)
{
    if (!m_activeWord || !m_puzzle)
        return;
    const std::shared_ptr<const PuzzleWord> word = m_activeWord;
    const GridPosition next = word->nextSquare(m_selectedSquare);
    GridPosition target = next;
    if (skipToUnsolvedIfAllowed) {
        const GridPosition candidate = nextUnsolvedSquareForSquare(*word, next, true);
        if (PuzzleViewDelegate *delegate = puzzleDelegate()) {
            if (delegate->puzzleViewSkipsToBlankAfterLetterEntry(*this))
                target = candidate;
            if (delegate->puzzleViewSkipsToNextWordAfterFinishingWord(*this) && m_puzzle && !m_puzzle->isIncompleteUserAnswer(candidate) && !m_userIsRetyping) {
                moveFocusToNextWord(*m_puzzle);
                return;
            }
        }
    }
    setSelectedSquare(target);
    if (m_activeWord && m_puzzle && !m_puzzle->isIncompleteWord(*m_activeWord))
        m_userIsRetyping = true;
}

void PuzzleGridController::changeFocusToNextSquare()
{
    if (!m_activeWord || !m_puzzle)
        return;
    setSelectedSquare(m_activeWord->nextSquare(m_selectedSquare));
    if (m_activeWord && m_puzzle && !m_puzzle->isIncompleteWord(*m_activeWord))
        m_userIsRetyping = true;
}

void PuzzleGridController::changeFocusToNextUnsolvedSquare()
{
    changeFocusToNextSquare(true);
}

void PuzzleGridController::changeFocusToPreviousSquare()
{
    if (!m_activeWord || !m_puzzle)
        return;
    setSelectedSquare(m_activeWord->previousSquare(m_selectedSquare));
    if (m_activeWord && m_puzzle && !m_puzzle->isIncompleteWord(*m_activeWord))
        m_userIsRetyping = true;
}

bool PuzzleGridController::userDrivenChangeFocus(qint64 acrossBy, qint64 downBy, bool pauseOnChange)
{
    if (!m_puzzle || (acrossBy == 0 && downBy == 0))
        return false;
    const PuzzleFocusDirection wanted = std::llabs(acrossBy) < std::llabs(downBy) ? PuzzleFocusDirection::down : PuzzleFocusDirection::across;

    GridPosition start = m_selectedSquare;
    if (puzzleFocusDirection() != wanted) {
        switchOrientation();
        // The key press is spent on the switch when it moved the cursor, or when the solver asked to pause
        // on a switch and there was one: where the square has no word the other way, the press moves on, or
        // the arrow would do nothing at all there.
        const bool switched = puzzleFocusDirection() == wanted;
        if (m_selectedSquare != start || (pauseOnChange && switched))
            return userDrivenMoveToSquareIfPossible(m_selectedSquare);
        start = m_selectedSquare;
    }
    if (!m_puzzle)
        return false;

    // Over any run of black squares to the next white square in the line; at the edge the start square is
    // selected again.
    const qint64 width = m_puzzle->gridWidth();
    const qint64 height = m_puzzle->gridHeight();
    GridPosition candidate = start.relativeSquare(acrossBy, downBy);
    while (true) {
        if (canSelectSquare(candidate))
            return userDrivenMoveToSquareIfPossible(candidate);
        candidate = candidate.relativeSquare(acrossBy, downBy);
        if (candidate.column >= width || candidate.row < 0 || candidate.row >= height || candidate.column < 0)
            return userDrivenMoveToSquareIfPossible(start);
    }
}

void PuzzleGridController::moveFocusToNextWord(const CrosswordPuzzle &puzzle)
{
    if (!m_puzzle || !m_activeWord)
        return;
    std::shared_ptr<const PuzzleWord> candidate = puzzle.nextWord(*m_activeWord);
    if (!candidate)
        return;
    const std::shared_ptr<const PuzzleWord> first = candidate;
    if (delegateSkipsToBlankAfterChangingWords() && m_puzzle->isIncomplete()) {
        while (!puzzle.isIncompleteWord(*candidate)) {
            candidate = puzzle.nextWord(*candidate);
            if (!candidate || candidate.get() == first.get()) {
                candidate = first;
                break;
            }
        }
    }
    GridPosition square = candidate->startingSquare();
    if (delegateSkipsToBlankAfterChangingWords()) {
        if (const auto incomplete = puzzle.firstIncompleteGridPosition(*candidate))
            square = *incomplete;
    }
    changeFocusToWord(candidate, square);
}

void PuzzleGridController::moveFocusToPreviousWord(const CrosswordPuzzle &puzzle)
{
    if (!m_puzzle || !m_activeWord)
        return;
    std::shared_ptr<const PuzzleWord> candidate = puzzle.previousWord(*m_activeWord);
    if (!candidate)
        return;
    const std::shared_ptr<const PuzzleWord> first = candidate;
    if (delegateSkipsToBlankAfterChangingWords() && m_puzzle->isIncomplete()) {
        while (!puzzle.isIncompleteWord(*candidate)) {
            candidate = puzzle.previousWord(*candidate);
            if (!candidate || candidate.get() == first.get()) {
                candidate = first;
                break;
            }
        }
    }
    GridPosition square = candidate->startingSquare();
    if (delegateSkipsToBlankAfterChangingWords()) {
        if (const auto incomplete = puzzle.firstIncompleteGridPosition(*candidate))
            square = *incomplete;
    }
    changeFocusToWord(candidate, square);
}

void PuzzleGridController::changeFocusToNextWord()
{
    if (const std::shared_ptr<CrosswordPuzzle> puzzle = m_puzzle)
        moveFocusToNextWord(*puzzle);
}

void PuzzleGridController::changeFocusToPreviousWord()
{
    if (const std::shared_ptr<CrosswordPuzzle> puzzle = m_puzzle)
        moveFocusToPreviousWord(*puzzle);
}
