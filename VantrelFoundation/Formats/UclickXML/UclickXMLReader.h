#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QByteArray>

#include <memory>

class CrosswordPuzzle;

/**
 * Builds a puzzle from the XML crossword document of the uclick syndicator ("/crossword" with Width,
 * Height, across and down clue elements, AllAnswer, Author, Title, Copyright; texts percent-encoded).
 * The puzzle remembers the bytes and the Uclick XML type identifier.
 *
 * Clue elements without whole-number "n" and "cn" are skipped. The data comes from the network: data over
 * PuzzleDataLimits' size, a document whose root is not "crossword", a grid without squares or larger than
 * GridSize allows, a clue whose first cell or answer lies outside the board, and more letters than the board
 * has squares are refused, the error's reason saying which. Runs on the calling thread.
 */
class VANTRELFOUNDATION_EXPORT UclickXMLReader
{
public:
    /** \throws CrosswordPuzzleError (invalidPuzzleDataError) when the bytes describe no usable puzzle. */
    [[nodiscard]] static std::shared_ptr<CrosswordPuzzle> makePuzzle(const QByteArray &data);
    /** makePuzzle() for the platform boundary: null on failure, with the error stored in `error` when given. */
    [[nodiscard]] static std::shared_ptr<CrosswordPuzzle> makePuzzle(const QByteArray &data, platform::Error *error) noexcept;
};
