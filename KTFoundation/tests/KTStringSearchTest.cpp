/*
 * Checks counting, finding and comparing of text under options for case, diacritics, width and
 * literal matching. The table runs each row through both the counting and the containing function,
 * which must agree. The remaining tests cover returned ranges, anchored prefixes, whole-string
 * equality and regular expressions. Positions and lengths are in UTF-16 units of the text as it
 * was passed in, even where matching folds characters to a different length.
 */
#include <KTFoundation/Strings/KTStringSearch.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

struct SearchCase
{
    const char *name;
    QString text;
    QString target;
    KTStringSearchOptions options;
    // Zero means no match, in which case the containing function must return false for the same
    // row.
    qsizetype count;
};

const KTStringSearchOptions caseless = KTStringSearchOption::CaseInsensitive;
const KTStringSearchOptions caseAndDiacritics = KTStringSearchOption::CaseInsensitive | KTStringSearchOption::DiacriticInsensitive;

} // namespace

class CountOfStringTest : public testing::TestWithParam<SearchCase>
{
};

// The same arguments go to both functions, so a difference between them in how an option is
// applied fails the row.
TEST_P(CountOfStringTest, CountsNonOverlappingMatches)
{
    const SearchCase &c = GetParam();
    EXPECT_EQ(ktCountOfString(c.text, c.target, c.options), c.count);
    EXPECT_EQ(ktContainsSubstring(c.text, c.target, c.options), c.count > 0);
}

// After a match the search resumes at its end, so "aaaa" holds "aa" twice and not three times.
// Case folding may change the length: "ß" folds to "ss", so "Straße" matches "strasse". It also
// brings both lower-case Greek sigmas together, which lets the word ending in the final form
// match. In the Hebrew row the point on the first letter is ignored as a diacritic, so both words
// count.
INSTANTIATE_TEST_SUITE_P(Texts, CountOfStringTest,
    testing::Values(SearchCase {"CaseAndDiacriticsAlike", u"aA\u00C0"_s, u"a"_s, caseAndDiacritics, 3},
        SearchCase {"PlainCountsExact", u"aA\u00C0"_s, u"a"_s, {}, 1}, SearchCase {"NonOverlapping", u"aaaa"_s, u"aa"_s, {}, 2},
        SearchCase {"EmptyTargetNeverCounts", u"abc"_s, u""_s, {}, 0},
        // Decomposed and precomposed forms are canonically equivalent.
        SearchCase {"CanonicalEquivalence", u"caf\u00E9 cafe\u0301"_s, u"caf\u00E9"_s, {}, 2},
        SearchCase {"LiteralDistinguishesForms", u"caf\u00E9 cafe\u0301"_s, u"caf\u00E9"_s, KTStringSearchOption::Literal, 1},
        // Without diacritic insensitivity a base letter does not match inside "é".
        SearchCase {"BaseLetterInsideComposedSequence", u"cafe\u0301"_s, u"cafe"_s, {}, 0},
        SearchCase {"BaseLetterIgnoringDiacritics", u"cafe\u0301 CAF\u00C9"_s, u"cafe"_s, caseAndDiacritics, 2},
        SearchCase {"FullCaseFolding", u"Stra\u00DFe STRASSE"_s, u"strasse"_s, caseless, 2},
        SearchCase {"GreekFinalSigma", u"\u039F\u0394\u039F\u03A3 \u03BF\u03B4\u03BF\u03C2"_s, u"\u03BF\u03B4\u03BF\u03C3"_s, caseless, 2},
        SearchCase {"Astral", u"\U0001F600x\U0001F600"_s, u"\U0001F600"_s, {}, 2},
        SearchCase {"AstralCaseFolding", u"\U00010400\U00010428"_s, u"\U00010428"_s, caseless, 2},
        // Full-width Latin and half-width katakana match their ordinary forms only when asked.
        SearchCase {"FullWidthIgnoringWidth", u"\uFF2E\uFF39\uFF34 NYT"_s, u"nyt"_s, caseless | KTStringSearchOption::WidthInsensitive, 2},
        SearchCase {"FullWidthDistinctByDefault", u"\uFF2E\uFF39\uFF34 NYT"_s, u"nyt"_s, caseless, 1},
        SearchCase {"HalfWidthKatakanaIgnoringWidth", u"\uFF76 \u30AB"_s, u"\u30AB"_s, KTStringSearchOption::WidthInsensitive, 2},
        // Other compatibility forms stay distinct: the "ﬁ" ligature is not "fi".
        SearchCase {"LigatureStaysDistinct", u"\uFB01 fi"_s, u"fi"_s, KTStringSearchOption::WidthInsensitive, 1},
        SearchCase {
            "RightToLeftWithPoints", u"\u05E9\u05C1\u05DC\u05D5\u05DD \u05E9\u05DC\u05D5\u05DD"_s, u"\u05E9\u05DC\u05D5\u05DD"_s, caseAndDiacritics, 2}),
    [](const testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

// With the options left out, the count ignores case and diacritics, which is not the same as
// passing {}: the table gets 1 for this text with {}.
TEST(KTStringSearchTest, DefaultCountIgnoresCaseAndDiacritics)
{
    EXPECT_EQ(ktCountOfString(u"aA\u00C0"_s, u"a"_s), 3);
}

TEST(KTStringSearchTest, RangesAreInUnitsOfTheSearchedText)
{
    // "é" decomposed is two units; the match of "e" ignoring diacritics covers both.
    EXPECT_EQ(ktRangeOfString(u"xe\u0301y"_s, u"e"_s, caseAndDiacritics), (KTStringRange {1, 2}));
    // The emoji takes units 0 and 1 and "a" takes unit 2, so "b" is found at 3.
    EXPECT_EQ(ktRangeOfString(u"\U0001F600abc"_s, u"B"_s, caseless), (KTStringRange {3, 1}));
    EXPECT_FALSE(ktRangeOfString(u"abc"_s, u"d"_s).isFound());
    // A range limits the search and is clamped to the text.
    EXPECT_EQ(ktCountOfString(u"a a a"_s, u"a"_s, {}, {1, 100}), 2);
    // The start of -5 moves to 0 while the length stays 2, which leaves "a " with one match. If
    // the end stayed at -3 instead, nothing would be left to search.
    EXPECT_EQ(ktCountOfString(u"a a a"_s, u"a"_s, {}, {-5, 2}), 1);
    EXPECT_TRUE(ktContainsString(u"abc"_s, u"c"_s, {}, {2, 1}));
    // The range covers units 0 and 1, "ab", and so ends just before the "c".
    EXPECT_FALSE(ktContainsString(u"abc"_s, u"c"_s, {}, {0, 2}));
}

TEST(KTStringSearchTest, PrefixTestsAreAnchored)
{
    EXPECT_TRUE(ktHasPrefixIgnoringCase(u"Hello"_s, u"hE"_s));
    EXPECT_FALSE(ktHasPrefixIgnoringCase(u"oh hello"_s, u"he"_s));
    // An empty or null prefix is never found, unlike with QString::startsWith(), which returns
    // true for an empty one.
    EXPECT_FALSE(ktHasPrefix(u"abc"_s, QString(), {}));
    EXPECT_FALSE(ktHasPrefix(u"abc"_s, u""_s, caseless));
    EXPECT_TRUE(ktHasPrefixIgnoringCaseAndDiacritics(u"\u00C9cole"_s, u"eco"_s));
    // Ignoring case alone does not make "É" equal to "e"; the line above needs diacritics ignored
    // as well.
    EXPECT_FALSE(ktHasPrefixIgnoringCase(u"\u00C9cole"_s, u"eco"_s));
    EXPECT_FALSE(ktHasPrefixIgnoringCaseAndDiacritics(u"la \u00C9cole"_s, u"eco"_s));
}

TEST(KTStringSearchTest, EqualityIgnoringCaseAndDiacritics)
{
    EXPECT_TRUE(ktIsEqualToStringIgnoringCase(u"R\u00E9sum\u00E9"_s, u"R\u00C9SUM\u00C9"_s));
    EXPECT_FALSE(ktIsEqualToStringIgnoringCase(u"R\u00E9sum\u00E9"_s, u"RESUME"_s));
    EXPECT_TRUE(ktIsEqualToString(u"R\u00E9sum\u00E9"_s, u"RESUME"_s, caseAndDiacritics));
    // Decomposed and precomposed accents are equal without ignoring diacritics, because they are
    // canonically equivalent.
    EXPECT_TRUE(ktIsEqualToString(u"Re\u0301sume\u0301"_s, u"r\u00E9sum\u00E9"_s, caseless));
    // The lengths differ, one unit against two, so equality can't be decided by comparing sizes
    // first.
    EXPECT_TRUE(ktIsEqualToStringIgnoringCase(u"\u00DF"_s, u"SS"_s));
    EXPECT_FALSE(ktIsEqualToString(u"abc"_s, u"abd"_s, caseAndDiacritics));
    // A null string and an empty one count as equal.
    EXPECT_TRUE(ktIsEqualToString(QString(), u""_s, {}));
}

TEST(KTStringSearchTest, ContainsHelpers)
{
    EXPECT_TRUE(ktContainsSubstring(u"Crossing"_s, u"oss"_s));
    // Without options this function respects case, whereas ktCountOfString() without options
    // ignores it. Don't carry the default of one over to the other.
    EXPECT_FALSE(ktContainsSubstring(u"Crossing"_s, u"OSS"_s));
    EXPECT_TRUE(ktContainsSubstringIgnoringCase(u"Crossing"_s, u"OSS"_s));
    EXPECT_FALSE(ktContainsSubstringIgnoringCase(u"Cr\u00F6ssing"_s, u"ROSS"_s));
    EXPECT_TRUE(ktContainsSubstringIgnoringCaseAndDiacritics(u"Cr\u00F6ssing"_s, u"ROSS"_s));
}

TEST(KTStringSearchTest, RegularExpressions)
{
    const QString text = u"\U0001F600 order 66, item 7"_s;
    // The emoji fills units 0 and 1, a space is at 2, "order" runs from 3 to 7 and another space
    // is at 8, so "66" starts at 9.
    EXPECT_EQ(ktRangeOfRegularExpression(text, u"\\d+"_s), (KTStringRange {9, 2}));
    // Starting at unit 11 skips "66", and the length of 100 is cut at the end of the text, so the
    // next digit found is the 7 at 18.
    EXPECT_EQ(ktRangeOfRegularExpression(text, u"\\d+"_s, {11, 100}), (KTStringRange {18, 1}));
    // A pattern that does not compile counts as no match; the functions below likewise return
    // false, no value or the unchanged text.
    EXPECT_FALSE(ktRangeOfRegularExpression(text, u"(unclosed"_s).isFound());
    EXPECT_TRUE(ktIsMatchedByRegularExpression(text, u"^.\\s"_s)); // "." is one code point: the whole astral character
    EXPECT_FALSE(ktIsMatchedByRegularExpression(text, u"[z"_s));
    EXPECT_EQ(ktStringByMatchingRegularExpression(text, u"item (\\d)"_s, 1), u"7"_s);
    EXPECT_EQ(ktStringByMatchingRegularExpression(text, u"item (\\d)"_s), u"item 7"_s);
    // The pattern has only one group, so asking for group 2 gives no value.
    EXPECT_EQ(ktStringByMatchingRegularExpression(text, u"item (\\d)"_s, 2), std::nullopt);
    // Group 1 exists, but "order" matches first and leaves it unused. That also gives no value
    // rather than an empty string.
    EXPECT_EQ(ktStringByMatchingRegularExpression(text, u"order|(item)"_s, 1), std::nullopt);
    EXPECT_EQ(ktStringByMatchingRegularExpression(text, u"(x"_s), std::nullopt);
    EXPECT_EQ(ktStringByReplacingOccurrencesOfRegularExpression(u"a1b22"_s, u"(\\d+)"_s, u"<$1>"_s), u"a<1>b<22>"_s);
    // No replacement means no change; it does not delete the matches.
    EXPECT_EQ(ktStringByReplacingOccurrencesOfRegularExpression(u"a1"_s, u"\\d"_s, std::nullopt), u"a1"_s);
    EXPECT_EQ(ktStringByReplacingOccurrencesOfRegularExpression(u"a1"_s, u"("_s, u"x"_s), u"a1"_s);
}
