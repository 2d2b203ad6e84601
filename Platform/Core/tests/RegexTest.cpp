/*
 * Tests the regular expression wrapper from compiling a pattern to searching, replacing and
 * escaping. Positions are ranges of UTF-16 units in the whole text, even when a search is limited
 * to a part of it, and a default range means not found. Tables of cases cover the options and the
 * replacement templates. The last tests share one pattern between threads, stop a runaway search
 * at a time limit, and restrict where matches may begin.
 */
#include <Platform/Core/Text/Regex.h>

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{

// Compiles a pattern that is expected to be valid and records a failure with the reason if it is
// not.
Regex compile(const QString &pattern, Regex::Options options = {})
{
    QString error;
    std::optional<Regex> regex = Regex::make(pattern, options, &error);
    EXPECT_TRUE(regex) << error.toStdString();
    // On failure a known valid pattern stands in, so the calling test goes on with a usable object
    // instead of reading an empty optional.
    return regex ? *regex : *Regex::make(u"$^"_s);
}

} // namespace

TEST(Regex, InvalidPatternsReportWhy)
{
    QString error;
    EXPECT_FALSE(Regex::make(u"(unclosed"_s, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    // The minimum exceeds the maximum, so the pattern is invalid. The error argument is left out
    // here, showing that it is optional.
    EXPECT_FALSE(Regex::make(u"a{2,1}"_s));
}

TEST(Regex, RangesCountUtf16UnitsOutsideTheBasicPlane)
{
    // U+1F600 and U+1D11E are two code units each.
    const QString text = u"a\U0001F600b \U0001D11Ecd"_s;
    const Regex regex = compile(u"(\\p{So}|\\x{1D11E})(\\w)"_s);
    const std::vector<RegexMatch> found = regex.matches(text);
    ASSERT_EQ(found.size(), 2u);
    // The text begins with a at 0, the first pair at 1 and 2, and b at 3, so the match starts at 1
    // with length 3. The second pair fills 5 and 6, which puts the next match at 5.
    EXPECT_EQ(found[0].range(), (TextRange {1, 3}));
    EXPECT_EQ(found[0].rangeAt(2), (TextRange {3, 1}));
    EXPECT_EQ(found[1].range(), (TextRange {5, 3}));
    EXPECT_EQ(found[1].captured(text, 1), u"\U0001D11E"_s);
    // A dot is one character, whole surrogate pair included.
    EXPECT_EQ(compile(u"a.b"_s).rangeOfFirstMatch(text), (TextRange {0, 4}));
}

TEST(Regex, GroupsThatTookNoPartAreNotFound)
{
    const QString text = u"key=value"_s;
    const std::optional<RegexMatch> match = compile(u"(\\w+)(?:=(\\w+)|:(\\w+))"_s).firstMatch(text);
    ASSERT_TRUE(match);
    // The count covers the whole match plus the three groups in the pattern, whether or not they
    // took part.
    EXPECT_EQ(match->numberOfRanges(), 4);
    EXPECT_EQ(match->rangeAt(2), (TextRange {4, 5}));
    // The first alternative matched "=value", so the group behind the colon was not used. Its
    // range is the default one, distinct from an empty match at a real position.
    EXPECT_EQ(match->rangeAt(3), TextRange {});
    EXPECT_FALSE(match->rangeAt(3).isFound());
    // A null string, not merely an empty one, so callers can tell an unused group from one that
    // matched nothing.
    EXPECT_TRUE(match->captured(text, 3).isNull());
    EXPECT_EQ(match->rangeAt(7), TextRange {}); // no such group
}

TEST(Regex, SearchRangeLimitsMatchesAndAnchors)
{
    const QString text = u"one two three four"_s;
    const Regex word = compile(u"\\b\\w+"_s);
    EXPECT_EQ(word.numberOfMatches(text), 4);
    // The range covers units 4 to 12, "two three". The second word is reported at 8, its place in
    // the whole text, not at 4 within the range.
    const std::vector<RegexMatch> inRange = word.matches(text, TextRange {4, 9});
    ASSERT_EQ(inRange.size(), 2u);
    EXPECT_EQ(inRange[1].range(), (TextRange {8, 5}));
    // Anchors bind to the ends of the searched range.
    EXPECT_EQ(compile(u"^two"_s).rangeOfFirstMatch(text, TextRange {4, 3}), (TextRange {4, 3}));
    // A range outside the text finds nothing instead of reading past it.
    EXPECT_TRUE(word.matches(text, TextRange {10, 50}).empty());
    // A negative start is handled like a range past the end: the result is not found, and the
    // range is not clipped to the text.
    EXPECT_EQ(word.rangeOfFirstMatch(text, TextRange {-1, 2}), TextRange {});
}

// One row: a pattern and its options, and how many matches the text must give.
struct OptionCase
{
    const char *name;
    const char16_t *pattern;
    Regex::Options options;
    const char16_t *text;
    qsizetype expectedMatches;
};

// Adds nothing to the base class; it exists so that the table can be attached to it.
class RegexOptions : public testing::TestWithParam<OptionCase>
{
};

TEST_P(RegexOptions, ChangeWhatMatches)
{
    const OptionCase &c = GetParam();
    EXPECT_EQ(compile(QString::fromUtf16(c.pattern), c.options).numberOfMatches(QString::fromUtf16(c.text)), c.expectedMatches);
}

// Several rows form pairs that differ in one option. In "can't" the simple rule sees t as a word
// after the apostrophe, while the Unicode rule keeps the whole word together, giving 1 and 0. With
// Unix line ends the first x is followed by a carriage return, which no longer ends a line, so
// just the last x matches.
INSTANTIATE_TEST_SUITE_P(Regex, RegexOptions,
    testing::Values(OptionCase {"CaseSensitive", u"straße", {}, u"STRASSE Straße straße", 1},
        OptionCase {"CaseInsensitive", u"stra\u00DFe", Regex::Option::CaseInsensitive, u"STRA\u1E9EE Stra\u00DFe", 2},
        OptionCase {"CaseInsensitiveGreek", u"σοφία", Regex::Option::CaseInsensitive, u"ΣΟΦΊΑ", 1},
        OptionCase {"Comments", u"a b # trailing comment", Regex::Option::AllowCommentsAndWhitespace, u"ab a b", 1},
        OptionCase {"Literal", u"a.b*", Regex::Option::IgnoreMetacharacters, u"axb a.b*", 1}, OptionCase {"DotStopsAtLineEnd", u"a.b", {}, u"a\nb", 0},
        OptionCase {"DotAll", u"a.b", Regex::Option::DotMatchesLineSeparators, u"a\nb", 1}, OptionCase {"AnchorsWholeText", u"^\\w+$", {}, u"one\ntwo", 0},
        OptionCase {"AnchorsLines", u"^\\w+$", Regex::Option::AnchorsMatchLines, u"one\ntwo", 2},
        OptionCase {"SimpleWordBoundaries", u"\\bt\\b", {}, u"can't", 1},
        OptionCase {"UnicodeWordBoundaries", u"\\bt\\b", Regex::Option::UseUnicodeWordBoundaries, u"can't", 0},
        OptionCase {"UnixLinesOnlyNewline", u"^x$", Regex::Option::AnchorsMatchLines | Regex::Option::UseUnixLineSeparators, u"x\r\nx", 1}),
    [](const auto &info) { return std::string(info.param.name); });

// One row: every match of the pattern in the text is replaced by the template, and the whole
// resulting text is compared.
struct TemplateCase
{
    const char *name;
    const char16_t *pattern;
    const char16_t *text;
    const char16_t *templ;
    const char16_t *expected;
};

class RegexTemplates : public testing::TestWithParam<TemplateCase>
{
};

TEST_P(RegexTemplates, ReplaceEveryMatch)
{
    const TemplateCase &c = GetParam();
    EXPECT_EQ(compile(QString::fromUtf16(c.pattern)).stringByReplacingMatches(QString::fromUtf16(c.text), QString::fromUtf16(c.templ)),
        QString::fromUtf16(c.expected));
}

// A group number takes only as many digits as there are groups: with one group, $10 is group 1
// followed by a literal 0, giving "a0". A group without a match inserts nothing, and a dollar sign
// without a number stays as it is.
INSTANTIATE_TEST_SUITE_P(Regex, RegexTemplates,
    testing::Values(TemplateCase {"Swap", u"(\\w+)@(\\w+)", u"joe@example ann@test", u"$2:$1", u"example:joe test:ann"},
        TemplateCase {"WholeMatch", u"\\d+", u"a1b22", u"<$0>", u"a<1>b<22>"}, TemplateCase {"EscapedDollarAndBackslash", u"x", u"axb", u"\\$1\\\\", u"a$1\\b"},
        TemplateCase {"DigitsBeyondGroupCountAreLiteral", u"(a)", u"a", u"$10", u"a0"},
        TemplateCase {"MissingGroupIsEmpty", u"(a)|(b)", u"ab", u"[$2]", u"[][b]"}, TemplateCase {"LoneDollar", u"a", u"a", u"$x$", u"$x$"},
        TemplateCase {"NoMatchKeepsText", u"z", u"abc", u"Q", u"abc"},
        TemplateCase {"SurrogatePairs", u"(\\x{1F600})", u"x\U0001F600y", u"[$1]", u"x[\U0001F600]y"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Regex, ReplacementHonoursTheRange)
{
    const Regex digit = compile(u"\\d"_s);
    // The range covers the 2 and the blanks beside it. The text outside the range is still
    // returned, just without replacements.
    EXPECT_EQ(digit.stringByReplacingMatches(u"1 2 3"_s, u"#"_s, TextRange {1, 3}), u"1 # 3"_s);
}

TEST(Regex, EscapedPatternsAndTemplatesAreLiteral)
{
    // Collects characters with a special meaning in patterns, plus blanks, a hash sign and a
    // surrogate pair.
    const QString awkward = u"a.b*c?(d)[e]{2} ^$ | \\ / + # - x\U0001F600"_s;
    const Regex literal = compile(Regex::escapedPattern(awkward));
    const QString text = u"zz"_s + awkward + u"zz"_s;
    EXPECT_EQ(literal.rangeOfFirstMatch(text), (TextRange {2, awkward.size()}));
    // With this option an unescaped blank would be skipped and a hash sign would start a comment,
    // so escaping has to cover both for the pattern to match here.
    const Regex spaced = compile(Regex::escapedPattern(awkward), Regex::Option::AllowCommentsAndWhitespace);
    EXPECT_EQ(spaced.rangeOfFirstMatch(text), (TextRange {2, awkward.size()}));

    // Holds a group reference and an already escaped dollar sign. Both must come out as written,
    // so the backslash needs escaping too.
    const QString costly = u"$1 costs \\$5"_s;
    EXPECT_EQ(compile(u"x"_s).stringByReplacingMatches(u"x"_s, Regex::escapedTemplate(costly)), costly);
}

TEST(Regex, CopiesShareThePatternAcrossThreads)
{
    const Regex regex = compile(u"[aeiou]"_s, Regex::Option::CaseInsensitive);
    // Sized before the threads start, so each thread writes its own element without a lock and the
    // elements do not move.
    std::vector<qsizetype> counts(4);
    std::vector<std::thread> threads;
    // Each thread captures its own copy of the regex, while counts is shared by reference and must
    // outlive the threads, which the joins ensure.
    for (size_t i = 0; i < counts.size(); ++i)
        threads.emplace_back([regex, &counts, i] { counts[i] = regex.numberOfMatches(u"Education Is Unique"_s.repeated(50)); });
    for (std::thread &thread : threads)
        thread.join();
    // The phrase has ten vowels, five in the first word, one in the second and four in the third,
    // counting capitals because case is ignored. Repeated 50 times that makes 500.
    for (const qsizetype count : counts)
        EXPECT_EQ(count, 10 * 50);
}

TEST(Regex, ATimeLimitEndsARunawaySearch)
{
    // Nested quantifiers over a run that finally fails backtrack exponentially: far beyond any limit.
    const auto runaway = Regex::make(u"^(a+)+$"_s);
    ASSERT_TRUE(runaway);
    // The final exclamation mark makes the match fail, and 40 letters can be split into groups in
    // 2 to the power of 39 ways, which a backtracking search could try one by one.
    const QString hostile = QString(40, u'a') + u'!';
    const Regex::BoundedMatch bounded = runaway->firstMatchWithinTimeLimit(hostile, 10);
    // The flag separates a search that ran out of time from one that finished without a match; the
    // match is empty in both cases.
    EXPECT_TRUE(bounded.limitHit);
    EXPECT_FALSE(bounded.match);

    // Within the limit the answer is the plain search's, found or not.
    const auto words = Regex::make(u"(\\w+)@"_s);
    ASSERT_TRUE(words);
    const Regex::BoundedMatch found = words->firstMatchWithinTimeLimit(u"mail ann@example"_s, 10);
    EXPECT_FALSE(found.limitHit);
    ASSERT_TRUE(found.match);
    // The group is "ann", which starts at unit 5 and is 3 units long.
    EXPECT_EQ(found.match->rangeAt(1), (TextRange {5, 3}));
    const Regex::BoundedMatch missing = words->firstMatchWithinTimeLimit(u"no at sign"_s, 10);
    EXPECT_FALSE(missing.limitHit);
    EXPECT_FALSE(missing.match);
}

TEST(Regex, MatchesBeginOnlyWhereTheCallerSays)
{
    // No word boundary is required at the end, and cat is tried before category, so "category"
    // gives a match of 3 units.
    const Regex word = compile(u"\\b(cat|category)s?"_s, Regex::Option::CaseInsensitive);
    const QString text = u"Cats scatter; a category, CAT."_s;
    // Holds every index from 0 to 29, which allows a match to begin anywhere in the text.
    std::vector<qsizetype> everywhere(size_t(text.size()));
    std::iota(everywhere.begin(), everywhere.end(), 0);
    struct Case
    {
        const char *name;
        std::vector<qsizetype> starts;
        std::vector<TextRange> found;
    };
    // The cat in "scatter" starts at 6 but follows an s, so it is not at a word boundary. Starts 1
    // and 2 lie inside "Cats", which covers units 0 to 3. The text is 30 units long, so 30 is
    // already past its last character.
    const Case cases[] = {
        {"every place: what a search finds", everywhere, {{0, 4}, {16, 3}, {26, 3}}},
        {"a word boundary sees the text before the start", {6}, {}},
        {"starts inside an earlier match are skipped", {0, 1, 2, 16}, {{0, 4}, {16, 3}}},
        {"none", {}, {}},
        {"past the end", {30, 45}, {}},
    };
    for (const Case &c : cases) {
        std::vector<TextRange> found;
        for (const RegexMatch &match : word.matchesBeginningAt(text, c.starts))
            found.push_back(match.range());
        EXPECT_EQ(found, c.found) << c.name;
    }
    std::vector<TextRange> searched;
    for (const RegexMatch &match : word.matches(text))
        searched.push_back(match.range());
    // Ties the first row to the ordinary search, so the two ways of matching cannot drift apart
    // unnoticed.
    EXPECT_EQ(searched, cases[0].found);
}
