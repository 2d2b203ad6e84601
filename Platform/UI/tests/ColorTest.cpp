// Colours: components in sRGB and HSB, hue wrapping, extended range, equality and hashing, the unemphasized selection.

#include <Platform/UI/Colors/Color.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

#include <cmath>
#include <unordered_set>

using namespace platform;

namespace
{

// One colour written in both systems. Components run from 0 to 1, so a hue is a fraction of a full
// turn: 1.0 / 3 is 120 degrees.
struct HsbCase
{
    const char *name;
    Color::RGBA rgba;
    Color::HSBA hsba;
};

class ColorHsb : public ::testing::TestWithParam<HsbCase>
{
};

// Converts each case in both directions. Alpha takes no part in the conversion, so it is compared
// exactly; the computed components get a tolerance of 1e-9.
TEST_P(ColorHsb, ConvertsBothWays)
{
    const HsbCase &c = GetParam();
    const Color fromRgb = Color::fromSRGB(c.rgba.red, c.rgba.green, c.rgba.blue, c.rgba.alpha);
    const Color::HSBA hsba = fromRgb.hsba();
    EXPECT_NEAR(hsba.hue, c.hsba.hue, 1e-9);
    EXPECT_NEAR(hsba.saturation, c.hsba.saturation, 1e-9);
    EXPECT_NEAR(hsba.brightness, c.hsba.brightness, 1e-9);
    EXPECT_EQ(hsba.alpha, c.hsba.alpha);
    const Color::RGBA back = Color::fromHSB(c.hsba.hue, c.hsba.saturation, c.hsba.brightness, c.hsba.alpha).rgba();
    EXPECT_NEAR(back.red, c.rgba.red, 1e-9);
    EXPECT_NEAR(back.green, c.rgba.green, 1e-9);
    EXPECT_NEAR(back.blue, c.rgba.blue, 1e-9);
}

// DarkOrange by hand: the largest component, 0.5, is the brightness; the smallest is 0, so
// saturation is 1; green is half of red, which puts the hue halfway through the first sixth of the
// turn, 1/12. Colours without saturation have no hue of their own and must report 0.
const HsbCase hsbCases[] = {
    {"Red", {1, 0, 0, 1}, {0, 1, 1, 1}},
    {"Green", {0, 1, 0, 1}, {1.0 / 3, 1, 1, 1}},
    {"Blue", {0, 0, 1, 0.5}, {2.0 / 3, 1, 1, 0.5}},
    {"Magenta", {1, 0, 1, 1}, {5.0 / 6, 1, 1, 1}},
    {"GreyHasHueZero", {0.5, 0.5, 0.5, 1}, {0, 0, 0.5, 1}},
    {"Black", {0, 0, 0, 1}, {0, 0, 0, 1}},
    {"DarkOrange", {0.5, 0.25, 0, 1}, {1.0 / 12, 1, 0.5, 1}},
};

INSTANTIATE_TEST_SUITE_P(Colors, ColorHsb, ::testing::ValuesIn(hsbCases), [](const auto &info) { return std::string(info.param.name); });

TEST(Color, ANegativeOrOversizedHueWrapsAround)
{
    // Red turned by -30 degrees: the hue -1/12 must arrive as 11/12, never as Qt's "undefined" -1.
    const Color turned = Color::fromHSB(-1.0 / 12, 1, 1);
    EXPECT_NEAR(turned.hueComponent(), 11.0 / 12, 1e-9);
    EXPECT_EQ(turned, Color::fromHSB(11.0 / 12, 1, 1));
    EXPECT_NEAR(Color::fromHSB(1.25, 1, 1).hueComponent(), 0.25, 1e-9);
    // A whole turn back lands on red again, so -1 has to become 0.
    EXPECT_NEAR(Color::fromHSB(-1, 1, 1).hueComponent(), 0, 1e-9);
    EXPECT_TRUE(Color::fromHSB(-1.0 / 12, 1, 1).toQColor().isValid());
    // NaN compares unequal even to itself, so this passes only if the NaN hue is kept out of the
    // components. With zero saturation the brightness alone decides the result.
    EXPECT_EQ(Color::fromHSB(std::nan(""), 0, 0.5).rgba(), (Color::RGBA {0.5, 0.5, 0.5, 1}));
}

TEST(Color, ExtendedRangeComponentsSurviveToQColor)
{
    // Red lies above 1 and green below 0; neither may be clamped on the way in or out.
    const Color bright = Color::fromSRGB(1.25, -0.1, 0.5);
    EXPECT_EQ(bright.redComponent(), 1.25);
    const QColor qt = bright.toQColor();
    EXPECT_EQ(qt.spec(), QColor::ExtendedRgb);
    // Qt keeps extended components as half floats.
    EXPECT_NEAR(qt.redF(), 1.25, 1e-3);
    EXPECT_NEAR(qt.greenF(), -0.1, 1e-3);
    EXPECT_EQ(Color::fromQColor(qt).redComponent(), double(qt.redF()));
}

TEST(Color, AnInvalidQColorIsBlack)
{
    // A default-constructed QColor is invalid.
    EXPECT_EQ(Color::fromQColor(QColor()), Color::black());
}

TEST(Color, EqualityAndHashFollowKindAndMembers)
{
    const Color red = Color::fromSRGB(1, 0, 0);
    const Color blue = Color::fromSRGB(0, 0, 1);
    const Color pair = Color::dynamic(red, blue);
    EXPECT_EQ(pair, Color::dynamic(Color::fromSRGB(1, 0, 0), Color::fromSRGB(0, 0, 1)));
    EXPECT_EQ(pair.hash(), Color::dynamic(red, blue).hash());
    EXPECT_NE(pair, Color::dynamic(blue, red));
    EXPECT_NE(Color::dynamic(red, red), red) << "a pair never equals a plain colour";
    EXPECT_NE(red, Color::dynamic(red, red));
    EXPECT_EQ(Color::system(Color::SystemColor::Label), Color::system(Color::SystemColor::Label));
    EXPECT_NE(Color::system(Color::SystemColor::Label), Color::system(Color::SystemColor::SecondaryLabel));
    // Four colours go in, but the last equals pair and hashes alike, so three remain.
    std::unordered_set<Color> set {red, blue, pair, Color::dynamic(red, blue)};
    EXPECT_EQ(set.size(), 3u);
}

TEST(Color, BlendingMixesComponentsIncludingAlpha)
{
    // The fraction is the share of the second colour: red is 1 × 0.75, blue 1 × 0.25 and alpha 1 ×
    // 0.75. Blue counts in full although its alpha is 0, so components are not weighted by alpha.
    // Quarters are exact in binary, hence the exact comparison.
    const Color mixed = Color::fromSRGB(1, 0, 0, 1).blended(0.25, Color::fromSRGB(0, 0, 1, 0));
    EXPECT_EQ(mixed.rgba(), (Color::RGBA {0.75, 0, 0.25, 0.75}));
}

} // namespace

TEST(Color, UnemphasizedSelectionIsTheInactiveHighlightOrANeutralGrey)
{
    // The palette belongs to the whole application, so it is put back at the end. The checks in
    // between are EXPECTs, which do not return early, so the restoring line is reached even when
    // one fails.
    const QPalette saved = QGuiApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(20, 60, 200));
    // Equal active and inactive highlights count as a style with no inactive one of its own, which
    // selects the grey for the light or dark appearance.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(20, 60, 200));
    QGuiApplication::setPalette(palette);
    const Appearance application = Appearance::effectiveApplicationAppearance();
    const Color unemphasized = Color::system(Color::SystemColor::UnemphasizedSelectedContentBackground);
    EXPECT_EQ(unemphasized.toQColor(application), application.isDark() ? QColor(0x46, 0x46, 0x46) : QColor(0xDC, 0xDC, 0xDC))
        << "a style without its own inactive highlight";

    // Now the two highlights differ, so the inactive one is used as it is. The same Color object
    // gives the new answer, so a system colour is looked up at each conversion, not when it is
    // made.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(200, 10, 10));
    QGuiApplication::setPalette(palette);
    EXPECT_EQ(unemphasized.toQColor(application), QColor(200, 10, 10)) << "the style's inactive highlight";
    QGuiApplication::setPalette(saved);
}
