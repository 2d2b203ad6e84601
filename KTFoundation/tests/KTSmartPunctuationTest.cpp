/*
 * Checks the replacement of plain quotes, dots, dashes and the "x" between numbers by their
 * typographic characters. A table compares single inputs with their expected text, and a separate
 * test lets eight threads call the function at the same moment and expects the same result from
 * each. That second test only exercises the first use if nothing in the process has called the
 * function before.
 */
#include <KTFoundation/Strings/KTSmartPunctuation.h>

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

struct PunctuationCase
{
    const char *name;
    QString input;
    QString expected;
};

} // namespace

class SmartPunctuationTest : public testing::TestWithParam<PunctuationCase>
{
};

TEST_P(SmartPunctuationTest, Smartens)
{
    EXPECT_EQ(ktStringBySmarteningPunctuation(GetParam().input), GetParam().expected);
}

// Direction depends on the neighbours: in "Wait..." the first quote opens at the start of the
// text, and the second closes because an ellipsis, not a space, stands before it. The single quote
// in '90s follows a space and yet becomes an apostrophe, while 'Tis gets an opening quote. An "x"
// becomes a multiplication sign in 15 x 15 and 21x21 but stays a letter in "x marks 1 box".
INSTANTIATE_TEST_SUITE_P(Texts, SmartPunctuationTest,
    testing::Values(PunctuationCase {"OpeningDoubleAfterSpace", u"He said \"hello"_s, u"He said \u201Chello"_s},
        PunctuationCase {"ClosingDoubleAfterEllipsis", u"\"Wait...\" she said"_s, u"\u201CWait\u2026\u201D she said"_s},
        PunctuationCase {"ApostropheBetweenLetters", u"don't"_s, u"don\u2019t"_s},
        PunctuationCase {"Dimensions", u"15 x 15 and 21x21"_s, u"15 \u00D7 15 and 21\u00D721"_s},
        PunctuationCase {"WordXIsKept", u"x marks 1 box"_s, u"x marks 1 box"_s}, PunctuationCase {"EmDash", u"wait--what"_s, u"wait\u2014what"_s},
        PunctuationCase {"Decade", u"the '90s"_s, u"the \u201990s"_s}, PunctuationCase {"OpeningSingleAtStart", u"'Tis"_s, u"\u2018Tis"_s},
        PunctuationCase {"NestedDoubleThenSingle", u"\"'Twas"_s, u"\u201C\u2018Twas"_s},
        PunctuationCase {"NestedSingleThenDouble", u"'\"Hi\"'"_s, u"\u2018\u201CHi\u201D\u2019"_s},
        PunctuationCase {"QuoteAfterDashes", u"so--\"yes\""_s, u"so\u2014\u201Cyes\u201D"_s},
        PunctuationCase {"QuoteAfterEmDash", u"so\u2014'yes'"_s, u"so\u2014\u2018yes\u2019"_s},
        PunctuationCase {"ClosingSingleBeforeSpace", u"dogs' bones"_s, u"dogs\u2019 bones"_s},
        PunctuationCase {"OpeningAfterBracket", u"('quoted')"_s, u"(\u2018quoted\u2019)"_s}, PunctuationCase {"TwoEllipses", u"......"_s, u"\u2026\u2026"_s},
        // A combining mark before the quote is a non-space character: the quote closes.
        PunctuationCase {"CombiningMarkBeforeQuote", u"\"cafe\u0301\" ok"_s, u"\u201Ccafe\u0301\u201D ok"_s},
        PunctuationCase {"AccentedLettersAreWordCharacters", u"\"\u00C9t\u00E9\""_s, u"\u201C\u00C9t\u00E9\u201D"_s},
        // Characters outside the BMP are kept whole when captured before a quote.
        PunctuationCase {"AstralBeforeQuote", u"\"\U0001F600\" \U0001D504's"_s, u"\u201C\U0001F600\u201D \U0001D504\u2019s"_s},
        PunctuationCase {"RightToLeft", u"\"\u05E9\u05DC\u05D5\u05DD\""_s, u"\u201C\u05E9\u05DC\u05D5\u05DD\u201D"_s},
        PunctuationCase {"NothingToDo", u"plain text"_s, u"plain text"_s}, PunctuationCase {"Empty", u""_s, u""_s}),
    [](const testing::TestParamInfo<PunctuationCase> &info) { return std::string(info.param.name); });

// Registered to run in a process of its own, so that the threads really are the rules' first users.
TEST(SmartPunctuationRulesTest, SameResultWhenFirstUsesRace)
{
    // Brings quotes, an apostrophe, a dimension, an ellipsis, a dash and a decade into one call,
    // so a rule that was not ready in some thread would show in its result.
    const QString input = u"\"It's 15 x 15...\" -- '90s"_s;
    const QString expected = u"\u201CIt\u2019s 15 \u00D7 15\u2026\u201D \u2014 \u201990s"_s;
    constexpr int count = 8;
    std::array<QString, count> results;
    // Each thread waits here until all eight have arrived, which makes their first calls overlap;
    // otherwise early threads could finish before later ones start.
    std::latch start(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own array element, so the results need no lock.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            results[std::size_t(i)] = ktStringBySmarteningPunctuation(input);
        });
    }
    // Joining comes before the comparison, so every write to the results is complete when they are
    // read.
    for (std::thread &thread : threads)
        thread.join();
    for (const QString &result : results)
        EXPECT_EQ(result, expected);
}
