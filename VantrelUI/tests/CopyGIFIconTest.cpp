// The Copy GIF icon: the interior mask of a symbol (widening, the outside's flood fill, the padding), the mask
// cache and its keys, and the glow drawn into images.

#include <VantrelUI/Completion/CopyGIFIcon.h>
#include <VantrelUI/Completion/SymbolInterior.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QPushButton>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

// A w × h image with opaque black on the pixels `ink` sets.
QImage imageWithInk(int w, int h, const std::function<bool(int x, int y)> &ink)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves its pixels uninitialised when it is constructed, so without this fill the
    // pixels that get no ink would hold arbitrary values.
    image.fill(Qt::transparent);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink(x, y))
                image.setPixel(x, y, qRgba(0, 0, 0, 255));
    return image;
}

// The one-pixel outline of the square from (from, from) to (to, to), without the pixels of row `from` between
// gapStart and gapEnd (inclusive) when given.
std::function<bool(int, int)> squareOutline(int from, int to, int gapStart = -1, int gapEnd = -2)
{
    // The captures are copies, so the returned function stays valid after this call ends. The
    // default gap runs from -1 to -2, an empty range that no x falls into, which gives a closed
    // outline.
    return [=](int x, int y) {
        if (x < from || x > to || y < from || y > to)
            return false;
        // The gap has to be ruled out before the edge test below, which would otherwise report the
        // same pixels of row `from` as ink.
        if (y == from && x >= gapStart && x <= gapEnd)
            return false;
        return x == from || x == to || y == from || y == to;
    };
}

// Only alpha 255 counts, so a half-covered edge pixel is left out and shows up as a difference
// from the exact numbers the mask cases expect.
int opaqueCount(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
    return count;
}

// Pixels that are clearly blue: what the glow's fill adds over a neutral background.
int bluePixelCount(const QImage &image)
{
    // With straight alpha the comparison does not depend on how faint a pixel is: pure blue at
    // alpha 128 is stored premultiplied as blue 128, and reads as 255 after the conversion.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QColor color = argb.pixelColor(x, y);
            // Neutral colours have equal red and blue, so black or white strokes and a grey shadow
            // give a difference of 0, well under the margin of 40.
            count += color.alpha() > 0 && color.blue() - color.red() > 40 ? 1 : 0;
        }
    return count;
}

} // namespace

TEST(SymbolInteriorTest, TheRadiusIsTheScaleRoundedHalfAwayAndAtLeastOne)
{
    // 2.5 tells the rounding rules apart: half away from zero gives 3, half to even would give 2.
    // Negative zero rounds to 0 and is raised to 1, and NaN, which compares with nothing, must
    // still end at 1.
    const std::pair<double, int> cases[] = {{0.5, 1}, {1.0, 1}, {1.49, 1}, {1.5, 2}, {2.0, 2}, {2.5, 3}, {3.0, 3}, {-0.0, 1}, {std::nan(""), 1}};
    for (const auto &[scale, radius] : cases)
        EXPECT_EQ(SymbolInterior::radius(scale), radius) << "scale " << scale;
}

TEST(SymbolInteriorTest, DilationSetsTheSquareAroundEachCellClampedAtTheEdges)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<int, int>> cells;
        int radius;
        std::vector<std::pair<int, int>> expected; // the corners of the set rectangle, inclusive
    };
    // Each expected pair is the cell's square cut off at the grid: (0, 0) with radius 2 would span
    // -2 to 2 and keeps 0 to 2. In the last case the cells cover columns 0 to 2 and 3 to 5, which
    // touch, so a single rectangle still describes the result.
    const Case cases[] = {
        {"centre by one", {{3, 3}}, 1, {{2, 2}, {4, 4}}},
        {"corner clamped", {{0, 0}}, 2, {{0, 0}, {2, 2}}},
        {"far corner clamped", {{6, 6}}, 2, {{4, 4}, {6, 6}}},
        {"radius zero keeps the cell", {{5, 1}}, 0, {{5, 1}, {5, 1}}},
        {"two cells join", {{1, 3}, {4, 3}}, 1, {{0, 2}, {5, 4}}},
    };
    constexpr int width = 7;
    constexpr int height = 7;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<quint8> grid(width * height, 0);
        // Cells are stored row by row, so (x, y) lies at y * width + x; the result is read back
        // with the same formula.
        for (const auto &[x, y] : c.cells)
            grid[size_t(y * width + x)] = 1;
        const std::vector<quint8> result = SymbolInterior::dilate(grid, width, height, c.radius);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool inside = x >= c.expected[0].first && x <= c.expected[1].first && y >= c.expected[0].second && y <= c.expected[1].second;
                EXPECT_EQ(result[size_t(y * width + x)], inside ? 1 : 0) << x << "," << y;
            }
    }
}

TEST(SymbolInteriorTest, TheMaskIsTheFilledSilhouetteWithSmallGapsClosed)
{
    struct Case
    {
        const char *name;
        std::function<bool(int, int)> ink;
        int radius;
        int opaque; // pixels of the 12 × 12 mask that are opaque
        bool centreFilled;
    };
    // The counts follow from the shapes. The outline from 2 to 9 encloses 8 × 8 = 64 pixels, and
    // 64 for a gapped outline means the gap itself is filled too. With columns 4 to 6 missing, a
    // radius of 1 widens the ends at 3 and 7 only to 4 and 6, so column 5 stays open and just the
    // ink is left: 28 outline pixels less 3, or 25. A radius of 2 reaches column 5 from both
    // sides.
    const Case cases[] = {
        {"no ink", [](int, int) { return false; }, 1, 0, false},
        {"closed outline", squareOutline(2, 9), 1, 64, true},
        {"one-pixel gap at scale 1", squareOutline(2, 9, 5, 5), 1, 64, true},
        {"three-pixel gap lets the outside in at scale 1", squareOutline(2, 9, 4, 6), 1, 25, false},
        {"three-pixel gap closes at scale 2", squareOutline(2, 9, 4, 6), 2, 64, true},
        {"outline along the image's edges", squareOutline(0, 11), 1, 144, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage source = imageWithInk(12, 12, c.ink);
        const std::optional<QImage> mask = SymbolInterior::interiorMask(source, c.radius);
        // An image without ink still has a mask, one that is clear throughout; an empty image is
        // the case that returns nothing. The assertion also guards the dereferences that follow.
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->size(), source.size());
        EXPECT_EQ(mask->format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(opaqueCount(*mask), c.opaque);
        // Pixel (5, 5) is never ink in these cases, so its value shows whether the inside was
        // filled and not merely whether an outline was copied.
        EXPECT_EQ(mask->pixel(5, 5), c.centreFilled ? 0xFFFFFFFFu : 0u);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const QRgb pixel = mask->pixel(x, y);
                EXPECT_TRUE(pixel == 0xFFFFFFFFu || pixel == 0u) << "opaque white or clear only, at " << x << "," << y;
                if (c.ink(x, y)) {
                    EXPECT_EQ(pixel, 0xFFFFFFFFu) << "the ink itself belongs to the silhouette, at " << x << "," << y;
                }
            }
    }
    EXPECT_FALSE(SymbolInterior::interiorMask(QImage(), 1)) << "an empty image has no mask";
}

TEST(SymbolInteriorTest, AtScale2TheInkGridIsPaddedByThreeOnEverySide)
{
    // The environment holds the font, the icon size in points and the display scale, in that
    // order, so 16 points at scale 2 give 32 device pixels.
    const std::optional<QImage> symbol = SymbolInterior::renderSymbol(CopyGIFIcon::SymbolName, {std::nullopt, QSize(16, 16), 2.0});
    ASSERT_TRUE(symbol);
    ASSERT_EQ(symbol->size(), QSize(32, 32));
    EXPECT_EQ(symbol->devicePixelRatio(), 2.0);
    const int radius = SymbolInterior::radius(2.0);
    ASSERT_EQ(radius, 2);
    // At radius 2 the padding is 3 cells, one more than the radius. Ink on the image's left edge
    // sits at column 3 and widens to column 1, so column 0 stays clear and the outside remains
    // connected all around the symbol.
    const std::optional<SymbolInterior::Grid> grid = SymbolInterior::paddedInkGrid(*symbol, radius);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->width, 32 + 6);
    EXPECT_EQ(grid->height, 32 + 6);
    // Counted because a blank symbol would make every cell comparison below hold with zeros on
    // both sides.
    int inked = 0;
    for (int y = 0; y < grid->height; ++y)
        for (int x = 0; x < grid->width; ++x) {
            const bool inside = x >= 3 && x < 35 && y >= 3 && y < 35;
            // The check of `inside` comes first so that pixel() is not asked for negative or too
            // large coordinates in the padding. Alpha 128 and above counts as ink, so fainter
            // antialiased edges do not.
            const bool ink = inside && qAlpha(symbol->pixel(x - 3, y - 3)) >= 128;
            EXPECT_EQ(grid->cells[size_t(y * grid->width + x)], ink ? 1 : 0) << x << "," << y;
            inked += ink ? 1 : 0;
        }
    EXPECT_GT(inked, 100) << "the symbol has ink";
}

TEST(SymbolInteriorTest, KeysCompareAndHashByEveryField)
{
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(13);
    QFont larger = font;
    larger.setPixelSize(26);
    const SymbolInterior::Key base {u"DocOnDoc"_s, font, QSize(16, 16), 0.0};
    // The two zeros compare equal but differ in their sign bit. A hash over the raw bits would
    // send equal keys to different buckets, and a lookup could miss an entry that is there.
    const SymbolInterior::Key negativeZero {u"DocOnDoc"_s, font, QSize(16, 16), -0.0};
    EXPECT_EQ(base, negativeZero);
    EXPECT_EQ(qHash(base, 7), qHash(negativeZero, 7)) << "+0 and -0 hash alike";

    // Every key differs from `base` in exactly one field, so a field left out of the comparison or
    // the hash is exposed by its own entry. A missing font counts as different from a given one.
    const SymbolInterior::Key others[] = {
        {u"Eye"_s, font, QSize(16, 16), 0.0},
        {u"DocOnDoc"_s, std::nullopt, QSize(16, 16), 0.0},
        {u"DocOnDoc"_s, larger, QSize(16, 16), 0.0},
        {u"DocOnDoc"_s, font, QSize(20, 20), 0.0},
        {u"DocOnDoc"_s, font, QSize(16, 16), 2.0},
    };
    for (const SymbolInterior::Key &other : others) {
        EXPECT_NE(base, other);
        // Unequal keys are allowed to collide in a hash table, so this asks for more than
        // correctness does; it shows that each field takes part in the hash. Both sides need the
        // same seed to be comparable.
        EXPECT_NE(qHash(base, 7), qHash(other, 7));
    }
}

TEST(SymbolInteriorTest, MasksAreMadeOncePerKeyAndOnlyWhenTheyCanBe)
{
    // The cache is shared by the whole process, so masks left by other tests would upset the exact
    // counts below.
    SymbolInterior::removeAllCachedMasks();
    QFont font = QApplication::font();
    font.setPixelSize(12);
    const SymbolInterior::Environment environment = CopyGIFIcon::environment(font, 1.0);

    const std::optional<QImage> first = SymbolInterior::image(CopyGIFIcon::SymbolName, environment);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), environment.iconSize);
    EXPECT_EQ(SymbolInterior::cachedMaskCount(), 1);
    const std::optional<QImage> again = SymbolInterior::image(CopyGIFIcon::SymbolName, environment);
    ASSERT_TRUE(again);
    // cacheKey() identifies the pixel data: copies that share it have the same key, while a mask
    // computed afresh has another one even if every pixel matches.
    EXPECT_EQ(again->cacheKey(), first->cacheKey()) << "the same environment reuses the mask";
    EXPECT_EQ(SymbolInterior::cachedMaskCount(), 1);

    QFont bold = font;
    bold.setBold(true);
    SymbolInterior::Environment larger = environment;
    larger.iconSize = QSize(24, 24);
    const std::pair<const char *, SymbolInterior::Environment> changes[] = {
        {"another font", {bold, environment.iconSize, 1.0}},
        {"another scale", {font, environment.iconSize, 2.0}},
        {"another size", larger},
    };
    // Starts at the one mask made above and rises by one for each change, to 4 after the loop.
    // EXPECT_EQ evaluates its arguments once, so the increment inside it is reliable.
    qsizetype expected = 1;
    for (const auto &[name, changed] : changes) {
        const std::optional<QImage> mask = SymbolInterior::image(CopyGIFIcon::SymbolName, changed);
        ASSERT_TRUE(mask) << name;
        EXPECT_NE(mask->cacheKey(), first->cacheKey()) << name;
        EXPECT_EQ(SymbolInterior::cachedMaskCount(), ++expected) << name;
    }
    // This environment equals the "another scale" entry and must come from the cache; a second
    // mask for it would make the final count 5 instead of 4.
    const std::optional<QImage> atTwo = SymbolInterior::image(CopyGIFIcon::SymbolName, {font, environment.iconSize, 2.0});
    ASSERT_TRUE(atTwo);
    EXPECT_EQ(atTwo->size(), environment.iconSize * 2);
    EXPECT_EQ(atTwo->devicePixelRatio(), 2.0);

    // An unknown name and an invalid size both yield no image. The count afterwards shows that
    // neither left an entry behind.
    EXPECT_FALSE(SymbolInterior::image(u"NoSuchSymbol"_s, environment));
    EXPECT_FALSE(SymbolInterior::image(CopyGIFIcon::SymbolName, {font, QSize(), 1.0}));
    EXPECT_EQ(SymbolInterior::cachedMaskCount(), expected) << "failures are not kept";
}

TEST(CopyGIFIconTest, GlowingFillsTheInsideAndCastsAShadowAndNotGlowingComputesNothing)
{
    for (const double scale : {1.0, 2.0}) {
        for (const QColor &ink : {QColor(Qt::black), QColor(Qt::white)}) {
            SCOPED_TRACE(scale);
            // Cleared for every combination, so that the counts of 0 and 1 below belong to this
            // round alone.
            SymbolInterior::removeAllCachedMasks();
            const SymbolInterior::Environment environment {std::nullopt, QSize(16, 16), scale};
            // The plain icon has to be drawn first: once the glowing one has put its mask into the
            // cache, a count of 0 could no longer be seen.
            const QImage plain = CopyGIFIcon(0.0, environment, ink).image();
            EXPECT_EQ(SymbolInterior::cachedMaskCount(), 0) << "nothing is computed while the icon does not glow";
            const QImage glowing = CopyGIFIcon(1.0, environment, ink).image();
            EXPECT_EQ(SymbolInterior::cachedMaskCount(), 1);
            ASSERT_EQ(plain.size(), QSize(20, 20) * scale) << "the symbol with two points of room on every side";
            ASSERT_EQ(glowing.size(), plain.size());

            // Inside the front document, away from its outline.
            const QPoint inside = (QPointF(11.5, 11.5) * scale).toPoint();
            // The point lands on pixel (12, 12) at scale 1, where 11.5 rounds up, and on (23, 23)
            // at scale 2. Without a glow nothing is drawn there, so whatever shows up in the
            // glowing image is the fill.
            EXPECT_EQ(qAlpha(plain.pixel(inside)), 0);
            const QColor fill = glowing.pixelColor(inside);
            EXPECT_GT(fill.alpha(), 40);
            EXPECT_GT(fill.blue(), fill.red() + 40) << "the fill is blue";

            // Below the symbol (its lowest ink ends at 17.15 points) only the shadow can show.
            int shadowBelow = 0;
            int plainBelow = 0;
            // The first row is 18 at scale 1 and 35 at scale 2. The lowest ink, at 17.15 points,
            // reaches into rows 17 and 34, so even its antialiased edge is left out.
            for (int y = int(std::ceil(17.3 * scale)); y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x) {
                    plainBelow += qAlpha(plain.pixel(x, y));
                    shadowBelow += qAlpha(glowing.pixel(x, y)) > 0 ? 1 : 0;
                    // Clear pixels read as black and pass. With white ink a stroke that strayed
                    // down here would fail, as would a shadow tinted with the ink's colour.
                    EXPECT_LT(qGray(glowing.pixel(x, y)), 60) << "the shadow is dark";
                }
            EXPECT_EQ(plainBelow, 0) << "no shadow while not glowing";
            EXPECT_GT(shadowBelow, 4 * scale);

            // The fill stays inside: the outside corners are untouched by it.
            EXPECT_EQ(qAlpha(glowing.pixel(0, 0)), 0);
            // The inks are black and white, so blue can come only from the fill.
            EXPECT_EQ(bluePixelCount(plain), 0);
        }
    }
}

TEST(CopyGIFIconTest, TheDragImageIsTheGlowingIconInA32PointFontWithPadding)
{
    const QImage image = CopyGIFIcon::dragImage(2.0, Qt::black);
    QFont font = QApplication::font();
    // Pixel sizes are device independent here; the scale of 2 enters only through the environment.
    font.setPixelSize(32);
    const QSizeF icon = CopyGIFIcon(1.0, CopyGIFIcon::environment(font, 2.0), Qt::black).size();
    EXPECT_EQ(image.deviceIndependentSize(), icon + QSizeF(32, 32));
    EXPECT_GT(icon.width(), 40) << "a 32-point font gives a large symbol";
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    EXPECT_GT(bluePixelCount(image), 100) << "it glows";
    // At scale 2 this pixel lies 4 points in from the corner, within the padding.
    EXPECT_EQ(qAlpha(image.pixel(8, 8)), 0) << "the padding stays clear";
}

TEST(CopyGIFIconTest, AControlsIconFollowsItsFontScaleAndColourAndFadesWithItsGlow)
{
    SymbolInterior::removeAllCachedMasks();
    QPushButton button;
    QFont font = button.font();
    font.setPixelSize(12);
    button.setFont(font);
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, QColor(200, 0, 0));
    button.setPalette(palette);

    const CopyGIFIcon half = CopyGIFIcon::forWidget(button, 0.5);
    // Compared with the button's own font, not the local one, because a widget resolves the font
    // it is given against its defaults.
    EXPECT_EQ(half.iconEnvironment().font, button.font());
    EXPECT_EQ(half.iconEnvironment().displayScale, button.devicePixelRatioF());
    EXPECT_EQ(half.iconEnvironment().iconSize, QSize(16, 16)) << "a third larger than a 12-pixel font";
    EXPECT_EQ(half.size(), QSizeF(20, 20));
    const CopyGIFIcon full = CopyGIFIcon::forWidget(button, 1.0);
    // Both sizes are in device pixels. value(0) gives an invalid size when the icon holds no
    // pixmap, so that case fails the comparison instead of reading past the list.
    EXPECT_EQ(full.icon().availableSizes().value(0), full.image().size());

    // As the glow fades in, the same mask serves every step of it.
    const double scale = button.devicePixelRatioF();
    const QPoint inside = (QPointF(11.5, 11.5) * scale).toPoint();
    const int halfAlpha = qAlpha(half.image().pixel(inside));
    const int fullAlpha = qAlpha(full.image().pixel(inside));
    // The cast keeps this from being an integer division, which would give 0. The tolerance leaves
    // room for the rounding of alpha to whole steps.
    EXPECT_NEAR(double(halfAlpha) / fullAlpha, 0.5, 0.1);
    EXPECT_EQ(SymbolInterior::cachedMaskCount(), 1);

    // Counts the pixels that can only be strokes in the palette's colour of red 200: at least half
    // opaque, red more than twice the blue, and almost no green. The blue fill fails the second
    // condition.
    int strokes = 0;
    const QImage image = full.image();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strokes += qAlpha(image.pixel(x, y)) >= 128 && qRed(image.pixel(x, y)) > 2 * qBlue(image.pixel(x, y)) && qGreen(image.pixel(x, y)) < 30 ? 1 : 0;
    EXPECT_GT(strokes, 20) << "the symbol is drawn in the button's text colour";

    // The button keeps its own copy of the font, so the change has to be set again. The icon keeps
    // its proportion of four thirds: 12 gives 16 and 24 gives 32.
    font.setPixelSize(24);
    button.setFont(font);
    EXPECT_EQ(CopyGIFIcon::forWidget(button, 0.0).iconEnvironment().iconSize, QSize(32, 32)) << "the icon grows with the font";
}
