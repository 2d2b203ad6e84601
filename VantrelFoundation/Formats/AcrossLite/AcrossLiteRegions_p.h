#pragma once

// The regions of an Across Lite file as views into its bytes (not installed, not exported). The reader works
// on these directly; AcrossLiteLayout copies them out for callers that keep them.

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteOptionalSection.h>

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace acrosslite
{

struct SectionView
{
    AcrossLiteOptionalSection::SectionType type = AcrossLiteOptionalSection::SectionType::cellState;
    quint16 storedChecksum = 0;
    QByteArrayView content;
};

/**
 * A file split into its regions, leniently: regions the data lacks are empty or shorter than they should be,
 * and nothing is checked against the checksums. Every view points into the data given to parse(), which must
 * outlive it.
 */
struct Regions
{
    /** The data from the header on. */
    QByteArrayView file;
    int width = 0;
    int height = 0;
    quint16 clueCount = 0;
    bool isDiagramless = false;
    /** The value at 50–51: 0 for a plain solution, 0x0002 when none is given, 0x0004 when scrambled. */
    quint16 solutionTag = 0;
    /** The value at 30–31: the checksum a scrambled solution was locked with. */
    quint16 scrambledChecksum = 0;
    /** Version 2.0 and above: every string is UTF-8, else ISO Latin-1. */
    bool utf8Strings = false;
    /** The grids, shorter than width × height when the data ends early. */
    QByteArrayView solution;
    QByteArrayView fill;
    QByteArrayView title;
    QByteArrayView author;
    QByteArrayView copyright;
    /** Fewer than clueCount when the data ends early. */
    std::vector<QByteArrayView> clues;
    QByteArrayView notes;
    /** The known sections in file order, up to the first unknown tag or a record cut short. */
    std::vector<SectionView> sections;

    qsizetype squareCount() const { return qsizetype(width) * height; }
    /** Both grids are there in full. */
    bool hasCompleteGrids() const { return solution.size() == squareCount() && fill.size() == squareCount(); }
    /** The first section of that type, if any. */
    const SectionView *section(AcrossLiteOptionalSection::SectionType type) const
    {
        for (const SectionView &section : sections) {
            if (section.type == type)
                return &section;
        }
        return nullptr;
    }

    /** Splits `data` from its header on; nothing when there is no header. */
    static std::optional<Regions> parse(QByteArrayView data);
};

/** The section type of a four-byte tag, else nothing. */
std::optional<AcrossLiteOptionalSection::SectionType> sectionTypeForTag(QByteArrayView tag);

/**
 * Bytes of a string as text: UTF-8 (nothing when they are not well-formed UTF-8) or ISO Latin-1 with
 * Windows-1252's characters for the bytes 0x80–0x9F that it defines (files of that age were written on
 * systems whose "Latin-1" was Windows-1252: a 0x92 is an apostrophe, not a control character). Decoded by
 * hand, so reading a file opens no converter per string.
 */
std::optional<QString> decodeText(QByteArrayView bytes, bool utf8);

/**
 * The byte of a character in the encoding decodeText() reads without UTF-8, so that a string read is written
 * back as the same bytes; 0 when it has none (NUL has none either: it ends a string).
 */
char legacyByte(char16_t unicode);
/** Whether the character can be written in that encoding (NUL counts: writing leaves it out). */
bool hasLegacyByte(QChar character);

} // namespace acrosslite
