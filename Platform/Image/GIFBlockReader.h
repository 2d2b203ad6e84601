#pragma once

#include <PlatformImage/platformimage_export.h>

#include <QByteArray>
#include <QSize>

#include <optional>
#include <vector>

namespace platform
{

/** One block of a GIF file, as laid out in its bytes. */
struct PLATFORMIMAGE_EXPORT GIFBlock
{
    enum class Kind { Extension, Image };
    Kind kind = Kind::Extension;
    /** Offset of the block's introducer byte (0x21 or 0x2C). */
    qsizetype offset = 0;
    /** Length through the block's terminating zero-length sub-block. */
    qsizetype length = 0;
    /** The extension's label (0xF9 graphic control, 0xFE comment, 0xFF application …); 0 for an image. */
    quint8 label = 0;

    bool operator==(const GIFBlock &) const = default;
};

/** Timing of one image of a GIF, from the graphic control extension before it. */
struct PLATFORMIMAGE_EXPORT GIFFrameTiming
{
    /** Hundredths of a second, as stored; 0 when the image has no graphic control extension. */
    int delayCentiseconds = 0;
    bool hasGraphicControl = false;
    bool operator==(const GIFFrameTiming &) const = default;
};

/**
 * The block structure of a GIF file. The reader walks the blocks without decoding any pixels: extensions
 * and images are sequences of length-prefixed sub-blocks ending at a zero length, so a block's end is
 * found by skipping. Every offset is checked against the data, so hostile bytes can only end the walk.
 */
struct PLATFORMIMAGE_EXPORT GIFLayout
{
    enum class Status {
        /** The walk reached the trailer byte. */
        Complete,
        /** A block runs past the end of the data, or the data ends where the next block should start. */
        Truncated,
        /** A byte where a block should start is no block introducer. */
        Malformed,
    };

    Status status = Status::Malformed;
    /** The logical screen (canvas) size of the header. */
    QSize screenSize;
    bool hasGlobalColorTable = false;
    /** Signature, logical screen descriptor and global colour table. */
    qsizetype headerLength = 0;
    /** Every block read in full, in file order. */
    std::vector<GIFBlock> blocks;

    /** The number of image blocks read in full. */
    int imageCount() const;
    /** The timing of each image block read in full, in order. */
    std::vector<GIFFrameTiming> frameTimings(const QByteArray &data) const;
    /** The repeat count of the first NETSCAPE2.0 or ANIMEXTS1.0 looping extension (0: for ever), if there is one. */
    std::optional<int> loopCount(const QByteArray &data) const;
    /** The 11 identifying bytes of an application extension block, or nothing for any other block. */
    static std::optional<QByteArray> applicationIdentifier(const QByteArray &data, const GIFBlock &block);
};

/** Reads the block layout of GIF bytes. */
class PLATFORMIMAGE_EXPORT GIFBlockReader
{
public:
    /**
     * The layout of \a data, or nothing when the data is not a GIF (12 bytes or fewer, or no "GIF" signature)
     * or ends within its header. Otherwise the blocks up to the first one that could not be read, with a
     * status saying whether the walk reached the trailer.
     */
    static std::optional<GIFLayout> read(const QByteArray &data);
};

} // namespace platform
