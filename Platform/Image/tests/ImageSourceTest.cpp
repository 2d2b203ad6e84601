/*
 * Checks reading: type, count, properties and pixels of each format, from bytes that the test
 * support functions generate. The files are made with Qt's writers, exiv2-backed metadata and this
 * library's own encoders, so a failure here may also come from the writing side. Further tests
 * cover EXIF groups, GIF timing and looping, a damaged GIF frame, an oversized canvas, and icons
 * of several sizes.
 */
#include "ImageTestSupport.h"

#include <Platform/Image/ImageProperties.h>
#include <Platform/Image/ImageSource.h>

#include <gtest/gtest.h>

using namespace platform;
using namespace vantrel::test;

struct SourceCase
{
    const char *name;
    QByteArray data;
    QString type;
    int count = 0;
    // The size of image 0, expected both in its properties and in the decoded picture.
    QSize firstSize;
};

class ImageSourceTypes : public testing::TestWithParam<SourceCase>
{
};

TEST_P(ImageSourceTypes, KnowsTypeCountAndPixelSizeBeforeDecoding)
{
    const SourceCase &c = GetParam();
    const auto source = ImageSource::create(c.data);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), c.type);
    EXPECT_EQ(source->count(), c.count);
    // The size is that of the bytes handed to create(), container overhead included.
    EXPECT_EQ(source->properties().value(ImageProperty::FileSize).toLongLong(), c.data.size());
    const auto properties = source->propertiesAtIndex(0);
    ASSERT_TRUE(properties);
    // Asked for before any image is decoded, so the size has to come from the file's headers.
    EXPECT_EQ(QSize(properties->value(ImageProperty::PixelWidth).toInt(), properties->value(ImageProperty::PixelHeight).toInt()), c.firstSize);
    const auto image = source->imageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), c.firstSize);
    // Valid indices run from 0 to count - 1, so the count itself is the first one past the end.
    EXPECT_FALSE(source->propertiesAtIndex(c.count));
    EXPECT_FALSE(source->imageAtIndex(c.count));
    EXPECT_FALSE(source->imageAtIndex(-1));
}

// The cases cover one image per file as well as several. The ICO reports its images in the order
// they were added, so its first size is 16 × 16.
INSTANTIATE_TEST_SUITE_P(Formats, ImageSourceTypes,
    testing::Values(SourceCase {"PNG", encoded(asymmetricImage(5, 3), "png"), ImageType::PNG, 1, {5, 3}},
        SourceCase {"JPEG", encoded(asymmetricImage(8, 6), "jpeg"), ImageType::JPEG, 1, {8, 6}},
        SourceCase {"BMP", encoded(asymmetricImage(5, 3), "bmp"), ImageType::BMP, 1, {5, 3}},
        SourceCase {"TIFF", encoded(asymmetricImage(5, 3), "tiff"), ImageType::TIFF, 1, {5, 3}},
        SourceCase {"WebP", encoded(asymmetricImage(5, 3), "webp"), ImageType::WebP, 1, {5, 3}},
        SourceCase {"GIF", solidGIF({7, 4}, {10, 20, 30}, 2), ImageType::GIF, 3, {7, 4}},
        SourceCase {"ICO", squareICO({16, 32, 48}), ImageType::ICO, 3, {16, 16}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ImageSource, RefusesBytesOfNoImageFormat)
{
    // Empty data, plain text and SVG are all refused: only the formats recognised by their leading
    // bytes give a source.
    EXPECT_FALSE(ImageSource::create(QByteArray()));
    EXPECT_FALSE(ImageSource::create(QByteArray("just some text")));
    EXPECT_FALSE(ImageSource::create(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")));
    // A known signature with nothing readable behind it is a source without images.
    const auto text = ImageSource::create(QByteArray("BM but only text follows"));
    // The two letters BM are enough to be taken for a BMP, so create() succeeds and the lack of an
    // image shows only in the count.
    ASSERT_TRUE(text);
    EXPECT_EQ(text->count(), 0);
    EXPECT_FALSE(text->imageAtIndex(0));
}

TEST(ImageSource, ReadsOrientationAndEXIFGroupsWrittenThroughExiv2)
{
    // The EXIF dimensions differ from the real 40 × 30 on purpose, to show that PixelWidth and
    // PixelHeight describe the stored pixels and not what EXIF claims.
    const auto source = ImageSource::create(jpegWithExif(40, 30, 6, QSize(4000, 3000), {2000, 1500, 1000, 800}));
    ASSERT_TRUE(source);
    const QVariantMap properties = source->propertiesAtIndex(0).value();
    EXPECT_EQ(properties.value(ImageProperty::PixelWidth), 40);
    EXPECT_EQ(properties.value(ImageProperty::PixelHeight), 30);
    EXPECT_EQ(properties.value(ImageProperty::Orientation), 6);
    // The file holds the orientation once, in its TIFF group; the source reports it there and at
    // the top level.
    EXPECT_EQ(properties.value(ImageProperty::TIFFDictionary).toMap().value(ImageProperty::TIFFOrientation), 6);
    const QVariantMap exif = properties.value(ImageProperty::ExifDictionary).toMap();
    EXPECT_EQ(exif.value(ImageProperty::ExifPixelXDimension), 4000);
    EXPECT_EQ(exif.value(ImageProperty::ExifPixelYDimension), 3000);
    EXPECT_EQ(exif.value(ImageProperty::ExifSubjectArea), (QVariantList {2000, 1500, 1000, 800}));
    // Pixels stay as stored: the orientation is for the reader of the properties to apply.
    EXPECT_EQ(source->imageAtIndex(0)->size(), QSize(40, 30));
}

TEST(ImageSource, ReadsGIFTimingAndLoopingFromTheFilesBlocks)
{
    const auto source = ImageSource::create(solidGIF({4, 4}, {10, 20, 1}, 2));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->properties().value(ImageProperty::GIFDictionary).toMap().value(ImageProperty::GIFLoopCount), 2);
    // Delays of 10, 20 and 1 hundredths: the last is too short and is reported as 0.1 s, while the
    // unclamped value keeps the 0.01 s of the file.
    const double clamped[] = {0.1, 0.2, 0.1};
    const double unclamped[] = {0.1, 0.2, 0.01};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap gif = source->propertiesAtIndex(i).value().value(ImageProperty::GIFDictionary).toMap();
        EXPECT_DOUBLE_EQ(gif.value(ImageProperty::GIFDelayTime).toDouble(), clamped[i]) << i;
        EXPECT_DOUBLE_EQ(gif.value(ImageProperty::GIFUnclampedDelayTime).toDouble(), unclamped[i]) << i;
        // The loop count belongs to the file but is repeated in the GIF group of each frame.
        EXPECT_EQ(gif.value(ImageProperty::GIFLoopCount), 2) << i;
    }
    // The first three colours solidGIF() uses, in order.
    const QRgb expected[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(source->imageAtIndex(i)->pixel(1, 1), expected[i]) << i;

    // Without a looping extension the key is absent. It must not read as 0, which would mean
    // looping for ever.
    const auto once = ImageSource::create(solidGIF({4, 4}, {0}, std::nullopt));
    EXPECT_FALSE(once->properties().value(ImageProperty::GIFDictionary).toMap().contains(ImageProperty::GIFLoopCount));
}

TEST(ImageSource, AGIFFrameThatDoesNotDecodeEndsTheFramesButNotTheCount)
{
    // Damages the middle one of three frames.
    const auto source = ImageSource::create(corruptGIFFrame(solidGIF({4, 4}, {10, 10, 10}, 0), 1));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->count(), 3);
    EXPECT_TRUE(source->imageAtIndex(0));
    EXPECT_FALSE(source->imageAtIndex(1));
    // The bytes of the last frame are intact, but it comes after a frame that fails, so it does
    // not decode either.
    EXPECT_FALSE(source->imageAtIndex(2));
    // Properties do not depend on decoding and stay available for all frames counted.
    EXPECT_TRUE(source->propertiesAtIndex(2));
}

TEST(ImageSource, FramesDecodeWithinTheByteLimitOnly)
{
    // A canvas of 65535 × 65535 declared by a tiny GIF: no frame may allocate it.
    QByteArray gif = solidGIF({2, 2}, {10}, 0);
    // Bytes 6 to 9 hold the canvas width and height, low byte first, right after the six-byte
    // signature. At four bytes a pixel, this canvas would take about 17 GB.
    gif[6] = char(0xFF);
    gif[7] = char(0xFF);
    gif[8] = char(0xFF);
    gif[9] = char(0xFF);
    const auto source = ImageSource::create(gif);
    ASSERT_TRUE(source);
    // The frame is still counted, since counting does not decode it.
    EXPECT_EQ(source->count(), 1);
    EXPECT_FALSE(source->imageAtIndex(0));
}

TEST(ImageSource, ICOImagesDecodeAtTheirOwnSizes)
{
    const auto source = ImageSource::create(squareICO({16, 32, 48}));
    ASSERT_TRUE(source);
    for (int i = 0; i < 3; ++i) {
        // Matches the list above: 16, 32 and 48 for indices 0, 1 and 2.
        const int side = 16 * (i + 1);
        EXPECT_EQ(source->propertiesAtIndex(i)->value(ImageProperty::PixelWidth), side);
        EXPECT_EQ(source->imageAtIndex(i)->size(), QSize(side, side));
        // squareICO() derives the colour from the side, so 32 gives (32, 0, 223); an image scaled
        // from another entry would show the wrong one.
        EXPECT_EQ(source->imageAtIndex(i)->pixel(0, 0), QColor(side, 0, 255 - side).rgb());
    }
}
