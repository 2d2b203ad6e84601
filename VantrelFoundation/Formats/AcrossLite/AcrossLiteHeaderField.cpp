/*
 * Maps each named header field to a fixed offset and length in one switch, and reads or writes the
 * numeric fields as little-endian values through that table. Reading checks bounds and gives 0
 * outside the data, while writing relies on the caller having sized the buffer. The version is the
 * one field parsed as text here.
 */
#include "AcrossLiteHeaderField.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteNumber.h>

#include <Platform/Core/Text/TextConverter.h>

#include <algorithm>

namespace
{

struct Range
{
    qsizetype offset;
    qsizetype length;
};

Range rangeOf(AcrossLiteHeaderField field)
{
    switch (field) {
    case AcrossLiteHeaderField::fileChecksum:
        return {0, 2};
    case AcrossLiteHeaderField::magic:
        return {2, 11};
    case AcrossLiteHeaderField::cibChecksum:
        return {14, 2};
    case AcrossLiteHeaderField::maskedChecksums:
        return {16, 8};
    case AcrossLiteHeaderField::version:
        return {24, 4};
    // Covers the same bytes as the six fields below, so changing any of them changes what the
    // board checksum has to be computed from.
    case AcrossLiteHeaderField::cib:
        return {44, 8};
    case AcrossLiteHeaderField::width:
        return {44, 1};
    case AcrossLiteHeaderField::height:
        return {45, 1};
    case AcrossLiteHeaderField::clueCount:
        return {46, 2};
    case AcrossLiteHeaderField::puzzleTypeLow:
        return {48, 1};
    case AcrossLiteHeaderField::puzzleTypeHigh:
        return {49, 1};
    case AcrossLiteHeaderField::scrambledTag:
        return {50, 2};
    }
    Q_UNREACHABLE();
    return Range {0, 0};
}

} // namespace

qsizetype AcrossLiteHeader::offset(AcrossLiteHeaderField field)
{
    return rangeOf(field).offset;
}

qsizetype AcrossLiteHeader::length(AcrossLiteHeaderField field)
{
    return rangeOf(field).length;
}

quint16 AcrossLiteHeader::read(AcrossLiteHeaderField field, QByteArrayView data)
{
    const Range range = rangeOf(field);
    if (range.length > 2 || range.offset + range.length > data.size())
        return 0;
    // The unsigned cast prevents sign extension: a width byte of 0xFF must read as 255, not 65535.
    if (range.length == 1)
        return quint8(data[range.offset]);
    // Low byte first: the bytes 0x2C 0x01 read as 300.
    return quint16(quint8(data[range.offset]) | (quint8(data[range.offset + 1]) << 8));
}

void AcrossLiteHeader::write(quint16 value, AcrossLiteHeaderField field, QByteArray &data)
{
    const Range range = rangeOf(field);
    Q_ASSERT(range.length <= 2 && range.offset + range.length <= data.size());
    data[range.offset] = char(value & 0xFF);
    // A one-byte field silently loses the high byte, so 300 written to the width would be stored
    // as 44.
    if (range.length == 2)
        data[range.offset + 1] = char(value >> 8);
}

double AcrossLiteHeader::version(QByteArrayView data)
{
    constexpr double fallback = 1.4;
    const Range range = rangeOf(AcrossLiteHeaderField::version);
    // Data that ends before byte 24 has no version text; data that ends inside the field is read
    // as far as it goes.
    if (data.size() <= range.offset)
        return fallback;
    const QByteArrayView bytes = data.sliced(range.offset, std::min(range.length, data.size() - range.offset));
    // The version text is nearly always plain ASCII, which needs no converter.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    const std::optional<QString> text
        = ascii ? std::optional<QString>(QString::fromLatin1(bytes)) : platform::TextConverter::decode(bytes.toByteArray(), platform::TextEncoding::UTF8);
    if (!text)
        return fallback;
    // The padding after the text has to go, because the number parser accepts nothing but the
    // number itself.
    const qsizetype nul = text->indexOf(QChar(0));
    return AcrossLiteNumber::parse(nul < 0 ? *text : text->left(nul)).value_or(fallback);
}
