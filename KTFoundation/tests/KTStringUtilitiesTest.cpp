/*
 * Checks a collection of string helpers: size texts, trimming, replacing, splitting, shortening,
 * character sets, paths and four-character codes. Most tests call a helper on literal input and
 * compare the result, and trimming and whole-word shortening run from tables. Characters outside
 * the BMP and combining marks recur throughout, because lengths count UTF-16 units while cuts must
 * not split a character. Two tests change settings shared by the whole process, the kilobyte
 * format and the left double quote, and must put them back before they end.
 */
#include <KTFoundation/Strings/KTCharacterSet.h>
#include <KTFoundation/Strings/KTStringUtilities.h>

#include <gtest/gtest.h>

#include <QUuid>

using namespace Qt::StringLiterals;

namespace
{

const QString ellipsis = QString(QChar(0x2026));
// U+1F600 (outside the BMP: two UTF-16 units).
const QString grin = QString::fromUcs4(U"\U0001F600");
// "e" followed by a combining acute accent (two units, one composed character).
const QString eAcute = u"e\u0301"_s;

struct TextCase
{
    const char *name;
    QString input;
    QString expected;
};

std::string caseName(const testing::TestParamInfo<TextCase> &info)
{
    return info.param.name;
}

} // namespace

// The unit is chosen before the fraction is cut: 1048575 bytes is one short of a megabyte, so it
// stays in KB, and 1023.999 is cut to 1023.9. Gigabytes are the largest unit, so 5 << 40 bytes
// reads as 5120.0 GB.
TEST(KTStringUtilitiesTest, ByteCountsCutTheFractionInsteadOfRounding)
{
    EXPECT_EQ(KTKilobyteString(1023), u"1023 bytes"_s);
    EXPECT_EQ(KTKilobyteString(1024), u"1.0 KB"_s);
    EXPECT_EQ(KTKilobyteString(1536), u"1.5 KB"_s);
    EXPECT_EQ(KTKilobyteString(2007), u"1.9 KB"_s); // 1.96 KB
    EXPECT_EQ(KTMegabyteString(1048575), u"1023.9 KB"_s);
    EXPECT_EQ(KTGigabyteString(1073741824), u"1.0 GB"_s);
    EXPECT_EQ(KTGigabyteString(5ull << 40), u"5120.0 GB"_s);
    EXPECT_EQ(KTBytesString(0), u"0 bytes"_s);
}

TEST(KTStringUtilitiesTest, ByteCountFormatsCanBeReplaced)
{
    // The format is a global that other tests in the process also read. Only EXPECT checks stand
    // between here and the last line, so a failure does not skip putting it back.
    const QString saved = KTKilobyteStringFormat;
    KTKilobyteStringFormat = u"%@ Ko"_s;
    EXPECT_EQ(KTKilobyteString(1536), u"1.5 Ko"_s);
    // A format with a conversion it has no argument for writes nothing there instead of reading garbage.
    KTKilobyteStringFormat = u"%@ %s %d"_s;
    // "1.5" fills the %@, and the other two conversions write nothing, which leaves just the two
    // spaces between them.
    EXPECT_EQ(KTKilobyteString(1536), u"1.5  "_s);
    KTKilobyteStringFormat = saved;
}

TEST(KTStringUtilitiesTest, UnicodeCodePoints)
{
    EXPECT_EQ(ktStringWithUnicodeCodePoint(0x41), u"A"_s);
    EXPECT_EQ(ktStringWithUnicodeCodePoint(0x1F600), grin);
    // 0xD800 to 0xDFFF are surrogates, which are not characters by themselves, and code points end
    // at 0x10FFFF. This function returns no value for them, while ktStringFromUnicodeCodePoint()
    // returns an empty string.
    EXPECT_EQ(ktStringWithUnicodeCodePoint(0xD800), std::nullopt);
    EXPECT_EQ(ktStringWithUnicodeCodePoint(0xDFFF), std::nullopt);
    EXPECT_EQ(ktStringWithUnicodeCodePoint(0x110000), std::nullopt);
    EXPECT_EQ(ktStringFromUnicodeCodePoint(0xD800), QString());
    EXPECT_EQ(ktStringFromUnicodeCodePoint(0x1F600).size(), 2);
    EXPECT_EQ(ktStringWithUnicodeCharacter(u'\u00E9'), u"\u00E9"_s);
}

TEST(KTStringUtilitiesTest, UniqueIdentifierIsUpperCaseUuid)
{
    const QString id = ktUniqueIdentifierString();
    // 32 hexadecimal digits and four hyphens make 36; the braces that QUuid::toString() adds by
    // default would make it 38.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    EXPECT_NE(id, ktUniqueIdentifierString());
}

TEST(KTStringUtilitiesTest, EmptinessTests)
{
    EXPECT_TRUE(KTIsEmpty(QVariant()));
    EXPECT_TRUE(KTIsEmpty(QVariantList()));
    EXPECT_TRUE(KTIsEmpty(QString()));
    // Zero is a value, so it is not empty; an invalid variant, an empty list and an empty string
    // are.
    EXPECT_FALSE(KTIsEmpty(0));
    EXPECT_FALSE(KTIsEmpty(QVariantList {1}));
    EXPECT_TRUE(KTStringIsEmptyOrIsAllWhitespace(u" \t\n\u00A0\u2028"_s));
    // A combining mark is content even between spaces, though it has no base letter to sit on.
    EXPECT_FALSE(KTStringIsEmptyOrIsAllWhitespace(u" \u0301 "_s));
    EXPECT_TRUE(ktStringIsEmptyOrAllWhitespace(QString()));
    EXPECT_TRUE(ktIsEmptyExceptForWhitespace(u"\r\n"_s));
    EXPECT_TRUE(ktHasNonWhitespaceContent(u" x "_s));
}

class TrimmingTest : public testing::TestWithParam<TextCase>
{
};

TEST_P(TrimmingTest, TrimsWhitespaceAndNewlinesOnly)
{
    EXPECT_EQ(ktStringByTrimmingWhitespaceAndNewlines(GetParam().input), GetParam().expected);
}

// Trimming goes beyond ASCII: no-break space, ideographic space, paragraph separator and U+0085
// all go. Only the ends are touched, so the two spaces inside " a  b " stay.
INSTANTIATE_TEST_SUITE_P(Texts, TrimmingTest,
    testing::Values(TextCase {"Empty", u""_s, u""_s}, TextCase {"Blank", u" \t\r\n "_s, u""_s}, TextCase {"PlainSpaces", u"  word  "_s, u"word"_s},
        TextCase {"NoBreakAndIdeographicSpaces", u"\u00A0\u3000word\u2029\u0085"_s, u"word"_s},
        // A combining mark is not whitespace: it stays, even after a space.
        TextCase {"CombiningMarkAfterSpace", u" \u0301x "_s, u"\u0301x"_s}, TextCase {"CombiningMarkAtEnd", u" e\u0301 "_s, u"e\u0301"_s},
        TextCase {"Astral", u"\n"_s + grin + u"\t"_s, grin}, TextCase {"RightToLeft", u" \u05E9\u05DC\u05D5\u05DD "_s, u"\u05E9\u05DC\u05D5\u05DD"_s},
        TextCase {"InnerSpacesKept", u" a  b "_s, u"a  b"_s}),
    caseName);

TEST(KTStringUtilitiesTest, PrefixAndSuffixDeletion)
{
    // Case-insensitive deletion keeps what follows the prefix, space included.
    EXPECT_EQ(ktStringByDeletingPrefix(u"The Times"_s, u"the"_s), u" Times"_s);
    // ktRemovingPrefix() and ktRemovingSuffix() compare exactly, while the ktStringByDeleting pair
    // ignores case. Swapping one for the other changes which texts get cut.
    EXPECT_EQ(ktRemovingPrefix(u"The Times"_s, u"the"_s), u"The Times"_s);
    EXPECT_EQ(ktRemovingPrefix(u"The Times"_s, u"The"_s), u" Times"_s);
    EXPECT_EQ(ktStringByDeletingSuffix(u"Report.PDF"_s, u".pdf"_s), u"Report"_s);
    EXPECT_EQ(ktStringByDeletingSuffix(u"Report"_s, u".pdf"_s), u"Report"_s);
    EXPECT_EQ(ktRemovingSuffix(u"Report.PDF"_s, u".pdf"_s), u"Report.PDF"_s);
    // Folding that changes length ("STRASSE" against "straße") still cuts at the matched end.
    EXPECT_EQ(ktStringByDeletingPrefix(u"STRASSE 5"_s, u"stra\u00DFe"_s), u" 5"_s);
    EXPECT_EQ(ktStringByDeletingPrefix(u"abc"_s, QString()), u"abc"_s);
}

TEST(KTStringUtilitiesTest, ReplacingAndDeleting)
{
    EXPECT_EQ(ktStringByReplacingOccurrencesOfString(u"a-b-c"_s, u"-"_s, u"+"_s), u"a+b+c"_s);
    // A missing replacement leaves the text as it is here, but KTStringReplaceAll() below treats
    // it as empty and deletes the matches.
    EXPECT_EQ(ktStringByReplacingOccurrencesOfString(u"a-b"_s, u"-"_s, std::nullopt), u"a-b"_s);
    // An empty target must not insert the replacement between every unit.
    EXPECT_EQ(ktStringByReplacingOccurrencesOfString(u"ab"_s, QString(), u"x"_s), u"ab"_s);
    EXPECT_EQ(KTStringReplaceAll(u"a-b"_s, u"-"_s, std::nullopt), u"ab"_s);
    // "an" is removed at 1 and at 3, leaving "b" and the last "a". The result is not searched
    // again.
    EXPECT_EQ(ktStringByDeletingOccurrencesOfString(u"banana"_s, u"an"_s), u"ba"_s);
    EXPECT_EQ(ktStringByDeletingWhitespaceAndNewlines(u" a b\n\tc\u00A0d "_s), u"abcd"_s);

    QString text = u"Abc abC ABC"_s;
    // Works in place, and a missing replacement deletes: three matches go and the two spaces
    // between them remain.
    ktReplaceCaseInsensitiveOccurrencesOfString(text, u"abc"_s, std::nullopt);
    EXPECT_EQ(text, u"  "_s);
    text = u"Stra\u00DFe and STRASSE"_s;
    // The first match is the six units of "Straße" and the second the seven of "STRASSE", so the
    // length to replace comes from the match and not from the target.
    ktReplaceCaseInsensitiveOccurrencesOfString(text, u"strasse"_s, u"road"_s);
    EXPECT_EQ(text, u"road and road"_s);

    QString appended = u"a"_s;
    ktAppendStringIfNotNil(appended, std::nullopt);
    ktAppendStringIfNotNil(appended, QString());
    ktAppendStringIfNotNil(appended, u"b"_s);
    EXPECT_EQ(appended, u"ab"_s);
}

// In "  a b-c - d" the two leading spaces go, "b-c" closes up to "bc", the space before the second
// dash stays and the one after it goes, which gives "a bc d". A run counts once, so "x--y" gets a
// single "+".
TEST(KTStringUtilitiesTest, CharacterRunsFollowTheWordReaderRules)
{
    const KTCharacterSet dashes = KTCharacterSet::characterSetWithCharactersInString(u"-"_s);
    // Whitespace right after a run and at the start is dropped; before a run it stays.
    EXPECT_EQ(ktStringByDeletingCharactersInSet(u"  a b-c - d"_s, dashes), u"a bc d"_s);
    QString text = u"x--y"_s;
    ktReplaceCharacterRunsFromSet(text, dashes, u"+"_s);
    EXPECT_EQ(text, u"x+y"_s);
    // Astral members are matched whole.
    EXPECT_EQ(ktStringByDeletingCharactersInSet(u"a"_s + grin + u"b"_s, KTCharacterSet::characterSetWithCharactersInString(grin)), u"ab"_s);
}

TEST(KTStringUtilitiesTest, LineEndings)
{
    const QString mixed = u"a\r\nb\rc\nd"_s;
    // The pair that is already there counts as one ending and is not doubled, while the lone CR
    // and the lone LF each become a pair.
    EXPECT_EQ(ktStringByReplacingLineEndingsWithCRLFCharacters(mixed), u"a\r\nb\r\nc\r\nd"_s);
    EXPECT_EQ(ktStringByReplacingLineEndingsWithLineFeedCharacters(mixed + u"\u0085e"_s), u"a\nb\nc\nd\ne"_s);
    // CR LF is one break and the CR after it another, so an empty component lies between them. The
    // function below drops components that are blank after trimming.
    EXPECT_EQ(ktComponentsSeparatedByLineEndings(u"a\r\n\rb"_s), (QStringList {u"a"_s, u""_s, u"b"_s}));
    EXPECT_EQ(ktWhitespaceTrimmedComponentsSeparatedByString(u" a , ,b ,"_s, u","_s), (QStringList {u"a"_s, u"b"_s}));
}

TEST(KTStringUtilitiesTest, SubstringToWordIndex)
{
    EXPECT_EQ(ktSubstringToWordIndex(u"one two three"_s, 2), u"one two"_s);
    EXPECT_EQ(ktSubstringToWordIndex(u"one two three"_s, 5), u"one two three"_s);
    EXPECT_EQ(ktSubstringToWordIndex(u"one two three"_s, 0), u""_s);
    // Text without any word comes back unchanged, whereas index 0 on text that has words gives an
    // empty string.
    EXPECT_EQ(ktSubstringToWordIndex(u"  "_s, 0), u"  "_s);
    EXPECT_EQ(ktSubstringToWordIndex(grin + u" caf\u00E9 x"_s, 2), grin + u" caf\u00E9"_s);
}

struct EllipsisCase
{
    const char *name;
    QString input;
    // Counted in UTF-16 units, with room for the ellipsis included when the text is cut.
    qsizetype limit;
    QString expected;
};

class WholeWordEllipsisTest : public testing::TestWithParam<EllipsisCase>
{
};

TEST_P(WholeWordEllipsisTest, CutsAtWordsWithinTheLimit)
{
    const EllipsisCase &c = GetParam();
    const QString result = ktEllipsizeToWholeWordsNotExceedingLength(c.input, c.limit);
    EXPECT_EQ(result, c.expected);
    // The limit alone is no upper bound: "hello world" with a limit of 8 comes back whole at 11
    // units. What holds is that the result is never longer than both the limit and the input.
    EXPECT_LE(result.size(), std::max(c.limit, c.input.size()));
    // Never half a surrogate pair.
    for (qsizetype i = 0; i < result.size(); ++i) {
        // Checks that each high surrogate is followed at once by its low half, testing the index
        // first so that a high one at the very end fails without reading past the string.
        if (result.at(i).isHighSurrogate()) {
            EXPECT_TRUE(i + 1 < result.size() && result.at(i + 1).isLowSurrogate()) << "at " << i;
        }
    }
}

// "hi there" has 8 units and an ellipsis would make 9, so with a limit of 8 the cut falls back to
// "hi". With a limit of 4, "ab", the emoji and "cd" have room for 3 units, which would split the
// emoji at units 2 and 3, so only "ab" is kept.
INSTANTIATE_TEST_SUITE_P(Texts, WholeWordEllipsisTest,
    testing::Values(EllipsisCase {"WordsBeforeLimit", u"hi there you"_s, 8, u"hi"_s + ellipsis},
        EllipsisCase {"FirstWordTooLong", u"hello world"_s, 5, u"hell"_s + ellipsis},
        EllipsisCase {"FinalWordReachesLimit", u"hello world"_s, 8, u"hello world"_s}, EllipsisCase {"ShortText", u"hi"_s, 8, u"hi"_s},
        // The cut inside the first word would split the astral character: it moves back before it.
        EllipsisCase {"CutInsideSurrogatePair", u"ab"_s + grin + u"cd ef"_s, 4, u"ab"_s + ellipsis},
        // And it never separates a base letter from its combining mark.
        EllipsisCase {"CutInsideCombiningSequence", u"caf"_s + eAcute + u"s bar"_s, 5, u"caf"_s + ellipsis},
        EllipsisCase {"AstralWordsKeptWhole", grin + u" "_s + grin + u" "_s + grin + u" x"_s, 6, grin + u" "_s + grin + ellipsis}),
    [](const testing::TestParamInfo<EllipsisCase> &info) { return std::string(info.param.name); });

TEST(KTStringUtilitiesTest, EllipsizingAlwaysAppendsTheEllipsis)
{
    // The ellipsis is added even if nothing was cut, and here the limit does not include it:
    // "abcdef" with 3 keeps three letters and adds the ellipsis. A negative limit keeps no text.
    EXPECT_EQ(ktStringByEllipsizing(u"abc"_s, 10), u"abc"_s + ellipsis);
    EXPECT_EQ(ktStringByEllipsizing(u"abcdef"_s, 3), u"abc"_s + ellipsis);
    EXPECT_EQ(ktStringByEllipsizing(u"abc"_s, -4), ellipsis);
    EXPECT_EQ(ktStringByEllipsizing(u"a"_s + grin, 2), u"a"_s + ellipsis);
    EXPECT_EQ(ktStringByEllipsizing(u"ab"_s + eAcute, 3), u"ab"_s + ellipsis);
    EXPECT_EQ(ktStringByAppendingEllipsis(u"x"_s), u"x"_s + ellipsis);
    EXPECT_EQ(ktStringEnclosedByTypographicQuotes(u"x"_s), u"\u201Cx\u201D"_s);
}

TEST(KTStringUtilitiesTest, CharactersAtTheEnds)
{
    const KTCharacterSet astral = KTCharacterSet::characterSetWithCharactersInString(grin);
    EXPECT_TRUE(ktHasPrefixWithCharacterIn(grin + u"x"_s, astral));
    EXPECT_TRUE(ktHasSuffixWithCharacterIn(u"x"_s + grin, astral));
    // An empty string has no first character, so the answer is false for it.
    EXPECT_FALSE(ktHasPrefixWithCharacterIn(QString(), astral));
    EXPECT_FALSE(ktHasSuffixWithCharacterIn(u"x"_s, astral));
}

TEST(KTStringUtilitiesTest, CharacterSets)
{
    const KTCharacterSet whitespace = KTCharacterSet::whitespaceCharacterSet();
    EXPECT_TRUE(whitespace.contains(U'\t'));
    EXPECT_TRUE(whitespace.contains(U'\u00A0'));
    EXPECT_FALSE(whitespace.contains(U'\n'));
    EXPECT_TRUE(KTCharacterSet::whitespaceAndUnixLineEndingCharacterSet().contains(U'\n'));
    // The Unix variant holds LF but not CR, so it would leave the CR of a Windows line ending
    // behind.
    EXPECT_FALSE(KTCharacterSet::whitespaceAndUnixLineEndingCharacterSet().contains(U'\r'));
    EXPECT_TRUE(KTCharacterSet::whitespaceAndNewlineCharacterSet().contains(U'\u2029'));

    // Gives each member found once, as a separate string: LF occurs twice in the text but only
    // once in the result. Sorting keeps the check independent of the order returned.
    QStringList matched = KTCharacterSet::lineEndingCharacterSet().ktMatchingCharactersInString(u"a\r\nb\n"_s);
    matched.sort();
    EXPECT_EQ(matched, (QStringList {u"\n"_s, u"\r"_s}));
    const KTCharacterSet onlyCR
        = KTCharacterSet::lineEndingCharacterSet().ktCharacterSetBySubtractingCharactersInSet(KTCharacterSet::unixLineEndingCharacterSet());
    EXPECT_TRUE(onlyCR.contains(U'\r'));
    EXPECT_FALSE(onlyCR.contains(U'\n'));
}

TEST(KTStringUtilitiesTest, FileNamesAndPaths)
{
    EXPECT_EQ(ktStringWithNormalizedFilenameMetachars(u"a/b.c:d"_s), u"a_b_c_d"_s);
    EXPECT_EQ(ktByAppendingPathComponent(u"/tmp/"_s, u"x"_s), u"/tmp/x"_s);
    // Slashes at both ends of the added component are dropped, and a relative base stays relative.
    // An empty base gets no slash put before the component.
    EXPECT_EQ(ktByAppendingPathComponent(u"tmp"_s, u"/x/"_s), u"tmp/x"_s);
    EXPECT_EQ(ktByAppendingPathComponent(QString(), u"x"_s), u"x"_s);
    EXPECT_EQ(ktByAppendingPathComponent(QUrl(u"https://example.com/a"_s), u"b c"_s).path(), u"/a/b c"_s);
    EXPECT_EQ(ktLastPathComponent(u"/tmp/scratch.tiff"_s), u"scratch.tiff"_s);
    // A trailing slash is ignored, so this names the folder and is not empty. The root has no name
    // to return and gives "/".
    EXPECT_EQ(ktLastPathComponent(u"/tmp/"_s), u"tmp"_s);
    EXPECT_EQ(ktLastPathComponent(u"/"_s), u"/"_s);
    EXPECT_EQ(ktLastPathComponent(u"name"_s), u"name"_s);
}

TEST(KTStringUtilitiesTest, QuoteStringsAreAssignable)
{
    EXPECT_EQ(ktLeftDoubleQuoteString(), u"\u201C"_s);
    EXPECT_EQ(ktRightSingleQuoteString(), u"\u2019"_s);
    // The quote is shared by the whole process, so the last line sets the default again for
    // whatever runs afterwards.
    ktSetLeftDoubleQuoteString(u"\u00AB"_s);
    EXPECT_EQ(ktLeftDoubleQuoteString(), u"\u00AB"_s);
    ktSetLeftDoubleQuoteString(u"\u201C"_s);
}

TEST(KTStringUtilitiesTest, FourCharacterCodes)
{
    // The first character is the highest byte: "a" is 0x61 and "d", 0x64, is the lowest. Text that
    // does not come to exactly four bytes gives 0.
    EXPECT_EQ(ktFourCharCode(u"abcd"_s), 0x61626364u);
    EXPECT_EQ(ktFourCharCodeDisplayString(0x61626364u), u"abcd"_s);
    EXPECT_EQ(ktFourCharCode(u"abc"_s), 0u);
    EXPECT_EQ(ktFourCharCode(u"abcde"_s), 0u);
    // Mac OS Roman has "é" (0x8E) but no CJK characters.
    EXPECT_EQ(ktFourCharCode(u"ab\u00E9d"_s), 0x61628E64u);
    EXPECT_EQ(ktFourCharCode(u"ab\u4E2Dd"_s), 0u);
    // The length counts up to the first zero byte.
    EXPECT_EQ(ktFourCharCode(u"ab\0cd"_s), 0u);
    // Zero bytes are kept when a code is shown, so 0x00410042 gives four characters, two of them
    // null. Such a text does not convert back, because its length counts as 0.
    EXPECT_EQ(ktFourCharCodeDisplayString(0x00410042u), u"\0A\0B"_s);
}
