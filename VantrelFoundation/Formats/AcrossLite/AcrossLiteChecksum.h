#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <array>
#include <utility>

/**
 * The checksums of the Across Lite .puz layout, as pure functions over bytes.
 *
 * Every checksum is the same 16-bit rotate-and-add over a region; the file keeps several of them (the
 * board description, the two grids, the strings, the whole file, each extra section, and the eight
 * "ICHEATED"-masked bytes). Readers need none of them; the writer needs all.
 */
class VANTRELFOUNDATION_EXPORT AcrossLiteChecksum
{
public:
    /**
     * The strings of a file in the file's own encoding, as they are written (without their NULs). Clue
     * texts are in checksum order: by clue number, across before down for the same number.
     */
    struct Strings
    {
        QByteArray title;
        QByteArray author;
        QByteArray copyright;
        QList<QByteArray> clues;
        QByteArray notes;
    };

    /** For each byte: rotate `start` right by one bit within 16 bits, then add the byte modulo 65536. */
    static quint16 checksum(QByteArrayView region, quint16 start = 0);
    /** checksum() of one region from two starting values at once (the file's running checksum and the region's own). */
    static std::pair<quint16, quint16> checksums(QByteArrayView region, quint16 first, quint16 second);

    /**
     * The strings region: title, author and copyright each with its NUL when not empty, every clue text
     * without its NUL, then the notes with its NUL when not empty.
     */
    static quint16 textChecksum(const Strings &strings, quint16 start = 0);
    /** textChecksum() from two starting values at once, over the strings where they are (a written file's, say). */
    static std::pair<quint16, quint16> textChecksums(QByteArrayView title, QByteArrayView author, QByteArrayView copyright, const QList<QByteArrayView> &clues,
        QByteArrayView notes, quint16 first, quint16 second);

    /** The file checksum: the board description's, continued over both grids and the strings region. */
    static quint16 fileChecksum(QByteArrayView cib, QByteArrayView solution, QByteArrayView fill, const Strings &strings);

    /** The eight bytes at offsets 16–23: the four checksums' low then high bytes, XOR "ICHEATED". */
    static std::array<quint8, 8> maskedChecksums(quint16 cibChecksum, quint16 solutionChecksum, quint16 fillChecksum, quint16 textChecksum);
};
