// Squares of the puzzle: positions, attributes, marks, accepted answers and entries.

#include "CrosswordPuzzle.h"

#include "CrosswordPuzzle_p.h"
#include "PuzzleNotifications.h"
#include "PuzzleWord.h"

using crosswordpuzzle::trimmed;

QList<GridPosition> CrosswordPuzzle::gridPositions() const
{
    QList<GridPosition> positions;
    if (m_gridSize.width <= 0 || m_gridSize.height <= 0)
        return positions;
    positions.reserve(m_gridSize.width * m_gridSize.height);
    for (qint64 row = 0; row < m_gridSize.height; ++row) {
        for (qint64 column = 0; column < m_gridSize.width; ++column)
            positions.append(GridPosition {column, row});
    }
    return positions;
}

bool CrosswordPuzzle::isInPuzzleBounds(GridPosition position) const
{
    return position.row >= 0 && position.row < m_gridSize.height && position.column >= 0 && position.column < m_gridSize.width;
}

void CrosswordPuzzle::setCellAttributes(CellAttributeMap attributes)
{
    m_cellAttributes = std::move(attributes);
    forgetCompleteness();
}

PuzzleCellAttributes CrosswordPuzzle::cellAttributes(GridPosition position) const
{
    return m_cellAttributes.value(position, PuzzleCellAttributes::black);
}

void CrosswordPuzzle::setCellAttributes(PuzzleCellAttributes attributes, GridPosition position)
{
    m_cellAttributes.insert(position, attributes);
    forgetCompleteness();
    postIfEnabled(PuzzleNotification::puzzleStatusChanged());
}

void CrosswordPuzzle::addCellAttributes(PuzzleCellAttributes attributes, GridPosition position)
{
    setCellAttributes(cellAttributes(position).unionWith(attributes), position);
}

void CrosswordPuzzle::removeCellAttributes(PuzzleCellAttributes attributes, GridPosition position)
{
    setCellAttributes(cellAttributes(position).subtracting(attributes), position);
}

void CrosswordPuzzle::setIsWhiteSquare(bool white, GridPosition position)
{
    const bool wasEnabled = m_notificationsEnabled;
    m_notificationsEnabled = false;
    PuzzleCellAttributes attributes = cellAttributes(position);
    if (white)
        attributes.insert(PuzzleCellAttributes::white);
    else
        attributes.remove(PuzzleCellAttributes::white);
    m_cellAttributes.insert(position, attributes);
    m_userEnteredAnswers.insert(position, QString());
    storePuzzleSpecifiedAnswers(position, QStringList());
    m_notificationsEnabled = wasEnabled;
}

void CrosswordPuzzle::setAllSquaresToWhite()
{
    const bool wasEnabled = m_notificationsEnabled;
    m_notificationsEnabled = false;
    for (qint64 row = 0; row < m_gridSize.height; ++row) {
        for (qint64 column = 0; column < m_gridSize.width; ++column) {
            const GridPosition position {column, row};
            m_cellAttributes.insert(position, cellAttributes(position).unionWith(PuzzleCellAttributes::white));
            m_userEnteredAnswers.insert(position, QString());
            m_puzzleSpecifiedAnswers.insert(position, QStringList());
        }
    }
    // One recomputation for the whole grid gives what a recomputation per square would have left.
    updateHasPuzzleSpecifiedAnswers();
    m_notificationsEnabled = wasEnabled;
}

bool CrosswordPuzzle::isWhiteSquare(GridPosition position) const
{
    return cellAttributes(position).contains(PuzzleCellAttributes::white);
}

QList<GridPosition> CrosswordPuzzle::whiteGridPositions() const
{
    QList<GridPosition> positions;
    for (qint64 row = 0; row < m_gridSize.height; ++row) {
        for (qint64 column = 0; column < m_gridSize.width; ++column) {
            const GridPosition position {column, row};
            if (isWhiteSquare(position))
                positions.append(position);
        }
    }
    return positions;
}

bool CrosswordPuzzle::isBlackSquare(GridPosition position) const
{
    return !isWhiteSquare(position);
}

void CrosswordPuzzle::setCircled(bool circled, GridPosition position)
{
    const PuzzleCellAttributes current = cellAttributes(position);
    setCellAttributes(circled ? current.unionWith(PuzzleCellAttributes::circled) : current.subtracting(PuzzleCellAttributes::circled), position);
}

bool CrosswordPuzzle::isCircled(GridPosition position) const
{
    return cellAttributes(position).contains(PuzzleCellAttributes::circled);
}

void CrosswordPuzzle::toggleCircle(GridPosition position)
{
    setCircled(!isCircled(position), position);
}

void CrosswordPuzzle::setShaded(bool shaded, GridPosition position)
{
    const PuzzleCellAttributes current = cellAttributes(position);
    setCellAttributes(shaded ? current.unionWith(PuzzleCellAttributes::shaded) : current.subtracting(PuzzleCellAttributes::shaded), position);
}

bool CrosswordPuzzle::isShaded(GridPosition position) const
{
    return cellAttributes(position).contains(PuzzleCellAttributes::shaded);
}

void CrosswordPuzzle::toggleShaded(GridPosition position)
{
    setShaded(!isShaded(position), position);
}

PuzzleCellState CrosswordPuzzle::cellStatus(GridPosition position) const
{
    return m_cellStatus.value(position, PuzzleCellState::none);
}

void CrosswordPuzzle::setCellStatus(PuzzleCellState state, GridPosition position)
{
    m_cellStatus.insert(position, state);
    postIfEnabled(PuzzleNotification::puzzleStatusChanged());
}

void CrosswordPuzzle::clearCellStatus(PuzzleCellState, GridPosition position)
{
    setCellStatus(PuzzleCellState::none, position);
}

bool CrosswordPuzzle::isMarkedIncorrect(GridPosition position) const
{
    return cellStatus(position) == PuzzleCellState::markedIncorrect;
}

void CrosswordPuzzle::setMarkedRevealed(bool revealed, GridPosition position)
{
    if (revealed)
        setCellStatus(PuzzleCellState::markedRevealed, position);
    else if (isMarkedRevealed(position))
        setCellStatus(PuzzleCellState::none, position);
}

bool CrosswordPuzzle::isMarkedRevealed(GridPosition position) const
{
    return cellStatus(position) == PuzzleCellState::markedRevealed;
}

void CrosswordPuzzle::setHasPuzzleSpecifiedAnswers(bool hasAnswers)
{
    m_hasPuzzleSpecifiedAnswers = hasAnswers;
    forgetCompleteness();
}

void CrosswordPuzzle::setPuzzleSpecifiedAnswers(QStringList answers, GridPosition position)
{
    storePuzzleSpecifiedAnswers(position, std::move(answers));
}

namespace
{
// A lone "X" is a placeholder some sources put in every square: such a grid carries no real answers.
bool isRealAnswerList(const QStringList &answers)
{
    static const QString placeholder = QStringLiteral("X");
    return answers.size() >= 2 || (answers.size() == 1 && !answers.constFirst().isEmpty() && answers.constFirst() != placeholder);
}
} // namespace

void CrosswordPuzzle::storePuzzleSpecifiedAnswers(GridPosition position, QStringList answers)
{
    const auto existing = m_puzzleSpecifiedAnswers.constFind(position);
    if (existing != m_puzzleSpecifiedAnswers.cend() && isRealAnswerList(existing.value()))
        --m_realAnswerListCount;
    if (isRealAnswerList(answers))
        ++m_realAnswerListCount;
    m_puzzleSpecifiedAnswers.insert(position, std::move(answers));
    m_hasPuzzleSpecifiedAnswers = m_realAnswerListCount > 0;
    forgetCompleteness();
}

QStringList CrosswordPuzzle::puzzleSpecifiedAnswers(GridPosition position) const
{
    if (!isWhiteSquare(position))
        return {};
    return m_puzzleSpecifiedAnswers.value(position);
}

void CrosswordPuzzle::updateHasPuzzleSpecifiedAnswers()
{
    m_realAnswerListCount = 0;
    for (auto it = m_puzzleSpecifiedAnswers.cbegin(); it != m_puzzleSpecifiedAnswers.cend(); ++it) {
        if (isRealAnswerList(it.value()))
            ++m_realAnswerListCount;
    }
    m_hasPuzzleSpecifiedAnswers = m_realAnswerListCount > 0;
    forgetCompleteness();
}

void CrosswordPuzzle::programmaticSetUserAnswer(const QString &answer, GridPosition position)
{
    m_userEnteredAnswers.insert(position, trimmed(answer));
    forgetCompleteness();
}

void CrosswordPuzzle::setUserAnswers(const QStringList &answers, const QList<GridPosition> &positions)
{
    // Observers of the notifications below may drop the last outside reference to the puzzle.
    const auto keepAlive = weak_from_this().lock();
    const bool wasCompleteAndCorrect = isCompleteAndCorrect();
    const qsizetype count = std::min(answers.size(), positions.size());
    for (qsizetype i = 0; i < count; ++i) {
        const GridPosition position = positions.at(i);
        m_userEnteredAnswers.insert(position, trimmed(answers.at(i)));
        forgetCompleteness();
        const PuzzleCellState mark = cellStatus(position);
        if (mark == PuzzleCellState::markedIncorrect || mark == PuzzleCellState::markedCorrected || mark == PuzzleCellState::markedRevealed) {
            // A marked square is judged again at once, as a recorded check.
            applySolvingStep(SolvingStep(SolvingStep::Action::check(positions)));
        }
    }
    postIfEnabled(PuzzleNotification::puzzleStatusChanged());
    postIfEnabled(PuzzleNotification::puzzleContentChanged());
    if (m_notificationsEnabled && !wasCompleteAndCorrect && isCompleteAndCorrect())
        post(PuzzleNotification::completeAndCorrectPuzzle());
}

void CrosswordPuzzle::setUserAnswer(const QString &answer, GridPosition position)
{
    setUserAnswers(QStringList {answer}, QList<GridPosition> {position});
}

QString CrosswordPuzzle::userEnteredAnswer(GridPosition position) const
{
    if (!isWhiteSquare(position))
        return QString();
    return m_userEnteredAnswers.value(position);
}

QString CrosswordPuzzle::userEnteredAnswer(const PuzzleWord &word) const
{
    QString text;
    const QList<GridPosition> positions = word.gridPositions();
    for (const GridPosition &position : positions) {
        const QString answer = userEnteredAnswer(position);
        text += answer.isEmpty() ? QStringLiteral(" ") : answer;
    }
    return text;
}

bool CrosswordPuzzle::isBlankUserAnswer(GridPosition position) const
{
    return trimmed(userEnteredAnswer(position)).isEmpty();
}

void CrosswordPuzzle::clearUserAnswers()
{
    m_userEnteredAnswers = AnswerMap();
    m_cellStatus = CellStatusMap();
    forgetCompleteness();
    postIfEnabled(PuzzleNotification::puzzleContentCleared());
}

bool CrosswordPuzzle::hasNoUserAnswers() const
{
    for (auto it = m_userEnteredAnswers.cbegin(); it != m_userEnteredAnswers.cend(); ++it) {
        if (!it.value().isEmpty())
            return false;
    }
    return true;
}
