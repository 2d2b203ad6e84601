/*
 * Computes 16-bit rotate-and-add checksums over the byte regions and texts of a puzzle. Each
 * result can seed the next call, so several pieces chain into one sum as if they were joined, and
 * their order matters. The text routines run on the two-chain loop, while the file checksum chains
 * the binary regions first and then the texts.
 */
#include "AcrossLiteChecksum.h"

#include <bit>
#include <cstdint>

quint16 AcrossLiteChecksum::checksum(QByteArrayView region, quint16 start)
{
    std::uint16_t value = start;
    const auto *byte = reinterpret_cast<const uchar *>(region.data());
    const auto *end = byte + region.size();
    // The low bit wraps to the top before the byte is added, and the cast drops any carry past 16
    // bits: 0x0001 followed by byte 0x41 gives 0x8000 + 0x41 = 0x8041. An empty region returns the
    // start value.
    for (; byte != end; ++byte)
        value = std::uint16_t(std::rotr(value, 1) + *byte);
    return value;
}

std::pair<quint16, quint16> AcrossLiteChecksum::checksums(QByteArrayView region, quint16 first, quint16 second)
{
    // Two independent chains in one loop run side by side in the processor: nearly the time of one.
    std::uint16_t a = first;
    std::uint16_t b = second;
    const auto *byte = reinterpret_cast<const uchar *>(region.data());
    const auto *end = byte + region.size();
    for (; byte != end; ++byte) {
        a = std::uint16_t(std::rotr(a, 1) + *byte);
        b = std::uint16_t(std::rotr(b, 1) + *byte);
    }
    return {a, b};
}

quint16 AcrossLiteChecksum::textChecksum(const Strings &strings, quint16 start)
{
    const QList<QByteArrayView> clues(strings.clues.cbegin(), strings.clues.cend());
    // Only the first chain is wanted here; the second starts at 0 and is dropped.
    return textChecksums(strings.title, strings.author, strings.copyright, clues, strings.notes, start, 0).first;
}

std::pair<quint16, quint16> AcrossLiteChecksum::textChecksums(QByteArrayView title, QByteArrayView author, QByteArrayView copyright,
    const QList<QByteArrayView> &clues, QByteArrayView notes, quint16 first, quint16 second)
{
    std::pair<quint16, quint16> sums {first, second};
    // A NUL is counted only after a non-empty string; clue texts never count theirs.
    const auto add = [&sums](QByteArrayView bytes, bool withTerminator) {
        // Even a lone NUL can change a sum, because adding zero still rotates it.
        if (bytes.isEmpty())
            return;
        sums = checksums(bytes, sums.first, sums.second);
        if (withTerminator)
            sums = checksums(QByteArrayView("\0", 1), sums.first, sums.second);
    };
    add(title, true);
    add(author, true);
    add(copyright, true);
    for (const QByteArrayView clue : clues)
        add(clue, false);
    add(notes, true);
    return sums;
}

quint16 AcrossLiteChecksum::fileChecksum(QByteArrayView cib, QByteArrayView solution, QByteArrayView fill, const Strings &strings)
{
    quint16 value = checksum(cib);
    value = checksum(solution, value);
    value = checksum(fill, value);
    return textChecksum(strings, value);
}

std::array<quint8, 8> AcrossLiteChecksum::maskedChecksums(quint16 cibChecksum, quint16 solutionChecksum, quint16 fillChecksum, quint16 textChecksum)
{
    static constexpr char mask[] = "ICHEATED";
    const quint16 sums[4] = {cibChecksum, solutionChecksum, fillChecksum, textChecksum};
    std::array<quint8, 8> bytes {};
    // Low bytes fill the first half and high bytes the second: a first sum of 0x1234 gives 0x34 ^
    // 'I' = 0x7D at index 0 and 0x12 ^ 'A' = 0x53 at index 4.
    for (int i = 0; i < 4; ++i) {
        bytes[size_t(i)] = quint8((sums[i] & 0xFF) ^ quint8(mask[i]));
        bytes[size_t(i + 4)] = quint8((sums[i] >> 8) ^ quint8(mask[i + 4]));
    }
    return bytes;
}
