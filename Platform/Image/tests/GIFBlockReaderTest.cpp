/*
 * Checks the walk over a GIF's blocks against a small file assembled byte by byte, so that every
 * expected offset can be worked out by hand. The damaged cases are cut or spliced from the same
 * file and state how the walk must end and how many whole blocks it must still report. A change to
 * the bytes of handMadeGIF() shifts the offsets used throughout.
 */
#include <Platform/Image/GIFBlockReader.h>

#include <gtest/gtest.h>

using namespace platform;

namespace
{

// Builds the array value by value, so zero bytes are kept; a plain string literal would end at the
// first of them.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out.append(char(value));
    return out;
}

/** A 2 × 1 GIF with a global table of two colours, a looping extension and one image of two pixels. */
QByteArray handMadeGIF()
{
    QByteArray gif("GIF89a");
    // Sizes are little-endian. Signature (6), screen descriptor (7) and colour table (6) make the
    // header 19 bytes long.
    gif += bytes({2, 0, 1, 0, 0x80, 0, 0}); // screen 2 × 1, global table of 2 entries
    gif += bytes({0, 0, 0, 255, 255, 255});
    // 3 + 11 + 5 bytes: this block spans offsets 19 to 37, and the comment starts at 38.
    gif += bytes({0x21, 0xFF, 11}) + "NETSCAPE2.0" + bytes({3, 1, 5, 0, 0}); // loop 5 times
    gif += bytes({0x21, 0xFE, 3}) + "hi!" + bytes({0}); // comment
    gif += bytes({0x21, 0xF9, 4, 0, 25, 0, 0, 0}); // 0.25 s
    gif += bytes({0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0}); // image
    gif += bytes({0x3B});
    return gif;
}

} // namespace

TEST(GIFBlockReader, WalksEveryBlockOfACompleteFile)
{
    const QByteArray gif = handMadeGIF();
    const auto layout = GIFBlockReader::read(gif);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->status, GIFLayout::Status::Complete);
    EXPECT_EQ(layout->screenSize, QSize(2, 1));
    EXPECT_TRUE(layout->hasGlobalColorTable);
    EXPECT_EQ(layout->headerLength, 19);
    // Looping, comment, graphic control and image; the trailer byte is not listed as a block.
    ASSERT_EQ(layout->blocks.size(), 4u);
    EXPECT_EQ(layout->blocks[0], (GIFBlock {GIFBlock::Kind::Extension, 19, 19, 0xFF}));
    EXPECT_EQ(layout->blocks[1].label, 0xFE);
    EXPECT_EQ(layout->blocks[2].label, 0xF9);
    EXPECT_EQ(layout->blocks[3].kind, GIFBlock::Kind::Image);
    // The last block ends directly before the trailer.
    EXPECT_EQ(layout->blocks[3].offset + layout->blocks[3].length, gif.size() - 1);
    EXPECT_EQ(layout->imageCount(), 1);
    EXPECT_EQ(layout->loopCount(gif), 5);
    // The delay is in hundredths of a second, as stored in the file.
    EXPECT_EQ(layout->frameTimings(gif), (std::vector<GIFFrameTiming> {{25, true}}));
    EXPECT_EQ(GIFLayout::applicationIdentifier(gif, layout->blocks[0]), QByteArray("NETSCAPE2.0"));
    EXPECT_FALSE(GIFLayout::applicationIdentifier(gif, layout->blocks[1]));
}

struct DamagedCase
{
    const char *name;
    QByteArray gif;
    std::optional<GIFLayout::Status> status; // nothing: not read at all
    // How many complete blocks are reported; the one in which the data ends is left out.
    size_t blocks = 0;
};

class GIFBlockReaderDamage : public testing::TestWithParam<DamagedCase>
{
};

TEST_P(GIFBlockReaderDamage, EndsTheWalkWithoutReadingPastTheData)
{
    const auto layout = GIFBlockReader::read(GetParam().gif);
    // Both must agree on whether there is a layout at all, which makes dereferencing the status
    // below valid.
    ASSERT_EQ(layout.has_value(), GetParam().status.has_value());
    if (!layout)
        return;
    EXPECT_EQ(layout->status, *GetParam().status);
    EXPECT_EQ(layout->blocks.size(), GetParam().blocks);
    for (const GIFBlock &block : layout->blocks)
        EXPECT_LE(block.offset + block.length, GetParam().gif.size());
}

// A file with no byte after its header gives no layout, while a single introducer byte is enough
// for a truncated one. CutInsideImage loses the trailer and the last two image bytes, so three of
// four blocks remain. LocalTablePastEnd declares 256 colours (768 bytes) with two bytes left.
INSTANTIATE_TEST_SUITE_P(Cases, GIFBlockReaderDamage,
    testing::Values(DamagedCase {"Empty", QByteArray(), std::nullopt}, DamagedCase {"TwelveBytes", QByteArray("GIF89a123456"), std::nullopt},
        DamagedCase {"NotGIF", QByteArray("PNG89a\2\0\1\0\0\0\0\0\0\0;"), std::nullopt}, DamagedCase {"HeaderOnly", handMadeGIF().left(19), std::nullopt},
        DamagedCase {"NoTrailer", handMadeGIF().chopped(1), GIFLayout::Status::Truncated, 4},
        DamagedCase {"CutInsideImage", handMadeGIF().chopped(3), GIFLayout::Status::Truncated, 3},
        DamagedCase {"CutAfterIntroducer", handMadeGIF().left(20), GIFLayout::Status::Truncated, 0},
        DamagedCase {"StrayByte", handMadeGIF().left(19) + bytes({0x42, 0x3B}), GIFLayout::Status::Malformed, 0},
        DamagedCase {"SubBlockLengthPastEnd", handMadeGIF().left(19) + bytes({0x21, 0xFE, 200, 1, 2}), GIFLayout::Status::Truncated, 0},
        DamagedCase {"ShortImageDescriptor", handMadeGIF().left(19) + bytes({0x2C, 0, 0, 0}), GIFLayout::Status::Truncated, 0},
        DamagedCase {"LocalTablePastEnd", handMadeGIF().left(19) + bytes({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x87, 0, 0}), GIFLayout::Status::Truncated, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Byte 33 follows the application identifier (19 + 3 + 11) and byte 38 starts the comment, so the
// splice replaces just the looping sub-block and its terminator.
TEST(GIFBlockReader, ReadsNoLoopCountFromAShortLoopingExtension)
{
    // The looping sub-block holds one byte instead of three.
    const QByteArray gif = handMadeGIF().left(33) + bytes({1, 1, 0}) + handMadeGIF().mid(38);
    // The shortened sub-block is still well formed, so the walk succeeds and only the loop count
    // is missing.
    const auto layout = GIFBlockReader::read(gif);
    ASSERT_TRUE(layout);
    EXPECT_FALSE(layout->loopCount(gif));
}
