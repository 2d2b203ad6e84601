/*
 * Checks how fonts become CSS: the size as decimal text, the family and size properties, and the
 * string of declarations built from them.
 */
#include <KTUIKit/Extensions/KTFontExtensions.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(KTFontExtensions, ShortestDecimalAlwaysHasAFraction)
{
    // Whole numbers gain ".0", while 0.1 must not grow extra digits and 34/3 must keep all 17 it
    // needs to read back as the same double.
    const std::pair<double, const char *> cases[] = {{12, "12.0"}, {10.5, "10.5"}, {13.5, "13.5"}, {0.1, "0.1"}, {11.333333333333334, "11.333333333333334"}};
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(ktShortestDecimalWithFraction(value), QString::fromLatin1(expected)) << expected;
}

TEST(KTFontExtensions, SystemFontIsTheWebSystemFamily)
{
    for (const qreal size : {9.0, 12.0, 13.5}) {
        const auto css = ktCssProperties(platform::FontManager::systemFont(size));
        EXPECT_EQ(css.value(u"font-family"_s), u"-apple-system"_s);
        EXPECT_EQ(css.value(u"font-size"_s), ktShortestDecimalWithFraction(size) + "px"_L1);
    }
}

TEST(KTFontExtensions, OtherFamiliesUseTheFacesPostScriptName)
{
    QFont serifBold(u"DejaVu Serif"_s, 14);
    // Qt silently substitutes a missing family, so the resolved name is checked, not the requested
    // one.
    if (platform::FontManager::familyName(serifBold) != u"DejaVu Serif"_s)
        GTEST_SKIP() << "DejaVu Serif is not installed";
    serifBold = ktConvertedToHaveTrait(serifBold, platform::FontTrait::Bold);
    const auto css = ktCssProperties(serifBold);
    EXPECT_EQ(css.value(u"font-family"_s), u"DejaVuSerif-Bold"_s);
    EXPECT_EQ(css.value(u"font-size"_s), u"14.0px"_s);
    const QString declarations = ktCssPropertiesString(serifBold);
    EXPECT_TRUE(declarations.contains(u"font-family: DejaVuSerif-Bold;"_s)) << declarations.toStdString();
    EXPECT_TRUE(declarations.contains(u"font-size: 14.0px;"_s));
    // Declarations are separated by spaces, with none left at the end.
    EXPECT_FALSE(declarations.endsWith(u' '));
}
