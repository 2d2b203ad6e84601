#pragma once

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteLayout.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class CrosswordPuzzle;

/**
 * Reads an Across Lite .puz file into a puzzle: the board and its black squares, answers with rebus
 * answers, the solver's entries with multi-letter entries, circles and check marks, clues attached to the
 * grid's words, the texts and the elapsed solving time.
 *
 * Lenient by design: no checksum is verified and data that ends early reads as empty values. Only data
 * that is not an Across Lite file at all, or whose board has no squares, is refused (make() answers
 * nothing). A decoder is immutable; writeToPuzzle() may be called any number of times.
 */
class VANTRELFOUNDATION_EXPORT AcrossLiteDecoder
{
public:
    /** At least 63 bytes with "ACROSS&DOWN" at offset 2 (or after a publisher's short preamble). */
    static bool dataLooksLikeAcrossLitePuzzle(const QByteArray &data);

    /** A decoder for the data, or nothing when it is not an Across Lite file or its width or height is 0. */
    [[nodiscard]] static std::optional<AcrossLiteDecoder> make(const QByteArray &data);

    const QByteArray &acrossLiteData() const { return m_data; }
    int gridWidth() const { return m_layout.width; }
    int gridHeight() const { return m_layout.height; }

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
    AcrossLiteDecoder(QByteArray data, AcrossLiteLayout layout);

    QByteArray m_data;
    AcrossLiteLayout m_layout;
};
