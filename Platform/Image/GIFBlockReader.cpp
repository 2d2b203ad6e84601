/*
 * Walks a GIF's bytes from the header to the trailer and records where each extension and image
 * block lies, then answers questions about timing and looping from that record. The layout stores
 * offsets, not bytes, so the later queries must be given the same data that was read. Their
 * unchecked byte access relies on this: a recorded block lies wholly inside the data, and each
 * query tests the block's length before looking into it.
 */
#include "GIFBlockReader.h"

namespace platform
{

namespace
{

quint8 byteAt(const QByteArray &data, qsizetype index)
{
    return quint8(data.at(index));
}

// The low three bits give the table size as a power of two, at 3 bytes a colour: 0x80 means 2
// colours and 6 bytes, 0x87 means 256 colours and 768 bytes. Without the top bit there is no
// table.
int colorTableLength(quint8 packed)
{
    return (packed & 0x80) ? 3 * (1 << ((packed & 0x07) + 1)) : 0;
}

/** The end (one past the zero length byte) of the sub-blocks starting at \a position, or nothing when the data ends first. */
std::optional<qsizetype> endOfSubBlocks(const QByteArray &data, qsizetype position)
{
    const qsizetype size = data.size();
    while (position < size) {
        const quint8 length = byteAt(data, position);
        if (length == 0)
            return position + 1;
        position += 1 + qsizetype(length);
    }
    return std::nullopt;
}

} // namespace

std::optional<GIFLayout> GIFBlockReader::read(const QByteArray &data)
{
    const qsizetype size = data.size();
    if (size <= 12 || !data.startsWith("GIF"))
        return std::nullopt;

    GIFLayout layout;
    layout.screenSize = QSize(byteAt(data, 6) | (byteAt(data, 7) << 8), byteAt(data, 8) | (byteAt(data, 9) << 8));
    const quint8 packed = byteAt(data, 10);
    layout.hasGlobalColorTable = (packed & 0x80) != 0;
    layout.headerLength = 13 + colorTableLength(packed);
    if (size <= layout.headerLength)
        return std::nullopt;

    qsizetype position = layout.headerLength;
    // The position is below the size at the start of every round: the header check ensures it for
    // the first, and the check after each recorded block for the rest.
    for (;;) {
        GIFBlock block;
        block.offset = position;
        std::optional<qsizetype> end;
        switch (byteAt(data, position)) {
        case 0x21:
            if (position + 2 >= size) {
                layout.status = GIFLayout::Status::Truncated;
                return layout;
            }
            block.kind = GIFBlock::Kind::Extension;
            block.label = byteAt(data, position + 1);
            end = endOfSubBlocks(data, position + 2);
            break;
        case 0x2C: {
            // The descriptor takes 10 bytes with its introducer, and its last byte, read below,
            // tells the length of the local colour table.
            if (size < position + 10) {
                layout.status = GIFLayout::Status::Truncated;
                return layout;
            }
            block.kind = GIFBlock::Kind::Image;
            // Descriptor, local colour table, then the LZW minimum code size before the data sub-blocks.
            const qsizetype codeSize = position + 10 + colorTableLength(byteAt(data, position + 9));
            // The start may already lie past the end of the data when the colour table is cut off;
            // the search then gives nothing and the block counts as truncated.
            end = endOfSubBlocks(data, codeSize + 1);
            break;
        }
        case 0x3B:
            layout.status = GIFLayout::Status::Complete;
            return layout;
        default:
            layout.status = GIFLayout::Status::Malformed;
            return layout;
        }
        if (!end) {
            layout.status = GIFLayout::Status::Truncated;
            return layout;
        }
        block.length = *end - position;
        layout.blocks.push_back(block);
        // The block just recorded is complete, but no byte is left for a trailer or another block,
        // so the file is still truncated.
        if (*end >= size) {
            layout.status = GIFLayout::Status::Truncated;
            return layout;
        }
        position = *end;
    }
}

int GIFLayout::imageCount() const
{
    int count = 0;
    for (const GIFBlock &block : blocks)
        count += block.kind == GIFBlock::Kind::Image ? 1 : 0;
    return count;
}

// A graphic control extension applies to the next image, so its timing waits in pending and is
// cleared once an image takes it. Other extensions in between leave it alone, and a second graphic
// control replaces the first. Delay bytes 0A 00 give 10, a tenth of a second.
std::vector<GIFFrameTiming> GIFLayout::frameTimings(const QByteArray &data) const
{
    std::vector<GIFFrameTiming> timings;
    GIFFrameTiming pending;
    for (const GIFBlock &block : blocks) {
        if (block.kind == GIFBlock::Kind::Image) {
            timings.push_back(pending);
            pending = {};
        } else if (block.label == 0xF9 && block.length >= 6 && byteAt(data, block.offset + 2) >= 4) {
            // 0x21 0xF9 0x04 packed delay-low delay-high transparent-index 0x00
            pending.hasGraphicControl = true;
            pending.delayCentiseconds = byteAt(data, block.offset + 4) | (byteAt(data, block.offset + 5) << 8);
        }
    }
    return timings;
}

std::optional<QByteArray> GIFLayout::applicationIdentifier(const QByteArray &data, const GIFBlock &block)
{
    // Introducer, label, length byte and 11 identifying bytes make up the 14 required here.
    if (block.kind != GIFBlock::Kind::Extension || block.label != 0xFF || block.length < 14 || byteAt(data, block.offset + 2) != 11)
        return std::nullopt;
    return data.mid(block.offset + 3, 11);
}

std::optional<int> GIFLayout::loopCount(const QByteArray &data) const
{
    for (const GIFBlock &block : blocks) {
        const auto identifier = applicationIdentifier(data, block);
        if (!identifier || (*identifier != "NETSCAPE2.0" && *identifier != "ANIMEXTS1.0"))
            continue;
        // After the identifier: a sub-block of 3 bytes, the first 1, then the repeat count (little-endian).
        const qsizetype sub = block.offset + 14;
        // The count's high byte is at offset 17 of the block, hence the 18 bytes required. A
        // looping extension that does not fit is passed over and the search goes on.
        if (block.length >= 14 + 4 && byteAt(data, sub) >= 3 && byteAt(data, sub + 1) == 1)
            return byteAt(data, sub + 2) | (byteAt(data, sub + 3) << 8);
    }
    return std::nullopt;
}

} // namespace platform
