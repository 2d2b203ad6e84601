/*
 * Checks the bitmap drawing context and the redrawing of images in upright orientation.
 * Parameterised cases pin how a size in points times a scale becomes whole pixels, and which
 * bitmap layout a colour space leads to; plain tests then draw into a context and read the result
 * back as an image or as encoded bytes. The orientation tests compare pixel by pixel with a
 * picture made by Qt's own turns and mirrors, so the expected side does not come from the code
 * under test.
 */
#include "ImageTestSupport.h"

#include <KTUIKit/Images/KTDrawingContext.h>
#include <KTUIKit/Images/KTUpOrientedImage.h>

#include <Platform/Image/ImageProperties.h>
#include <Platform/Image/ImageSource.h>

#include <gtest/gtest.h>

#include <QTransform>

using namespace Qt::StringLiterals;

// A size in points with a scale, and the bitmap size that must follow: 10.4 × 10.5 at scale 2 is
// 20.8 × 21, which rounds to 21 × 21 pixels.
struct ContextSizeCase
{
    const char *name;
    QSizeF size;
    double scale;
    std::optional<QSize> pixels; // nothing: no context
};

class KTDrawingContextSize : public testing::TestWithParam<ContextSizeCase>
{
};

TEST_P(KTDrawingContextSize, RoundsEachPixelSideHalfAwayFromZero)
{
    const ContextSizeCase &c = GetParam();
    const auto context = KTDrawingContext::drawingContextWithSize(c.size, KTColorSpace::sRGB(), KTImageAlphaInfo::PremultipliedFirst, c.scale);
    // Creation must succeed exactly when the case names a pixel size; for the other cases the
    // refusal is the expected result and the test ends there.
    ASSERT_EQ(context != nullptr, c.pixels.has_value());
    if (!context)
        return;
    EXPECT_EQ(context->graphicsContext().size(), *c.pixels);
    // The sizes are kept unrounded: for 10.4 points at scale 2, unscaledSize() stays 10.4 and
    // size() is 20.8, although the bitmap is 21 pixels wide.
    EXPECT_EQ(context->unscaledSize(), c.size);
    EXPECT_EQ(context->size(), c.size * c.scale);
    EXPECT_EQ(context->contextScale(), c.scale);
}

// 0.25 × 2 = 0.5 goes up to 1 pixel, while 0.2 × 2 = 0.4 goes down to 0, and one side of 0 is
// enough to get no context although the other would be 10 pixels.
INSTANTIATE_TEST_SUITE_P(Cases, KTDrawingContextSize,
    testing::Values(ContextSizeCase {"TenPointFourAtScaleTwo", {10.4, 10.5}, 2, QSize(21, 21)}, ContextSizeCase {"HalfRoundsUp", {0.25, 2.5}, 2, QSize(1, 5)},
        ContextSizeCase {"DefaultScale", {3, 4}, 1, QSize(3, 4)}, ContextSizeCase {"RoundsToZero", {0.2, 5}, 2, std::nullopt},
        ContextSizeCase {"Empty", {0, 0}, 1, std::nullopt}, ContextSizeCase {"Negative", {-3, 4}, 1, std::nullopt},
        ContextSizeCase {"BeyondTheBitmapLimit", {100000, 100000}, 1, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct LayoutCase
{
    const char *name;
    KTColorSpace colorSpace;
    KTImageAlphaInfo asked;
    KTBitmapInfo layout;
    QImage::Format format;
};

class KTDrawingContextLayout : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(KTDrawingContextLayout, FollowsTheColourSpacesModel)
{
    const LayoutCase &c = GetParam();
    EXPECT_EQ(KTDrawingContext::defaultBitmapInfoForColorSpace(c.colorSpace, c.asked), c.layout);
    const auto context = KTDrawingContext::drawingContextWithSize({4, 4}, c.colorSpace, c.asked);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->bitmapInfo(), c.layout);
    EXPECT_EQ(context->graphicsContext().format(), c.format);
}

// In these cases the alpha asked for counts only with grey: CMYK turns PremultipliedFirst into
// None and sRGB turns None into PremultipliedFirst, while grey keeps None and Only and changes
// Last to PremultipliedLast. Grey with alpha is backed by a 32-bit colour bitmap.
INSTANTIATE_TEST_SUITE_P(Cases, KTDrawingContextLayout,
    testing::Values(
        LayoutCase {"CMYKHasNoAlpha", KTColorSpace::deviceCMYK(), KTImageAlphaInfo::PremultipliedFirst, {KTImageAlphaInfo::None, false}, QImage::Format_RGB32},
        LayoutCase {"SRGBIsPremultipliedFirstLittleEndian", KTColorSpace::sRGB(), KTImageAlphaInfo::None, {KTImageAlphaInfo::PremultipliedFirst, true},
            QImage::Format_ARGB32_Premultiplied},
        LayoutCase {"GreyAlphaLastBecomesPremultiplied", KTColorSpace::deviceGray(), KTImageAlphaInfo::Last, {KTImageAlphaInfo::PremultipliedLast, false},
            QImage::Format_ARGB32_Premultiplied},
        LayoutCase {"GreyWithoutAlpha", KTColorSpace::deviceGray(), KTImageAlphaInfo::None, {KTImageAlphaInfo::None, false}, QImage::Format_Grayscale8},
        LayoutCase {"GreyMask", KTColorSpace::deviceGray(), KTImageAlphaInfo::Only, {KTImageAlphaInfo::Only, false}, QImage::Format_Alpha8}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTDrawingContext, ReplacesAnUnusableColourSpaceBySRGB)
{
    EXPECT_EQ(KTDrawingContext::copyDefaultColorSpace(), KTColorSpace::sRGB());
    EXPECT_EQ(KTDrawingContext::defaultContextScale(), 1.0);
    EXPECT_EQ(KTDrawingContext::defaultAlphaInfoForColorSpace(KTColorSpace::sRGB()), KTImageAlphaInfo::PremultipliedFirst);
    EXPECT_EQ(KTDrawingContext::defaultAlphaInfoForColorSpace(KTColorSpace::deviceGray()), KTImageAlphaInfo::None);
    EXPECT_EQ(KTDrawingContext::defaultAlphaInfoForColorSpace(KTColorSpace::deviceCMYK()), KTImageAlphaInfo::None);

    // A default-constructed QColorSpace is invalid. This space and a missing one must both end as
    // sRGB, in the context and in the bitmap it paints on.
    const KTColorSpace unusable {KTColorSpace::Model::RGB, QColorSpace()};
    for (const std::optional<KTColorSpace> &space : {std::optional<KTColorSpace>(unusable), std::optional<KTColorSpace>()}) {
        const auto context = KTDrawingContext::drawingContextWithSize({2, 2}, space, KTImageAlphaInfo::PremultipliedFirst);
        ASSERT_TRUE(context);
        EXPECT_EQ(context->colorSpace(), KTColorSpace::sRGB());
        EXPECT_EQ(context->graphicsContext().colorSpace(), QColorSpace(QColorSpace::SRgb));
    }
}

TEST(KTDrawingContext, DrawsInPointsScaledToPixels)
{
    // At scale 2 the 5-point square covers pixels 0 to 9, so pixel 10 must still be clear.
    const auto context = KTDrawingContext::drawingContextWithSize({10, 10}, KTColorSpace::sRGB(), KTImageAlphaInfo::PremultipliedFirst, 2);
    context->drawInContextWithHandler([](QPainter &painter) { painter.fillRect(QRectF(0, 0, 5, 5), Qt::red); });
    const QImage contents = context->copyContentsAsImage();
    EXPECT_EQ(contents.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(contents.pixel(9, 9), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(contents.pixel(10, 10)), 0);
    const KTNativeImage native = context->contentsAsImage();
    EXPECT_EQ(native.size, QSizeF(20, 20));
    EXPECT_EQ(native.image, contents);
    EXPECT_EQ(context->bitmapImageRep(), contents);

    // Grey with alpha: the bitmap is drawn in colour, the snapshot is grey.
    const auto grey = KTDrawingContext::drawingContextWithSize({1, 1}, KTColorSpace::deviceGray(), KTImageAlphaInfo::PremultipliedLast);
    // Red tells the two apart: a colour snapshot would have 255 in red and 0 in blue, a grey one
    // has the same value in both, here qGray() of pure red, 255 × 11 / 32 = 87.
    grey->drawInContextWithHandler([](QPainter &painter) { painter.fillRect(QRectF(0, 0, 1, 1), Qt::red); });
    const QRgb pixel = grey->copyContentsAsImage().pixel(0, 0);
    EXPECT_EQ(qRed(pixel), qGray(qRgb(255, 0, 0)));
    EXPECT_EQ(qRed(pixel), qBlue(pixel));
}

TEST(KTDrawingContext, EncodesItsContentsOrGivesNothing)
{
    const auto context = KTDrawingContext::drawingContextWithSize({3, 2});
    const auto png = context->contentsAsImageDataOfType(platform::ImageType::PNG);
    ASSERT_TRUE(png);
    const auto source = platform::ImageSource::create(*png);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), platform::ImageType::PNG);
    EXPECT_EQ(source->count(), 1);
    EXPECT_EQ(source->imageAtIndex(0)->size(), QSize(3, 2));

    EXPECT_FALSE(context->contentsAsImageDataOfType(u"public.jpeg-2000"_s));
    // The JPEG encoder refuses a width above 65500 pixels: finalizing fails, and no bytes come back.
    const auto wide = KTDrawingContext::drawingContextWithSize({70000, 1});
    // The context itself must exist at this width, so that the missing bytes can only come from
    // the encoding step.
    ASSERT_TRUE(wide);
    EXPECT_FALSE(wide->contentsAsImageDataOfType(platform::ImageType::JPEG));
}

namespace
{

/** The upright picture by the EXIF rule, made with Qt's exact turns and mirrors. */
QImage expectedUpright(const QImage &stored, int orientation)
{
    const QImage clockwise = stored.transformed(QTransform().rotate(90));
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.mirrored(true, true);
    case 4:
        return stored.mirrored(false, true);
    case 5:
        // The turn moves stored pixel (x, y) to (h − 1 − y, x); the left-right mirror then gives
        // (y, x), a flip over the main diagonal.
        return clockwise.mirrored(true, false);
    case 6:
        return clockwise;
    case 7:
        // With the top-bottom mirror the same turn ends at (h − 1 − y, w − 1 − x), the flip over
        // the other diagonal.
        return clockwise.mirrored(false, true);
    case 8:
        return stored.transformed(QTransform().rotate(270));
    // 1 is upright already, and the values 0 and 9, just outside the EXIF range, must also leave
    // the picture as it is.
    default:
        return stored;
    }
}

} // namespace

class KTUpOrientedImageOrientations : public testing::TestWithParam<int>
{
};

TEST_P(KTUpOrientedImageOrientations, FollowsTheEXIFRulePixelByPixel)
{
    const QImage stored = vantrel::test::asymmetricImage(5, 3).convertToFormat(QImage::Format_RGB32);
    const QImage expected = expectedUpright(stored, GetParam());
    const auto upright = KTNewUpOrientedImageFromImageWithOrientation(stored, GetParam());
    ASSERT_TRUE(upright);
    ASSERT_EQ(upright->size(), expected.size());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            ASSERT_EQ(upright->pixel(x, y), expected.pixel(x, y)) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Orientations, KTUpOrientedImageOrientations, testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9),
    [](const auto &info) { return "Orientation" + std::to_string(info.param); });

TEST(KTUpOrientedImage, TurnsAQuarterForOrientationSixAndRedrawsMasksInSRGB)
{
    const QImage stored = vantrel::test::asymmetricImage(400, 300).convertToFormat(QImage::Format_RGB32);
    const auto upright = KTNewUpOrientedImageFromImageWithOrientation(stored, 6);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->size(), QSize(300, 400));
    // After a clockwise quarter turn the stored bottom-left corner, (0, 299), is at the top left.
    EXPECT_EQ(upright->pixel(0, 0), stored.pixel(0, 299));
    const auto turned = KTNewUpOrientedImageFromImageWithOrientation(stored, 3);
    EXPECT_EQ(turned->size(), QSize(400, 300));
    EXPECT_EQ(turned->pixel(0, 0), stored.pixel(399, 299));

    // An Alpha8 image holds coverage and no colour, and the redraw must keep that coverage in an
    // sRGB image. Orientation 2 mirrors left to right, so in a mask 3 pixels wide the opaque pixel
    // goes from x = 0 to x = 2.
    QImage mask(3, 2, QImage::Format_Alpha8);
    mask.fill(0);
    mask.setPixel(0, 0, qRgba(0, 0, 0, 255));
    const auto uprightMask = KTNewUpOrientedImageFromImageWithOrientation(mask, 2);
    ASSERT_TRUE(uprightMask);
    EXPECT_EQ(uprightMask->colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(qAlpha(uprightMask->pixel(2, 0)), 255);
    EXPECT_EQ(qAlpha(uprightMask->pixel(0, 0)), 0);

    EXPECT_FALSE(KTNewUpOrientedImageFromImageWithOrientation(QImage(), 6));
}
