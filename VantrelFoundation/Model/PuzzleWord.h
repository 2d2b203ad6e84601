#pragma once

#include <VantrelFoundation/Model/GridPosition.h>
#include <VantrelFoundation/Model/PuzzleFocusDirection.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QList>
#include <QString>

/**
 * A run of playable squares in one direction that one clue belongs to.
 *
 * Immutable once made and shared by reference (std::shared_ptr<const PuzzleWord>): a clue and its copies
 * hold the same word. Two words are the same word only when they are the same object; no equality of field
 * values is defined.
 *
 * Builders keep these invariants: length is 1 or more, the squares lie inside the grid, clueArrayIndex
 * is the position of the word's clue in the clue list of the word's direction, and the words of clues
 * sharing a displayed number start on the same square.
 */
class VANTRELFOUNDATION_EXPORT PuzzleWord
{
public:
    PuzzleWord(GridPosition startingSquare, qint64 length, PuzzleFocusDirection direction, qint64 clueNumber, qint64 clueArrayIndex);
    PuzzleWord(const PuzzleWord &) = delete;
    PuzzleWord &operator=(const PuzzleWord &) = delete;

    /** The leftmost square of an across word, the topmost of a down word. */
    GridPosition startingSquare() const { return m_startingSquare; }
    qint64 length() const { return m_length; }
    PuzzleFocusDirection direction() const { return m_direction; }
    /** The clue number as the builder supplied it; carried, read by nothing in the model. */
    qint64 clueNumber() const { return m_clueNumber; }
    /** Index of the word's clue in the list of its direction. */
    qint64 clueArrayIndex() const { return m_clueArrayIndex; }

    bool isAcross() const { return m_direction == PuzzleFocusDirection::across; }
    bool isDown() const { return m_direction == PuzzleFocusDirection::down; }

    /** The word's squares in reading order; none for a length of 0 or less. */
    QList<GridPosition> gridPositions() const;
    /** The last square: starting square moved by length − 1 along the direction. */
    GridPosition endingSquare() const;
    /** The square after `square` along the word, held between the first and last squares. */
    GridPosition nextSquare(GridPosition square) const;
    /** The square before `square` along the word, held between the first and last squares. */
    GridPosition previousSquare(GridPosition square) const;
    /** Whether `square` is one of the word's squares. */
    bool contains(GridPosition square) const;

    /** "Word at: GridPosition(column: C, row: R), Length: N is Across" (or "Down"). */
    QString description() const;
    /** Combines clueArrayIndex, whether across, the starting column and row, and the length. */
    size_t hash() const;

private:
    GridPosition m_startingSquare;
    qint64 m_length;
    PuzzleFocusDirection m_direction;
    qint64 m_clueNumber;
    qint64 m_clueArrayIndex;
};
