/*
 * Converts images between formats and sizes and reads the results back to see what survived. Small
 * PNG, JPEG, GIF and ICO inputs are built in memory, loaded as a KTImage and written out again;
 * the output then goes through an independent image source, or a fresh KTImage, for its pixels,
 * properties and frames to be checked. Where the original bytes are expected back, they are
 * compared directly. The metadata strategy is state of the image, so it has to be set before the
 * conversion it is meant to affect. Further tests cover MIME types, thumbnails, animated GIFs and
 * encoders that fail.
 */
#include "ImageTestSupport.h"

#include <KTUIKit/Images/KTImage.h>

#include <Platform/Image/GIFBlockReader.h>
#include <Platform/Image/ImageMetadata.h>
#include <Platform/Image/ImageProperties.h>
#include <Platform/Image/ImageSource.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vantrel::test;
using platform::ImageProperty;
using platform::ImageType;

namespace
{

// Missing data gives null, so the result of a conversion can be passed on directly. A test that
// dereferences the source at once relies on the conversion having succeeded.
std::shared_ptr<platform::ImageSource> sourceOf(const std::optional<QByteArray> &data)
{
    return data ? platform::ImageSource::create(*data) : nullptr;
}

// Missing data, an unreadable source and absent properties all give an empty map. A check that
// some key is absent therefore needs another check beside it showing that there was an image at
// all.
QVariantMap firstProperties(const std::optional<QByteArray> &data)
{
    const auto source = sourceOf(data);
    return source ? source->propertiesAtIndex(0).value_or(QVariantMap()) : QVariantMap();
}

/** A PNG carrying EXIF and GPS groups written through exiv2. */
QByteArray pngWithMetadata()
{
    platform::ImageMetadata metadata;
    // The dimensions agree with the 5 by 3 image, so writing it at its own size has no reason to
    // change them.
    metadata.setValueMatchingImageProperty(ImageProperty::ExifDictionary, ImageProperty::ExifPixelXDimension, 5);
    metadata.setValueMatchingImageProperty(ImageProperty::ExifDictionary, ImageProperty::ExifPixelYDimension, 3);
    // Location stands in a group of its own, which lets the tests tell the strategy that drops
    // only location from the one that drops EXIF too.
    metadata.setValueMatchingImageProperty(ImageProperty::GPSDictionary, u"GPSLatitudeRef"_s, u"S"_s);
    return metadata.replacingMetadata(encoded(asymmetricImage(5, 3), "png")).value();
}

// Builds a GIF extension block: introducer 0x21, label, an optional identifier with its length,
// the payload in sub-blocks, and a zero byte as the end. The identifier's length is written as one
// byte, so it must not exceed 255.
QByteArray extension(int label, const QByteArray &identifier, const QByteArray &payload)
{
    QByteArray block;
    block.append(char(0x21));
    block.append(char(label));
    // A comment extension has no identifier. Writing an empty one would put a zero length here,
    // which readers take as the end of the block.
    if (!identifier.isEmpty()) {
        block.append(char(identifier.size()));
        block.append(identifier);
    }
    // A sub-block's length is a single byte, so longer payloads are divided: 300 bytes become one
    // of 255 and one of 45. An empty payload adds nothing, leaving only the terminator.
    for (qsizetype at = 0; at < payload.size(); at += 255) {
        const QByteArray chunk = payload.mid(at, 255);
        block.append(char(chunk.size()));
        block.append(chunk);
    }
    block.append('\0');
    return block;
}

/** A three-frame GIF with a comment and an XMP application block after its looping extension. */
QByteArray gifWithCommentAndXMP()
{
    const QByteArray gif = solidGIF({6, 4}, {10, 20, 30}, 0);
    const auto layout = platform::GIFBlockReader::read(gif);
    const platform::GIFBlock &looping = layout->blocks.front();
    // The first byte after the looping extension. Inserting between whole blocks keeps the GIF
    // valid and leaves the other bytes as they were, so removing the two extras has to restore the
    // plain GIF exactly.
    const qsizetype at = looping.offset + looping.length;
    const QByteArray extras = extension(0xFE, {}, "made by a test") + extension(0xFF, "XMP DataXMP", QByteArray(300, 'x'));
    return gif.left(at) + extras + gif.mid(at);
}

} // namespace

TEST(KTImageConversion, APNGInItsOwnFormatAndSizeKeepsItsBytesAndMetadataByStrategy)
{
    const auto image = KTImage::fromData(pngWithMetadata());
    image->setMetadataPreservationStrategy(KTImageMetadataPreservationStrategy::all);
    const auto all = image->ktImageDataForFormatUTI(ImageType::PNG, QSizeF(5, 3), 0);
    EXPECT_EQ(firstProperties(all).value(ImageProperty::ExifDictionary).toMap().value(ImageProperty::ExifPixelXDimension), 5);
    EXPECT_EQ(firstProperties(all).value(ImageProperty::GPSDictionary).toMap().value(u"GPSLatitudeRef"_s), u"S"_s);
    // Compares decoded pixels, so the image must be unchanged whatever was done to the metadata
    // around it.
    EXPECT_EQ(sourceOf(all)->imageAtIndex(0), image->firstCGImage());

    image->setMetadataPreservationStrategy(KTImageMetadataPreservationStrategy::excludingLocation);
    const auto withoutLocation = image->ktImageDataForFormatUTI(ImageType::PNG, QSizeF(5, 3), 0);
    EXPECT_TRUE(firstProperties(withoutLocation).contains(ImageProperty::ExifDictionary));
    EXPECT_FALSE(firstProperties(withoutLocation).contains(ImageProperty::GPSDictionary));

    image->setMetadataPreservationStrategy(KTImageMetadataPreservationStrategy::minimal);
    // Uses the call without format and size, so the strategy is shown to apply on that path too.
    const auto minimal = image->ktImageData();
    EXPECT_FALSE(firstProperties(minimal).contains(ImageProperty::ExifDictionary));
    EXPECT_FALSE(firstProperties(minimal).contains(ImageProperty::GPSDictionary));
    EXPECT_EQ(sourceOf(minimal)->imageAtIndex(0), image->firstCGImage());
}

TEST(KTImageConversion, AnOrientedJPEGIsEncodedAgainUpright)
{
    // EXIF orientation 6 means that the stored pixels need a quarter turn: 40 by 30 in the file is
    // 30 by 40 when shown.
    const auto image = KTImage::fromData(jpegWithExif(40, 30, 6, QSize(40, 30)));
    image->setMetadataPreservationStrategy(KTImageMetadataPreservationStrategy::all);
    const auto data = image->ktImageDataForFormatUTI(ImageType::JPEG, QSizeF(30, 40), 0);
    ASSERT_TRUE(data);
    // Although format and displayed size are unchanged, the original bytes cannot be reused,
    // because their pixels still lie on their side.
    EXPECT_NE(*data, image->originalData());
    const QVariantMap properties = firstProperties(data);
    // The orientation has to go from both places once the pixels are upright; a reader that still
    // found it would turn them a second time.
    EXPECT_FALSE(properties.contains(ImageProperty::Orientation));
    EXPECT_FALSE(properties.value(ImageProperty::TIFFDictionary).toMap().contains(ImageProperty::TIFFOrientation));
    EXPECT_EQ(sourceOf(data)->imageAtIndex(0)->size(), QSize(30, 40));
    EXPECT_EQ(KTImage::fromData(*data)->size(), QSizeF(30, 40));
}

TEST(KTImageConversion, AGIFKeepsItsBytesOrLosesItsExtraExtensions)
{
    const QByteArray original = gifWithCommentAndXMP();
    const auto image = KTImage::fromData(original);
    ASSERT_TRUE(image);
    image->setMetadataPreservationStrategy(KTImageMetadataPreservationStrategy::all);
    EXPECT_EQ(image->ktImageDataForFormatUTI(ImageType::GIF, QSizeF(6, 4), 0), original);

    image->setMetadataPreservationStrategy(KTImageMetadataPreservationStrategy::minimal);
    const auto filtered = image->ktImageDataForFormatUTI(ImageType::GIF, QSizeF(6, 4), 0);
    ASSERT_TRUE(filtered);
    // Equality with the GIF as it was before the extras went in shows that the filter cut out
    // those two blocks and touched nothing else.
    EXPECT_EQ(*filtered, solidGIF({6, 4}, {10, 20, 30}, 0));
    EXPECT_FALSE(filtered->contains("made by a test"));
    EXPECT_FALSE(filtered->contains("XMP DataXMP"));
    // The looping extension is an application block just like the XMP one, yet it has to stay, or
    // the animation would no longer repeat.
    EXPECT_TRUE(filtered->contains("NETSCAPE2.0"));

    // Without its trailer the filter refuses the bytes and the GIF is encoded again from its frames.
    const auto untrailed = KTImage::fromData(original.chopped(1));
    const auto reencoded = untrailed->ktImageDataForFormatUTI(ImageType::GIF, QSizeF(6, 4), 0);
    ASSERT_TRUE(reencoded);
    // The semicolon is the GIF trailer that the input lacked, so these bytes were written anew.
    EXPECT_TRUE(reencoded->endsWith(';'));
    const auto back = KTImage::fromData(*reencoded);
    ASSERT_EQ(back->imageSource()->count(), 3);
    // GIF delays count hundredths of a second, so the third frame's 30 reads back as 0.3 seconds.
    EXPECT_DOUBLE_EQ(back->nextImageDelay(2, 0).value(), 0.3);
    EXPECT_EQ(back->intForGIFPropertyNamed(ImageProperty::GIFLoopCount), 0);
    EXPECT_EQ(back->cgImages()[2].pixel(0, 0), qRgb(0, 0, 255));
}

TEST(KTImageConversion, AnICOKeepsItsWidestImageForOtherFormatsAndItselfAtOneOfItsSizes)
{
    const QByteArray ico = squareICO({16, 32, 48});
    const auto image = KTImage::fromData(ico);
    // A PNG holds one image, so the 48-pixel one, the widest of the three, is chosen and scaled up
    // to 100 by 100. The colour checked in the middle shows which image was drawn.
    const auto png = image->ktImageDataForFormatUTI(ImageType::PNG, QSizeF(100, 100), 0);
    const auto source = sourceOf(png);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->count(), 1);
    EXPECT_EQ(source->imageAtIndex(0)->size(), QSize(100, 100));
    EXPECT_EQ(source->imageAtIndex(0)->pixel(50, 50), QColor(48, 0, 207).rgb());

    // 32 by 32 is one of the sizes in the file, so the whole file comes back unchanged with all
    // its images.
    EXPECT_EQ(image->ktImageDataForFormatUTI(ImageType::ICO, QSizeF(32, 32), 0), ico);
}

TEST(KTImageConversion, ResizingScalesEXIFPixelDimensionsAndSubjectArea)
{
    // The EXIF size of 4000 by 3000 deliberately disagrees with the real 400 by 300, so the test
    // can tell which of them the result is derived from.
    const auto image = KTImage::fromData(jpegWithExif(400, 300, 1, QSize(4000, 3000), {200, 150, 100, 80}));
    image->setMetadataPreservationStrategy(KTImageMetadataPreservationStrategy::all);
    const auto data = image->ktImageDataForFormatUTI(ImageType::JPEG, QSizeF(40, 30), 0);
    const QVariantMap exif = firstProperties(data).value(ImageProperty::ExifDictionary).toMap();
    // The new size itself is written. Scaling the stated 4000 by the same tenth would have given
    // 400.
    EXPECT_EQ(exif.value(ImageProperty::ExifPixelXDimension), 40);
    EXPECT_EQ(exif.value(ImageProperty::ExifPixelYDimension), 30);
    // The subject area is scaled by the ratio of real sizes, 40 / 400 = 0.1: 200, 150, 100 and 80
    // become 20, 15, 10 and 8.
    EXPECT_EQ(exif.value(ImageProperty::ExifSubjectArea), (QVariantList {20, 15, 10, 8}));

    const auto resized = image->ktResizedImageWithPixelSize(QSizeF(40, 30), 0);
    EXPECT_NE(resized, image);
    EXPECT_EQ(resized->size(), QSizeF(40, 30));
    // The resized image is a new object, so the strategy has to be carried over to it for later
    // conversions to treat metadata the same way.
    EXPECT_EQ(resized->metadataPreservationStrategy(), KTImageMetadataPreservationStrategy::all);
}

TEST(KTImageConversion, AFailingEncoderGivesNothingAndResizingKeepsTheImage)
{
    // A frame wider than JPEG allows (65500 pixels): finalizing the JPEG fails, and nothing comes back.
    const auto wide = KTImage::fromData(encoded(QImage(70000, 1, QImage::Format_RGB32), "png"));
    ASSERT_TRUE(wide);
    EXPECT_FALSE(wide->ktImageDataForFormatUTI(ImageType::JPEG, QSizeF(70000, 1), 0));
    EXPECT_FALSE(wide->ktImageDataForFormatType(KTBitmapImageFileType::jpeg));
    // A redraw that cannot be encoded keeps the frame as it was; the data is still written.
    const auto image = KTImage::fromData(jpegWithExif(40, 30, 1));
    // The target width of 70000 is beyond what JPEG can hold, so the result still has the original
    // 40 by 30 pixels.
    EXPECT_EQ(sourceOf(image->ktImageDataForFormatUTI(ImageType::JPEG, QSizeF(70000, 1), 0))->imageAtIndex(0)->size(), QSize(40, 30));
    EXPECT_FALSE(image->ktImageDataForFormatUTI(u"public.jpeg-2000"_s, QSizeF(40, 30), 0));
    // Nothing decodes: no data, and resizing gives the image itself.
    const auto undecodable = KTImage::fromData(corruptGIFFrame(solidGIF({6, 4}, {10, 20}, 0), 0));
    // Compares the pointers: the very same image is returned, not a copy and not null.
    EXPECT_EQ(undecodable->ktResizedImageWithPixelSize(QSizeF(3, 2), 0), undecodable);
    EXPECT_EQ(undecodable->ktThumbnailImageWithMaxSize(QSizeF(3, 2)), undecodable);
}

struct MimeCase
{
    const char *name;
    QString mimeType;
    KTBitmapImageFileType type;
};

class KTImageMimeTypes : public testing::TestWithParam<MimeCase>
{
};

TEST_P(KTImageMimeTypes, PickTheFirstFormatNamedInTheText)
{
    EXPECT_EQ(KTImage::ktBitmapImageFileTypeForMimeType(GetParam().mimeType), GetParam().type);
}

// Text that names no known format falls back to TIFF. The search is for exact lower-case names, so
// "image/jpg" does not count as JPEG and "IMAGE/PNG" does not count as PNG.
INSTANTIATE_TEST_SUITE_P(Cases, KTImageMimeTypes,
    testing::Values(MimeCase {"Svg", u"image/svg+xml"_s, KTBitmapImageFileType::tiff}, MimeCase {"Png", u"image/png"_s, KTBitmapImageFileType::png},
        MimeCase {"Jpeg", u"image/jpeg"_s, KTBitmapImageFileType::jpeg}, MimeCase {"Jpg", u"image/jpg"_s, KTBitmapImageFileType::tiff},
        MimeCase {"Heic", u"image/heic"_s, KTBitmapImageFileType::tiff}, MimeCase {"OctetStream", u"application/octet-stream"_s, KTBitmapImageFileType::tiff},
        MimeCase {"Bmp", u"image/bmp"_s, KTBitmapImageFileType::bmp}, MimeCase {"Gif", u"image/gif"_s, KTBitmapImageFileType::gif},
        MimeCase {"CaseMatters", u"IMAGE/PNG"_s, KTBitmapImageFileType::tiff}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTImageConversion, MimeTypesOfBitmapFileTypes)
{
    EXPECT_EQ(KTImage::ktMimeTypeForBitmapImageFileType(KTBitmapImageFileType::tiff), u"image/tiff"_s);
    EXPECT_EQ(KTImage::ktMimeTypeForBitmapImageFileType(KTBitmapImageFileType::bmp), u"image/bmp"_s);
    EXPECT_EQ(KTImage::ktMimeTypeForBitmapImageFileType(KTBitmapImageFileType::gif), u"image/gif"_s);
    EXPECT_EQ(KTImage::ktMimeTypeForBitmapImageFileType(KTBitmapImageFileType::jpeg), u"image/jpeg"_s);
    EXPECT_EQ(KTImage::ktMimeTypeForBitmapImageFileType(KTBitmapImageFileType::png), u"image/png"_s);
    const auto image = KTImage::fromData(encoded(asymmetricImage(5, 3), "png"));
    const auto bmp = image->ktImageDataForFormatType(KTBitmapImageFileType::bmp);
    // Reading the type from the written bytes proves that the encoder really produced a BMP.
    EXPECT_EQ(sourceOf(bmp)->type(), ImageType::BMP);
}

TEST(KTImageConversionDeathTest, JPEG2000AndUnknownFileTypesAreProgrammingErrors)
{
    // Makes GoogleTest start the test program afresh for the child process. A plain fork copies
    // only the calling thread, which can leave locks held by other threads stuck.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text is a pattern searched for in what the dying process writes to standard error, so
    // rewording the message in the code breaks this test.
    EXPECT_DEATH(KTImage::ktMimeTypeForBitmapImageFileType(KTBitmapImageFileType::jpeg2000), "Got unsupported bitmage image type: jpeg2000");
    EXPECT_DEATH(KTImage::ktMimeTypeForBitmapImageFileType(KTBitmapImageFileType(9)), "Got unexpected bitmap image file type");
}

struct ThumbnailCase
{
    const char *name;
    QSize image;
    QSizeF maximum;
    std::optional<QSizeF> resized; // nothing: the image itself
};

class KTImageThumbnail : public testing::TestWithParam<ThumbnailCase>
{
};

TEST_P(KTImageThumbnail, FitsTheBoundsKeepingTheAspect)
{
    const ThumbnailCase &c = GetParam();
    const auto image = KTImage::fromData(encoded(asymmetricImage(c.image.width(), c.image.height()), "png"));
    const auto thumbnail = image->ktThumbnailImageWithMaxSize(c.maximum);
    // An image that already fits is not enlarged: the thumbnail is the same object.
    if (!c.resized) {
        EXPECT_EQ(thumbnail, image);
        return;
    }
    // Both the image's nominal size and the pixels of its frame must have been reduced; changing
    // the former alone would leave a large frame behind.
    EXPECT_EQ(thumbnail->size(), *c.resized);
    EXPECT_EQ(thumbnail->firstCGImage().size(), c.resized->toSize());
}

// The smaller of the two ratios decides. For 400 by 100 in bounds of 200 by 100 these are 0.5 and
// 1, giving 200 by 50; for 100 by 400 in the same bounds they are 2 and 0.25, giving 25 by 100.
INSTANTIATE_TEST_SUITE_P(Cases, KTImageThumbnail,
    testing::Values(ThumbnailCase {"AlreadySmaller", {100, 50}, {200, 200}, std::nullopt}, ThumbnailCase {"SquareBounds", {100, 50}, {64, 64}, QSizeF(64, 32)},
        ThumbnailCase {"WideBoundsWideImage", {400, 100}, {200, 100}, QSizeF(200, 50)},
        ThumbnailCase {"WideBoundsTallImage", {100, 400}, {200, 100}, QSizeF(25, 100)},
        ThumbnailCase {"TallBoundsWideImage", {400, 100}, {100, 200}, QSizeF(100, 25)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTImageConversion, AnimatedGIFDataReadsBackWithItsDelaysAndLoopsForEver)
{
    QImage first(20, 10, QImage::Format_ARGB32);
    first.fill(Qt::red);
    QImage second = asymmetricImage(20, 10);
    // Both delays are whole hundredths of a second, 50 and 125, so GIF stores them without
    // rounding. The final 0 is the loop count, which means repeating without end.
    const auto data = KTImage::animatedGIFData({{first, 0.5}, {second, 1.25}}, 0);
    ASSERT_TRUE(data);
    const auto image = KTImage::fromData(*data);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isAnimatable());
    EXPECT_DOUBLE_EQ(image->nextImageDelay(0, 0).value(), 0.5);
    EXPECT_DOUBLE_EQ(image->nextImageDelay(1, 0).value(), 1.25);
    EXPECT_EQ(image->intForGIFPropertyNamed(ImageProperty::GIFLoopCount), 0);
    // After the last frame the animation returns to the first, even with a second argument as high
    // as 1,000,000.
    EXPECT_EQ(image->nextImageIndex(1, 1000000), 0);
    EXPECT_EQ(image->cgImages()[0].pixel(3, 3), qRgb(255, 0, 0));

    // Nothing comes back for an empty list of frames, for a null image, or for a width of 70000,
    // since GIF stores dimensions in 16 bits and so ends at 65535.
    EXPECT_FALSE(KTImage::animatedGIFData({}, 0));
    EXPECT_FALSE(KTImage::animatedGIFData({{QImage(), 1}}, 0));
    EXPECT_FALSE(KTImage::animatedGIFData({{QImage(70000, 1, QImage::Format_RGB32), 1}}, 0));
}
