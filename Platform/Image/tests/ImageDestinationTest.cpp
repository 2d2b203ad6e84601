/*
 * Checks writing by finalizing a destination and opening its bytes again as an ImageSource, so
 * most expectations rest on both classes. The order is the same throughout: create a destination
 * for a fixed number of images, set container properties if there are any, add the images or copy
 * a source, finalize, and only then take the data. Covered are the pixels and type of each format,
 * GIF timing, TIFF pages, EXIF groups, metadata taken over from a source, and the ways in which
 * finalizing fails.
 */
#include "ImageTestSupport.h"

#include <Platform/Image/ImageDestination.h>
#include <Platform/Image/ImageMetadata.h>
#include <Platform/Image/ImageProperties.h>
#include <Platform/Image/ImageSource.h>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using namespace vantrel::test;

namespace
{

// Writes all images into one file and returns its bytes, or an empty array when the type is
// refused or finalizing fails. Callers notice a failure by the empty array or by the null source
// made from it.
QByteArray written(const QString &type, const std::vector<QImage> &images, const std::optional<QVariantMap> &container = std::nullopt,
    const std::vector<QVariantMap> &properties = {})
{
    auto destination = ImageDestination::create(type, int(images.size()));
    if (!destination)
        return {};
    destination->setProperties(container);
    // The property list may be shorter than the image list; images beyond its end are added
    // without properties.
    for (size_t i = 0; i < images.size(); ++i)
        destination->addImage(images[i], i < properties.size() ? std::optional(properties[i]) : std::nullopt);
    return destination->finalize() ? destination->data() : QByteArray();
}

} // namespace

struct RoundTripCase
{
    const char *name;
    QString type;
    // When false, only type, count and size are compared, since the decoded colours may differ
    // from those written.
    bool lossless = true;
};

class ImageDestinationRoundTrip : public testing::TestWithParam<RoundTripCase>
{
};

TEST_P(ImageDestinationRoundTrip, WritesWhatASourceReadsBack)
{
    // The corners of this picture all differ: (0, 0) is blue and (5, 3) is yellow, so an image
    // that comes back mirrored or turned does not pass.
    const QImage image = asymmetricImage(6, 4);
    const QByteArray data = written(GetParam().type, {image});
    ASSERT_FALSE(data.isEmpty());
    const auto source = ImageSource::create(data);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), GetParam().type);
    ASSERT_EQ(source->count(), 1);
    const QImage back = source->imageAtIndex(0).value();
    EXPECT_EQ(back.size(), image.size());
    if (GetParam().lossless) {
        EXPECT_EQ(back.pixel(0, 0), image.pixel(0, 0));
        EXPECT_EQ(back.pixel(5, 3), image.pixel(5, 3));
    }
}

// JPEG and WebP are the types whose pixels are not compared.
INSTANTIATE_TEST_SUITE_P(Types, ImageDestinationRoundTrip,
    testing::Values(RoundTripCase {"PNG", ImageType::PNG}, RoundTripCase {"JPEG", ImageType::JPEG, false}, RoundTripCase {"TIFF", ImageType::TIFF},
        RoundTripCase {"BMP", ImageType::BMP}, RoundTripCase {"GIF", ImageType::GIF}, RoundTripCase {"ICO", ImageType::ICO},
        RoundTripCase {"WebP", ImageType::WebP, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ImageDestination, AnimatedGIFKeepsDelaysAndLooping)
{
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(10, 10, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // A count of 0 stands for endless looping, so it has to be written and read back as a value
    // and not be taken for a missing one.
    const QVariantMap container {{ImageProperty::GIFDictionary, QVariantMap {{ImageProperty::GIFLoopCount, 0}}}};
    // Both delays are whole hundredths of a second (50 and 125), the unit a GIF stores, so they
    // come back without rounding.
    const QByteArray gif = written(ImageType::GIF, {red, blue}, container,
        {QVariantMap {{ImageProperty::GIFDictionary, QVariantMap {{ImageProperty::GIFDelayTime, 0.5}}}},
            QVariantMap {{ImageProperty::GIFDictionary, QVariantMap {{ImageProperty::GIFDelayTime, 1.25}}}}});
    const auto source = ImageSource::create(gif);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), 2);
    EXPECT_EQ(source->properties().value(ImageProperty::GIFDictionary).toMap().value(ImageProperty::GIFLoopCount), 0);
    EXPECT_DOUBLE_EQ(source->propertiesAtIndex(0)->value(ImageProperty::GIFDictionary).toMap().value(ImageProperty::GIFDelayTime).toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(source->propertiesAtIndex(1)->value(ImageProperty::GIFDictionary).toMap().value(ImageProperty::GIFDelayTime).toDouble(), 1.25);
    // Reads the second frame, which must show its own colour over the first.
    EXPECT_EQ(source->imageAtIndex(1)->pixel(5, 5), qRgb(0, 0, 255));
}

TEST(ImageDestination, TIFFHoldsOnePagePerImage)
{
    // Every page has another size, so swapped or repeated pages would be noticed.
    const QByteArray tiff = written(ImageType::TIFF, {asymmetricImage(16, 16), asymmetricImage(32, 32), asymmetricImage(48, 24)});
    const auto source = ImageSource::create(tiff);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), 3);
    EXPECT_EQ(source->imageAtIndex(2)->size(), QSize(48, 24));
    EXPECT_EQ(source->imageAtIndex(2)->pixel(0, 0), asymmetricImage(48, 24).pixel(0, 0));
}

TEST(ImageDestination, WritesEXIFGroupsAndOrientationOfTheFirstImage)
{
    // The orientation is given only at the top level, without a TIFF group. The value 3 differs
    // from the default of 1, so it cannot be mistaken for one filled in on reading.
    const QVariantMap properties {{ImageProperty::Orientation, 3},
        {ImageProperty::ExifDictionary, QVariantMap {{ImageProperty::ExifPixelXDimension, 6}, {ImageProperty::ExifPixelYDimension, 4}}},
        {ImageProperty::GPSDictionary, QVariantMap {{u"GPSLatitudeRef"_s, u"N"_s}}}};
    for (const QString &type : {ImageType::JPEG, ImageType::PNG, ImageType::TIFF}) {
        // If writing fails, the empty array gives a null source, and the next line names the type
        // concerned.
        const auto source = ImageSource::create(written(type, {asymmetricImage(6, 4)}, std::nullopt, {properties}));
        ASSERT_TRUE(source) << type.toStdString();
        const QVariantMap back = source->propertiesAtIndex(0).value();
        EXPECT_EQ(back.value(ImageProperty::Orientation), 3) << type.toStdString();
        EXPECT_EQ(back.value(ImageProperty::ExifDictionary).toMap().value(ImageProperty::ExifPixelXDimension), 6) << type.toStdString();
        EXPECT_EQ(back.value(ImageProperty::GPSDictionary).toMap().value(u"GPSLatitudeRef"_s), u"N"_s) << type.toStdString();
    }
}

TEST(ImageDestination, ImagesFromASourceKeepTheirPropertiesUnlessANullValueRemovesThem)
{
    const auto source = ImageSource::create(jpegWithExif(20, 10, 6, QSize(20, 10)));
    auto destination = ImageDestination::create(ImageType::JPEG, 1);
    // The orientation is reported both at the top level and in the TIFF group, so a null value is
    // given for both places. Properties not mentioned here, such as the EXIF dimensions checked
    // below, come from the source.
    destination->addImageFromSource(*source, 0,
        QVariantMap {{ImageProperty::Orientation, ImageProperty::nullValue()},
            {ImageProperty::TIFFDictionary, QVariantMap {{ImageProperty::TIFFOrientation, ImageProperty::nullValue()}}}});
    ASSERT_TRUE(destination->finalize());
    const auto copy = ImageSource::create(destination->data());
    const QVariantMap back = copy->propertiesAtIndex(0).value();
    EXPECT_FALSE(back.contains(ImageProperty::Orientation));
    EXPECT_EQ(back.value(ImageProperty::ExifDictionary).toMap().value(ImageProperty::ExifPixelXDimension), 20);
}

// The new metadata replaces the old as a whole and is not merged with it: the source's orientation
// 6 is gone afterwards, although nothing asked for its removal.
TEST(ImageDestination, CopyingASourceKeepsItsPixelBytesAndReplacesItsMetadata)
{
    const QByteArray original = jpegWithExif(20, 10, 6, QSize(20, 10));
    const auto source = ImageSource::create(original);
    ImageMetadata metadata;
    // 99 differs from the real width of 20, so the value read back can only come from this
    // metadata.
    metadata.setValueMatchingImageProperty(ImageProperty::ExifDictionary, ImageProperty::ExifPixelXDimension, 99);
    auto destination = ImageDestination::create(ImageType::JPEG, 1);
    ASSERT_TRUE(destination->copyImageSource(*source, metadata));
    ASSERT_TRUE(destination->finalize());
    const auto copy = ImageSource::create(destination->data());
    const QVariantMap back = copy->propertiesAtIndex(0).value();
    EXPECT_FALSE(back.contains(ImageProperty::Orientation));
    EXPECT_EQ(back.value(ImageProperty::ExifDictionary).toMap().value(ImageProperty::ExifPixelXDimension), 99);
    // Not re-compressed: the decoded pixels are the same.
    EXPECT_EQ(copy->imageAtIndex(0).value(), source->imageAtIndex(0).value());

    QString error;
    // A JPEG source cannot be copied into a PNG file. The refusal gives a reason, and the
    // destination is left without its image, so finalizing fails as well.
    auto png = ImageDestination::create(ImageType::PNG, 1);
    EXPECT_FALSE(png->copyImageSource(*source, metadata, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(png->finalize());
}

TEST(ImageDestination, FinalizeFailsAndGivesNothingWhenTheFileCannotBeWritten)
{
    // An unsupported type or a count of zero already fails in create(), which returns null.
    EXPECT_FALSE(ImageDestination::create(u"public.jpeg-2000"_s, 1));
    EXPECT_FALSE(ImageDestination::create(ImageType::PNG, 0));

    // Two images were announced and one is added; finalizing needs the announced number and leaves
    // the data empty otherwise.
    auto tooFew = ImageDestination::create(ImageType::GIF, 2);
    tooFew->addImage(asymmetricImage(2, 2), std::nullopt);
    EXPECT_FALSE(tooFew->finalize());
    EXPECT_TRUE(tooFew->data().isEmpty());

    // Wider than JPEG can be.
    auto wide = ImageDestination::create(ImageType::JPEG, 1);
    // JPEG stores its sides in 16 bits, so 65535 is the highest value that fits.
    wide->addImage(QImage(70000, 1, QImage::Format_RGB32), std::nullopt);
    EXPECT_FALSE(wide->finalize());
    EXPECT_TRUE(wide->data().isEmpty());

    auto bigIcon = ImageDestination::create(ImageType::ICO, 1);
    // An ICO entry describes sides of at most 256 pixels.
    bigIcon->addImage(asymmetricImage(300, 2), std::nullopt);
    EXPECT_FALSE(bigIcon->finalize());

    auto nullImage = ImageDestination::create(ImageType::PNG, 1);
    // Adding a null image is not checked here; the failure has to show in finalize().
    nullImage->addImage(QImage(), std::nullopt);
    EXPECT_FALSE(nullImage->finalize());
}

TEST(ImageDestination, GIFFramesFromASourceKeepTheFilesDelayUnlessGivenANewOne)
{
    // The delays are in hundredths of a second, so the frames last 0 and 0.2 s, and the second is
    // then overridden with 0.5 s.
    const auto source = ImageSource::create(solidGIF({4, 4}, {0, 20}, 0));
    auto destination = ImageDestination::create(ImageType::GIF, 2);
    destination->addImageFromSource(*source, 0, std::nullopt);
    destination->addImageFromSource(*source, 1, QVariantMap {{ImageProperty::GIFDictionary, QVariantMap {{ImageProperty::GIFDelayTime, 0.5}}}});
    ASSERT_TRUE(destination->finalize());
    const auto copy = ImageSource::create(destination->data());
    const auto gif = [&](int index) { return copy->propertiesAtIndex(index)->value(ImageProperty::GIFDictionary).toMap(); };
    // The unclamped value is checked because very short delays are raised in GIFDelayTime, which
    // would hide the stored zero.
    EXPECT_DOUBLE_EQ(gif(0).value(ImageProperty::GIFUnclampedDelayTime).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(gif(1).value(ImageProperty::GIFDelayTime).toDouble(), 0.5);
}
