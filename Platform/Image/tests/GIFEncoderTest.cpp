/*
 * Checks GIF encoding by reading the result back through ImageSource and comparing what a viewer
 * would show with the frames given. The same sequences also go through the frame-by-frame route,
 * compressFrame() and then assemble(), which must give the same bytes as encode(). Other tests
 * bound the size of a sequence with small changes and check which frames a canvas accepts.
 */
#include <Platform/Image/GIFEncoder.h>
#include <Platform/Image/ImageSource.h>

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>

using namespace platform;

namespace
{

// A busy picture of 200 colours (few enough to be kept exactly), which compresses poorly: a frame stored whole
// shows in the file's size.
QImage patterned(QSize size, int seed = 0)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // Red equals the colour number, so different numbers are different colours. Pixel (10,
            // 2) with seed 0 gives 70 + 26 + 0 = 96, that is (96, 159, 224). Another seed below
            // 200 shifts every number and so changes every pixel.
            const int colour = (x * 7 + y * 13 + (x * y) % 5 + seed) % 200;
            image.setPixel(x, y, qRgb(colour, 255 - colour, (colour * 37) % 256));
        }
    return image;
}

QImage changed(QImage image, const QRect &area, QColor colour)
{
    QPainter painter(&image);
    // Source mode replaces the pixels. With the default blending, filling with a transparent
    // colour would change nothing and no hole would appear.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, colour);
    return image;
}

// What a viewer shows for a pixel: its colour when at least half opaque, else nothing.
QRgb shownPixel(QRgb pixel)
{
    // Alpha 127 gives 0 and alpha 128 the opaque colour, so two transparent pixels compare equal
    // whatever colour they carry, yet differ from opaque black.
    return qAlpha(pixel) < 128 ? 0 : (pixel | 0xFF000000);
}

struct SequenceCase
{
    const char *name;
    // A function, so that the pictures are made when a test asks for them and not when the cases
    // are registered.
    std::function<std::vector<QImage>()> frames;
};

class GIFEncoderSequence : public testing::TestWithParam<SequenceCase>
{
};

} // namespace

// Frames that differ from the one before only in part may be stored as that part alone: the pictures a viewer
// composes must still be exactly the frames given.
TEST_P(GIFEncoderSequence, ReadsBackAsTheFramesGiven)
{
    const std::vector<QImage> images = GetParam().frames();
    std::vector<GIFEncoderFrame> frames;
    for (const QImage &image : images)
        frames.push_back({image, 0.1});
    const std::optional<QByteArray> gif = GIFEncoder::encode(frames, 0);
    ASSERT_TRUE(gif);
    const auto source = ImageSource::create(*gif);
    ASSERT_TRUE(source);
    // A frame equal to the one before must still be counted as a frame of its own.
    ASSERT_EQ(source->count(), int(images.size()));
    for (int i = 0; i < source->count(); ++i) {
        const std::optional<QImage> decoded = source->imageAtIndex(i);
        ASSERT_TRUE(decoded) << "frame " << i;
        const QImage expected = images[size_t(i)].convertToFormat(QImage::Format_ARGB32);
        const QImage shown = decoded->convertToFormat(QImage::Format_ARGB32);
        // Only the area of the given frame is compared; for a frame smaller than others in its
        // sequence, whatever the decoded picture holds outside it is not checked.
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                ASSERT_EQ(shownPixel(shown.pixel(x, y)), shownPixel(expected.pixel(x, y))) << "frame " << i << " at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GIFEncoderSequence,
    testing::Values(SequenceCase {"SmallChangesAndRepeats",
                        [] {
                            // Covers a small change, no change at all, and a change of one corner
                            // pixel. Then the blue corner is restored while the opposite one turns
                            // green, so the changed area spans the whole frame, and at last every
                            // pixel changes.
                            const QImage base = patterned({60, 40});
                            const QImage second = changed(base, QRect(20, 10, 3, 2), Qt::red);
                            return std::vector<QImage> {base, second, second, changed(second, QRect(59, 39, 1, 1), Qt::blue),
                                changed(second, QRect(0, 0, 1, 1), Qt::green), patterned({60, 40}, 3)};
                        }},
        SequenceCase {"OpaqueFramesAfterTransparentOnes",
            [] {
                const QImage base = patterned({50, 50});
                const QImage holed = changed(base, QRect(10, 10, 20, 5), Qt::transparent);
                // The third frame fills the hole again, so pixels go from transparent back to
                // opaque; the last one only takes the white square away.
                return std::vector<QImage> {holed, changed(holed, QRect(12, 30, 2, 2), Qt::black), changed(base, QRect(40, 40, 4, 4), Qt::white), base};
            }},
        SequenceCase {"FramesOfOtherSizes",
            [] {
                const QImage large = patterned({50, 50});
                const QImage small = patterned({30, 20}, 1);
                // Goes from large to small and back, so a frame may have to be compared with one
                // of another size.
                return std::vector<QImage> {large, small, changed(small, QRect(5, 5, 2, 2), Qt::red), changed(large, QRect(45, 45, 5, 5), Qt::red)};
            }}),
    [](const testing::TestParamInfo<SequenceCase> &info) { return std::string(info.param.name); });

TEST(GIFEncoder, FramesThatChangeLittleTakeLittleSpace)
{
    const QImage base = patterned({200, 200});
    const std::optional<QByteArray> one = GIFEncoder::encode({{base, 1}}, 0);
    std::vector<GIFEncoderFrame> frames {{base, 1}};
    // Each frame builds on the one before, so the red squares add up while only 4 × 4 pixels
    // change per step.
    for (int i = 1; i < 10; ++i)
        frames.push_back({changed(frames.back().image, QRect(i * 10, i * 15, 4, 4), Qt::red), 1});
    const std::optional<QByteArray> ten = GIFEncoder::encode(frames, 0);
    ASSERT_TRUE(one && ten);
    // Ten frames may take at most a quarter more than one; storing each of them whole would take
    // about ten times as much.
    EXPECT_LT(ten->size(), one->size() + one->size() / 4);
}

// Frames compressed one at a time, in any order (as a caller does while it still draws the next ones), make the
// same file as the whole list encoded at once.
TEST_P(GIFEncoderSequence, FramesCompressedOneByOneInAnyOrderMakeTheSameFile)
{
    const std::vector<QImage> images = GetParam().frames();
    std::vector<GIFEncoderFrame> frames;
    std::vector<double> delays;
    QSize canvas;
    for (size_t i = 0; i < images.size(); ++i) {
        // Every frame gets its own delay (0.04, 0.08, 0.12 s and so on), so a delay assigned to
        // the wrong frame changes the file.
        frames.push_back({images[i], 0.04 * double(i + 1)});
        delays.push_back(frames.back().delay);
        // The canvas has to hold the largest width and height of all frames, and it must be known
        // before the first frame is compressed.
        canvas = canvas.expandedTo(images[i].size());
    }
    std::vector<GIFCompressedFrame> compressed(images.size());
    // Runs from the last frame to the first; testing before decrementing keeps the unsigned index
    // from wrapping. Each frame needs only the picture before it, not that picture's compressed
    // form, and the first gets a null image.
    for (size_t i = images.size(); i-- > 0;) {
        const std::optional<GIFCompressedFrame> frame = GIFEncoder::compressFrame(images[i], i > 0 ? images[i - 1] : QImage(), canvas);
        ASSERT_TRUE(frame) << "frame " << i;
        compressed[i] = *frame;
    }
    EXPECT_EQ(GIFEncoder::assemble(canvas, compressed, delays, 0), GIFEncoder::encode(frames, 0));
}

TEST(GIFEncoder, AFrameIsCompressedOnlyWhenItFitsTheCanvas)
{
    const QImage image = patterned({30, 20});
    EXPECT_TRUE(GIFEncoder::compressFrame(image, QImage(), {30, 20}));
    // One pixel too narrow, then one too low: either side alone is enough to refuse the frame.
    EXPECT_FALSE(GIFEncoder::compressFrame(image, QImage(), {29, 20}));
    EXPECT_FALSE(GIFEncoder::compressFrame(image, QImage(), {30, 19}));
    EXPECT_FALSE(GIFEncoder::compressFrame(QImage(), QImage(), {30, 20}));
}
