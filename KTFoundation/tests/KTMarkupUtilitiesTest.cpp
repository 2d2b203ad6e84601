/*
 * Checks helpers that convert between text and markup: decoding and encoding character references,
 * percent escapes, stripping tags, file names and XML escaping. Decoding replaces well-formed
 * references and leaves everything else as it was, while encoding prefers a name and falls back to
 * a hexadecimal number. Both rest on one shared table from entity names to text, built on first
 * use and handed out by reference. Parameterised cases give exact results for single inputs, and
 * round trips check that encoding or escaping can be undone.
 */
#include <KTFoundation/Markup/KTMarkupUtilities.h>

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

// One code point but two UTF-16 units, so code that works unit by unit would break it in half.
const QString grin = QString::fromUcs4(U"\U0001F600");

// Two expectations for each input, since the caret mode decides whether &lt; and &gt; are decoded
// or left as references.
struct DecodeCase
{
    const char *name;
    QString input;
    QString keepingCarets;
    QString convertingCarets;
};

} // namespace

class EntityDecodingTest : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(EntityDecodingTest, DecodesWellFormedReferencesAndKeepsTheRest)
{
    const DecodeCase &c = GetParam();
    // In "&&amp;" the search for a semicolon after the first ampersand meets a second ampersand
    // and gives up, so the first stays as text and the second starts a reference of its own,
    // giving "&&". A space ends the search in the same way.
    EXPECT_EQ(ktStringWithDecodedEntitiesConvertingCarets(c.input, KTCaretConversion::Keep), c.keepingCarets);
    EXPECT_EQ(ktStringWithDecodedEntitiesConvertingCarets(c.input, KTCaretConversion::Convert), c.convertingCarets);
}

INSTANTIATE_TEST_SUITE_P(Texts, EntityDecodingTest,
    testing::Values(DecodeCase {"NamedAndNumeric", u"&amp;&copy;&#169;&#xA9;&lt;b&gt;"_s, u"&\u00A9\u00A9\u00A9&lt;b&gt;"_s, u"&\u00A9\u00A9\u00A9<b>"_s},
        DecodeCase {"CapitalXIsNotHex", u"&#XA9;"_s, u"&#XA9;"_s, u"&#XA9;"_s}, DecodeCase {"Decimal65", u"&#65;"_s, u"A"_s, u"A"_s},
        DecodeCase {"ZeroKept", u"&#0;"_s, u"&#0;"_s, u"&#0;"_s}, DecodeCase {"UnknownNameKept", u"&nosuchname;"_s, u"&nosuchname;"_s, u"&nosuchname;"_s},
        DecodeCase {"EmptyNameKept", u"a&;b"_s, u"a&;b"_s, u"a&;b"_s},
        DecodeCase {"SpaceStopsTheReference", u"a & b &amp; c;"_s, u"a & b & c;"_s, u"a & b & c;"_s},
        DecodeCase {"AmpersandStopsTheReference", u"&&amp;"_s, u"&&"_s, u"&&"_s}, DecodeCase {"UnterminatedAtEnd", u"x &amp"_s, u"x &amp"_s, u"x &amp"_s},
        DecodeCase {"LoneAmpersandAtEnd", u"x&"_s, u"x&"_s, u"x&"_s}, DecodeCase {"NoAmpersand", u"plain \u00E9"_s, u"plain \u00E9"_s, u"plain \u00E9"_s},
        DecodeCase {"AstralHex", u"&#x1F600;"_s, grin, grin}, DecodeCase {"AstralDecimal", u"&#128512;"_s, grin, grin},
        DecodeCase {"SurrogateNumberKept", u"&#xD800;"_s, u"&#xD800;"_s, u"&#xD800;"_s},
        DecodeCase {"BeyondUnicodeKept", u"&#x110000;"_s, u"&#x110000;"_s, u"&#x110000;"_s},
        // A number past 32 bits must not wrap round to a real character (2^32 + 65 would read as "A").
        DecodeCase {"HugeNumberKept", u"&#4294967361;"_s, u"&#4294967361;"_s, u"&#4294967361;"_s},
        DecodeCase {"HexWithoutDigitsKept", u"&#x;"_s, u"&#x;"_s, u"&#x;"_s}, DecodeCase {"LeadingDigitsOnly", u"&#65abc;"_s, u"A"_s, u"A"_s},
        // Names whose text is two code points, and names that differ only in case.
        DecodeCase {"TwoCodePointEntity", u"&NotEqualTilde;"_s, u"\u2242\u0338"_s, u"\u2242\u0338"_s},
        DecodeCase {"CaseSensitiveNames", u"&AMP;&Amp;"_s, u"&&Amp;"_s, u"&&Amp;"_s},
        DecodeCase {"AstralNamed", u"&Afr;"_s, QString::fromUcs4(U"\U0001D504"), QString::fromUcs4(U"\U0001D504")},
        DecodeCase {"RightToLeftText", u"\u05E9\u05DC\u05D5\u05DD &amp; \u0633\u0644\u0627\u0645"_s, u"\u05E9\u05DC\u05D5\u05DD & \u0633\u0644\u0627\u0645"_s,
            u"\u05E9\u05DC\u05D5\u05DD & \u0633\u0644\u0627\u0645"_s}),
    [](const testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.name); });

TEST(KTMarkupUtilitiesTest, TableIsTheFullHtmlSet)
{
    const QHash<QString, QString> &table = KTStringCreateEntitiesDictionaryWithCharactersFromDefaultBundle();
    // Names differing only in case count separately, as AMP and amp do, and the keys leave out the
    // ampersand and the semicolon.
    EXPECT_EQ(table.size(), 2125);
    EXPECT_EQ(table.value(u"nbsp"_s), u"\u00A0"_s);
    EXPECT_EQ(table.value(u"apos"_s), u"'"_s);
}

// Registered to run in a process of its own, so that the threads really are the table's first users.
TEST(KTMarkupUtilitiesTest, TableIsLoadedOnceWhenFirstUsesRace)
{
    // Every thread must see one fully built table (and the same one).
    constexpr int count = 8;
    // Addresses are kept rather than copies, because a copy could not show whether two threads got
    // different tables.
    std::array<const QHash<QString, QString> *, count> tables {};
    // Holds the threads until all eight have arrived, so that their first calls come as close
    // together as possible.
    std::latch start(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes a slot of its own, so no lock is needed, and the slots are read
            // only after the joins.
            tables[std::size_t(i)] = &KTStringCreateEntitiesDictionaryWithCharactersFromDefaultBundle();
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const auto *table : tables) {
        EXPECT_EQ(table, tables[0]);
        EXPECT_EQ(table->size(), 2125);
    }
}

TEST(KTMarkupUtilitiesTest, EncodingPrefersFamiliarNamesAndFallsBackToHex)
{
    // Several names can stand for one character, COPY and copy for instance, so the choice must be
    // fixed rather than left to the order of a hash.
    EXPECT_EQ(ktEntityForNonAsciiCharacterString(u"\u00A9"_s), u"&copy;"_s);
    EXPECT_EQ(ktEntityForNonAsciiCharacterString(u"\u00A0"_s), u"&nbsp;"_s);
    EXPECT_EQ(ktEntityForNonAsciiCharacterString(u"&"_s), u"&amp;"_s);
    // With no name to offer, the lookup gives nullopt; the hexadecimal form appears only in the
    // whole-text conversion below.
    EXPECT_EQ(ktEntityForNonAsciiCharacterString(grin), std::nullopt);
    EXPECT_EQ(ktConvertNonAsciiCharactersToEntities(u"Caf\u00E9 \u00A9 "_s + grin), u"Caf&eacute; &copy; &#x1F600;"_s);
    // A decomposed sequence has no name: its base stays and its mark becomes a reference.
    EXPECT_EQ(ktConvertNonAsciiCharactersToEntities(u"e\u0301"_s), u"e&#x301;"_s);
    // The pair is looked up as a unit before it is split. NotEqualTilde decodes to the same two
    // code points, yet the shorter nesim is chosen.
    EXPECT_EQ(ktConvertNonAsciiCharactersToEntities(u"\u2242\u0338"_s), u"&nesim;"_s);
    EXPECT_EQ(ktConvertNonAsciiCharactersToEntities(u"plain <ascii>"_s), u"plain <ascii>"_s);
}

class EntityRoundTripTest : public testing::TestWithParam<QString>
{
};

TEST_P(EntityRoundTripTest, EncodeThenDecodeGivesTheText)
{
    const QString encoded = ktConvertNonAsciiCharactersToEntities(GetParam());
    // Looking at UTF-16 units is enough, since both halves of a surrogate pair are far above 0x80.
    for (const QChar c : encoded)
        EXPECT_LT(c.unicode(), 0x80) << qPrintable(encoded);
    EXPECT_EQ(ktStringWithDecodedEntitiesConvertingCarets(encoded, KTCaretConversion::Convert), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Texts, EntityRoundTripTest,
    testing::Values(u"Caf\u00E9 cre\u0300me br\u00FBl\u00E9e"_s, u"\u00BD \u2153 \u2014 \u201Cquoted\u201D \u2026"_s,
        QString::fromUcs4(U"\U0001F600 \U0001D504 \U00020000"), u"\u05E9\u05C1\u05DC\u05D5\u05DD \u0633\u0644\u0627\u0645"_s, u"\u00A0\u2009\u200B"_s,
        u"\u0928\u092E\u0938\u094D\u0924\u0947 \u4E2D\u6587"_s));

TEST(KTMarkupUtilitiesTest, SmallDecoders)
{
    // Decoding makes a single pass: "&amp;amp;" becomes "&amp;" and that result is not read again.
    // The number 38 is the ampersand itself.
    EXPECT_EQ(ktStringWithAmpersandEntitiesDecoded(u"a&amp;b&#38;c&amp;amp;"_s), u"a&b&c&amp;"_s);
    // Neighbouring escapes are bytes of one UTF-8 sequence: two of them make the é and four make
    // the face.
    EXPECT_EQ(ktStringWithURLEncodedPercentEscapesDecoded(u"caf%C3%A9%20%F0%9F%98%80"_s), u"caf\u00E9 "_s + grin);
    // Escapes that are well formed but do not add up to valid UTF-8 fail the whole string, whereas
    // the incomplete escape in "100%" is kept as text.
    EXPECT_EQ(ktStringWithURLEncodedPercentEscapesDecoded(u"%FF%FE"_s), std::nullopt);
    EXPECT_EQ(ktStringWithURLEncodedPercentEscapesDecoded(u"%ED%A0%80"_s), std::nullopt); // an encoded surrogate
    EXPECT_EQ(ktStringWithURLEncodedPercentEscapesDecoded(u"100%"_s), u"100%"_s);
    EXPECT_TRUE(ktRepresentsSingleAsciiCharacter(u"a"_s));
    EXPECT_FALSE(ktRepresentsSingleAsciiCharacter(u"\u00E9"_s));
    EXPECT_FALSE(ktRepresentsSingleAsciiCharacter(u"ab"_s));
    // Leading spaces are skipped and reading stops at the first character that is no hex digit,
    // here the semicolon.
    EXPECT_EQ(ktIntValueFromHexDigit(u"  1F600;"_s), 0x1F600u);
    EXPECT_EQ(ktIntValueFromHexDigit(u"zz"_s), std::nullopt);
    // Ten digits need 40 bits; the value stops at the largest 32-bit number instead of wrapping.
    EXPECT_EQ(ktIntValueFromHexDigit(u"FFFFFFFFFF"_s), 0xFFFFFFFFu);
}

struct StripCase
{
    const char *name;
    QString input;
    QString collapsed;
    QString preserved;
};

class TagStrippingTest : public testing::TestWithParam<StripCase>
{
};

TEST_P(TagStrippingTest, RemovesTagsAndComments)
{
    // With tags gone, runs of spaces shrink to one: "Hello   big  world" becomes "Hello big
    // world". Text without a tag is returned untouched, so "  leading" keeps its two spaces even
    // here.
    EXPECT_EQ(ktStringByStrippingHTMLTags(GetParam().input), GetParam().collapsed);
    // Same removal, but the spaces stay. For "a <b c" the unclosed tag takes the rest of the text
    // and leaves "a " with its space, where the collapsing form gives "a".
    EXPECT_EQ(ktStringByStrippingHTMLTagsPreservingWhitespace(GetParam().input), GetParam().preserved);
}

INSTANTIATE_TEST_SUITE_P(Texts, TagStrippingTest,
    testing::Values(StripCase {"SpacesAroundTags", u"<p>Hello   <b>big</b>  world</p>"_s, u"Hello big world"_s, u"Hello   big  world"_s},
        StripCase {"CommentWithBrackets", u"a<!-- x <b> y > z -->b<!-- -->c"_s, u"abc"_s, u"abc"_s},
        StripCase {"NoTagUnchanged", u"  leading"_s, u"  leading"_s, u"  leading"_s},
        StripCase {"StrayClosingBracketIsText", u"a > b <i>c</i>"_s, u"a > b c"_s, u"a > b c"_s},
        StripCase {"UnclosedTagDropsTheRest", u"a <b c"_s, u"a"_s, u"a "_s},
        StripCase {"AstralAndMarks", u"<em>"_s + grin + u"</em> cafe\u0301"_s, grin + u" cafe\u0301"_s, grin + u" cafe\u0301"_s}),
    [](const testing::TestParamInfo<StripCase> &info) { return std::string(info.param.name); });

TEST(KTMarkupUtilitiesTest, FileNameForm)
{
    // The tags and outer spaces go first. Then each remaining mark or space becomes one
    // underscore, so the colon and the space after B give two.
    EXPECT_EQ(ktStringByReplacingFilenamePunctuationWithUnderscores(u" <i>\u201CA/B: C\u2019s\u201D</i> "_s), u"_A_B__C_s_"_s);
    // Runs are not merged: the percent sign, space, ampersand, space and asterisk give five
    // underscores.
    EXPECT_EQ(ktStringByReplacingFilenamePunctuationWithUnderscores(u"50% & *more*"_s), u"50_____more_"_s);
}

class XmlEscapingTest : public testing::TestWithParam<QString>
{
};

TEST_P(XmlEscapingTest, UnescapingRestoresTheText)
{
    const QString escaped = ktStringByEscapingXMLEntities(GetParam());
    // The ampersand is left out of this check because each escape begins with one.
    EXPECT_FALSE(escaped.contains(u'<') || escaped.contains(u'>') || escaped.contains(u'"') || escaped.contains(u'\''));
    // Inputs that already look escaped are the hard ones: "&amp;amp;" must come back as it was,
    // with no level of escaping lost.
    EXPECT_EQ(ktStringByUnescapingXMLEntities(escaped), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Texts, XmlEscapingTest,
    testing::Values(u"a < b && c > \"d\" 'e'"_s, u"&amp; &lt;tag&gt; &quot;"_s, u"&amp;amp;"_s, QString::fromUcs4(U"\U0001F600 & \u00E9")));

TEST(KTMarkupUtilitiesTest, EscapingForms)
{
    EXPECT_EQ(ktStringByEscapingXMLEntities(u"<a href='x'>&</a>"_s), u"&lt;a href=&apos;x&apos;&gt;&amp;&lt;/a&gt;"_s);
    // The apostrophe is written as a number here and as &apos; in the XML form, because older HTML
    // does not define that name.
    EXPECT_EQ(ktStringByEscapingHTMLAttributeEntities(u"it's \"x\""_s), u"it&#39;s &quot;x&quot;"_s);
    // Only one level is undone. Replacing &amp; first and then looking for &lt; in the result
    // would wrongly give "<".
    EXPECT_EQ(ktStringByUnescapingXMLEntities(u"&amp;lt;"_s), u"&lt;"_s);
}
