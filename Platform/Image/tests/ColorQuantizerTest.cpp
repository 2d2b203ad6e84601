/*
 * Checks colour quantising by looking up each pixel's index in the palette and comparing the
 * colour found with the source image. The pictures cover a colour count that just fills a palette,
 * one far above it, and partly transparent pixels.
 */
#include "ImageTestSupport.h"

#include <Platform/Image/ColorQuantizer.h>

#include <gtest/gtest.h>

#include <set>

using namespace platform;

namespace
{

// Indices lie row by row without padding: in an image 16 wide, pixel (2, 1) has index 1 * 16 + 2 =
// 18.
QRgb shown(const QuantizedImage &quantized, int x, int y)
{
    return quantized.palette[quantized.indices[size_t(y) * size_t(quantized.size.width()) + size_t(x)]];
}

} // namespace

TEST(ColorQuantizer, KeepsEveryColourExactlyWhenThereAreFewEnough)
{
    QImage image(16, 16, QImage::Format_RGB32);
    // Red and green take 16 values each, which makes exactly 256 distinct colours.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, qRgb(x * 16, y * 16, 7));
    const QuantizedImage quantized = ColorQuantizer::quantize(image);
    EXPECT_EQ(quantized.palette.size(), 256);
    EXPECT_FALSE(quantized.transparentIndex);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(shown(quantized, x, y), image.pixel(x, y)) << x << "," << y;
}

TEST(ColorQuantizer, GroupsManyColoursIntoAtMost256CloseOnes)
{
    // Red equals x and green equals y here, so all 65536 pixels differ in colour.
    const QImage image = vantrel::test::asymmetricImage(256, 256);
    const QuantizedImage quantized = ColorQuantizer::quantize(image);
    EXPECT_LE(quantized.palette.size(), 256);
    // The lower bound catches a quantizer that meets the limit by wasting most of the palette.
    EXPECT_GT(quantized.palette.size(), 200);
    int worst = 0;
    for (int y = 0; y < 256; y += 5) {
        for (int x = 0; x < 256; x += 5) {
            const QRgb a = image.pixel(x, y);
            const QRgb b = shown(quantized, x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    EXPECT_LE(worst, 24);
}

TEST(ColorQuantizer, MostlyTransparentPixelsShareTheTransparentEntry)
{
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 255, 0, 127));
    image.setPixel(2, 0, qRgba(0, 0, 255, 0));
    // Alpha 128 is the lowest that counts as opaque; 127 above falls on the transparent side.
    image.setPixel(3, 0, qRgba(0, 0, 255, 128));
    const QuantizedImage quantized = ColorQuantizer::quantize(image);
    ASSERT_TRUE(quantized.transparentIndex);
    EXPECT_EQ(quantized.indices[1], *quantized.transparentIndex);
    EXPECT_EQ(quantized.indices[2], *quantized.transparentIndex);
    EXPECT_NE(quantized.indices[0], *quantized.transparentIndex);
    EXPECT_EQ(shown(quantized, 3, 0), qRgb(0, 0, 255));
    // Red, blue and the one shared transparent entry; the green of pixel 1 takes none.
    EXPECT_EQ(quantized.palette.size(), 3);
}
