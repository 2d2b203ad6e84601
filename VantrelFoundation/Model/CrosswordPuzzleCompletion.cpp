// Judging the solver's work: acceptance, incompleteness, completeness, progress and solving time.

#include "CrosswordPuzzle.h"

#include "CrosswordPuzzle_p.h"
#include "PuzzleWord.h"

using crosswordpuzzle::trimmed;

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

double CrosswordPuzzle::completionProgress() const
{
    if (hasNoUserAnswers())
        return 0.0;
    if (!m_hasPuzzleSpecifiedAnswers && incompleteSquares().isEmpty())
        return 1.0;
    return isCompleteAndCorrect() ? 1.0 : 0.5;
}

bool CrosswordPuzzle::isIncompleteUserAnswer(GridPosition position) const
{
    return trimmed(userEnteredAnswer(position)).isEmpty() || cellStatus(position) == PuzzleCellState::markedIncorrect;
}

QList<GridPosition> CrosswordPuzzle::incompleteSquares() const
{
    QList<GridPosition> squares;
    for (qint64 row = 0; row < m_gridSize.height; ++row) {
        for (qint64 column = 0; column < m_gridSize.width; ++column) {
            const GridPosition position {column, row};
            if (isWhiteSquare(position) && isIncompleteUserAnswer(position))
                squares.append(position);
        }
    }
    return squares;
}

bool CrosswordPuzzle::isIncomplete() const
{
    for (qint64 row = 0; row < m_gridSize.height; ++row) {
        for (qint64 column = 0; column < m_gridSize.width; ++column) {
            const GridPosition position {column, row};
            if (isWhiteSquare(position) && isIncompleteUserAnswer(position))
                return true;
        }
    }
    return false;
}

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
    const QString entry = trimmed(answer);
    if (!isWhiteSquare(position))
        return entry.isEmpty();
    const auto it = m_puzzleSpecifiedAnswers.constFind(position);
    if (it == m_puzzleSpecifiedAnswers.cend() || it->isEmpty())
        return entry.isEmpty();
    for (const QString &accepted : *it) {
        if (crosswordpuzzle::equalIgnoringCaseAndDiacritics(entry, trimmed(accepted)))
            return true;
    }
    return false;
}

bool CrosswordPuzzle::isCompleteAndCorrect() const
{
    if (m_isScrambled)
        return false;
    if (m_cachedCompleteAndCorrectValue)
        return *m_cachedCompleteAndCorrectValue;

    static const QString placeholder = QStringLiteral("X");
    bool hasWhiteSquare = false;
    bool hasRealAnswer = false;
    bool result = true;
    for (qint64 row = 0; row < m_gridSize.height && result; ++row) {
        for (qint64 column = 0; column < m_gridSize.width; ++column) {
            const GridPosition position {column, row};
            if (!isWhiteSquare(position))
                continue;
            hasWhiteSquare = true;
            if (!isCorrectAnswer(position)) {
                result = false;
                break;
            }
            const QStringList answers = m_puzzleSpecifiedAnswers.value(position);
            hasRealAnswer
                = hasRealAnswer || answers.size() >= 2 || (answers.size() == 1 && !answers.constFirst().isEmpty() && answers.constFirst() != placeholder);
        }
    }
    // A grid whose white squares carry no real answers cannot be judged: left blank (or filled with the
    // placeholder) it would otherwise count as solved, so that typing a letter and deleting it announced a
    // solved puzzle.
    if (result && hasWhiteSquare && !hasRealAnswer)
        result = false;
    m_cachedCompleteAndCorrectValue = result;
    return result;
}
