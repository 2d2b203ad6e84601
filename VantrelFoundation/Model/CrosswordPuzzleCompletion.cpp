// Judging the solver's work: acceptance, incompleteness, completeness, progress and solving time.

#include "CrosswordPuzzle.h"

#include "CrosswordPuzzle_p.h"
#include "PuzzleWord.h"

using crosswordpuzzle::trimmed;

// The larger of the derived and the stored time wins, so 300 derived and 420 stored give 420. Once
// the history holds a timer reset, the derived time alone counts, even when the stored one is
// larger.
double CrosswordPuzzle::coalescedElapsedSolvingTime() const
{
    const double derived = m_solvingHistory.derivedElapsedSolvingTime();
    if (m_solvingHistory.hasTimerReset())
        return derived;
    return std::max(derived, m_solvingHistory.elapsedSolvingTime());
}

void CrosswordPuzzle::resetSolvingTimer()
{
    applySolvingStep(SolvingStep(SolvingStep::Action::resetTimer()));
}

// A three-step value, not a ratio: one letter and all letters but one both give 0.5. Without
// specified answers, a full grid with no square marked incorrect is 1.0. With them,
// isCompleteAndCorrect() decides, so a full grid whose solution cannot be checked stays at 0.5.
double CrosswordPuzzle::completionProgress() const
{
    if (hasNoUserAnswers())
        return 0.0;
    if (!m_hasPuzzleSpecifiedAnswers && incompleteSquares().isEmpty())
        return 1.0;
    return isCompleteAndCorrect() ? 1.0 : 0.5;
}

// Unlike incompleteSquares(), this does not ask whether the square is white, so a blank answer
// counts as incomplete on any kind of square.
bool CrosswordPuzzle::isIncompleteUserAnswer(GridPosition position) const
{
    return trimmed(userEnteredAnswer(position)).isEmpty() || cellStatus(position) == PuzzleCellState::markedIncorrect;
}

QList<GridPosition> CrosswordPuzzle::incompleteSquares() const
{
    QList<GridPosition> squares;
    for (size_t offset = 0; offset < m_squares.size(); ++offset) {
        const Square &square = m_squares[offset];
        if (isWhiteSquareAt(square) && (trimmed(square.entry).isEmpty() || square.status == PuzzleCellState::markedIncorrect))
            squares.append(positionOf(qint64(offset)));
    }
    return squares;
}

// Must use the same condition as incompleteSquares(): this is true exactly when that list would
// not be empty, but it stops at the first hit.
bool CrosswordPuzzle::isIncomplete() const
{
    for (const Square &square : m_squares) {
        if (isWhiteSquareAt(square) && (trimmed(square.entry).isEmpty() || square.status == PuzzleCellState::markedIncorrect))
            return true;
    }
    return false;
}

// The first hit in the order of the word's own positions; nullopt when the word is filled or has
// no positions.
std::optional<GridPosition> CrosswordPuzzle::firstIncompleteGridPosition(const PuzzleWord &word) const
{
    const QList<GridPosition> positions = word.gridPositions();
    for (const GridPosition &position : positions) {
        if (isIncompleteUserAnswer(position))
            return position;
    }
    return std::nullopt;
}

bool CrosswordPuzzle::isIncompleteWord(const PuzzleWord &word) const
{
    return firstIncompleteGridPosition(word).has_value();
}

bool CrosswordPuzzle::isCorrectAnswer(GridPosition position) const
{
    return isAcceptedAnswer(userEnteredAnswer(position), position);
}

bool CrosswordPuzzle::isAcceptedAnswer(const QString &answer, GridPosition position) const
{
    return isAcceptedAt(trimmed(answer), findSquare(position));
}

// The caller trims `entry`; the accepted answers are trimmed here. Off the grid, on a non-white
// square or without answers, only an empty entry passes.
bool CrosswordPuzzle::isAcceptedAt(const QString &entry, const Square *square) const
{
    if (!square || !isWhiteSquareAt(*square) || square->answers.isEmpty())
        return entry.isEmpty();
    for (const QString &accepted : square->answers) {
        if (crosswordpuzzle::equalIgnoringCaseAndDiacritics(entry, trimmed(accepted)))
            return true;
    }
    return false;
}

bool CrosswordPuzzle::isCompleteAndCorrect() const
{
    // Placeholders for a withheld solution and scrambled letters cannot judge anything.
    if (!hasCheckableSolution())
        return false;
    // The kept verdict depends on entries and answers, so changing either must drop it first, or
    // the old result is returned.
    if (m_cachedCompleteAndCorrectValue)
        return *m_cachedCompleteAndCorrectValue;

    bool hasWhiteSquare = false;
    bool hasRealAnswer = false;
    bool result = true;
    for (const Square &square : m_squares) {
        if (!isWhiteSquareAt(square))
            continue;
        hasWhiteSquare = true;
        if (!isAcceptedAt(trimmed(square.entry), &square)) {
            // Stopping early may leave hasRealAnswer unset, which does no harm because it is read
            // only while result is true.
            result = false;
            break;
        }
        hasRealAnswer = hasRealAnswer || crosswordpuzzle::isRealAnswerList(square.answers);
    }
    // A grid whose white squares carry no real answers (none, placeholders or blanks) cannot be judged: left
    // blank it would otherwise count as solved, so that typing a letter and deleting it announced a solved
    // puzzle.
    if (result && hasWhiteSquare && !hasRealAnswer)
        result = false;
    m_cachedCompleteAndCorrectValue = result;
    return result;
}
