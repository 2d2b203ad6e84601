#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QByteArray>

#include <memory>
#include <optional>

class CrosswordPuzzle;

/**
 * Builds a puzzle from the JSON puzzle document of the New York Times puzzle service, bare or inside a
 * search result: board, circles and shading, accepted answers (rebus answers first), clues with their
 * HTML form, notes, overlay images, publication name and date, title, author and copyright. The puzzle
 * remembers the bytes and the NYT JSON type identifier.
 *
 * The data comes from the network: data over PuzzleDataLimits' size or nesting, a grid without squares or
 * larger than GridSize allows, layout or
 * answer lists shorter than the grid, clues whose cells lie outside the board or do not form a straight
 * word, and over-long answers are refused. A document without any answers reads as a puzzle without
 * accepted answers. Runs on the calling thread and keeps nothing.
 */
class VANTRELFOUNDATION_EXPORT NYTJSONReader
{
public:
    /** The most characters an accepted answer of one cell may have. */
    static constexpr qsizetype MaximumAnswerLength = 255;

    /**
     * \throws CrosswordPuzzleError (invalidPuzzleDataError) when the bytes are not such a document or
     * describe no usable puzzle, with the reason ("“puzzleMeta.width” is missing", "clue 14 Across points
     * outside the grid"), which is also logged.
     */
    [[nodiscard]] static std::shared_ptr<CrosswordPuzzle> makePuzzle(const QByteArray &data);
    /** makePuzzle() for the platform boundary: null on failure, with the error stored in `error` when given. */
    [[nodiscard]] static std::shared_ptr<CrosswordPuzzle> makePuzzle(const QByteArray &data, platform::Error *error) noexcept;

    /** The puzzle read from NYT JSON bytes, written as Across Lite bytes; nothing when reading fails. */
    [[nodiscard]] static std::optional<QByteArray> acrossLiteDataFromNYTJSONData(const QByteArray &data);
};
