// Colour extensions, stored colours and the appearance-sensitive colour.

#include <KTUIKit/Extensions/KTColorExtensions.h>
#include <KTUIKit/Extensions/KTStoredColors.h>
#include <KTUIKit/Shell/KTDrawingAppearance.h>
#include <KTUIKit/Views/KTAppearanceExtensions.h>
#include <KTUIKit/Views/KTAppearanceSensitiveColor.h>

#include <KTFoundation/Errors/KTException.h>
#include <KTFoundation/Preferences/KTKeyedArchiving.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QUuid>

#include <unordered_set>

using namespace Qt::StringLiterals;
using platform::Appearance;
using platform::Color;
using Name = platform::Appearance::Name;

namespace
{

struct HexReadCase
{
    const char *name;
    QString text;
    // Channels as bytes from 0 to 255; the test divides them by 255.
    int red, green, blue;
};

class KTHexReading : public ::testing::TestWithParam<HexReadCase>
{
};

TEST_P(KTHexReading, ReadsTheLow24BitsAsRedGreenBlue)
{
    const HexReadCase &c = GetParam();
    const Color color = ktColorWithHexString(c.text);
    // The comparison is exact, so the reader has to arrive at the same byte / 255.0 quotients,
    // always with full alpha. The extra parentheses keep the commas of the braced value from
    // splitting the macro's arguments.
    EXPECT_EQ(color.rgba(), (Color::RGBA {c.red / 255.0, c.green / 255.0, c.blue / 255.0, 1.0}));
}

// "#fff" gives black and not 0x000fff, so a text that is too short is turned down rather than
// padded. "#12ab-cd" is long enough and keeps the digits before the dash: 0x12ab, hence 0, 0x12,
// 0xab. In "#11223344" the leading 0x11 drops out above the low 24 bits. Nineteen digits exceed 64
// bits and come out with all of the low 24 bits set, which is white.
const HexReadCase hexReadCases[] = {
    {"WithHash", u"#ff8000"_s, 255, 128, 0},
    {"WithoutHash", u"ff8000"_s, 255, 128, 0},
    {"TooShortIsBlack", u"#fff"_s, 0, 0, 0},
    {"EightDigitsKeepTheLow24Bits", u"#11223344"_s, 0x22, 0x33, 0x44},
    {"NotHexIsBlack", u"zz1234"_s, 0, 0, 0},
    {"LeadingSpaceAndPrefix", u"  0x00ff7f"_s, 0, 255, 127},
    {"StopsAtTheFirstNonDigit", u"#12ab-cd"_s, 0, 0x12, 0xab},
    {"TooLongForSixtyFourBits", u"#123456789abcdef0123"_s, 255, 255, 255},
};

INSTANTIATE_TEST_SUITE_P(Texts, KTHexReading, ::testing::ValuesIn(hexReadCases), [](const auto &info) { return std::string(info.param.name); });

struct HexWriteCase
{
    const char *name;
    Color color;
    QString expected;
};

class KTHexWriting : public ::testing::TestWithParam<HexWriteCase>
{
};

TEST_P(KTHexWriting, WritesRoundedClampedBytes)
{
    EXPECT_EQ(ktHexStringRepresentation(GetParam().color), GetParam().expected);
}

// Alpha is written only where it is below 1: 0.5 × 255 = 127.5 rounds up to 128, which is 80 in
// hex. Out-of-range channels go to the nearest end, 1.2 to ff and -0.3 to 00. The pair is held in
// a plain `Color` field and still resolves by appearance.
const HexWriteCase hexWriteCases[] = {
    {"OpaqueWhite", Color::white(), u"#ffffff"_s},
    {"HalfTransparentWhiteRoundsUp", Color::fromSRGB(1, 1, 1, 0.5), u"#ffffff80"_s},
    {"ExtendedRangeIsClamped", Color::fromSRGB(1.2, -0.3, 0.5), u"#ff0080"_s},
    {"LowerCase", Color::fromSRGB(171 / 255.0, 205 / 255.0, 239 / 255.0), u"#abcdef"_s},
    {"SensitivePairInTheApplicationsLightAppearance", KTAppearanceSensitiveColor(Color::fromSRGB(1, 0, 0), Color::fromSRGB(0, 0, 1)), u"#ff0000"_s},
};

INSTANTIATE_TEST_SUITE_P(Colors, KTHexWriting, ::testing::ValuesIn(hexWriteCases), [](const auto &info) { return std::string(info.param.name); });

TEST(KTColorExtensions, TheHexWriterResolvesUnderTheApplicationsAppearanceNotTheDrawingOne)
{
    const KTAppearanceSensitiveColor pair(Color::fromSRGB(1, 0, 0), Color::fromSRGB(0, 0, 1));
    // The scope keeps dark as the drawing appearance until the test ends. If the writers followed
    // it, they would give the pair's blue member, #0000ff.
    platform::DrawingAppearanceScope dark {Appearance(Name::Dark)};
    EXPECT_EQ(ktHexStringRepresentation(pair), u"#ff0000"_s);
    EXPECT_EQ(ktHexStringRepresentationWithRGBColorSpace(pair, QColorSpace(QColorSpace::SRgb)), u"#ff0000"_s);
}

TEST(KTColorExtensions, GreyTestMultipliesBy256)
{
    // The factor decides this case: 0.502 × 256 = 128.5 rounds to 129 against 128 for 0.5. With a
    // factor of 255 both would round to 128 and the colour would pass as grey.
    EXPECT_FALSE(ktIsGrayscale(Color::fromSRGB(0.5, 0.5, 0.502))) << "128 against 129";
    EXPECT_TRUE(ktIsGrayscale(Color::fromSRGB(0.5, 0.5, 0.5)));
    // 0.5005 × 256 = 128.1 still rounds to 128, so a difference this small counts as grey.
    EXPECT_TRUE(ktIsGrayscale(Color::fromSRGB(0.5, 0.5, 0.5005)));
}

TEST(KTColorExtensions, ScalingSaturationAndBrightness)
{
    const Color red = Color::fromSRGB(1, 0, 0);
    // The amount is a relative change, value × (1 + amount), limited to 1: saturation 1 becomes
    // 0.75 at -0.25 and stays at 1 for +0.5, while brightness 0.4 doubles to 0.8 at +1.
    EXPECT_NEAR(ktSaturation(ktColorByScalingSaturation(red, -0.25)), 0.75, 1e-12);
    EXPECT_NEAR(ktSaturation(ktColorByScalingSaturation(red, 0.5)), 1.0, 1e-12);
    EXPECT_NEAR(ktBrightness(ktColorByScalingBrightness(Color::fromSRGB(0.4, 0, 0), 1)), 0.8, 1e-12);
    EXPECT_NEAR(ktHue(ktColorByScalingSaturation(Color::fromHSB(0.6, 0.5, 0.5), -0.5)), 0.6, 1e-12);
}

TEST(KTColorExtensions, ChangingComponentsKeepsWhatIsNotGiven)
{
    const Color halfTransparent = Color::fromHSB(0.3, 0.8, 0.6, 0.5);
    // An empty optional means "keep this component"; only the saturation is replaced here.
    const Color changed = ktColorByChangingComponents(halfTransparent, std::nullopt, 0.2, std::nullopt, std::nullopt);
    // Alpha takes no part in the conversion between RGB and HSB, so it can be compared exactly,
    // unlike the other three.
    EXPECT_EQ(ktAlpha(changed), 0.5);
    EXPECT_NEAR(ktSaturation(changed), 0.2, 1e-12);
    EXPECT_NEAR(ktHue(changed), 0.3, 1e-12);
    EXPECT_NEAR(ktBrightness(changed), 0.6, 1e-12);
}

TEST(KTColorExtensions, RotatingTheColourWheelWrapsNegativeHues)
{
    const Color red = Color::fromSRGB(1, 0, 0);
    // Degrees are divided by 360: red has hue 0, and 120 degrees turn it to 1/3, which is green.
    EXPECT_NEAR(ktHue(ktByRotatingColorWheel(red, 120)), 1.0 / 3, 1e-12);
    // -30 degrees gives the hue -1/12, which must arrive as 11/12 rather than Qt's "undefined".
    const Color back = ktByRotatingColorWheel(red, -30);
    EXPECT_NEAR(ktHue(back), 11.0 / 12, 1e-12);
    EXPECT_TRUE(back.toQColor().isValid());
    // For this colour the complement equals one minus each channel, (1 - 1, 1 - 0.25, 1 - 0), with
    // alpha left at 0.5.
    EXPECT_EQ(ktComplementaryColor(Color::fromSRGB(1, 0.25, 0, 0.5)).rgba(), (Color::RGBA {0, 0.75, 1, 0.5}));
}

TEST(KTColorExtensions, ComponentsAreTheResolvedSRGBOnes)
{
    const auto rgba = ktRGBAComponents(Color::fromSRGB(0.1, 0.2, 0.3, 0.4));
    ASSERT_TRUE(rgba.has_value());
    EXPECT_EQ(*rgba, (Color::RGBA {0.1, 0.2, 0.3, 0.4}));
    // A grey has no hue. `QColor` reports -1 for it, but here it reads as 0.
    EXPECT_EQ(ktHue(Color::fromWhite(0.5)), 0.0);
    // Of the two spaces tried, Display P3 yields an empty result rather than a converted colour,
    // so callers have to be ready for one.
    EXPECT_EQ(ktUsingColorSpace(Color::fromSRGB(0.1, 0.2, 0.3), QColorSpace(QColorSpace::DisplayP3)), std::nullopt);
    EXPECT_EQ(ktUsingColorSpace(Color::fromSRGB(0.1, 0.2, 0.3), QColorSpace(QColorSpace::SRgb)), Color::fromSRGB(0.1, 0.2, 0.3));
}

TEST(KTColorExtensions, ClassColours)
{
    EXPECT_EQ(ktCollectionBorderColor(), ktTertiaryLabelColor());
    EXPECT_EQ(ktPlaceholderTextForegroundColor(), ktSecondaryLabelColor());
    EXPECT_EQ(ktSemiDisabledTextColor(), ktSecondaryLabelColor());
    const Color nested = ktNestedGroupBackgroundColor();
    EXPECT_TRUE(KTAppearanceSensitiveColor::isAppearanceSensitive(nested));
    // The tolerance is needed because `QColor` keeps its components in 16 bits and can't hold
    // these decimals exactly.
    EXPECT_NEAR(nested.toQColor(Appearance(Name::Light)).redF(), 0.873, 1e-3);
    EXPECT_NEAR(nested.toQColor(Appearance(Name::Dark)).redF(), 0.219, 1e-3);
    // The colours repeat every two rows, so only the parity of the index matters in these cases.
    EXPECT_EQ(ktColorForAlternatingRowsBackgroundAtIteration(0), ktColorForAlternatingRowsBackgroundAtIteration(2));
    EXPECT_NE(ktColorForAlternatingRowsBackgroundAtIteration(0), ktColorForAlternatingRowsBackgroundAtIteration(1));
}

// Stored colours, in a defaults domain of their own for each test.
class KTStoredColorsTest : public ::testing::Test
{
protected:
    // The random part keeps colours stored by another test, or by an earlier run, out of this one.
    QString m_domain = u"com.fenwary.test.colors."_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_F(KTStoredColorsTest, KeysTakeThePrefixOnce)
{
    EXPECT_EQ(ktModernColorKeyForName(u"CheckedColor"_s), u"KTColor_CheckedColor"_s);
    EXPECT_EQ(ktModernColorKeyForName(u"KTColor_CheckedColor"_s), u"KTColor_CheckedColor"_s);
    // The two functions are not inverses for a lower-case prefix: adding sees no prefix and puts
    // one in front, while removing accepts it and strips it.
    EXPECT_EQ(ktModernColorKeyForName(u"ktcolor_CheckedColor"_s), u"KTColor_ktcolor_CheckedColor"_s) << "the prefix test is exact";
    EXPECT_EQ(legacyColorKeyFromModernKey(u"KTColor_CheckedColor"_s), u"CheckedColor"_s);
    EXPECT_EQ(legacyColorKeyFromModernKey(u"ktcolor_CheckedColor"_s), u"CheckedColor"_s) << "the legacy test ignores case";
}

TEST_F(KTStoredColorsTest, AStoredColourSurvivesANewDefaultsInstance)
{
    const Color checked = Color::fromSRGB(0.2, 0.4, 0.6, 0.8);
    {
        // The block ends this instance's life, so the read further down can only succeed from what
        // was really stored.
        platform::UserDefaults defaults(m_domain);
        ktSetColor(defaults, checked, u"CheckedColor"_s);
        EXPECT_TRUE(defaults.existsInPersistentDomain(u"KTColor_CheckedColor"_s));
        EXPECT_EQ(ktColorForKey(defaults, u"KTColor_CheckedColor"_s), checked) << "either name reads the same key";
    }
    platform::UserDefaults reopened(m_domain);
    EXPECT_EQ(ktColorForKey(reopened, u"CheckedColor"_s), checked);

    // A system colour comes back as that same system colour, not as the components it had when it
    // was stored.
    ktSetColor(reopened, Color::system(Color::SystemColor::SecondaryLabel), u"Hint"_s);
    platform::UserDefaults again(m_domain);
    EXPECT_EQ(ktColorForKey(again, u"Hint"_s), Color::system(Color::SystemColor::SecondaryLabel));
}

TEST_F(KTStoredColorsTest, StoringNothingRemovesTheKey)
{
    platform::UserDefaults defaults(m_domain);
    ktSetColor(defaults, Color::black(), u"ErrorColor"_s);
    // The empty optional deletes the entry instead of storing an empty value, so the key itself is
    // gone from the domain.
    ktSetColor(defaults, std::nullopt, u"ErrorColor"_s);
    EXPECT_FALSE(defaults.existsInPersistentDomain(u"KTColor_ErrorColor"_s));
    EXPECT_EQ(ktColorForKey(defaults, u"ErrorColor"_s), std::nullopt);
}

TEST_F(KTStoredColorsTest, RegisteredColoursCountAndUndecodableDataReadsAsNothing)
{
    platform::UserDefaults defaults(m_domain);
    const auto data = ktArchivedDataWithRootObject(QVariant(u"not a colour"_s));
    ASSERT_TRUE(data.has_value());
    // A proper archive, but of a byte array: decoding succeeds and the type is wrong, which must
    // read as no colour. The two cases after it are bytes that are no archive and a plain string.
    defaults.registerDefaults({{u"KTColor_RevealColor"_s, *ktArchivedDataWithRootObject(QVariant(QByteArray("x")))}});
    EXPECT_EQ(ktColorForKey(defaults, u"RevealColor"_s), std::nullopt);
    defaults.setValue(u"KTColor_Junk"_s, QByteArray("junk"));
    EXPECT_EQ(ktColorForKey(defaults, u"Junk"_s), std::nullopt);
    defaults.setValue(u"KTColor_Text"_s, u"#ff0000"_s);
    EXPECT_EQ(ktColorForKey(defaults, u"Text"_s), std::nullopt) << "only archived data is a stored colour";

    // A second domain serves only to produce validly archived bytes. They are then registered as a
    // default and never set in the first domain, which shows that reading a colour falls back to
    // registered values.
    platform::UserDefaults source(m_domain + u".source"_s);
    ktSetColor(source, Color::fromSRGB(0, 1, 0), u"Registered"_s);
    defaults.registerDefaults({{u"KTColor_Registered"_s, source.objectForKey(u"KTColor_Registered"_s)}});
    EXPECT_EQ(ktColorForKey(defaults, u"Registered"_s), Color::fromSRGB(0, 1, 0));
}

TEST_F(KTStoredColorsTest, ALegacyValueCannotBeReadAndNothingIsCopied)
{
    platform::UserDefaults defaults(m_domain);
    defaults.setValue(u"CheckedColor"_s, QByteArray("\x04\x0bstreamtyped", 13));
    EXPECT_EQ(ktColorForKey(defaults, u"CheckedColor"_s), std::nullopt);
    EXPECT_FALSE(defaults.existsInPersistentDomain(u"KTColor_CheckedColor"_s));
    EXPECT_TRUE(defaults.existsInPersistentDomain(u"CheckedColor"_s)) << "the legacy value stays";
}

TEST_F(KTStoredColorsTest, ADecodedSensitiveColourIsBlackInBothModes)
{
    platform::UserDefaults defaults(m_domain);
    // What comes back is a default-constructed pair: still appearance-sensitive, but black in both
    // modes. The red and blue stored here can't be recovered from the entry.
    ktSetColor(defaults, KTAppearanceSensitiveColor(Color::fromSRGB(1, 0, 0), Color::fromSRGB(0, 0, 1)), u"Pair"_s);
    const auto decoded = ktColorForKey(defaults, u"Pair"_s);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(KTAppearanceSensitiveColor::isAppearanceSensitive(*decoded));
    EXPECT_EQ(decoded->toQColor(Appearance(Name::Light)), QColor(Qt::black));
    EXPECT_EQ(decoded->toQColor(Appearance(Name::Dark)), QColor(Qt::black));
    EXPECT_EQ(*decoded, KTAppearanceSensitiveColor());
}

TEST(KTAppearanceSensitiveColor, DrawsTheMemberOfTheAppearance)
{
    const KTAppearanceSensitiveColor pair(Color::fromSRGB(1, 0, 0), Color::fromSRGB(0, 0, 1));
    // Four by two pixels at a ratio of 2 make an area of 2 × 1 points. Each swatch of one point
    // thus covers a block of 2 × 2 pixels, the first in columns 0 and 1, the second in columns 2
    // and 3. A new `QImage` has undefined contents, but the two swatches fill it completely.
    QImage image(4, 2, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    ktPerformAsCurrentDrawingAppearance(Appearance(Name::Light), [&] { pair.drawSwatchInRect(painter, QRectF(0, 0, 1, 1)); });
    ktPerformAsCurrentDrawingAppearance(Appearance(Name::Dark), [&] { pair.drawSwatchInRect(painter, QRectF(1, 0, 1, 1)); });
    // Painting has to be finished before the pixels are read.
    painter.end();
    // Two opposite corners of each block are probed, so a swatch that ignored the pixel ratio
    // would show up.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(2, 0), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(3, 1), QColor(Qt::blue));
}

TEST(KTAppearanceSensitiveColor, ComponentReadsFollowTheDrawingAppearance)
{
    const KTAppearanceSensitiveColor pair(Color::fromSRGB(0.9, 0, 0), Color::fromSRGB(0.1, 0, 1));
    // No component can be -1, so a block that never ran would be noticed.
    double red = -1;
    ktPerformAsCurrentDrawingAppearance(Appearance(Name::Dark), [&] { red = pair.redComponent(); });
    EXPECT_EQ(red, 0.1);
    ktPerformAsCurrentDrawingAppearance(Appearance(Name::Light), [&] { red = pair.redComponent(); });
    EXPECT_EQ(red, 0.9);
    Color darkVariant;
    // Deriving a colour settles the choice: the variant made under dark keeps the dark member's
    // red, 0.1, even when it is read under light.
    ktPerformAsCurrentDrawingAppearance(Appearance(Name::Dark), [&] { darkVariant = pair.withAlphaComponent(0.5); });
    ktPerformAsCurrentDrawingAppearance(Appearance(Name::Light), [&] { EXPECT_EQ(darkVariant.redComponent(), 0.1); });
}

TEST(KTAppearanceSensitiveColor, EqualPairsAreEqualAndNeverEqualAPlainColour)
{
    const Color red = Color::fromSRGB(1, 0, 0);
    const KTAppearanceSensitiveColor a(red, Color::fromSRGB(0, 0, 1));
    const KTAppearanceSensitiveColor b(Color::fromSRGB(1, 0, 0), Color::fromSRGB(0, 0, 1));
    EXPECT_EQ(a, b);
    // Equal colours need equal hashes, or hashed containers would treat them as different entries.
    EXPECT_EQ(a.hash(), b.hash());
    // Both members are the same red, so the two look alike in either mode, yet the kind of colour
    // counts in the comparison.
    EXPECT_NE(KTAppearanceSensitiveColor(red, red), red);
    EXPECT_EQ(KTAppearanceSensitiveColor(), KTAppearanceSensitiveColor(Color::black(), Color::black()));
    // Members may be pairs themselves: resolved again under the same appearance.
    const KTAppearanceSensitiveColor nested(a, Color::fromSRGB(0, 1, 0));
    EXPECT_EQ(nested.toQColor(Appearance(Name::Light)), QColor(Qt::red));
    EXPECT_EQ(nested.toQColor(Appearance(Name::Dark)), QColor(Qt::green));
}

TEST(KTAppearanceExtensions, DarkModeAndHighContrast)
{
    EXPECT_TRUE(ktIsDarkMode(Appearance(Name::Dark)));
    EXPECT_FALSE(ktIsDarkMode(Appearance(Name::Light)));
    // Darkness and contrast are separate questions; this appearance answers yes to both.
    EXPECT_TRUE(ktIsDarkMode(Appearance(Name::HighContrastDark)));
    EXPECT_FALSE(ktIsHighContrast(Appearance(Name::Light)));
    EXPECT_FALSE(ktIsHighContrast(Appearance(Name::Dark)));
    EXPECT_TRUE(ktIsHighContrast(Appearance(Name::HighContrastLight)));
    EXPECT_TRUE(ktIsHighContrast(Appearance(Name::HighContrastDark)));
}

TEST(KTDrawingAppearance, TheEffectiveAppearanceWrapperUsesTheApplicationsAppearance)
{
    Appearance seen;
    int runs = 0;
    // This setting applies to the whole application. It is cleared again before the checks,
    // because other tests, such as those of the hex writer, count on the light appearance.
    Appearance::setApplicationAppearance(Appearance(Name::Dark));
    ktPerformWithEffectiveAppearanceAsDrawingAppearance([&] {
        // The appearance is copied out while the block runs; afterwards the drawing appearance may
        // be another one.
        seen = Appearance::currentDrawing();
        ++runs;
    });
    Appearance::setApplicationAppearance(std::nullopt);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, Appearance(Name::Dark));
}

} // namespace
