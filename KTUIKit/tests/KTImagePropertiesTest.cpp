/*
 * Checks how KTImage turns the metadata of a file into upright sizes, subject areas and animation
 * steps. Helpers build small images in memory with the orientation, delays or loop count under
 * test; KTImage::fromData() reads them, and the tests query the result. Animation is asked in two
 * parts, nextImageIndex() for the frame to go to and nextImageDelay() for the time a frame stays,
 * both given a frame index and the loops already shown. The tests share no state and can run in
 * any order.
 */
#include "ImageTestSupport.h"

#include <KTUIKit/Images/KTImage.h>

#include <Platform/Image/ImageDestination.h>
#include <Platform/Image/ImageProperties.h>
#include <Platform/Image/ImageSource.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vantrel::test;
using platform::ImageProperty;

TEST(KTImageProperties, UprightPixelSizeExchangesSidesForOrientationsFiveToEight)
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const auto image = KTImage::fromData(jpegWithExif(400, 300, orientation));
        ASSERT_TRUE(image);
        // Orientations 5 to 8 include a quarter turn or a transposition, so stored pixels of 400
        // by 300 stand upright as 300 by 400. The first four only mirror or turn by half and keep
        // the sides.
        const QSizeF expected = orientation >= 5 ? QSizeF(300, 400) : QSizeF(400, 300);
        EXPECT_EQ(image->sizePropertyFromImageSource(), expected) << orientation;
        EXPECT_EQ(image->size(), expected) << orientation;
    }
}

TEST(KTImageProperties, LooksUpValuesByGroupAndType)
{
    // The EXIF size of 4000 by 3000 deliberately disagrees with the real 40 by 30 pixels, so a
    // lookup in the wrong group returns a visibly wrong number.
    const auto jpeg = KTImage::fromData(jpegWithExif(40, 30, 6, QSize(4000, 3000)));
    // Raw properties describe the stored pixels: the width stays 40 although orientation 6
    // exchanges the sides of the upright image.
    EXPECT_EQ(jpeg->valueForPropertyNamed(ImageProperty::PixelWidth), QVariant(40));
    // A typed lookup doesn't convert. The value is a number, so asking for a string gives nothing.
    EXPECT_FALSE(jpeg->stringForPropertyNamed(ImageProperty::PixelWidth));
    EXPECT_FALSE(jpeg->valueForPropertyNamed(u"NoSuchKey"_s));
    EXPECT_EQ(jpeg->valueForEXIFPropertyNamed(ImageProperty::ExifPixelXDimension), QVariant(4000));
    EXPECT_EQ(jpeg->valueForTIFFPropertyNamed(ImageProperty::TIFFOrientation), QVariant(6));
    EXPECT_FALSE(jpeg->stringForTIFFPropertyNamed(ImageProperty::TIFFOrientation));
    EXPECT_FALSE(jpeg->valueForGIFPropertyNamed(ImageProperty::GIFDelayTime));
    EXPECT_TRUE(jpeg->imageSourceProperties());

    const auto gif = KTImage::fromData(solidGIF({4, 4}, {10, 25}, 3));
    EXPECT_EQ(gif->intForGIFPropertyNamed(ImageProperty::GIFLoopCount, 1), 3);
    // GIF stores delays in hundredths of a second, so the 25 of the second frame reads as 0.25 s.
    EXPECT_DOUBLE_EQ(gif->doubleForGIFPropertyNamed(ImageProperty::GIFDelayTime, 1).value(), 0.25);
    EXPECT_FLOAT_EQ(gif->floatForGIFPropertyNamed(ImageProperty::GIFDelayTime, 1).value(), 0.25f);
    EXPECT_EQ(gif->numberForGIFPropertyNamed(ImageProperty::GIFDelayTime, 1), QVariant(0.25));
    // An index past the frames reads frame 0.
    EXPECT_EQ(gif->imagePropertiesAtIndex(99), gif->imageProperties());
    EXPECT_EQ(gif->imagePropertiesAtIndex(std::nullopt), gif->imagePropertiesAtIndex(0));
    // The two delays differ, so the two sets of properties must too. Without this, the fallbacks
    // to frame 0 above would prove nothing.
    EXPECT_NE(gif->imagePropertiesAtIndex(1), gif->imagePropertiesAtIndex(0));
}

struct SubjectAreaCase
{
    const char *name;
    int orientation;
    // In coordinates of the stored 400 by 300 pixels: two values are a point, three add a
    // diameter, four add a width and height.
    QList<int> stored;
    // Empty where the stored values don't describe an area, as with a single number.
    std::optional<QList<int>> upright;
};

class KTImageSubjectArea : public testing::TestWithParam<SubjectAreaCase>
{
};

TEST_P(KTImageSubjectArea, FollowsThePixelsOfTheUprightImage)
{
    const SubjectAreaCase &c = GetParam();
    const auto image = KTImage::fromData(jpegWithExif(400, 300, c.orientation, std::nullopt, c.stored));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->subjectArea(), c.upright);
}

// For orientation 6 the point (100, 50) moves to (300 - 50, 100), which is (250, 100), and the 40
// by 20 box becomes 20 by 40. For orientation 8 it moves to (50, 400 - 100), which is (50, 300),
// and the diameter 30 stays. Five values are cut to the first two.
INSTANTIATE_TEST_SUITE_P(Cases, KTImageSubjectArea,
    testing::Values(SubjectAreaCase {"Upright", 1, {100, 50}, QList<int> {100, 50}}, SubjectAreaCase {"Mirrored", 2, {100, 50}, QList<int> {300, 50}},
        SubjectAreaCase {"HalfTurn", 3, {100, 50}, QList<int> {300, 250}}, SubjectAreaCase {"MirroredTopToBottom", 4, {100, 50}, QList<int> {100, 250}},
        SubjectAreaCase {"Transposed", 5, {100, 50, 40, 20}, QList<int> {50, 100, 20, 40}},
        SubjectAreaCase {"QuarterClockwise", 6, {100, 50, 40, 20}, QList<int> {250, 100, 20, 40}},
        SubjectAreaCase {"Transversed", 7, {100, 50}, QList<int> {250, 300}},
        SubjectAreaCase {"QuarterCounterClockwise", 8, {100, 50, 30}, QList<int> {50, 300, 30}}, SubjectAreaCase {"SingleValue", 1, {100}, std::nullopt},
        SubjectAreaCase {"FiveValuesGiveThePoint", 1, {1, 2, 3, 4, 5}, QList<int> {1, 2}}),
    [](const auto &info) { return std::string(info.param.name); });

struct StepCase
{
    const char *name;
    // Empty writes no looping extension into the GIF, and 0 asks for endless looping.
    std::optional<int> fileLoopCount;
    int from;
    int loopsShown;
    // Empty means that the animation stops at the frame it is on.
    std::optional<int> next;
};

class KTImageAnimationStepping : public testing::TestWithParam<StepCase>
{
};

TEST_P(KTImageAnimationStepping, StopsOnlyAfterTheLoopsTheFileAsksFor)
{
    const StepCase &c = GetParam();
    const auto image = KTImage::fromData(solidGIF({4, 4}, {10, 10, 10}, c.fileLoopCount));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->nextImageIndex(c.from, c.loopsShown), c.next);
}

// With a loop count of 2, two loops shown still wrap to frame 0; the third exceeds the count and
// stops, even in the middle of a pass. Index 7 lies past the three frames and goes back to 0
// instead of failing.
INSTANTIATE_TEST_SUITE_P(Cases, KTImageAnimationStepping,
    testing::Values(StepCase {"LastFrameWrapsAfterOneLoop", 2, 2, 1, 0}, StepCase {"LastFrameWrapsAfterTwoLoops", 2, 2, 2, 0},
        StepCase {"StopsAfterMoreLoopsThanAsked", 2, 0, 3, std::nullopt}, StepCase {"Advances", 2, 0, 0, 1}, StepCase {"ForEverNeverStops", 0, 2, 1000, 0},
        StepCase {"NoLoopingExtensionNeverStops", std::nullopt, 1, 50, 2}, StepCase {"IndexPastTheEndWraps", 0, 7, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTImageProperties, DelaysAndAnimationAreAQuestionOfMultiFrameGIFs)
{
    const auto gif = KTImage::fromData(solidGIF({4, 4}, {20, 10, 0}, 0));
    EXPECT_TRUE(gif->isAnimatable());
    // The index names the frame on show, not the one after it: index 1 gives its own 10
    // hundredths, and index 0 gives 20.
    EXPECT_DOUBLE_EQ(gif->nextImageDelay(1, 0).value(), 0.1);
    EXPECT_DOUBLE_EQ(gif->nextImageDelay(0, 5).value(), 0.2);
    // A delay of 0 is read as 0.1 s: a frame is never shown for no time.
    EXPECT_DOUBLE_EQ(gif->nextImageDelay(2, 0).value(), 0.1);

    EXPECT_FALSE(KTImage::fromData(encoded(asymmetricImage(4, 4), "png"))->nextImageDelay(0, 0));
    EXPECT_FALSE(KTImage::fromData(encoded(asymmetricImage(4, 4), "png"))->isAnimatable());
    EXPECT_FALSE(KTImage::fromData(solidGIF({4, 4}, {10}, 0))->isAnimatable());
    // An icon file holds several pictures too, but they are sizes of one image and not frames in
    // time.
    EXPECT_FALSE(KTImage::fromData(squareICO({16, 32, 48}))->isAnimatable());
    auto tiff = platform::ImageDestination::create(platform::ImageType::TIFF, 2);
    tiff->addImage(asymmetricImage(4, 4), std::nullopt);
    tiff->addImage(asymmetricImage(4, 4), std::nullopt);
    // The data is complete only after finalize(), so a failure here must end the test before the
    // bytes are read.
    ASSERT_TRUE(tiff->finalize());
    const auto pages = KTImage::fromData(tiff->data());
    // Confirms that there really are two pages, so the answer below rests on the format and not on
    // a lone image.
    EXPECT_EQ(pages->imageSource()->count(), 2);
    EXPECT_FALSE(pages->isAnimatable());
}
