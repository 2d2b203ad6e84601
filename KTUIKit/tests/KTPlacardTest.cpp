// Placards: pixel-specific border widths at the current scale (the suite also runs at scale 2), the content
// view's insets, border drawing and corner priority on grabbed pixels, fills and opacity, replacing and
// adopting content.

#include <KTUIKit/Extensions/KTColorExtensions.h>
#include <KTUIKit/Layout/KTConstraints.h>
#include <KTUIKit/Layout/KTLayoutConstraintUtilities.h>
#include <KTUIKit/Views/KTPlacard.h>

#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// Sets up placards through their setters, then checks stored values, laid-out geometry or the
// pixels of a grab. Tables drive the width, fill and corner tests, while single tests cover
// layout, adoption, gradients, rounding and the text field style. Sample points are given in
// points or derived from the image's size, so the same expectations hold at scale 1 and 2. The
// layout tests run an explicit layout pass after changing widths and before reading the geometry
// that depends on them.
const platform::Color Red = platform::Color::fromSRGB(1, 0, 0);
const platform::Color Blue = platform::Color::fromSRGB(0, 0, 1);
const platform::Color White = platform::Color::white();

// The colour at a point given in points, read from the grab at device pixels.
QColor pixelAt(const QImage &image, double x, double y)
{
    // Truncation picks the device pixel that holds the point: 39.5 becomes row 39 at scale 1 and
    // row 79 at scale 2, the last row of a 40-point image either way. A coordinate equal to the
    // image's size would already lie outside it.
    const double scale = image.devicePixelRatio();
    return image.pixelColor(int(x * scale), int(y * scale));
}

struct WidthCase
{
    // Becomes the suffix of the generated test's name, so it must be unique within the table and
    // hold only letters, digits or underscores.
    const char *name;
    double requested;
    bool pixelSpecific;
    unsigned pixels; // expected pixel count when pixel-specific
};

class KTPlacardWidths : public ::testing::TestWithParam<WidthCase>
{
};

// A pixel-specific request is cut to whole pixels and read back in points: 1.7 gives 1 pixel,
// which is 0.5 points at scale 2. Without that mode 1.7 comes back unchanged. The focus ring's top
// inset is the same width negated.
TEST_P(KTPlacardWidths, StoredWidthFollowsTheBackingScale)
{
    const WidthCase &c = GetParam();
    KTPlacard placard;
    placard.setTreatBorderWidthAsPixelSpecific(c.pixelSpecific);
    placard.setTopBorderWidth(c.requested);
    const double scale = placard.devicePixelRatioF();
    EXPECT_DOUBLE_EQ(placard.topBorderWidth(), c.pixelSpecific ? c.pixels / scale : c.requested);
    EXPECT_DOUBLE_EQ(placard.insetsForOverriddenFocusRingBounds().top, -placard.topBorderWidth());
}

// The 0 pixels of "Points" are not read, because that case compares with the requested width
// instead.
INSTANTIATE_TEST_SUITE_P(Cases, KTPlacardWidths,
    ::testing::Values(WidthCase {"OnePixel", 1, true, 1}, WidthCase {"TwoPixels", 2, true, 2}, WidthCase {"FractionTruncated", 1.7, true, 1},
        WidthCase {"Points", 1.7, false, 0}, WidthCase {"Zero", 0, true, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The placard fills a 200 by 100 window through constraints. It is a child of the window, which
// deletes it, so the tests hold a plain pointer and must not delete it themselves.
class KTPlacardLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(200, 100);
        placard = new KTPlacard(&window);
        // Turned off so that the placard's frame comes from the filling constraints added next,
        // not from its autoresizing mask.
        platform::setTranslatesAutoresizingMaskIntoConstraints(placard, false);
        ktConstrainToFillSuperview(placard);
    }
    void layOut() { platform::layoutSubtreeIfNeeded(&window); }

    QWidget window;
    KTPlacard *placard = nullptr;
};

TEST_F(KTPlacardLayout, ContentViewIsInsetByTheBorders)
{
    layOut();
    // With no width set, the borders take no room and the content view covers the whole placard.
    EXPECT_EQ(placard->contentView()->geometry(), QRect(0, 0, 200, 100));
    placard->setTreatBorderWidthAsPixelSpecific(false);
    // Four different widths, so that a swapped edge shows up in the geometry below.
    placard->setTopBorderWidth(3);
    placard->setLeftBorderWidth(5);
    placard->setBottomBorderWidth(7);
    placard->setRightBorderWidth(11);
    layOut();
    // Left and right take 5 + 11 = 16 from the width, top and bottom 3 + 7 = 10 from the height,
    // which leaves 184 by 90 at (5, 3).
    EXPECT_EQ(placard->contentView()->geometry(), QRect(5, 3, 200 - 16, 100 - 10));
    const auto top = placard->contentViewTopEdgeConstraint();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->priority(), 999);
    // The bottom constant is the width negated, since the content view's bottom edge lies above
    // the placard's.
    EXPECT_EQ(placard->contentViewBottomEdgeConstraint()->constant(), -7);

    // Replacing the content: the new view takes the old frame and gets fresh constraints with the widths.
    auto *replacement = new QWidget;
    placard->setContentView(replacement);
    // Read before any layout pass, so this frame can only come from the replacement itself. The
    // same check after layOut() shows that the new constraints carry the four widths too; without
    // them the view would grow back to 200 by 100.
    EXPECT_EQ(replacement->geometry(), QRect(5, 3, 184, 90));
    layOut();
    EXPECT_NE(placard->contentViewTopEdgeConstraint(), top);
    EXPECT_EQ(placard->contentViewTopEdgeConstraint()->firstItem(), replacement);
    EXPECT_EQ(replacement->geometry(), QRect(5, 3, 184, 90));
}

// A view added straight to the placard moves into the content view on adoptContents(), together
// with its archived constraints, which are rewritten to refer to the content view in place of the
// placard.
TEST_F(KTPlacardLayout, AdoptsViewsPlacedDirectlyWithTheirConstraints)
{
    auto *field = new QLineEdit(placard);
    platform::setTranslatesAutoresizingMaskIntoConstraints(field, false);
    // The builder's constraints are archived ones; a passing constraint that is not gets dropped.
    QList<platform::LayoutConstraintPtr> pins = ktConstraintsForPinningToSuperview(field, 4, 4, 4, 4);
    for (const auto &pin : std::as_const(pins))
        pin->setShouldBeArchived(true);
    platform::addConstraints(placard, pins);
    // This one is not marked as archived, so adoption drops it, and the count compared below is
    // that of the four pins alone.
    platform::addConstraint(placard, platform::LayoutAnchor(field, platform::LayoutAttribute::Width).constraintGreaterThanOrEqualToConstant(10));
    // Set before the adoption to show that moving the field to another parent does not lose the
    // window's initial first responder.
    platform::setInitialFirstResponder(&window, field);
    placard->setTreatBorderWidthAsPixelSpecific(false);
    placard->setBorderWidth(2);
    placard->adoptContents();
    EXPECT_EQ(field->parentWidget(), placard->contentView());
    EXPECT_EQ(platform::initialFirstResponder(&window), field);
    for (const auto &constraint : platform::constraints(placard->contentView()))
        EXPECT_TRUE(constraint->firstItem() != placard && constraint->secondItem() != placard);
    EXPECT_EQ(platform::constraints(placard->contentView()).size(), pins.size());
    layOut();
    // In the content view's coordinates, so the border does not shift the origin. The width is 200
    // less 2 + 2 for borders and 4 + 4 for pins, 188; the height is 88 in the same way.
    EXPECT_EQ(field->geometry(), QRect(4, 4, 200 - 4 - 8, 100 - 4 - 8));
}

// Setting a border colour to nothing restores the default. For opacity, a fill colour takes
// precedence over a gradient, and a gradient counts as opaque only if it has stops and none of
// them is translucent: one stop with alpha 128 is enough to lose it.
TEST(KTPlacard, ColoursDefaultAndOpacity)
{
    KTPlacard placard;
    EXPECT_EQ(placard.topBorderColor(), KTPlacard::defaultBorderColor());
    EXPECT_EQ(KTPlacard::defaultBorderColor(), ktCollectionBorderColor());
    placard.setTopBorderColor(Red);
    EXPECT_EQ(placard.topBorderColor(), Red);
    placard.setTopBorderColor(std::nullopt);
    EXPECT_EQ(placard.topBorderColor(), KTPlacard::defaultBorderColor());

    EXPECT_FALSE(placard.isOpaque());
    placard.setFillColor(Red.withAlphaComponent(0.5));
    EXPECT_FALSE(placard.isOpaque());
    placard.setFillGradient(QGradientStops {{0, Qt::black}, {1, Qt::white}});
    EXPECT_FALSE(placard.isOpaque()) << "the fill colour decides while one is set";
    placard.setFillColor(std::nullopt);
    EXPECT_TRUE(placard.isOpaque());
    placard.setFillGradient(QGradientStops {{0, QColor(0, 0, 0, 128)}, {1, Qt::white}});
    EXPECT_FALSE(placard.isOpaque());
    placard.setFillGradient(QGradientStops {});
    EXPECT_FALSE(placard.isOpaque()) << "no stops, no gradient: nothing is painted";
}

// Painting that claims to cover every pixel must: the opaque-paint flag follows what the placard answers, and
// a gradient without stops paints nothing (the fill colour shows, not black to white).
struct PaintCase
{
    const char *name;
    bool textFieldStyle;
    // Nothing means that the setter is not called. For the gradient that differs from an empty
    // list of stops, which is passed on and tested as a value of its own.
    std::optional<QColor> fill;
    std::optional<QGradientStops> gradient;
    bool opaque;
    std::optional<QColor> centre; // nothing: not checked
};

class KTPlacardPainting : public ::testing::TestWithParam<PaintCase>
{
};

TEST_P(KTPlacardPainting, ClaimsOpaquePaintingOnlyWhereItCoversEveryPixel)
{
    const PaintCase &c = GetParam();
    std::unique_ptr<KTPlacard> placard = c.textFieldStyle ? std::make_unique<KTTextFieldStylePlacard>() : std::make_unique<KTPlacard>();
    placard->resize(60, 30);
    placard->setBorderWidth(0);
    if (c.fill)
        placard->setFillColor(platform::Color::fromQColor(*c.fill));
    if (c.gradient)
        placard->setFillGradient(*c.gradient);
    EXPECT_EQ(placard->isOpaque(), c.opaque);
    // With this attribute Qt does not erase the background before a paint event, so a flag left on
    // over a partly painted widget would show stale pixels.
    EXPECT_EQ(placard->testAttribute(Qt::WA_OpaquePaintEvent), c.opaque);
    if (c.centre) {
        const QImage image = placard->grab().toImage();
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), *c.centre);
    }
}

INSTANTIATE_TEST_SUITE_P(Fills, KTPlacardPainting,
    ::testing::Values(PaintCase {"OpaqueFill", false, QColor(Qt::red), std::nullopt, true, QColor(Qt::red)},
        PaintCase {"TextFieldBezelOverAnOpaqueFill", true, QColor(Qt::red), std::nullopt, false, std::nullopt},
        PaintCase {"EmptyGradientOverAFill", false, QColor(Qt::red), QGradientStops {}, true, QColor(Qt::red)},
        PaintCase {"EmptyGradientAlone", false, std::nullopt, QGradientStops {}, false, std::nullopt},
        PaintCase {"OneColourGradient", false, std::nullopt, QGradientStops {{0, Qt::green}, {1, Qt::green}}, true, QColor(Qt::green)}),
    [](const auto &info) { return std::string(info.param.name); });

struct CornerCase
{
    const char *name;
    int priority;
    bool verticalOnTop;
};

class KTPlacardDrawing : public ::testing::TestWithParam<CornerCase>
{
};

// Each side pair has its own colour, so a corner pixel tells which pair was drawn last: blue for
// the vertical borders with priority 1, red for the horizontal ones with priority 0.
TEST_P(KTPlacardDrawing, BordersLieInsideTheirEdgesAndThePriorityPairCoversTheCorners)
{
    const CornerCase &c = GetParam();
    KTPlacard placard;
    placard.resize(60, 40);
    placard.setFillColor(White);
    placard.setTopBorderColor(Red);
    placard.setBottomBorderColor(Red);
    placard.setLeftBorderColor(Blue);
    placard.setRightBorderColor(Blue);
    placard.setBorderDrawingPriority(c.priority);
    const double scale = placard.devicePixelRatioF();
    // Widths count device pixels by default: at scale 2 this asks for 4 pixels, stored as 2
    // points.
    placard.setBorderWidth(2 * scale); // two points whatever the scale
    const QImage image = placard.grab().toImage();
    EXPECT_EQ(pixelAt(image, 30, 0.5), QColor(Qt::red));
    EXPECT_EQ(pixelAt(image, 30, 39.5), QColor(Qt::red));
    EXPECT_EQ(pixelAt(image, 0.5, 20), QColor(Qt::blue));
    EXPECT_EQ(pixelAt(image, 59.5, 20), QColor(Qt::blue));
    // Point 2.5 falls in pixel 2 at scale 1 and pixel 5 at scale 2, just past the border's 2 or 4
    // pixels.
    EXPECT_EQ(pixelAt(image, 30, 2.5), QColor(Qt::white)) << "a 2-point border ends 2 points in";
    EXPECT_EQ(pixelAt(image, 2.5, 20), QColor(Qt::white));
    const QColor corner = c.verticalOnTop ? QColor(Qt::blue) : QColor(Qt::red);
    for (const QPointF &point : {QPointF(0.5, 0.5), QPointF(59.5, 0.5), QPointF(0.5, 39.5), QPointF(59.5, 39.5)})
        EXPECT_EQ(pixelAt(image, point.x(), point.y()), corner) << point.x() << "," << point.y();
}

INSTANTIATE_TEST_SUITE_P(Priorities, KTPlacardDrawing, ::testing::Values(CornerCase {"Default", 1, true}, CornerCase {"HorizontalLast", 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Reads device pixels directly, as one pixel is only half a point at scale 2. The colour is set
// for all sides but the width only for the bottom, so the top row must stay white.
TEST(KTPlacard, OnePixelBorderCoversTheOutermostPixelRowOnly)
{
    KTPlacard placard;
    placard.resize(30, 20);
    placard.setFillColor(White);
    placard.setBorderColor(Red);
    placard.setBottomBorderWidth(1);
    const QImage image = placard.grab().toImage();
    EXPECT_EQ(image.pixelColor(10, image.height() - 1), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(10, image.height() - 2), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(10, 0), QColor(Qt::white));
}

TEST(KTPlacard, NinetyDegreeGradientStartsAtTheBottom)
{
    KTPlacard placard;
    placard.resize(20, 100);
    placard.setFillGradient(QGradientStops {{0, Qt::black}, {1, Qt::white}});
    const QImage image = placard.grab().toImage();
    // Two points above the bottom the gradient has covered about 2 percent, a grey near 5; one
    // point below the top it is near 252. The limits leave room for rounding.
    EXPECT_LT(qGray(pixelAt(image, 10, 98).rgb()), 20);
    EXPECT_GT(qGray(pixelAt(image, 10, 1).rgb()), 235);
    // Angle 0 runs from left to right, so the left edge must be the darker one.
    placard.setFillGradientAngle(0);
    const QImage sideways = placard.grab().toImage();
    EXPECT_LT(qGray(pixelAt(sideways, 0.5, 50).rgb()), qGray(pixelAt(sideways, 19.5, 50).rgb()));
}

// A rounded placard paints its fill and borders inside the rounded rectangle only: what lies behind shows at
// the corners, so it never claims opaque painting, and square corners come back with radius 0.
TEST(KTPlacard, RoundedCornersLeaveTheCornersUnpainted)
{
    QWidget backdrop;
    backdrop.resize(60, 40);
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, Qt::green);
    backdrop.setPalette(palette);
    auto *placard = new KTPlacard(&backdrop);
    placard->setGeometry(0, 0, 60, 40);
    placard->setFillColor(White);
    placard->setBorderColor(Red);
    placard->setBorderWidth(2 * placard->devicePixelRatioF()); // two points whatever the scale
    // The arc's centre is at (6, 6), and the sample at (0.5, 0.5) is about 7.8 points from it.
    // That is well outside the radius, so antialiasing does not tint the sampled pixel.
    placard->setCornerRadius(6);
    EXPECT_FALSE(placard->isOpaque());
    EXPECT_FALSE(placard->testAttribute(Qt::WA_OpaquePaintEvent));
    // The backdrop is grabbed, not the placard, so that its green shows wherever the placard
    // paints nothing.
    const QImage image = backdrop.grab().toImage();
    for (const QPointF &corner : {QPointF(0.5, 0.5), QPointF(59.5, 0.5), QPointF(0.5, 39.5), QPointF(59.5, 39.5)})
        EXPECT_EQ(pixelAt(image, corner.x(), corner.y()), QColor(Qt::green)) << corner.x() << "," << corner.y();
    EXPECT_EQ(pixelAt(image, 30, 20), QColor(Qt::white));
    EXPECT_EQ(pixelAt(image, 30, 0.5), QColor(Qt::red)) << "the border still runs along the straight part of the edge";

    placard->setCornerRadius(0);
    EXPECT_TRUE(placard->isOpaque());
    EXPECT_EQ(pixelAt(backdrop.grab().toImage(), 0.5, 0.5), QColor(Qt::red));
}

// The style starts with a border of 4 pixels, which leaves room for the bezel. A border colour can
// still be set but must not appear in any pixel, so the whole image is scanned.
TEST(KTTextFieldStylePlacard, DrawsABezelAndNoColouredBorders)
{
    KTTextFieldStylePlacard placard;
    placard.resize(80, 30);
    placard.setBorderColor(Red);
    EXPECT_DOUBLE_EQ(placard.topBorderWidth(), 4 / placard.devicePixelRatioF());
    EXPECT_FALSE(placard.isOpaque());
    const QImage image = placard.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(image.pixelColor(x, y), QColor(Qt::red)) << x << "," << y;
    EXPECT_NE(image.pixelColor(0, image.height() / 2), image.pixelColor(image.width() / 2, image.height() / 2)) << "a frame at the edge";
}

} // namespace
