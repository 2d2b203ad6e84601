/*
 * Fixes the text grammar that stores solving steps, and the JSON form around it. Tables check the
 * exact text written, older texts that must rewrite unchanged, values that must survive a round
 * trip, and odd texts that are read leniently or rejected. A single action is parsed by
 * Action::fromShorthandDescription, which throws KTDecodingError on unreadable text.
 * SolvingStep::fromShorthand splits a text at semicolons, skips unreadable pieces and gives
 * nothing if no action is left. JSON decoding is stricter: one bad action fails the whole step and
 * the error names its place.
 */
#include <KTFoundation/Errors/KTDecodingError.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
using Action = SolvingStep::Action;
using Kind = SolvingStep::Action::Kind;

namespace
{

// Reads up to the terminating zero, so a test value cannot itself contain U+0000.
QString q(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Converts to UTF-8, so a failed comparison prints as text.
std::string s(const QString &text)
{
    return text.toStdString();
}

struct GoldenCase
{
    const char *name;
    SolvingStep step;
    // In these literals two backslashes stand for one stored character.
    const char16_t *shorthand;
};

} // namespace

// The shorthand is stored in files, database rows and cloud records: these bytes must never change.
class StepShorthandGoldenTest : public testing::TestWithParam<GoldenCase>
{
};

TEST_P(StepShorthandGoldenTest, WritesExactBytesAndReadsThemBack)
{
    const GoldenCase &c = GetParam();
    // The written text is compared with a literal, not just parsed back: a change made to writer
    // and reader alike would pass a round trip and still break stored data.
    EXPECT_EQ(s(c.step.shorthandDescription()), s(q(c.shorthand)));
    const auto parsed = SolvingStep::fromShorthand(q(c.shorthand));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, c.step);
}

// A change reads as a letter, then column and row, then a colon and the value; commas part
// parameters and semicolons part actions. A separator or control character inside a value becomes
// a backslash and two upper-case hex digits, so "A,B" is stored with \2C in place of the comma. A
// backslash is normally stored as it is, but in front of what would read as an escape it becomes
// \5C, so the value \2C is stored as \5C2C.
INSTANTIATE_TEST_SUITE_P(StoredForms, StepShorthandGoldenTest,
    testing::Values(GoldenCase {"TypedLetter", SolvingStep(Action::change({3, 0}, q(u"A"))), u"e@(3/0:A)"},
        GoldenCase {"RebusEntry", SolvingStep(Action::change({10, 12}, q(u"STAR"))), u"e@(10/12:STAR)"},
        GoldenCase {"EmptyValue", SolvingStep(Action::change({3, 0}, QString())), u"e@(3/0:)"},
        GoldenCase {"CheckOfAWord", SolvingStep(Action::check({{0, 2}, {1, 2}, {2, 2}})), u"c@(0/2,1/2,2/2)"},
        GoldenCase {"RevealOfOneSquare", SolvingStep(Action::reveal({{4, 4}})), u"s@(4/4)"},
        GoldenCase {"RevealThenChange", SolvingStep {Action::reveal({{4, 4}}), Action::change({4, 4}, q(u"Q"))}, u"s@(4/4);e@(4/4:Q)"},
        GoldenCase {"FoundEntry", SolvingStep(Action::foundEntry({0, 14}, q(u"Z"))), u"f@(0/14:Z)"},
        GoldenCase {"StartTimer", SolvingStep(Action::startTimer()), u"/"}, GoldenCase {"StopTimer", SolvingStep(Action::stopTimer()), u"\\"},
        GoldenCase {"ResetTimer", SolvingStep(Action::resetTimer()), u"/0"}, GoldenCase {"ResetPuzzle", SolvingStep(Action::reset()), u"x"},
        GoldenCase {"StopThenStart", SolvingStep {Action::stopTimer(), Action::startTimer()}, u"\\;/"},
        GoldenCase {"NegativeCoordinates", SolvingStep(Action::check({{-1, -20}})), u"c@(-1/-20)"},
        GoldenCase {"NoParameters", SolvingStep(Action::withParameters(Kind::check, {})), u"c@()"},
        GoldenCase {"RetiredNavigation", SolvingStep(Action::unknown(q(u"j@(1/1)"))), u"j@(1/1)"},
        GoldenCase {"NonAsciiValueUnchanged", SolvingStep(Action::change({1, 1}, q(u"Ñé"))), u"e@(1/1:Ñé)"},
        GoldenCase {"EscapedComma", SolvingStep(Action::change({1, 1}, q(u"A,B"))), u"e@(1/1:A\\2CB)"},
        GoldenCase {"EscapedColonSemicolon", SolvingStep(Action::change({0, 0}, q(u":;\\"))), u"e@(0/0:\\3A\\3B\\)"},
        // A backslash is escaped only where it would otherwise begin an escape.
        GoldenCase {"BackslashBeforeAnEscapeCode", SolvingStep(Action::change({0, 0}, q(u"\\2C"))), u"e@(0/0:\\5C2C)"},
        GoldenCase {"EscapedControlCharacter", SolvingStep(Action::change({0, 0}, q(u"A\tB"))), u"e@(0/0:A\\09B)"}),
    [](const testing::TestParamInfo<GoldenCase> &info) { return std::string(info.param.name); });

// Stored rows are compared with the text rewritten from the step they read as, so a text written before values
// were escaped must rewrite to itself: only a backslash followed by one of the writer's escapes ("\\2C",
// "\\3A", "\\3B", "\\5C", "\\00" to "\\1F") reads differently, the one ambiguity.
class StepShorthandStoredTextTest : public testing::TestWithParam<const char16_t *>
{
};

TEST_P(StepShorthandStoredTextTest, ReadsAndRewritesAsItself)
{
    const QString stored = q(GetParam());
    const auto step = SolvingStep::fromShorthand(stored);
    ASSERT_TRUE(step.has_value());
    // Were \41 read as the letter A, the step would rewrite to a plain A and no longer match its
    // stored row.
    EXPECT_EQ(s(step->shorthandDescription()), s(stored));
}

// Each backslash here starts something other than a writer's escape: the hex code of an ordinary
// character, lower-case hex, a letter that is no hex digit, another backslash, or the end of the
// value. The last text has two actions, so the rule must hold within each piece of a step.
INSTANTIATE_TEST_SUITE_P(OlderTexts, StepShorthandStoredTextTest,
    testing::Values(u"e@(1/1:\\41)", u"e@(1/1:a\\b)", u"e@(1/1:\\)", u"e@(2/2:\\\\)", u"e@(3/3:\\5c)", u"e@(3/3:\\2c\\3a)", u"e@(4/4:\\41\\42)",
        u"e@(5/5:\\G1)", u"e@(6/6:A\\)", u"f@(7/7:\\\\9)", u"e@(1/1:A);e@(2/2:B\\C)"));

// The text still rewrites to itself, because a comma is written as that same escape; just the
// value read from it is different.
TEST(StepShorthandTest, TheOneAmbiguityOfOlderTexts)
{
    // An older value holding exactly a backslash and "2C" reads as the comma the escape stands for.
    EXPECT_EQ(SolvingStep::fromShorthand(u"e@(1/1:\\2C)"), SolvingStep(Action::change({1, 1}, q(u","))));
}

// An empty step therefore does not survive the shorthand, whereas its JSON form, an empty action
// list, does read back. Empty pieces between semicolons count for nothing, so a text of semicolons
// alone has no action either.
TEST(StepShorthandTest, StepWithoutActionsWritesEmptyTextWhichReadsAsNothing)
{
    EXPECT_EQ(SolvingStep().shorthandDescription(), QString());
    EXPECT_FALSE(SolvingStep::fromShorthand(u"").has_value());
    EXPECT_FALSE(SolvingStep::fromShorthand(u";;").has_value());
}

namespace
{

struct RoundTripCase
{
    const char *name;
    // Holds no expected text: these cases ask whether the action comes back equal, not how it is
    // written.
    Action action;
};

} // namespace

// Whatever the model makes must read back as itself, whatever its values hold.
class StepShorthandRoundTripTest : public testing::TestWithParam<RoundTripCase>
{
};

TEST_P(StepShorthandRoundTripTest, WriteThenParseGivesTheSameAction)
{
    const Action &action = GetParam().action;
    const QString text = action.shorthandDescription();
    // Parses the action alone first, so a failure here points to the action's own grammar and not
    // to the splitting of steps.
    EXPECT_EQ(Action::fromShorthandDescription(text), action) << s(text);

    // The same action inside a step, between two others, and through the JSON form.
    const SolvingStep step {Action::startTimer(), action, Action::reveal({{0, 0}})};
    // The neighbours show up a value that leaks out of its piece: an unescaped semicolon in "A;B"
    // would split the step and give four actions where three are expected.
    const auto parsed = SolvingStep::fromShorthand(step.shorthandDescription());
    ASSERT_TRUE(parsed.has_value()) << s(step.shorthandDescription());
    EXPECT_EQ(*parsed, step) << s(step.shorthandDescription());
    // Goes through real JSON text, so JSON's own escaping of backslashes, quotes and control
    // characters is laid over that of the shorthand.
    EXPECT_EQ(Json::parse(Json(step).dump()).get<SolvingStep>(), step);
}

// The values mix separators, real escapes and lookalikes, since a backslash must be escaped or
// left alone depending on what follows it. ChangeMixedParameters holds a position with no value,
// one with an empty value and one with a letter, and the first two must stay distinct: the text
// has a colon for an empty value and none for a missing one. The coordinates go to both ends of
// qint64.
INSTANTIATE_TEST_SUITE_P(EveryKindAndValueShape, StepShorthandRoundTripTest,
    testing::Values(RoundTripCase {"ChangeLetter", Action::change({3, 0}, q(u"A"))}, RoundTripCase {"ChangeEmpty", Action::change({3, 0}, QString())},
        RoundTripCase {"ChangeRebus", Action::change({10, 12}, q(u"STAR"))}, RoundTripCase {"ChangeAccented", Action::change({2, 2}, q(u"ÉCOLE"))},
        RoundTripCase {"ChangeRightToLeft", Action::change({2, 2}, q(u"שלום"))}, RoundTripCase {"ChangeAstralPlane", Action::change({5, 6}, q(u"😀𝄞"))},
        RoundTripCase {"ChangeCombiningMarks", Action::change({0, 1}, q(u"e\u0301"))}, RoundTripCase {"ChangeWithComma", Action::change({1, 1}, q(u"A,B"))},
        RoundTripCase {"ChangeWithColons", Action::change({1, 1}, q(u"A:B:C"))}, RoundTripCase {"ChangeWithSemicolon", Action::change({1, 1}, q(u"A;B"))},
        RoundTripCase {"ChangeWithBackslashes", Action::change({1, 1}, q(u"\\2C\\"))},
        RoundTripCase {"ChangeWithEscapeLookalikes", Action::change({1, 1}, q(u"\\5C\\\\3A\\,\\\t\\1F"))},
        RoundTripCase {"ChangeWithParentheses", Action::change({1, 1}, q(u"(A))"))}, RoundTripCase {"ChangeWithQuotes", Action::change({1, 1}, q(u"\"A\""))},
        RoundTripCase {"ChangeWithLineBreak", Action::change({1, 1}, q(u"A\nB\r"))},
        RoundTripCase {"ChangeLargeCoordinates", Action::change({std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}, q(u"A"))},
        RoundTripCase {"ChangeMixedParameters", Action::withParameters(Kind::change, {{{0, 0}, std::nullopt}, {{1, 0}, q(u"")}, {{2, 0}, q(u"B")}})},
        RoundTripCase {"FoundEntry", Action::foundEntry({7, 8}, q(u"ÆØÅ"))}, RoundTripCase {"CheckMany", Action::check({{0, 2}, {1, 2}, {2, 2}})},
        RoundTripCase {"CheckNone", Action::check({})}, RoundTripCase {"RevealNegative", Action::reveal({{-3, 4}})},
        RoundTripCase {"RevealWithValue", Action::withParameters(Kind::reveal, {{{4, 4}, q(u"Q")}})}, RoundTripCase {"Unknown", Action::unknown(q(u"q@(1/1)"))},
        RoundTripCase {"UnknownNonAscii", Action::unknown(q(u"é@(1/1)"))}, RoundTripCase {"StopTimer", Action::stopTimer()},
        RoundTripCase {"StartTimer", Action::startTimer()}, RoundTripCase {"ResetTimer", Action::resetTimer()}, RoundTripCase {"Reset", Action::reset()}),
    [](const testing::TestParamInfo<RoundTripCase> &info) { return std::string(info.param.name); });

namespace
{

struct ReadCase
{
    const char *name;
    const char16_t *text;
    std::optional<Action> expected; // nothing: rejected
    // Compared when expected is empty; cases that read successfully leave it at its default.
    const char16_t *rejection = u"";
};

} // namespace

// How stored texts read, including texts no writer of this version makes.
class StepShorthandReadTest : public testing::TestWithParam<ReadCase>
{
};

// Accepted texts are compared by the action they give, rejected ones by both the error's kind and
// its exact message, so changing the wording of a rejection breaks this test.
TEST_P(StepShorthandReadTest, ReadsOrRejectsAsStoredTextsAlwaysHave)
{
    const ReadCase &c = GetParam();
    if (c.expected) {
        EXPECT_EQ(Action::fromShorthandDescription(q(c.text)), *c.expected);
    } else {
        try {
            (void)Action::fromShorthandDescription(q(c.text));
            // Reached when the text was accepted after all. FAIL records the failure and returns
            // from the test.
            FAIL() << "expected a rejection";
        } catch (const KTDecodingError &error) {
            EXPECT_EQ(error.kind(), KTDecodingError::Kind::dataCorrupted);
            EXPECT_EQ(s(error.debugDescription()), s(q(c.rejection)));
        }
    }
}

// Exactly "/0" resets the timer, while "/00" and "/5" start it. A missing closing parenthesis is
// tolerated, and just one is taken off the end, so "A))" leaves the value "A)". Text after a
// second colon is dropped. The first character is taken with its combining marks, so an accented e
// is not the change letter. Coordinates take a sign and leading zeros but need ASCII digits and
// must fit qint64: 9223372036854775808 is one too large, while the same digits with a minus sign
// are the minimum.
INSTANTIATE_TEST_SUITE_P(Texts, StepShorthandReadTest,
    testing::Values(ReadCase {"StartTimerWithZeros", u"/00", Action::startTimer()}, ReadCase {"StartTimerWithDigit", u"/5", Action::startTimer()},
        ReadCase {"StopTimerIgnoresRest", u"\\x", Action::stopTimer()}, ReadCase {"ResetIgnoresRest", u"xyz", Action::reset()},
        ReadCase {"CapitalLetterIsUnknown", u"E@(1/1:A)", Action::unknown(q(u"E@(1/1:A)"))},
        ReadCase {"LeadingSpaceIsUnknown", u" e@(1/1:A)", Action::unknown(q(u" e@(1/1:A)"))},
        ReadCase {"CombiningMarkMakesAnotherCharacter", u"e\u0301@(1/1:A)", Action::unknown(q(u"e\u0301@(1/1:A)"))},
        ReadCase {"RetiredNavigation", u"j@(1/1)", Action::unknown(q(u"j@(1/1)"))}, ReadCase {"EmptyList", u"e@()", Action::withParameters(Kind::change, {})},
        ReadCase {"MissingClosingParenthesis", u"e@(3/0:A", Action::change({3, 0}, q(u"A"))},
        ReadCase {"SignsAndLeadingZeros", u"e@(+3/-1)", Action::withParameters(Kind::change, {{{3, -1}, std::nullopt}})},
        ReadCase {"LeadingZeros", u"e@(007/1)", Action::withParameters(Kind::change, {{{7, 1}, std::nullopt}})},
        ReadCase {"SecondColonDropsTheRest", u"e@(3/0:A:B)", Action::change({3, 0}, q(u"A"))},
        ReadCase {"ValueEndingInParenthesis", u"e@(3/0:A))", Action::change({3, 0}, q(u"A)"))},
        ReadCase {"LoneBackslashIsItself", u"e@(3/0:A\\B)", Action::change({3, 0}, q(u"A\\B"))},
        ReadCase {"BackslashAtEndIsItself", u"e@(3/0:A\\)", Action::change({3, 0}, q(u"A\\"))},
        ReadCase {"BackslashWithOneHexDigitIsItself", u"e@(3/0:\\A)", Action::change({3, 0}, q(u"\\A"))},
        ReadCase {"LowerCaseHexIsItself", u"e@(3/0:a\\2cb)", Action::change({3, 0}, q(u"a\\2cb"))},
        ReadCase {"HexOfAnOrdinaryCharacterIsItself", u"e@(3/0:\\41)", Action::change({3, 0}, q(u"\\41"))},
        ReadCase {"EscapedBackslash", u"e@(3/0:\\5C)", Action::change({3, 0}, q(u"\\"))}, ReadCase {"Empty", u"", std::nullopt, u"Empty shorthand string"},
        ReadCase {"NoArgumentList", u"e3/0", std::nullopt, u"Malformed position argument string"},
        ReadCase {"WrongSeparator", u"e@(3-0:A)", std::nullopt, u"Malformed position: 3-0"},
        ReadCase {"ThreeCoordinates", u"e@(3/0/1)", std::nullopt, u"Malformed position: 3/0/1"},
        ReadCase {"MissingRow", u"e@(3/)", std::nullopt, u"Malformed position: 3/"},
        ReadCase {"EmptyParameter", u"e@(3/0,)", std::nullopt, u"Malformed position: "},
        ReadCase {"UnescapedCommaInValue", u"e@(1/1:A,B)", std::nullopt, u"Malformed position: B"},
        ReadCase {"SignWithoutDigits", u"c@(+/1)", std::nullopt, u"Malformed position: +/1"},
        ReadCase {"SpaceInNumber", u"c@( 1/1)", std::nullopt, u"Malformed position:  1/1"},
        ReadCase {"NonAsciiDigit", u"c@(١/1)", std::nullopt, u"Malformed position: ١/1"},
        ReadCase {"Overflow", u"c@(9223372036854775808/1)", std::nullopt, u"Malformed position: 9223372036854775808/1"},
        ReadCase {"MinimumFits", u"c@(-9223372036854775808/1)", Action::check({{std::numeric_limits<qint64>::min(), 1}})}),
    [](const testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

TEST(StepShorthandTest, UnreadablePiecesOfAStepAreSkipped)
{
    // The first piece has a known letter but a malformed position, so it is dropped and the check
    // after it is kept.
    EXPECT_EQ(SolvingStep::fromShorthand(u"e@(3-0:A);c@(1/1)"), SolvingStep(Action::check({{1, 1}})));
    // An unfamiliar letter is different from a malformed piece: it is kept as an unknown action
    // with its text, so rewriting the step does not lose it.
    EXPECT_EQ(SolvingStep::fromShorthand(u"e@(1/1:A);q"), (SolvingStep {Action::change({1, 1}, q(u"A")), Action::unknown(q(u"q"))}));
    EXPECT_EQ(SolvingStep::fromShorthand(u";e@(1/1:A);;"), SolvingStep(Action::change({1, 1}, q(u"A"))));
    // A value holding a raw ";" (as older versions wrote it) splits the step.
    EXPECT_EQ(SolvingStep::fromShorthand(u"e@(1/1:A;B)"), (SolvingStep {Action::change({1, 1}, q(u"A")), Action::unknown(q(u"B)"))}));
    // A raw control character makes its piece unreadable, as it always has.
    EXPECT_EQ(SolvingStep::fromShorthand(u"e@(1/1:A\tB);/"), SolvingStep(Action::startTimer()));
    EXPECT_FALSE(SolvingStep::fromShorthand(u"e@(1/1:A\nB)").has_value());
    // When the one piece is unreadable the result is nothing, not a step without actions.
    EXPECT_FALSE(SolvingStep::fromShorthand(u"e@(3-0:A)").has_value());
}

TEST(StepShorthandTest, TimerQueriesScanEveryAction)
{
    // Both timer actions stand behind a change, so a query that looked at the first action alone
    // would miss them. Opening a session in SolvingHistory is different and goes by the first
    // action.
    const SolvingStep step {Action::change({0, 0}, q(u"A")), Action::stopTimer(), Action::resetTimer()};
    EXPECT_TRUE(step.stopsTimer());
    EXPECT_TRUE(step.resetsTimer());
    EXPECT_FALSE(step.startsTimer());
    EXPECT_TRUE((SolvingStep {Action::reset(), Action::startTimer()}).startsTimer());
    EXPECT_FALSE(SolvingStep().stopsTimer());
}

TEST(StepShorthandTest, RetiredNavigationCodes)
{
    const auto &codes = Action::retiredNavigationActionCodes();
    EXPECT_EQ(codes, (QSet<QChar> {u'j', u'['}));
    // Retired codes have no kind of their own. They parse as unknown actions, and a caller
    // recognises them by looking up the first character of the kept text in this set.
    const auto parsed = SolvingStep::fromShorthand(u"[@(2/2)");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->actions().first().kind(), Kind::unknown);
    EXPECT_TRUE(codes.contains(parsed->actions().first().unknownText().front()));
}

TEST(SolvingStepJsonTest, StepForm)
{
    const SolvingStep step(Action::change({3, 0}, q(u"A")));
    // With no serial number set, the "s" member is left out rather than written as null.
    EXPECT_EQ(Json(step).dump(), R"j({"a":["e@(3/0:A)"]})j");

    SolvingStep withSerial {Action::stopTimer(), Action::reveal({{1, 2}})};
    // The largest 64-bit unsigned value shows that the number stays an integer throughout; passed
    // through a double it would round up to 18446744073709551616.
    withSerial.setServerSerialNumber(18446744073709551615ULL);
    EXPECT_EQ(Json(withSerial).dump(), R"j({"a":["\\","s@(1/2)"],"s":18446744073709551615})j");
    EXPECT_EQ(Json::parse(Json(withSerial).dump()).get<SolvingStep>(), withSerial);
    // A null serial number reads the same as a missing one, and an empty action list is valid here
    // although empty shorthand is not.
    EXPECT_EQ(Json::parse(R"j({"a":[],"s":null})j").get<SolvingStep>(), SolvingStep());
}

TEST(SolvingStepJsonTest, DecodingFailuresNameThePlace)
{
    struct Case
    {
        const char *json;
        KTDecodingError::Kind kind;
        QStringList path;
        const char16_t *description; // empty: not compared
    };
    // A missing "a" is reported at the step itself, hence the empty path, while a bad entry is
    // reported by its index. The text "e@(1-1)" would merely be skipped by
    // SolvingStep::fromShorthand, but here it fails the step. A negative serial number counts as
    // corrupted data and not as a wrong type, since it is a number that the unsigned field cannot
    // hold.
    const Case cases[] = {
        {R"({"s":1})", KTDecodingError::Kind::keyNotFound, {}, u""},
        {R"j({"a":"e@(1/1)"})j", KTDecodingError::Kind::typeMismatch, {QStringLiteral("a")}, u""},
        {R"({"a":["/",""]})", KTDecodingError::Kind::dataCorrupted, {QStringLiteral("a"), QStringLiteral("Index 1")}, u"Empty shorthand string"},
        {R"j({"a":["e@(1-1)"]})j", KTDecodingError::Kind::dataCorrupted, {QStringLiteral("a"), QStringLiteral("Index 0")}, u"Malformed position: 1-1"},
        {R"({"a":[3]})", KTDecodingError::Kind::typeMismatch, {QStringLiteral("a"), QStringLiteral("Index 0")}, u""},
        {R"({"a":[],"s":-1})", KTDecodingError::Kind::dataCorrupted, {QStringLiteral("s")}, u""},
    };
    for (const Case &c : cases) {
        try {
            (void)Json::parse(c.json).get<SolvingStep>();
            // Adds a failure but lets the loop go on, so one wrongly accepted text does not hide
            // the cases after it.
            ADD_FAILURE() << c.json << " decoded";
        } catch (const KTDecodingError &error) {
            EXPECT_EQ(error.kind(), c.kind) << c.json;
            EXPECT_EQ(error.codingPath(), c.path) << c.json;
            if (*c.description) {
                EXPECT_EQ(s(error.debugDescription()), s(q(c.description))) << c.json;
            }
        }
    }
    // A JSON action string may hold escaped control characters; the grammar takes them as they are.
    EXPECT_EQ(Json::parse(R"j("e@(1/1:A\tB)")j").get<Action>(), Action::change({1, 1}, q(u"A\tB")));
}
