#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Text/TextConverter.h>

#include <QByteArray>

#include <memory>
#include <optional>

class CrosswordPuzzle;

/**
 * Writes a puzzle as an Across Lite .puz file: header with every checksum, the solution and fill grids,
 * the strings and the extra sections the puzzle needs (rebus answers, multi-letter entries, circles and
 * marks, elapsed time). Writing never fails.
 *
 * The file is version 1.4 with ISO Latin-1 strings when every text fits that encoding, else version 2.0
 * with UTF-8 strings; a puzzle read from a version 2.0 file is written as one again. A grid holds one Latin-1 byte per square; an answer or entry the grid
 * cannot show (one starting with a character outside Latin-1, with "." or ":", or the single characters ".", "-" and
 * ":") is written as "-" in the grid with its real text in the rebus sections, which AcrossLiteDecoder
 * maps back, so white squares stay white and keep their text through a round trip.
 *
 * What the puzzle kept from a file it was read from goes back unchanged: a withheld solution stays withheld
 * and a scrambled one scrambled, with the checksum its key unlocks; a rebus square shows the letter the file
 * showed; a timer keeps its running or stopped state. Black squares are "." in both grids.
 *
 * Limits of the format: the board is cut to 255 × 255 squares, the clue count to 65535, rebus answers
 * beyond the 254th distinct one keep only their grid letter, and a section longer than 65535 bytes is
 * left out.
 *
 * An encoder serves one puzzle, which must not change while it writes.
 */
class VANTRELFOUNDATION_EXPORT AcrossLiteEncoder
{
public:
    explicit AcrossLiteEncoder(std::shared_ptr<const CrosswordPuzzle> puzzle);

    /** ISO Latin-1 or UTF-8, decided on first use and kept. */
    platform::TextEncoding stringEncoding() const;
    /** The complete file. */
    QByteArray acrossLiteData() const;

    /** The puzzle as .puz bytes, through a new encoder. */
    static QByteArray acrossLiteDataRepresentation(const CrosswordPuzzle &puzzle);

private:
    std::shared_ptr<const CrosswordPuzzle> m_puzzle;
    // UTF-8 (version 2.0) or ISO Latin-1, decided on first use.
    mutable std::optional<bool> m_usesUTF8;
};
