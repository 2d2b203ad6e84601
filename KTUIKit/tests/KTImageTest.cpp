/*
 * Exercises KTImage from the outside: image bytes are built in memory with the support helpers,
 * handed to one of its factory functions, and the result is read back as sizes, pixels, format
 * names and re-encoded data. Factories that cannot make an image return an empty result, so the
 * success cases assert on it before using the image. Much of the weight is on animated GIFs, where
 * the number of frames the source counts and the number that decoded can differ. Small solid or
 * asymmetric pictures are used so that a swapped side or a wrong frame shows up in a single pixel
 * or size.
 */
#include "ImageTestSupport.h"

#include <KTUIKit/Images/KTImage.h>

#include <Platform/Image/ImageProperties.h>
#include <Platform/Image/ImageSource.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace vantrel::test;

TEST(KTImage, BytesOfNoImageGiveNoImage)
{
    EXPECT_FALSE(KTImage::fromData(QByteArray()));
    EXPECT_FALSE(KTImage::fromData(QByteArray("plain text, not a picture")));
    // The first two bytes are the BMP signature, so recognising the start of a format is not
    // enough to give an image.
    EXPECT_FALSE(KTImage::fromData(QByteArray("BM and nothing readable")));
    // SVG text that does not draw.
    EXPECT_FALSE(KTImage::fromData(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><unclosed")));
    // An ICO whose first image is not there.
    QByteArray ico = squareICO({16});
    // An ICO file starts with a 6-byte header and a 16-byte entry for each picture. Keeping 32
    // bytes leaves both whole and 10 bytes of the picture itself, so the directory still announces
    // a picture that cannot be read.
    ico.truncate(6 + 16 + 10);
    EXPECT_FALSE(KTImage::fromData(ico));
}

TEST(KTImage, KeepsItsBytesAndKnowsItsNativeFormat)
{
    // The sides differ, 5 by 3, so exchanging width and height anywhere would fail the size checks
    // below.
    const QByteArray png = encoded(asymmetricImage(5, 3), "png");
    const auto image = KTImage::fromData(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->originalData(), png);
    EXPECT_EQ(image->nativeFormatUTI(), u"public.png"_s);
    EXPECT_EQ(image->nativeFormatMIMEType(), u"image/png"_s);
    EXPECT_EQ(image->size(), QSizeF(5, 3));
    EXPECT_EQ(image->metadataPreservationStrategy(), KTImageMetadataPreservationStrategy::minimal);
    EXPECT_EQ(image->colorSpace(), KTColorSpace::sRGB());
    EXPECT_EQ(image->cgImages().size(), 1);
    EXPECT_EQ(image->cgImage(), image->firstCGImage());
    // One frame: the shown image is the upright frame 0.
    EXPECT_EQ(image->platformNativeImage().image, image->firstCGImage());
    EXPECT_EQ(image->platformNativeImage().size, QSizeF(5, 3));

    EXPECT_EQ(KTImage::fromData(encoded(asymmetricImage(5, 3), "bmp"))->nativeFormatMIMEType(), u"image/bmp"_s);
    EXPECT_EQ(KTImage::fromData(squareICO({16, 32}))->nativeFormatUTI(), u"com.microsoft.ico"_s);
}

TEST(KTImage, AnImageOfTheInterfaceIsStoredAsTIFFWithItsOwnSize)
{
    // Twice as many pixels as units of size in each direction: 8 by 6 pixels shown at 4 by 3.
    const KTNativeImage native {asymmetricImage(8, 6), QSizeF(4, 3)};
    const auto image = KTImage::fromPlatformNativeImage(native);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->nativeFormatMIMEType(), u"image/tiff"_s);
    EXPECT_EQ(image->size(), QSizeF(4, 3));
    // Pixel (7, 5) is the last one of the 8 by 6 grid, so it exists only if the picture was stored
    // at full resolution and not scaled to its size of 4 by 3.
    EXPECT_EQ(image->firstCGImage().pixel(7, 5), native.image.pixel(7, 5));
    EXPECT_FALSE(KTImage::fromPlatformNativeImage(KTNativeImage {}));
    EXPECT_FALSE(KTImage::named(u"no-such-image"_s));
}

TEST(KTImage, AJPEGTurnedByItsOrientationIsShownUpright)
{
    // Orientation 6 asks for a quarter turn clockwise, so the stored 400 by 300 becomes 300 by
    // 400.
    const auto image = KTImage::fromData(jpegWithExif(400, 300, 6));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSizeF(300, 400));
    const KTNativeImage preview = image->previewImage();
    EXPECT_EQ(preview.size, QSizeF(300, 400));
    EXPECT_EQ(preview.image.size(), QSize(300, 400));
    // The stored top-left quarter is red; turned a quarter clockwise it is the top-right quarter.
    EXPECT_GT(qRed(preview.image.pixel(280, 20)), 200);
    // JPEG is lossy, hence bounds on the channels and not exact colours.
    EXPECT_LT(qGreen(preview.image.pixel(280, 20)), 60);
    // Upright (20, 20) comes from the stored bottom-left quarter: with 300 stored rows, x = 299 -
    // 279 and y = 20, which is stored pixel (20, 279).
    EXPECT_GT(qGreen(preview.image.pixel(20, 20)), 200);
}

TEST(KTImage, AnimatedGIFKeepsItsFramesAndIsShownFromItsGIFData)
{
    const auto image = KTImage::fromData(solidGIF({6, 4}, {10, 20, 30}, 0));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->cgImages().size(), 3);
    EXPECT_EQ(image->cgImages()[1].pixel(0, 0), qRgb(0, 255, 0));
    const auto data = image->ktImageDataForFormatMimeType(image->nativeFormatMIMEType());
    ASSERT_TRUE(data);
    const auto decoded = platform::ImageSource::create(*data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->count(), 3);
    // The shown image equals frame 0 decoded anew from the data given out under the native MIME
    // type.
    EXPECT_EQ(image->platformNativeImage().image, decoded->imageAtIndex(0).value());

    // Past the end by one, far past it, and negative: each falls back to frame 0.
    for (int index : {3, 7, -1})
        EXPECT_EQ(image->platformNativeImageAt(index).image, image->cgImages()[0]) << index;
    EXPECT_EQ(image->platformNativeImageAt(2).image, image->cgImages()[2]);

    const KTNativeImage replacement {asymmetricImage(2, 2), QSizeF(2, 2)};
    image->setPlatformNativeImage(replacement);
    EXPECT_EQ(image->platformNativeImage(), replacement);
}

TEST(KTImage, AGIFWhoseSecondFrameIsCorruptServesOnlyDecodedFrames)
{
    const QByteArray gif = corruptGIFFrame(solidGIF({6, 4}, {10, 20, 30}, 0), 1);
    const auto image = KTImage::fromData(gif);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->imageSource()->count(), 3);
    // Only frame 1 was damaged, yet frame 2 is missing as well: the decoded list ends before the
    // first frame that fails.
    ASSERT_EQ(image->cgImages().size(), 1);
    // Indices the source counts but that did not decode show frame 0, never a frame past the decoded ones.
    EXPECT_EQ(image->platformNativeImageAt(1).image, image->cgImages()[0]);
    EXPECT_EQ(image->platformNativeImageAt(2).image, image->cgImages()[0]);
    // Stepping still walks the source's frames; the caller shows them through platformNativeImageAt.
    EXPECT_EQ(image->nextImageIndex(0, 0), 1);
    EXPECT_EQ(image->nextImageIndex(1, 0), 2);
    EXPECT_EQ(image->nextImageIndex(2, 0), 0);
    // Frame 1 was made with a delay of 20 hundredths of a second, so 0.2 seconds, and the source
    // still reports it though the frame did not decode.
    EXPECT_DOUBLE_EQ(image->nextImageDelay(1, 0).value(), 0.2);

    // A maximum above the decoded frames is clamped to them.
    const auto png = image->ktImageDataForFormatUTI(platform::ImageType::PNG, QSizeF(6, 4), 3);
    ASSERT_TRUE(png);
    EXPECT_EQ(platform::ImageSource::create(*png)->count(), 1);
    // Without a trailer the GIF is re-encoded from its source: only the decoded frame is written.
    const auto reencoded = KTImage::fromData(gif.chopped(1))->ktImageDataForFormatUTI(platform::ImageType::GIF, QSizeF(6, 4), 0);
    ASSERT_TRUE(reencoded);
    const auto back = platform::ImageSource::create(*reencoded);
    // The maximum passed was 0, yet a frame was written, so 0 does not ask for an empty file.
    EXPECT_EQ(back->count(), 1);
    EXPECT_EQ(back->imageAtIndex(0)->pixel(0, 0), qRgb(255, 0, 0));
}

TEST(KTImage, WhenFrameZeroDoesNotDecodeThePlaceholderStandsIn)
{
    const auto image = KTImage::fromData(corruptGIFFrame(solidGIF({6, 4}, {10, 20}, 0), 0));
    ASSERT_TRUE(image);
    // Frame 1 is intact but is not served either, because the frames before it must decode first.
    EXPECT_TRUE(image->cgImages().isEmpty());
    EXPECT_EQ(image->firstCGImage().size(), QSize(1, 1));
    EXPECT_EQ(qAlpha(image->firstCGImage().pixel(0, 0)), 0);
    EXPECT_EQ(image->nativeFormatUTI(), u"public.tiff"_s);
    // The size still comes from the GIF's 6 by 4, while the placeholder's own pixels are 1 by 1;
    // code that draws it must not take one for the other.
    EXPECT_EQ(image->size(), QSizeF(6, 4));
    EXPECT_EQ(image->previewImage().size, QSizeF(6, 4));
    EXPECT_EQ(image->previewImage().image.size(), QSize(1, 1));
    EXPECT_EQ(image->platformNativeImage().image.size(), QSize(1, 1));
    EXPECT_FALSE(image->ktImageData());
}

TEST(KTImage, ReadsFilesWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"picture.png"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encoded(asymmetricImage(5, 3), "png"));
    // Closing writes out what QFile still buffers; without it the reads below could meet a short
    // file.
    file.close();
    EXPECT_EQ(KTImage::fromContentsOfFile(path)->size(), QSizeF(5, 3));
    EXPECT_EQ(KTImage::fromContentsOfURL(QUrl::fromLocalFile(path))->size(), QSizeF(5, 3));
    EXPECT_FALSE(KTImage::fromContentsOfFile(folder.filePath(u"missing.png"_s)));
    // A URL that is not a local file gives no image.
    EXPECT_FALSE(KTImage::fromContentsOfURL(QUrl(u"https://example.com/picture.png"_s)));
}
