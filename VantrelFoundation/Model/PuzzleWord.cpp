/*
 * Works out the squares of a word from its start, length and direction, and steps along them.
 * Across words vary the column and keep the row, down words the reverse. The constructor checks
 * nothing, so a length of 0 or less can reach the methods: gridPositions() and contains() treat
 * such a word as empty, while nextSquare() and previousSquare() rely on holdBetween() to fall back
 * to the start.
 */
#include "PuzzleWord.h"

#include <VantrelFoundation/Model/GridSize.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

PuzzleWord::PuzzleWord(GridPosition startingSquare, qint64 length, PuzzleFocusDirection direction, qint64 clueNumber, qint64 clueArrayIndex)
    : m_startingSquare(startingSquare)
    , m_length(length)
    , m_direction(direction)
    , m_clueNumber(clueNumber)
    , m_clueArrayIndex(clueArrayIndex)
{
}

QList<GridPosition> PuzzleWord::gridPositions() const
{
    QList<GridPosition> positions;
    if (m_length <= 0)
        return positions;
    // A word never has more squares than the largest grid a puzzle may have; a longer one comes from
    // damaged clue data and is cut there rather than exhausting memory.
    const qint64 count = std::min(m_length, GridSize::MaximumSquareCount);
    positions.reserve(count);
    for (qint64 i = 0; i < count; ++i)
        positions.append(isAcross() ? m_startingSquare.relativeSquare(i, 0) : m_startingSquare.relativeSquare(0, i));
    return positions;
}

// A length of 0 gives the square just before the start, so the end can lie ahead of the beginning;
// holdBetween() allows for that.
GridPosition PuzzleWord::endingSquare() const
{
    return isAcross() ? m_startingSquare.relativeSquare(m_length - 1, 0) : m_startingSquare.relativeSquare(0, m_length - 1);
}

namespace
{

// std::clamp requires lo <= hi, which a malformed (empty or negative) word breaks.
qint64 holdBetween(qint64 value, qint64 first, qint64 last)
{
    // With first 3 and last 2 (a word of length 0 at column 3) the upper bound is raised to 3, so
    // any value gives 3.
    return std::min(std::max(value, first), std::max(first, last));
}

} // namespace

// Moves along the word's axis and keeps the other coordinate as given, even for a square off the
// word. In an across word from column 2 with length 4, column 3 gives 4, column 5 stays 5 and
// column 0 gives 2.
GridPosition PuzzleWord::nextSquare(GridPosition square) const
{
    const GridPosition last = endingSquare();
    if (isAcross())
        return GridPosition {holdBetween(square.column + 1, m_startingSquare.column, last.column), square.row};
    return GridPosition {square.column, holdBetween(square.row + 1, m_startingSquare.row, last.row)};
}

GridPosition PuzzleWord::previousSquare(GridPosition square) const
{
    // In that same word, columns 2 to 5, column 2 stays 2 and column 9 gives 5, not 8.
    const GridPosition last = endingSquare();
    if (isAcross())
        return GridPosition {holdBetween(square.column - 1, m_startingSquare.column, last.column), square.row};
    return GridPosition {square.column, holdBetween(square.row - 1, m_startingSquare.row, last.row)};
}

bool PuzzleWord::contains(GridPosition square) const
{
    if (m_length <= 0)
        return false;
    // Comparing the distance from the start avoids adding the start to a huge length, which could
    // overflow. From column 2 with length 4, column 5 is inside (3 < 4) and column 6 is not.
    if (isAcross())
        return square.row == m_startingSquare.row && square.column >= m_startingSquare.column && square.column - m_startingSquare.column < m_length;
    return square.column == m_startingSquare.column && square.row >= m_startingSquare.row && square.row - m_startingSquare.row < m_length;
}

QString PuzzleWord::description() const
{
    return u"Word at: GridPosition(column: %1, row: %2), Length: %3 is %4"_s.arg(m_startingSquare.column)
        .arg(m_startingSquare.row)
        .arg(m_length)
        .arg(isAcross() ? u"Across"_s : u"Down"_s);
}

size_t PuzzleWord::hash() const
{
    size_t seed = 0;
    // Mixing the shifted seed back in makes the order of the calls count, so swapping column and
    // row normally changes the hash. The clue number takes no part.
    const auto combine = [&seed](size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<qint64>()(m_clueArrayIndex));
    combine(std::hash<bool>()(isAcross()));
    combine(std::hash<qint64>()(m_startingSquare.column));
    combine(std::hash<qint64>()(m_startingSquare.row));
    combine(std::hash<qint64>()(m_length));
    return seed;
}
