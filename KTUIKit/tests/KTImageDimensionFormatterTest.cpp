// The image dimension formatter: pixels at factor 1, points otherwise, and reading texts back into pixels.

#include <KTUIKit/Images/KTImageDimensionFormatter.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

struct FormatCase
{
    const char *name;
    double factor;
    QVariant object;
    QString text;
};

class KTImageDimensionFormatting : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(KTImageDimensionFormatting, WholePixelsInTheUnitShown)
{
    // A fixed locale keeps the expected texts independent of the settings of the machine that runs
    // the test.
    KTImageDimensionFormatter formatter(u"en_US_POSIX"_s);
    formatter.setPixelScaleFactor(GetParam().factor);
    EXPECT_EQ(formatter.stringForObjectValue(GetParam().object), GetParam().text);
}

// Pixels are divided by the factor and the fraction is cut off: 641 / 2 = 320.5 shows as "320pt".
// That applies to whole pixel counts only; 49.5 pixels give an empty text, as do a string and an
// empty value.
INSTANTIATE_TEST_SUITE_P(Objects, KTImageDimensionFormatting,
    ::testing::Values(FormatCase {"PixelsAtFactor1", 1.0, QVariant(640), u"640px"_s}, FormatCase {"PointsAtFactor2", 2.0, QVariant(640), u"320pt"_s},
        FormatCase {"OddPixelsTruncated", 2.0, QVariant(641), u"320pt"_s}, FormatCase {"WholeDouble", 1.0, QVariant(64.0), u"64px"_s},
        FormatCase {"Fraction", 1.5, QVariant(49.5), QString()}, FormatCase {"Text", 1.0, QVariant(u"640"_s), QString()},
        FormatCase {"Nothing", 1.0, QVariant(), QString()}, FormatCase {"Negative", 1.0, QVariant(-12), u"-12px"_s}),
    [](const auto &info) { return std::string(info.param.name); });

struct ParseCase
{
    const char *name;
    const char *locale;
    double factor;
    QString text;
    // No value means that the text must be refused.
    std::optional<double> pixels;
};

class KTImageDimensionParsing : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(KTImageDimensionParsing, TextsReadIntoPixels)
{
    const ParseCase &c = GetParam();
    KTImageDimensionFormatter formatter(QString::fromUtf8(c.locale));
    formatter.setPixelScaleFactor(c.factor);
    // A recognisable starting value, so that a refused text can be shown to have left the object
    // as it was.
    QVariant object(u"untouched"_s);
    QString error;
    const bool parsed = formatter.getObjectValue(&object, c.text, &error);
    ASSERT_EQ(parsed, c.pixels.has_value()) << c.text.toStdString();
    if (c.pixels) {
        // The result is a double even for whole numbers, which the factor makes necessary: 33
        // points at 1.5 are 49.5 pixels.
        EXPECT_EQ(object.typeId(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(object.toDouble(), *c.pixels);
        EXPECT_TRUE(error.isEmpty());
    } else {
        EXPECT_EQ(object, QVariant(u"untouched"_s)) << "a refused text leaves the object alone";
        EXPECT_EQ(error, u"Invalid number."_s);
    }
}

// Only points are multiplied by the factor: "33,5pt" in German at factor 2 gives 67. A number
// without a unit is refused even at factor 1, and so is one followed by further words.
INSTANTIATE_TEST_SUITE_P(Texts, KTImageDimensionParsing,
    ::testing::Values(ParseCase {"PixelsAtFactor1", "en_US_POSIX", 1.0, u"640px"_s, 640.0},
        ParseCase {"PointsAtFactor1", "en_US_POSIX", 1.0, u"320pt"_s, 320.0}, ParseCase {"PointsAtFactor2", "en_US_POSIX", 2.0, u"320pt"_s, 640.0},
        // A pixel text means pixels whatever the screen's scale.
        ParseCase {"PixelsAtFactor2", "en_US_POSIX", 2.0, u"320px"_s, 320.0}, ParseCase {"FractionalPoints", "en_US_POSIX", 1.5, u"33pt"_s, 49.5},
        ParseCase {"UnmarkedAtFactor1", "en_US_POSIX", 1.0, u"640"_s, std::nullopt}, ParseCase {"NegativePixels", "en_US_POSIX", 1.0, u"-5px"_s, -5.0},
        ParseCase {"NotANumber", "en_US_POSIX", 1.0, u"wide"_s, std::nullopt}, ParseCase {"NumberThenWords", "en_US_POSIX", 1.0, u"12px wide"_s, std::nullopt},
        ParseCase {"Empty", "en_US_POSIX", 2.0, QString(), std::nullopt}, ParseCase {"GermanDecimalComma", "de_DE", 2.0, u"33,5pt"_s, 67.0}),
    [](const auto &info) { return std::string(info.param.name); });

// This call is stricter than getObjectValue: it accepts only the unit that the current factor
// shows, whereas the other reads points at factor 1 as well.
TEST(KTImageDimensionFormatter, NumberFromStringReadsTheUnitShown)
{
    KTImageDimensionFormatter formatter(u"en_US_POSIX"_s);
    EXPECT_EQ(formatter.numberFromString(u"640px"_s), 640.0);
    EXPECT_EQ(formatter.numberFromString(u"640pt"_s), std::nullopt) << "points are not the unit shown at factor 1";
    formatter.setPixelScaleFactor(2.0);
    EXPECT_EQ(formatter.numberFromString(u"320pt"_s), 640.0);
    EXPECT_EQ(formatter.numberFromString(u"x"_s), std::nullopt);
    // A fraction read back formats as nothing: only whole pixels have a text.
    formatter.setPixelScaleFactor(1.5);
    QVariant pixels;
    // The fraction arises here as 33 × 1.5 = 49.5, so a text that can be read does not always lead
    // back to a text.
    ASSERT_TRUE(formatter.getObjectValue(&pixels, u"33pt"_s));
    EXPECT_EQ(formatter.stringForObjectValue(pixels), QString());
}

} // namespace
