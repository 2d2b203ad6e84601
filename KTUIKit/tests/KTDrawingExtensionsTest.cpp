/*
 * Checks the free drawing helpers, from angle units, paths and transforms to tinting, painter
 * state, the application icon, blur and shadows. Geometry is compared as numbers read back from
 * the paths; raster results are painted into small images and judged by single pixels or by
 * comparing whole images. The y axis points down, as in Qt, and the expected arc ends depend on
 * it.
 */
#include <KTUIKit/Extensions/KTDrawingExtensions.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <thread>

TEST(KTDrawingExtensions, AngleConversions)
{
    EXPECT_DOUBLE_EQ(ktFromDegreesToRadians(180), 3.141592653589793);
    EXPECT_DOUBLE_EQ(ktFromRadiansToDegrees(3.141592653589793), 180);
    EXPECT_DOUBLE_EQ(ktFromRadiansToDegrees(ktFromDegreesToRadians(37.5)), 37.5);
}

TEST(KTDrawingExtensions, RadianArcIsAQuarterCircleFromThePositiveXAxis)
{
    // The quarter ends at (5, 7), below the centre on screen, so growing radians run clockwise to
    // the eye, the opposite of the positive degrees of QPainterPath::arcTo().
    const QPainterPath path = ktBezierPathWithArc({5, 5}, 2, 0, 3.141592653589793 / 2);
    const QPointF start = path.pointAtPercent(0), end = path.pointAtPercent(1);
    EXPECT_NEAR(start.x(), 7, 1e-9);
    EXPECT_NEAR(start.y(), 5, 1e-9);
    EXPECT_NEAR(end.x(), 5, 1e-9);
    EXPECT_NEAR(end.y(), 7, 1e-9);
}

TEST(KTDrawingExtensions, AffineTransformCoefficientsMapAsWritten)
{
    QPainterPath path;
    path.moveTo(1, 2);
    // The coefficients are a, b, c, d, tx, ty, with x' = a·x + c·y + tx and y' = b·x + d·y + ty:
    // (1, 2) goes to (2 + 10, 6 + 20) = (12, 26).
    ktApply(path, KTAffineTransform {2, 0, 0, 3, 10, 20});
    EXPECT_EQ(path.elementAt(0), QPointF(12, 26));
    QPainterPath sheared;
    sheared.moveTo(1, 1);
    ktApply(sheared, KTAffineTransform {1, 1, 0, 1, 0, 0}); // b adds x into y
    EXPECT_EQ(sheared.elementAt(0), QPointF(1, 2));
}

TEST(KTDrawingExtensions, RoundedRectLinesAndClockwiseArcs)
{
    const QPainterPath rounded = ktBezierPathWithRoundedRect(QRectF(0, 0, 20, 10), 4);
    EXPECT_EQ(rounded.boundingRect(), QRectF(0, 0, 20, 10));
    EXPECT_FALSE(rounded.contains(QPointF(0.5, 0.5))); // the corner is cut
    EXPECT_TRUE(rounded.contains(QPointF(10, 5)));

    QPainterPath path;
    path.moveTo(0, 0);
    ktAddLine(path, {3, 4});
    EXPECT_EQ(path.currentPosition(), QPointF(3, 4));

    // Clockwise from 0° to 270° is the short quarter through 315°, ending at (cx, cy − r).
    QPainterPath arc;
    ktAppendArc(arc, {0, 0}, 10, 0, 270, platform::ArcDirection::Clockwise);
    EXPECT_NEAR(arc.currentPosition().x(), 0, 1e-9);
    EXPECT_NEAR(arc.currentPosition().y(), -10, 1e-9);
    // The width shows which way the arc went: the short quarter spans x from 0 to 10, while the
    // other three quarters would span −10 to 10.
    EXPECT_NEAR(arc.boundingRect().width(), 10, 1e-6);
}

TEST(KTDrawingExtensions, TintAndStatePreservationThroughTheKit)
{
    QImage source(2, 1, QImage::Format_ARGB32);
    source.setPixelColor(0, 0, QColor(0, 0, 0, 255));
    source.setPixelColor(1, 0, QColor(0, 0, 0, 0));
    // The tint replaces the colour and keeps the alpha, so opaque black turns blue and the clear
    // pixel stays clear.
    const QImage tinted = ktTintedImageWithColor(source, Qt::blue);
    EXPECT_EQ(tinted.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(tinted.pixelColor(1, 0).alpha(), 0);

    QImage canvas(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    ktPerformWithStatePreservation(painter, [&] {
        painter.rotate(30);
        painter.setClipRect(0, 0, 1, 1);
    });
    EXPECT_TRUE(painter.transform().isIdentity());
    EXPECT_FALSE(painter.hasClipping());
}

TEST(KTDrawingExtensions, ApplicationIconIsTheWindowIcon)
{
    // The window icon belongs to the whole application. It is cleared here to get the case without
    // an icon, and again at the end so that later tests do not see the red one.
    QGuiApplication::setWindowIcon(QIcon());
    EXPECT_EQ(ktApplicationIcon(), std::nullopt);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    QGuiApplication::setWindowIcon(QIcon(pixmap));
    const auto icon = ktApplicationIcon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixelColor(0, 0), QColor(Qt::red));
    QGuiApplication::setWindowIcon(QIcon());
}

TEST(KTDrawingExtensions, BlurSpreadsEvenlyAndShadowsFallAtTheirOffsetAtAnyScale)
{
    // The odd side of 41 puts the 5 × 5 dot exactly around pixel 20, so points at equal distance,
    // such as 14 and 26, must have equal alpha.
    QImage dot(41, 41, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    for (int y = 18; y <= 22; ++y)
        for (int x = 18; x <= 22; ++x)
            dot.setPixelColor(x, y, Qt::black);
    const QImage blurred = ktBlurredImage(dot, 3.0);
    ASSERT_EQ(blurred.size(), dot.size());
    const auto alpha = [&](int x, int y) { return qAlpha(blurred.pixel(x, y)); };
    EXPECT_LT(alpha(20, 20), 255) << "the centre softens";
    EXPECT_GT(alpha(20, 14), 0) << "the ink spreads beyond its edge";
    EXPECT_EQ(alpha(20, 14), alpha(20, 26));
    EXPECT_EQ(alpha(14, 20), alpha(26, 20));
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(ktBlurredImage(dot, 0).pixel(20, 20), dot.pixel(20, 20)) << "no blur, no change";

    // A shadow 10 points below a 10-point square, drawn at one and two device pixels per point.
    for (const double ratio : {1.0, 2.0}) {
        // The canvas has 60 or 120 pixels a side but 60 points both times, so the drawing
        // coordinates below serve both ratios.
        QImage canvas(QSize(60, 60) * ratio, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        QPainterPath square;
        square.addRect(20, 10, 10, 10);
        // The square fills y from 10 to 20; moved down by 20, its shadow has its middle at (25,
        // 35).
        ktDrawBlurredShadow(painter, square, Qt::black, QPointF(0, 20), 2.0);
        painter.end();
        const auto grey = [&](double x, double y) { return qRed(canvas.pixel(int(x * ratio), int(y * ratio))); };
        EXPECT_LT(grey(25, 35), 100) << ratio << ": the shadow's middle is dark";
        EXPECT_EQ(grey(25, 15), 255) << ratio << ": nothing where the path itself is";
        EXPECT_EQ(grey(5, 35), 255) << ratio;
    }
}

// A shadow drawn again unchanged may reuse its blur; every shadow must still look as it does drawn afresh (a new
// thread starts with nothing kept).
TEST(KTDrawingExtensions, AShadowDrawnAgainLooksAsItDoesDrawnAfresh)
{
    struct Shadow
    {
        const char *name;
        QColor color;
        QPointF offset;
        double blur;
        // Left edge of the path. 10.25 shifts it by a quarter of a pixel, a change that a
        // comparison in whole pixels would miss.
        double left;
    };
    // The second entry repeats the first, and each later one changes a single drawing property of
    // the entry before it. The order matters, since a kept blur can only come from an earlier
    // draw.
    const QList<Shadow> shadows {{"first", Qt::black, {0, 4}, 3.0, 10}, {"again", Qt::black, {0, 4}, 3.0, 10}, {"another colour", Qt::blue, {0, 4}, 3.0, 10},
        {"another offset", Qt::blue, {0, 5}, 3.0, 10}, {"another blur", Qt::blue, {0, 5}, 2.0, 10}, {"another path", Qt::blue, {0, 5}, 2.0, 10.25}};
    const auto draw = [](const Shadow &shadow) {
        QImage canvas(48, 48, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        QPainterPath path;
        path.addRoundedRect(shadow.left, 10, 20, 12, 6, 6);
        ktDrawBlurredShadow(painter, path, shadow.color, shadow.offset, shadow.blur);
        return canvas;
    };
    for (const Shadow &shadow : shadows) {
        const QImage drawn = draw(shadow);
        QImage afresh;
        std::thread([&] { afresh = draw(shadow); }).join();
        EXPECT_TRUE(drawn == afresh) << shadow.name;
    }
}
