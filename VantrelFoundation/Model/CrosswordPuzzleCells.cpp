// Squares of the puzzle: positions, attributes, marks, accepted answers and entries.

#include "CrosswordPuzzle.h"

#include "CrosswordPuzzle_p.h"
#include "PuzzleNotifications.h"
#include "PuzzleWord.h"

using crosswordpuzzle::trimmed;

// A square lives in one of two stores: m_squares holds the grid as a flat array indexed by
// offsetOf(), and m_outsideSquares holds squares stored for positions the grid does not cover. A
// grid position therefore yields a non-null pointer, while an outside one yields null until
// something has been stored there. The pointer must not be kept across a relayout or an insertion
// into the hash, since either can move the squares.
const CrosswordPuzzle::Square *CrosswordPuzzle::findSquare(GridPosition position) const
{
    const qint64 offset = offsetOf(position);
    if (offset >= 0)
        return &m_squares[size_t(offset)];
    if (m_outsideSquares.isEmpty())
        return nullptr;
    const auto it = m_outsideSquares.constFind(position);
    return it == m_outsideSquares.cend() ? nullptr : &it.value();
}

// Forwards to the const lookup, so unlike slot() it does not create a square for an unknown
// position.
CrosswordPuzzle::Square *CrosswordPuzzle::findSquare(GridPosition position)
{
    return const_cast<Square *>(std::as_const(*this).findSquare(position));
}

// The lookup for writers. Outside the grid, operator[] inserts a default square when the position
// is new, so code that only reads should use findSquare() to avoid growing the hash.
CrosswordPuzzle::Square &CrosswordPuzzle::slot(GridPosition position)
{
    const qint64 offset = offsetOf(position);
    if (offset >= 0)
        return m_squares[size_t(offset)];
    return m_outsideSquares[position];
}

// Changes the grid size while keeping each stored square at its position. A square cut off by a
// smaller grid moves to m_outsideSquares, and comes back into the array when a later size covers
// it again. Squares with HasAnswers are all carried over, so m_realAnswerListCount stays valid
// without a recount.
void CrosswordPuzzle::relayoutSquares(GridSize size)
{
    std::vector<std::pair<GridPosition, Square>> kept;
    for (size_t offset = 0; offset < m_squares.size(); ++offset) {
        Square &square = m_squares[offset];
        // Untouched squares are dropped here because assign() below recreates them. The letter
        // needs its own test, as setting it raises no flag in present.
        if (square.present != 0 || square.gridLetter != 0)
            kept.emplace_back(positionOf(qint64(offset)), std::move(square));
    }
    for (auto it = m_outsideSquares.begin(); it != m_outsideSquares.end(); ++it)
        kept.emplace_back(it.key(), std::move(it.value()));
    // The size may change only after the old offsets have been turned into positions, and must
    // change before slot() is called below, which has to sort the squares by the new bounds.
    m_gridSize = size;
    // Both dimensions are tested because two negative ones would multiply to a positive count: -2
    // by -3 would give 6 squares instead of none.
    m_squares.assign(size_t(size.width > 0 && size.height > 0 ? size.width * size.height : 0), Square());
    m_outsideSquares.clear();
    for (auto &[position, square] : kept)
        slot(position) = std::move(square);
    forgetContent();
}

// Builds a position-keyed table of one field, taking only squares whose flag is raised. The flag
// tells a value that was stored from a default that was never set, so an entry stored as empty
// still appears. Squares outside the grid are included.
template<typename Value, typename Read>
QHash<GridPosition, Value> CrosswordPuzzle::tableOf(quint8 flag, Read &&read) const
{
    QHash<GridPosition, Value> table;
    for (size_t offset = 0; offset < m_squares.size(); ++offset) {
        if (m_squares[offset].present & flag)
            table.insert(positionOf(qint64(offset)), read(m_squares[offset]));
    }
    for (auto it = m_outsideSquares.cbegin(); it != m_outsideSquares.cend(); ++it) {
        if (it->present & flag)
            table.insert(it.key(), read(it.value()));
    }
    return table;
}

// Lists grid squares in offset order, leaving out whatever m_outsideSquares holds.
QList<GridPosition> CrosswordPuzzle::gridPositions() const
{
    QList<GridPosition> positions;
    positions.reserve(qsizetype(m_squares.size()));
    for (size_t offset = 0; offset < m_squares.size(); ++offset)
        positions.append(positionOf(qint64(offset)));
    return positions;
}

bool CrosswordPuzzle::isInPuzzleBounds(GridPosition position) const
{
    return offsetOf(position) >= 0;
}

CrosswordPuzzle::CellAttributeMap CrosswordPuzzle::cellAttributes() const
{
    return tableOf<PuzzleCellAttributes>(Square::HasAttributes, [](const Square &square) { return square.attributes; });
}

// Replaces the whole attribute table: positions missing from the map fall back to black with the
// flag lowered. Entries, answers and marks stay as they are, and no notification is posted from
// here.
void CrosswordPuzzle::setCellAttributes(CellAttributeMap attributes)
{
    for (Square &square : m_squares) {
        square.attributes = PuzzleCellAttributes::black;
        square.present &= ~Square::HasAttributes;
    }
    for (Square &square : m_outsideSquares) {
        square.attributes = PuzzleCellAttributes::black;
        square.present &= ~Square::HasAttributes;
    }
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        storeAttributes(it.key(), it.value());
    // Needed for an empty map, where the loop above never reaches storeAttributes() and its own
    // call.
    forgetContent();
}

// Silent write shared by the setters. It overwrites the full attribute set, so callers that change
// one attribute must pass the others along.
void CrosswordPuzzle::storeAttributes(GridPosition position, PuzzleCellAttributes attributes)
{
    Square &square = slot(position);
    square.attributes = attributes;
    square.present |= Square::HasAttributes;
    forgetContent();
}

PuzzleCellAttributes CrosswordPuzzle::cellAttributes(GridPosition position) const
{
    const Square *square = findSquare(position);
    return square ? square->attributes : PuzzleCellAttributes::black;
}

void CrosswordPuzzle::setCellAttributes(PuzzleCellAttributes attributes, GridPosition position)
{
    storeAttributes(position, attributes);
    postIfEnabled(PuzzleNotification::puzzleStatusChanged());
}

// Reads the current set, merges and writes it back. A position without a square starts from black,
// and the notification is posted even if the merge changes nothing.
void CrosswordPuzzle::addCellAttributes(PuzzleCellAttributes attributes, GridPosition position)
{
    setCellAttributes(cellAttributes(position).unionWith(attributes), position);
}

void CrosswordPuzzle::removeCellAttributes(PuzzleCellAttributes attributes, GridPosition position)
{
    setCellAttributes(cellAttributes(position).subtracting(attributes), position);
}

// Changes the colour and empties the square's entry and answers, while other attributes such as
// circled, and any mark, survive. HasEntry and HasAnswers end up raised, so the square appears in
// both tables with empty values.
void CrosswordPuzzle::setIsWhiteSquare(bool white, GridPosition position)
{
    // The earlier value is saved rather than assumed true, so a caller that has already switched
    // notifications off still finds them off afterwards.
    const bool wasEnabled = m_notificationsEnabled;
    m_notificationsEnabled = false;
    PuzzleCellAttributes attributes = cellAttributes(position);
    if (white)
        attributes.insert(PuzzleCellAttributes::white);
    else
        attributes.remove(PuzzleCellAttributes::white);
    storeAttributes(position, attributes);
    storeEntry(position, QString());
    // Going through this method keeps the count of real answer lists in step and also drops the
    // grid letter.
    storePuzzleSpecifiedAnswers(position, QStringList());
    m_notificationsEnabled = wasEnabled;
}

// Whitens and empties the grid squares only; those in m_outsideSquares keep their contents. Marks
// are not reset.
void CrosswordPuzzle::setAllSquaresToWhite()
{
    const bool wasEnabled = m_notificationsEnabled;
    m_notificationsEnabled = false;
    constexpr quint8 filled = Square::HasAttributes | Square::HasEntry | Square::HasAnswers;
    for (Square &square : m_squares) {
        square.attributes.insert(PuzzleCellAttributes::white);
        square.entry = QString();
        // Written directly, bypassing the running count, which is why the recount after the loop
        // is required.
        square.answers = QStringList();
        square.gridLetter = 0;
        square.present |= filled;
    }
    // One recomputation for the whole grid gives what a recomputation per square would have left.
    updateHasPuzzleSpecifiedAnswers();
    forgetContent();
    m_notificationsEnabled = wasEnabled;
}

bool CrosswordPuzzle::isWhiteSquare(GridPosition position) const
{
    const Square *square = findSquare(position);
    return square && isWhiteSquareAt(*square);
}

QList<GridPosition> CrosswordPuzzle::whiteGridPositions() const
{
    QList<GridPosition> positions;
    for (size_t offset = 0; offset < m_squares.size(); ++offset) {
        if (isWhiteSquareAt(m_squares[offset]))
            positions.append(positionOf(qint64(offset)));
    }
    return positions;
}

// A position with no stored square counts as black, so stepping off the grid looks the same as
// meeting a black square.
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

CrosswordPuzzle::CellStatusMap CrosswordPuzzle::cellStatus() const
{
    return tableOf<PuzzleCellState>(Square::HasStatus, [](const Square &square) { return square.status; });
}

// Replaces all marks without posting a notification, unlike the single-square overload.
void CrosswordPuzzle::setCellStatus(const CellStatusMap &status)
{
    for (Square &square : m_squares) {
        square.status = PuzzleCellState::none;
        square.present &= ~Square::HasStatus;
    }
    for (Square &square : m_outsideSquares) {
        square.status = PuzzleCellState::none;
        square.present &= ~Square::HasStatus;
    }
    for (auto it = status.cbegin(); it != status.cend(); ++it)
        storeStatus(it.key(), it.value());
}

void CrosswordPuzzle::storeStatus(GridPosition position, PuzzleCellState state)
{
    Square &square = slot(position);
    square.status = state;
    square.present |= Square::HasStatus;
}

PuzzleCellState CrosswordPuzzle::cellStatus(GridPosition position) const
{
    const Square *square = findSquare(position);
    return square ? square->status : PuzzleCellState::none;
}

void CrosswordPuzzle::setCellStatus(PuzzleCellState state, GridPosition position)
{
    storeStatus(position, state);
    postIfEnabled(PuzzleNotification::puzzleStatusChanged());
}

// The state argument is ignored: whichever mark the square has is reset. HasStatus stays raised,
// so cellStatus() still lists the position, with the value none.
void CrosswordPuzzle::clearCellStatus(PuzzleCellState, GridPosition position)
{
    setCellStatus(PuzzleCellState::none, position);
}

bool CrosswordPuzzle::isMarkedIncorrect(GridPosition position) const
{
    return cellStatus(position) == PuzzleCellState::markedIncorrect;
}

// Passing false removes only a revealed mark. A square marked incorrect keeps its mark, and
// nothing is posted for it.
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

// Overrides the flag without touching the count, so the value lasts only until the next answer
// store or recount derives it again.
void CrosswordPuzzle::setHasPuzzleSpecifiedAnswers(bool hasAnswers)
{
    m_hasPuzzleSpecifiedAnswers = hasAnswers;
    forgetCompleteness();
}

void CrosswordPuzzle::setPuzzleSpecifiedAnswers(QStringList answers, GridPosition position)
{
    storePuzzleSpecifiedAnswers(position, std::move(answers));
}

CrosswordPuzzle::AnswerListMap CrosswordPuzzle::puzzleSpecifiedAnswers() const
{
    return tableOf<QStringList>(Square::HasAnswers, [](const Square &square) { return square.answers; });
}

// Keeps m_realAnswerListCount exact without scanning the grid. The old list is taken off and the
// new one added: with a count of 3, replacing one real list by another goes 3, 2, 3, while
// replacing it by a list that is not real ends at 2.
void CrosswordPuzzle::storePuzzleSpecifiedAnswers(GridPosition position, QStringList answers)
{
    Square &square = slot(position);
    if ((square.present & Square::HasAnswers) && crosswordpuzzle::isRealAnswerList(square.answers))
        --m_realAnswerListCount;
    // Has to be judged before the move below empties the argument.
    if (crosswordpuzzle::isRealAnswerList(answers))
        ++m_realAnswerListCount;
    square.answers = std::move(answers);
    square.present |= Square::HasAnswers;
    // A letter belongs to the answers it was set with, so it must be set again after new answers
    // are stored.
    square.gridLetter = 0;
    m_hasPuzzleSpecifiedAnswers = m_realAnswerListCount > 0;
    forgetContent();
}

// Hides answers stored on a square that is not white, whereas the table overload returns them.
QStringList CrosswordPuzzle::puzzleSpecifiedAnswers(GridPosition position) const
{
    const Square *square = findSquare(position);
    if (!square || !isWhiteSquareAt(*square))
        return {};
    return square->answers;
}

void CrosswordPuzzle::updateHasPuzzleSpecifiedAnswers()
{
    m_realAnswerListCount = 0;
    for (const Square &square : m_squares) {
        if ((square.present & Square::HasAnswers) && crosswordpuzzle::isRealAnswerList(square.answers))
            ++m_realAnswerListCount;
    }
    for (const Square &square : m_outsideSquares) {
        if ((square.present & Square::HasAnswers) && crosswordpuzzle::isRealAnswerList(square.answers))
            ++m_realAnswerListCount;
    }
    m_hasPuzzleSpecifiedAnswers = m_realAnswerListCount > 0;
    forgetCompleteness();
}

// Zero in gridLetter stands for no letter, so a stored null character would also read as absent.
std::optional<QChar> CrosswordPuzzle::solutionGridLetter(GridPosition position) const
{
    const Square *square = findSquare(position);
    if (!square || square->gridLetter == 0)
        return std::nullopt;
    return QChar(square->gridLetter);
}

void CrosswordPuzzle::setSolutionGridLetter(std::optional<QChar> letter, GridPosition position)
{
    // The letter only matters for squares a file can hold; outside the grid it is not kept.
    const qint64 offset = offsetOf(position);
    if (offset >= 0)
        m_squares[size_t(offset)].gridLetter = letter ? letter->unicode() : 0;
}

// Expects text that is already trimmed, and leaves cached completeness alone, so callers must
// invalidate it themselves. The colour is not checked here; readers hide entries on black squares
// instead.
void CrosswordPuzzle::storeEntry(GridPosition position, QString trimmedEntry)
{
    Square &square = slot(position);
    square.entry = std::move(trimmedEntry);
    square.present |= Square::HasEntry;
}

// Stores an entry without notifications, without judging marked squares again and without
// announcing completion, in contrast to setUserAnswers().
void CrosswordPuzzle::programmaticSetUserAnswer(const QString &answer, GridPosition position)
{
    storeEntry(position, trimmed(answer));
    forgetCompleteness();
}

void CrosswordPuzzle::setUserAnswers(const QStringList &answers, const QList<GridPosition> &positions)
{
    // Observers of the notifications below may drop the last outside reference to the puzzle.
    const auto keepAlive = weak_from_this().lock();
    // Taken before any entry changes, so that completion is announced only on the step from
    // unfinished to solved and not when a solved puzzle is edited and stays solved.
    const bool wasCompleteAndCorrect = isCompleteAndCorrect();
    // Surplus answers or positions are ignored when the lists differ in length.
    const qsizetype count = std::min(answers.size(), positions.size());
    for (qsizetype i = 0; i < count; ++i) {
        const GridPosition position = positions.at(i);
        storeEntry(position, trimmed(answers.at(i)));
        // Must come before the check below, which could otherwise rely on a result computed for
        // the previous entry.
        forgetCompleteness();
        const PuzzleCellState mark = cellStatus(position);
        if (mark == PuzzleCellState::markedIncorrect || mark == PuzzleCellState::markedCorrected || mark == PuzzleCellState::markedRevealed) {
            // A marked square is judged again at once, as a recorded check.
            applySolvingStep(SolvingStep(SolvingStep::Action::check(positions)));
        }
    }
    postIfEnabled(PuzzleNotification::puzzleStatusChanged());
    postIfEnabled(PuzzleNotification::puzzleContentChanged());
    // Evaluated after the two general notifications, so changes made by their observers count
    // towards the result.
    if (m_notificationsEnabled && !wasCompleteAndCorrect && isCompleteAndCorrect())
        post(PuzzleNotification::completeAndCorrectPuzzle());
}

void CrosswordPuzzle::setUserAnswer(const QString &answer, GridPosition position)
{
    setUserAnswers(QStringList {answer}, QList<GridPosition> {position});
}

CrosswordPuzzle::AnswerMap CrosswordPuzzle::userEnteredAnswers() const
{
    return tableOf<QString>(Square::HasEntry, [](const Square &square) { return square.entry; });
}

QString CrosswordPuzzle::userEnteredAnswer(GridPosition position) const
{
    const Square *square = findSquare(position);
    if (!square || !isWhiteSquareAt(*square))
        return QString();
    return square->entry;
}

// Joins the entries in word order, with a space for each blank square so that gaps stay visible:
// C, blank, T gives "C T". An entry of several characters is added whole, so a character's index
// need not match its square's index.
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

// Squares that are not white also count as blank, since their entry is reported as empty.
bool CrosswordPuzzle::isBlankUserAnswer(GridPosition position) const
{
    return trimmed(userEnteredAnswer(position)).isEmpty();
}

// Lowers the flags as well as the values, so cleared squares vanish from the entry and status
// tables. Answers, attributes and grid letters remain.
void CrosswordPuzzle::clearEntriesAndMarks()
{
    const auto clear = [](Square &square) {
        square.entry = QString();
        square.status = PuzzleCellState::none;
        square.present &= ~(Square::HasEntry | Square::HasStatus);
    };
    for (Square &square : m_squares)
        clear(square);
    for (Square &square : m_outsideSquares)
        clear(square);
    forgetCompleteness();
}

void CrosswordPuzzle::clearUserAnswers()
{
    clearEntriesAndMarks();
    postIfEnabled(PuzzleNotification::puzzleContentCleared());
}

// Tests the text rather than HasEntry, because whitening a square raises that flag with an empty
// entry. Text held outside the grid or on a black square still counts as an answer.
bool CrosswordPuzzle::hasNoUserAnswers() const
{
    for (const Square &square : m_squares) {
        if (!square.entry.isEmpty())
            return false;
    }
    for (const Square &square : m_outsideSquares) {
        if (!square.entry.isEmpty())
            return false;
    }
    return true;
}
