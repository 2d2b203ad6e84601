#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class CrosswordPuzzle;
namespace acrosslite
{
struct Regions;
}

/**
 * Reads an Across Lite .puz file into a puzzle: the board and its black squares, answers with rebus
 * answers, the solver's entries with multi-letter entries, circles and check marks, clues attached to the
 * grid's words, the texts, the elapsed solving time and the timer's state.
 *
 * Lenient by design: no checksum is verified, and strings, clues and sections that end early read as empty
 * values. Refused (make() answers nothing, with the reason when asked) are data that is not an Across Lite
 * file at all, larger than any puzzle file, a board without squares, and a file that ends before its
 * solution and fill grids are complete: such a file would otherwise read as a plausible board of blank
 * squares. A decoder is immutable; writeToPuzzle() may be called any number of times.
 *
 * What a written file needs to match the one read is kept in the puzzle: whether the solution was withheld
 * or scrambled (and the scrambled solution's checksum), the solution grid's letter of rebus squares, and
 * the timer's stored state.
 */
class VANTRELFOUNDATION_EXPORT AcrossLiteDecoder
{
public:
    /** At least 63 bytes with "ACROSS&DOWN" at offset 2 (or after a publisher's short preamble). */
    static bool dataLooksLikeAcrossLitePuzzle(const QByteArray &data);

    /**
     * A decoder for the data, or nothing when it is refused (see the class); `reason` then says why in a
     * short phrase ("not an Across Lite file", "the grid is 0 squares wide", "the file is truncated").
     */
    [[nodiscard]] static std::optional<AcrossLiteDecoder> make(const QByteArray &data, QString *reason = nullptr);

    const QByteArray &acrossLiteData() const { return m_data; }
    int gridWidth() const { return m_width; }
    int gridHeight() const { return m_height; }

    /**
     * Fills the puzzle (normally a new one) with the file's contents and records the import. Switches the
     * puzzle's notifications off while it works and restores them. Never fails.
     */
    void writeToPuzzle(CrosswordPuzzle &puzzle) const;
    /** A new puzzle filled by writeToPuzzle(). */
    std::shared_ptr<CrosswordPuzzle> puzzle() const;

    /**
     * The rebus table of an "RTBL" section: "key:answer;" entries, blanks around each ignored; entries
     * without exactly one colon or without a whole-number key are skipped; a later key wins.
     */
    static QMap<qint64, QString> multiAnswerHash(const QString &multiSectionString);

    /**
     * The words that stand for one-character answers and entries the grids cannot hold ("PERIOD" for
     * ".", "HYPHEN" for "-", "COLON" for ":"), and the character each stands for.
     */
    static std::optional<QString> substitutedCharacter(const QString &word);
    static std::optional<QString> substitutionWord(const QString &character);

private:
    explicit AcrossLiteDecoder(const QByteArray &data);

    QByteArray m_data;
    // The file's regions, viewing m_data (which never changes).
    std::shared_ptr<const acrosslite::Regions> m_regions;
    int m_width = 0;
    int m_height = 0;
};
