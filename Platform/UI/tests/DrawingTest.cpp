/*
 * Checks drawing helpers by their visible results: points on a QPainterPath, QPainter state,
 * QImage pixels and what Qt reports about fonts. The path, painter and image tests work on values
 * built inside each test and need no window. The font tests depend on the machine's font database
 * instead: one skips when its font is missing, while the last one fails if a listed family draws
 * with a font outside two expected name prefixes.
 */
#include <Platform/UI/Drawing/BezierPath.h>
#include <Platform/UI/Drawing/GraphicsState.h>
#include <Platform/UI/Drawing/Images.h>
#include <Platform/UI/Fonts/FontManager.h>

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

using namespace platform;

namespace
{
// Compares each coordinate with an absolute tolerance of 1e-6, which leaves room for rounded table
// values: 10 * cos 45° is 7.07106781..., so the written 7.0710678 is only about 1e-8 off.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}
} // namespace

TEST(BezierPath, ArcPointsFollowCosSinInThePathsOwnCoordinates)
{
    struct Case
    {
        const char *name;
        qreal start, end;
        ArcDirection direction;
        QPointF first, last, middle;
    };
    const Case cases[] = {
        {"quarter counter-clockwise", 0, 90, ArcDirection::CounterClockwise, {10, 0}, {0, 10}, {7.0710678, 7.0710678}},
        {"quarter clockwise", 0, -90, ArcDirection::Clockwise, {10, 0}, {0, -10}, {7.0710678, -7.0710678}},
        {"wraps past 360", 270, 90, ArcDirection::CounterClockwise, {0, -10}, {0, 10}, {10, 0}},
    };
    for (const Case &c : cases) {
        QPainterPath path;
        BezierPath::appendArc(path, {0, 0}, 10, c.start, c.end, c.direction);
        EXPECT_TRUE(near(path.pointAtPercent(0), c.first)) << c.name;
        EXPECT_TRUE(near(path.pointAtPercent(1), c.last)) << c.name;
        // The midpoint tells which way the arc sweeps, which the end points alone cannot: 270 to
        // 90 counter-clockwise passes 360 and has its middle at (10, 0), while the opposite sweep
        // would put it at (-10, 0).
        EXPECT_TRUE(near(path.pointAtPercent(0.5), c.middle)) << c.name << " " << path.pointAtPercent(0.5).x() << "," << path.pointAtPercent(0.5).y();
    }
}

TEST(BezierPath, ArcAfterAPointJoinsWithALine)
{
    QPainterPath path;
    path.moveTo(-5, -5);
    BezierPath::appendArc(path, {0, 0}, 10, 0, 90, ArcDirection::CounterClockwise);
    EXPECT_TRUE(near(path.elementAt(0), QPointF(-5, -5)));
    EXPECT_TRUE(near(path.elementAt(1), QPointF(10, 0)));
}

TEST(GraphicsState, RestoresTransformAndClipChangedInside)
{
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    performWithStatePreservation(painter, [&] {
        painter.translate(5, 5);
        painter.setClipRect(0, 0, 2, 2);
    });
    // A new painter has an identity transform and no clip, so these checks compare with the state
    // before the call.
    EXPECT_TRUE(painter.transform().isIdentity());
    EXPECT_FALSE(painter.hasClipping());
}

TEST(Images, TintKeepsAlphaAndReplacesColour)
{
    // Straight rather than premultiplied alpha lets pixel 1 hold green at alpha 0.
    QImage source(4, 1, QImage::Format_ARGB32);
    source.setPixelColor(0, 0, QColor(0, 0, 0, 255));
    source.setPixelColor(1, 0, QColor(0, 255, 0, 0));
    source.setPixelColor(2, 0, QColor(255, 255, 255, 128));
    source.setPixelColor(3, 0, QColor(10, 20, 30, 255));
    const QImage tinted = Images::tinted(source, QColor(255, 0, 0));
    ASSERT_EQ(tinted.size(), source.size());
    EXPECT_EQ(tinted.pixelColor(0, 0), QColor(255, 0, 0, 255));
    EXPECT_EQ(tinted.pixelColor(1, 0).alpha(), 0);
    EXPECT_NEAR(tinted.pixelColor(2, 0).alpha(), 128, 1);
    // A premultiplied red would read about 128 at this alpha; 255 means the colour comes back
    // undimmed.
    EXPECT_EQ(tinted.pixelColor(2, 0).red(), 255);
    EXPECT_EQ(tinted.pixelColor(3, 0), QColor(255, 0, 0, 255));
}

TEST(FontManager, ConvertsSizeAndTraitsAndReadsPostScriptNames)
{
    const QFont base(QStringLiteral("DejaVu Sans"), 12);
    if (FontManager::familyName(base) != QStringLiteral("DejaVu Sans"))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    EXPECT_EQ(FontManager::convertFontToSize(base, 13.5).pointSizeF(), 13.5);
    const QFont bold = FontManager::convertFontToHaveTrait(base, FontTrait::Bold);
    EXPECT_EQ(bold.weight(), QFont::Bold);
    // Starts from the bold font, so a Normal weight can only come from the trait being removed.
    EXPECT_EQ(FontManager::convertFontToHaveTrait(bold, FontTrait::Unbold).weight(), QFont::Normal);
    EXPECT_EQ(FontManager::postScriptName(base), QStringLiteral("DejaVuSans"));
    EXPECT_EQ(FontManager::postScriptName(bold), QStringLiteral("DejaVuSans-Bold"));
}

// Every test lays text out with the fonts the project installs, whatever else the machine has: with another
// package's metric-compatible "Times", printed clues broke at other places.
TEST(FontManager, TestsSeeOnlyTheProjectsFonts)
{
    // Qt lists the generic families ("Sans Serif", "Monospace") too: what each family draws with is what counts.
    for (const QString &family : QFontDatabase::families()) {
        // QFont keeps the requested name; QFontInfo resolves it to the font really used.
        const QString drawn = QFontInfo(QFont(family, 12)).family();
        EXPECT_TRUE(drawn.startsWith(QStringLiteral("DejaVu")) || drawn.startsWith(QStringLiteral("Liberation")))
            << family.toStdString() << " draws with " << drawn.toStdString();
    }
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Times"), 12)).family(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Helvetica"), 12)).family(), QStringLiteral("Liberation Sans"));
}
