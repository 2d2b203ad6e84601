// The radial progress cell: where the disc goes, what it draws at each value (probed in an image), the values
// it cannot divide by, clipping, and what a copy keeps.

#include <KTUIKit/Views/KTRadialProgressCell.h>

#include <Platform/UI/Views/LayoutHooks.h>

#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include <cmath>
#include <limits>

namespace
{

// A view that draws with y growing upwards.
class UnflippedView : public QWidget, public platform::LayoutHooks
{
public:
    // A plain QWidget has no such override, which is why draw() can use one as its flipped default
    // and needs this class for the other direction.
    bool isFlipped() const override { return false; }
};

struct PlacementCase
{
    const char *name;
    QRectF frame;
    // Added to the disc's y in points after centring, so a positive value moves the disc down and
    // a negative one up. It is not a fraction of the frame.
    double nudge;
    QRectF disc;
};

class KTRadialProgressPlacement : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P(KTRadialProgressPlacement, CentresTheDiscThenNudgesIt)
{
    const PlacementCase &c = GetParam();
    KTRadialProgressCell cell;
    cell.setVerticalPlacementNudgeFactor(c.nudge);
    // The expected discs have a side of 0.9 times the frame's shorter side. For the frame (0, 0,
    // 20, 10) that is 9, so x = (20 - 9) / 2 = 5.5 and y = (10 - 9) / 2 - 0.75 = -0.25. The nudge
    // is not clamped, so the disc may leave the frame at the top.
    const QRectF disc = cell.discRectForFrame(c.frame);
    EXPECT_DOUBLE_EQ(disc.x(), c.disc.x());
    EXPECT_DOUBLE_EQ(disc.y(), c.disc.y());
    EXPECT_DOUBLE_EQ(disc.width(), c.disc.width());
    EXPECT_DOUBLE_EQ(disc.height(), c.disc.height());
}

INSTANTIATE_TEST_SUITE_P(Frames, KTRadialProgressPlacement,
    ::testing::Values(PlacementCase {"Square", {0, 0, 20, 20}, -0.75, {1, 0.25, 18, 18}}, PlacementCase {"Wide", {0, 0, 20, 10}, -0.75, {5.5, -0.25, 9, 9}},
        PlacementCase {"TallStaysInsideItsFrame", {10, 5, 10, 30}, 0, {10.5, 15.5, 9, 9}}, PlacementCase {"NudgedDown", {0, 0, 20, 20}, 2, {1, 3, 18, 18}}),
    [](const auto &info) { return std::string(info.param.name); });

// Draws the cell into a transparent image of 40×40 points at scale 2, at frame (0, 0, 40, 40) (disc (2, 1.25,
// 36, 36)), so the 1.5-point outline covers whole pixels.
QImage draw(KTRadialProgressCell &cell, QWidget *view = nullptr, const QRectF &clip = {})
{
    QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, and isEmpty() and the clip test rely on untouched
    // pixels having alpha 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A null rectangle stands for no clip. A real one is set before the cell draws, as a view's
    // own clip would be, so the cell finds it already in place.
    if (!clip.isNull())
        painter.setClipRect(clip);
    QWidget flipped;
    cell.drawInteriorWithFrame(painter, QRectF(0, 0, 40, 40), view ? view : &flipped);
    return image;
}

// The colour at a point given in points.
QColor at(const QImage &image, QPointF point)
{
    // Two pixels per point, cut down to a whole pixel: (28, 12) reads pixel (56, 24), and (19.75,
    // 10) reads pixel (39, 20), the column just left of the centre line at x = 40.
    return image.pixelColor(int(point.x() * 2), int(point.y() * 2));
}

bool isWedge(const QColor &c)
{
    // Full alpha is required, so a blended edge pixel never counts as wedge. The tolerance of 2
    // per channel absorbs rounding when the colour is converted to 8 bits.
    return c.alpha() == 255 && std::abs(c.red() - 129) <= 2 && std::abs(c.green() - 162) <= 2 && std::abs(c.blue() - 211) <= 2;
}
bool isWhite(const QColor &c)
{
    return c.alpha() == 255 && c.red() == 255 && c.green() == 255 && c.blue() == 255;
}
bool isDarkGrey(const QColor &c)
{
    return c.alpha() == 255 && std::abs(c.red() - 85) <= 2 && std::abs(c.green() - 85) <= 2 && std::abs(c.blue() - 85) <= 2;
}
bool isEmpty(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() != 0)
                return false;
    return true;
}

// Points inside the disc (centre (20, 19.25)): upper right, lower right, lower left, upper left quarters.
const QPointF UpperRight(28, 12), LowerRight(28, 27), LowerLeft(12, 27), UpperLeft(12, 12);
// On the disc's outline at the top, and on the vertical radius above the centre.
const QPointF TopOutline(20, 1.75), VerticalRadius(19.75, 10);

TEST(KTRadialProgressCell, DrawsNothingWhenEmptyUnlessAskedThenAnOutlinedDisc)
{
    KTRadialProgressCell cell;
    // Zero is the lower bound here, so the wedge angle is 0 and drawsWhenEmpty alone decides
    // whether the disc appears.
    cell.setDoubleValue(0);
    EXPECT_TRUE(isEmpty(draw(cell)));
    cell.setDrawsWhenEmpty(true);
    const QImage image = draw(cell);
    for (const QPointF p : {UpperRight, LowerRight, LowerLeft, UpperLeft})
        EXPECT_TRUE(isWhite(at(image, p)));
    EXPECT_TRUE(isDarkGrey(at(image, TopOutline))) << "the outline at the top";
    // The point (1, 1) is about 26 points from the centre, well beyond the radius of 18.
    EXPECT_EQ(at(image, {1, 1}).alpha(), 0) << "nothing outside the disc";
}

TEST(KTRadialProgressCell, AQuarterGrowsClockwiseFromTheTopInAFlippedView)
{
    KTRadialProgressCell cell;
    cell.setDoubleValue(0.25);
    const QImage image = draw(cell);
    // A quarter of the range is 90 degrees, which fills exactly the upper right quarter and leaves
    // the other three in the background colour.
    EXPECT_TRUE(isWedge(at(image, UpperRight)));
    for (const QPointF p : {LowerRight, LowerLeft, UpperLeft})
        EXPECT_TRUE(isWhite(at(image, p)));
    EXPECT_TRUE(isDarkGrey(at(image, VerticalRadius))) << "the wedge's edge along the vertical radius is outlined";
}

TEST(KTRadialProgressCell, AQuarterGrowsCounterClockwiseFromTheBottomInAnUnflippedView)
{
    KTRadialProgressCell cell;
    cell.setDoubleValue(0.25);
    UnflippedView view;
    const QImage image = draw(cell, &view);
    // The image itself still has y growing downwards. Starting at the bottom and turning
    // counter-clockwise on screen therefore puts the first quarter at the lower right, the mirror
    // image of the flipped case.
    EXPECT_TRUE(isWedge(at(image, LowerRight)));
    for (const QPointF p : {UpperRight, LowerLeft, UpperLeft})
        EXPECT_TRUE(isWhite(at(image, p)));
}

TEST(KTRadialProgressCell, AFullPieHasNoWedgeOutlineAndShowsTheOverlay)
{
    KTRadialProgressCell cell;
    cell.setDoubleValue(1);
    QImage image = draw(cell);
    for (const QPointF p : {UpperRight, LowerRight, LowerLeft, UpperLeft})
        EXPECT_TRUE(isWedge(at(image, p)));
    EXPECT_TRUE(isWedge(at(image, VerticalRadius))) << "no outline along the radius";
    EXPECT_TRUE(isDarkGrey(at(image, TopOutline))) << "the disc's outline on top";

    QImage overlay(4, 4, QImage::Format_ARGB32);
    overlay.fill(Qt::red);
    cell.setProgressCompletedOverlayImage(overlay);
    // A full cell is not an empty one, so the overlay has to appear with either setting.
    for (const bool drawsWhenEmpty : {true, false}) {
        cell.setDrawsWhenEmpty(drawsWhenEmpty);
        image = draw(cell);
        EXPECT_EQ(at(image, {20, 19}), QColor(Qt::red));
        // This point is about 23.5 points from the centre, outside the disc but inside its
        // 36-point square. It turns red only if the overlay is scaled to the square and not cut to
        // the circle.
        EXPECT_EQ(at(image, {3, 3}), QColor(Qt::red)) << "the image fills the disc's square";
    }
    cell.setDoubleValue(0.99);
    EXPECT_NE(at(draw(cell), {3, 3}), QColor(Qt::red)) << "below the maximum there is no overlay";
}

struct AngleCase
{
    const char *name;
    double min;
    double max;
    double value;
    double angle;
};

class KTRadialProgressAngle : public ::testing::TestWithParam<AngleCase>
{
};

TEST_P(KTRadialProgressAngle, IsAlwaysBetweenNoneAndAFullTurn)
{
    const AngleCase &c = GetParam();
    KTRadialProgressCell cell;
    // The bounds go in before the value, as the cases mean the value to be judged against the
    // final range.
    cell.setMinValue(c.min);
    cell.setMaxValue(c.max);
    cell.setDoubleValue(c.value);
    EXPECT_DOUBLE_EQ(cell.wedgeAngle(), c.angle);
    draw(cell); // never divides by zero
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Normally the angle is (value - min) / (max - min) * 360: 12.5 in 10 to 20 gives 0.25, so 90
// degrees. Equal or inverted bounds follow a different rule, where a value at or above the maximum
// is a full turn and one below it is none. For bounds 1 and 0, the value -0.5 would give a
// fraction of 1.5 by the formula, yet the result must be 0.
INSTANTIATE_TEST_SUITE_P(Values, KTRadialProgressAngle,
    ::testing::Values(AngleCase {"Half", 0, 1, 0.5, 180}, AngleCase {"OffsetRange", 10, 20, 12.5, 90}, AngleCase {"AboveTheMaximum", 0, 1, 2, 360},
        AngleCase {"BelowTheMinimum", 0, 1, -1, 0}, AngleCase {"EqualBoundsAtTheMaximum", 5, 5, 5, 360}, AngleCase {"EqualBoundsBelow", 5, 5, 4, 0},
        AngleCase {"InvertedBoundsAtTheMaximum", 1, 0, 0.5, 360}, AngleCase {"InvertedBoundsBelow", 1, 0, -0.5, 0}, AngleCase {"NotANumber", 0, 1, NaN, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTRadialProgressCell, DrawingNarrowsTheViewsClipInsteadOfReplacingIt)
{
    KTRadialProgressCell cell;
    // At 0.6 the wedge spans 216 degrees and covers the whole right half, so a replaced clip would
    // leave paint there for the loop to find.
    cell.setDoubleValue(0.6);
    const QImage image = draw(cell, nullptr, QRectF(0, 0, 20, 40));
    // Shows that something was drawn inside the clip; without it a blank image would pass the loop
    // below.
    EXPECT_TRUE(isWhite(at(image, UpperLeft)) || isWedge(at(image, UpperLeft)));
    // Pixel columns 40 to 79 are the points from x = 20 on, the half beyond the clip.
    for (int y = 0; y < 80; ++y)
        for (int x = 40; x < 80; ++x)
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << "painted outside the clip at " << x << ", " << y;
}

TEST(KTRadialProgressCell, ACopyKeepsTheRangeValueOverlayAndPlacementOnly)
{
    KTRadialProgressCell cell;
    QImage overlay(2, 2, QImage::Format_ARGB32);
    overlay.fill(Qt::green);
    cell.setMinValue(2);
    cell.setMaxValue(6);
    cell.setDoubleValue(3);
    cell.setProgressCompletedOverlayImage(overlay);
    cell.setVerticalPlacementNudgeFactor(1.5);
    cell.setPieChartCircleSizePercentage(0.5);
    // From here on the properties concern the look, and the copy is expected to drop them. They
    // are set away from the defaults so that a copied value would show up.
    cell.setFrameWidth(4);
    cell.setFrameColor(platform::Color::fromSRGB(1, 0, 0));
    cell.setBackgroundColor(platform::Color::fromSRGB(0, 1, 0));
    cell.setWedgeColor(platform::Color::fromSRGB(0, 0, 1));
    cell.setDrawsWhenEmpty(true);

    const auto copy = cell.copy();
    const KTRadialProgressCell defaults;
    EXPECT_EQ(copy->minValue(), 2);
    EXPECT_EQ(copy->maxValue(), 6);
    EXPECT_EQ(copy->doubleValue(), 3);
    // QImage copies that share their data have equal cache keys, so this fails if the copy holds a
    // detached or converted image.
    EXPECT_EQ(copy->progressCompletedOverlayImage().cacheKey(), overlay.cacheKey()) << "the same image";
    EXPECT_EQ(copy->verticalPlacementNudgeFactor(), 1.5);
    EXPECT_EQ(copy->pieChartCircleSizePercentage(), 0.5);
    EXPECT_EQ(copy->frameWidth(), defaults.frameWidth());
    EXPECT_EQ(copy->frameColor().toQColor(), defaults.frameColor().toQColor());
    EXPECT_EQ(copy->backgroundColor().toQColor(), defaults.backgroundColor().toQColor());
    EXPECT_EQ(copy->wedgeColor().toQColor(), defaults.wedgeColor().toQColor());
    EXPECT_FALSE(copy->drawsWhenEmpty());
}

} // namespace
