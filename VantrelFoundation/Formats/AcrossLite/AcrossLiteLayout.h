#pragma once

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteChecksum.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteOptionalSection.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Text/TextConverter.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

/**
 * An Across Lite file split into its regions, leniently: what the data lacks reads as empty, nothing is
 * checked against the checksums. The reader maps these regions to a puzzle; tests use them to look at
 * what the writer produced.
 *
 * Some publishers' files carry a few bytes of their own before the header; the header is then found by
 * its magic text within the first kilobyte, and every offset below counts from the header.
 */
class VANTRELFOUNDATION_EXPORT AcrossLiteLayout
{
public:
    /** A section as stored, with the checksum the file gives for it. */
    struct Section
    {
        AcrossLiteOptionalSection::SectionType type = AcrossLiteOptionalSection::SectionType::cellState;
        quint16 storedChecksum = 0;
        QByteArray content;
    };

    /** The smallest file accepted: the header plus a 1 × 1 grid and nine string terminators. */
    static constexpr qsizetype MinimumSize = 63;

    /** Where the header starts: 0 normally, later after a publisher's preamble; nothing without a header. */
    [[nodiscard]] static std::optional<qsizetype> headerOffset(QByteArrayView data);

    /** Splits `data` (from its header, see headerOffset()); nothing when there is no header. */
    [[nodiscard]] static std::optional<AcrossLiteLayout> parse(QByteArrayView data);

    /** The data from the header on. */
    QByteArray file;
    int width = 0;
    int height = 0;
    quint16 clueCount = 0;
    bool isDiagramless = false;
    /** The solution is not plainly given: the value at 50–51 is not 0. */
    bool isScrambled = false;
    /** The value at 50–51: 0x0002 when no solution is given, 0x0004 when it is scrambled. */
    quint16 solutionTag = 0;
    /** The value at 30–31: the checksum a scrambled solution was locked with. */
    quint16 scrambledChecksum = 0;
    /** UTF-8 for version 2.0 and above, else ISO Latin-1. */
    platform::TextEncoding stringEncoding = platform::TextEncoding::ISOLatin1;
    /** The grids, shorter than width × height when the data ends early. */
    QByteArray solution;
    QByteArray fill;
    /** The strings as bytes; fewer clues than clueCount when the data ends early. */
    AcrossLiteChecksum::Strings strings;
    /** The known sections in file order, up to the first unknown tag or a record cut short. */
    QList<Section> sections;

    /** The first section of that type, if any. */
    const Section *section(AcrossLiteOptionalSection::SectionType type) const;
    /** A string region decoded with stringEncoding, or empty text when it does not decode. */
    QString decode(const QByteArray &bytes) const;
};
