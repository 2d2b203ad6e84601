// The scanner that reads outside JSON, against nlohmann's parser, which read it before: the same documents
// accepted with the same values, the same refused, and the same reasons given for a refusal.

#include "JsonScanReference.h"

#include <VantrelFoundation/Model/OutsideJSON_p.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

using namespace std::string_literals;
using jsonscanreference::parsed;
using jsonscanreference::scanned;

namespace
{

// Gives a text event as EventLine::addText() writes it, less the closing space, which accepted()
// puts back: s("d") is "s1:d". The size counts bytes and not letters, so the two-byte \xC3\xA9
// starts with "s2:". With the size in front, a text that holds spaces or event letters cannot be
// mistaken for several events.
std::string s(std::string_view text)
{
    return "s" + std::to_string(text.size()) + ":" + std::string(text);
}

// The same for a member's key, marked "k" so that a key passed as a value, or the other way round,
// changes the line.
std::string k(std::string_view text)
{
    return "k" + std::to_string(text.size()) + ":" + std::string(text);
}

// Goes through EventLine so that the expected digits are written by the same code as the
// scanner's. The last character is cut off because addDouble() ends with the space that accepted()
// adds again. The sign survives: d(0.0) and d(-0.0) differ, which the cases for negative zero and
// underflow rely on.
std::string d(double value)
{
    jsonscanreference::EventLine line;
    line.addDouble(value);
    return line.line().substr(0, line.line().size() - 1);
}

// Builds the line outcome() gives for an accepted document. The last event has a space after it
// too, as EventLine leaves one there: an empty array is "accepted: [ ] ", and without the final
// space no comparison would hold.
std::string accepted(std::initializer_list<std::string> events)
{
    std::string line = "accepted: ";
    for (const std::string &event : events)
        line += event + " ";
    return line;
}

// Both must match the words in outcome(). Events reported before a failure are dropped there, so
// these cases say nothing about how far a reading got before it stopped.
const std::string refused = "refused";
const std::string tooDeep = "too deep";

// A count of zero gives an empty text, which nestedObjects(1) depends on.
std::string repeated(const std::string &text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// Opens and closes the given number of levels with nothing inside: 3 gives "[[[]]]".
std::string nestedArrays(int levels)
{
    return repeated("[", levels) + repeated("]", levels);
}

// The innermost "{}" is a level of its own, so only levels - 1 members are wrapped around it: 3
// gives {"a":{"a":{}}}. Wrapping it the full number of times would put the limit cases one level
// off.
std::string nestedObjects(int levels)
{
    return repeated("{\"a\":", levels - 1) + "{}" + repeated("}", levels - 1);
}

// One document and the exact line both readers must give for it.
struct ScanCase
{
    // Becomes part of the test's name, so GoogleTest needs it to be letters and digits, and unique
    // within its suite.
    const char *name;
    // A std::string because some documents contain NUL bytes. Those have to be written with the s
    // suffix: a plain literal would be cut at its first NUL when converted.
    std::string data;
    std::string expected;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of ScanCase.
// Failure messages then show the case's name instead of the bytes of the struct.
void PrintTo(const ScanCase &c, std::ostream *out)
{
    *out << c.name;
}

class JsonScannerTest : public testing::TestWithParam<ScanCase>
{
};

} // namespace

// Each document is checked twice: against the line written out by hand, and against what
// nlohmann's parser gives now. The first notices a mistake that both readers share, the second a
// change in the parser's behaviour.
TEST_P(JsonScannerTest, ReadsAsTheParserDid)
{
    const ScanCase &c = GetParam();
    // An exact-size copy on the heap, so that reading past the end is caught.
    const auto copy = std::make_unique<char[]>(c.data.size());
    std::copy(c.data.begin(), c.data.end(), copy.get());
    // The size is passed along because the copy has no terminating NUL, and because a NUL inside
    // the data must not shorten the view.
    const std::string_view data(copy.get(), c.data.size());
    EXPECT_EQ(scanned(data), c.expected);
    EXPECT_EQ(scanned(data), parsed(data));
}

// A NUL counts as the end of the text, as it does in nlohmann's lexer. After a complete value it
// ends the document and what follows is ignored, but inside a list it leaves the list open, so
// "[1,\0]" is refused. The byte order mark is skipped only when its three bytes are complete, and
// it does not stand in for a value. Duplicate keys are both reported; choosing between them is
// left to the handler.
INSTANTIATE_TEST_SUITE_P(Structure, JsonScannerTest,
    testing::Values(ScanCase {"EmptyObject", "{}", accepted({"{", "}"})}, ScanCase {"EmptyArrayInWhitespace", " \t\r\n[ \n]\r\n ", accepted({"[", "]"})},
        ScanCase {"Members", R"({"a":[1,-2,true,false,null],"b":{"c":"d"},"e":{}})",
            accepted({"{", k("a"), "[", "u1", "i-2", "t", "f", "n", "]", k("b"), "{", k("c"), s("d"), "}", k("e"), "{", "}", "}"})},
        ScanCase {"DuplicateKeysBothPassed", R"({"a":1,"a":2})", accepted({"{", k("a"), "u1", k("a"), "u2", "}"})},
        ScanCase {"ScalarDocument", "  \"text\"  ", accepted({s("text")})}, ScanCase {"NumberDocument", "42", accepted({"u42"})},
        ScanCase {"ByteOrderMark", "\xEF\xBB\xBF[1]", accepted({"[", "u1", "]"})},
        ScanCase {"LongSpaceRuns", repeated(" ", 37) + "[" + repeated(" ", 20) + "1" + repeated(" ", 9) + "]" + repeated(" ", 17), accepted({"[", "u1", "]"})},
        ScanCase {"NulEndsTheText", "[1] \0 anything"s, accepted({"[", "u1", "]"})}, ScanCase {"Empty", "", refused},
        ScanCase {"OnlyWhitespace", " \n\t ", refused}, ScanCase {"ByteOrderMarkAlone", "\xEF\xBB\xBF", refused},
        ScanCase {"ByteOrderMarkCut", "\xEF\xBB[1]", refused}, ScanCase {"NulFirst", "\0[1]"s, refused}, ScanCase {"NulInsideAList", "[1,\0]"s, refused},
        ScanCase {"TrailingComma", "[1,]", refused}, ScanCase {"LeadingComma", "[,1]", refused}, ScanCase {"MissingComma", "[1 2]", refused},
        ScanCase {"MemberTrailingComma", R"({"a":1,})", refused}, ScanCase {"MissingColon", R"({"a" 1})", refused},
        ScanCase {"MissingMemberValue", R"({"a":})", refused}, ScanCase {"NumberKey", "{1:2}", refused}, ScanCase {"SingleQuotes", "{'a':1}", refused},
        ScanCase {"ArrayClosedAsObject", "[1}", refused}, ScanCase {"ObjectClosedAsArray", R"({"a":1])", refused}, ScanCase {"ExtraClosing", "[1]]", refused},
        ScanCase {"SecondValue", "{} {}", refused}, ScanCase {"TrailingWord", "[1] x", refused}, ScanCase {"TwoStrings", R"("a""b")", refused},
        ScanCase {"BlockComment", "/* note */ 1", refused}, ScanCase {"LineComment", "[1] // note", refused},
        ScanCase {"Literals", "[true,false,null]", accepted({"[", "t", "f", "n", "]"})}, ScanCase {"LiteralCut", "[tru]", refused},
        ScanCase {"LiteralCapitalised", "[True]", refused}, ScanCase {"LiteralRunOn", "[truex]", refused}, ScanCase {"NotANumber", "[NaN]", refused},
        ScanCase {"Infinity", "[Infinity]", refused}),
    [](const testing::TestParamInfo<ScanCase> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Strings, JsonScannerTest,
    testing::Values(ScanCase {"SimpleEscapes", R"(["\"\\\/\b\f\n\r\t"])", accepted({"[", s("\"\\/\b\f\n\r\t"), "]"})},
        ScanCase {"UnicodeEscapes", R"(["\u0041\u00e9\u20AC\uFFFF"])", accepted({"[", s("A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"), "]"})},
        ScanCase {"EscapedNul", R"(["a\u0000b"])", accepted({"[", s("a\0b"s), "]"})},
        ScanCase {"SurrogatePair", R"(["\ud83d\ude00"])", accepted({"[", s("\xF0\x9F\x98\x80"), "]"})},
        ScanCase {"SurrogatePairLastCodePoint", R"(["\uDBFF\uDFFF"])", accepted({"[", s("\xF4\x8F\xBF\xBF"), "]"})},
        ScanCase {"EscapedKey", R"({"a\tb":1})", accepted({"{", k("a\tb"), "u1", "}"})},
        ScanCase {"TextAroundEscapes", R"(["first part of a long text\nsecond part, with \"quotes\", \u00e9 and é"])",
            accepted({"[", s("first part of a long text\nsecond part, with \"quotes\", \xC3\xA9 and \xC3\xA9"), "]"})},
        ScanCase {"RawUTF8", "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xED\x9F\xBF\"]",
            accepted({"[", s("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xED\x9F\xBF"), "]"})},
        ScanCase {"Delete", "[\"\x7F\"]", accepted({"[", s("\x7F"), "]"})},
        ScanCase {"LongPlainText", "[\"" + repeated("abcdefgh", 9) + "\"]", accepted({"[", s(repeated("abcdefgh", 9)), "]"})},
        ScanCase {"LoneHighSurrogate", R"(["\ud800"])", refused}, ScanCase {"HighSurrogateThenText", R"(["\ud800x"])", refused},
        ScanCase {"HighSurrogateThenLetter", R"(["\ud800\u0041"])", refused}, ScanCase {"TwoHighSurrogates", R"(["\ud800\ud800"])", refused},
        ScanCase {"LoneLowSurrogate", R"(["\udc00"])", refused}, ScanCase {"ShortUnicodeEscape", R"(["\u12"])", refused},
        ScanCase {"BadHexDigit", R"(["\u12G4"])", refused}, ScanCase {"UnknownEscape", R"(["\x41"])", refused}, ScanCase {"RawTab", "[\"a\tb\"]", refused},
        ScanCase {"RawControl", "[\"a\x01\"]", refused}, ScanCase {"RawNul", "[\"a\0b\"]"s, refused}, ScanCase {"ContinuationByteFirst", "[\"\x80\"]", refused},
        ScanCase {"OverlongSlash", "[\"\xC0\xAF\"]", refused}, ScanCase {"OverlongThreeBytes", "[\"\xE0\x80\x80\"]", refused},
        ScanCase {"EncodedSurrogate", "[\"\xED\xA0\x80\"]", refused}, ScanCase {"BeyondUnicode", "[\"\xF4\x90\x80\x80\"]", refused},
        ScanCase {"InvalidLeadByte", "[\"\xF5\x80\x80\x80\"]", refused}, ScanCase {"SequenceCutByQuote", "[\"\xE2\x82\"]", refused},
        ScanCase {"ByteFF", "[\"\xFF\"]", refused}, ScanCase {"InvalidAfterEscape", "[\"\\n\xC3\"]", refused}),
    [](const testing::TestParamInfo<ScanCase> &info) { return std::string(info.param.name); });

// The event's letter shows which type was chosen. A whole number without a minus is "u" up to
// 18446744073709551615, one with a minus is "i" down to -9223372036854775808, and one step further
// on either side turns it into a double. Hence "-0" is the integer i0, which loses its sign, while
// "-0.0" is a double and keeps it. Too small a number becomes a signed zero, but too large a one
// refuses the document.
INSTANTIATE_TEST_SUITE_P(Numbers, JsonScannerTest,
    testing::Values(ScanCase {"Zero", "[0]", accepted({"[", "u0", "]"})}, ScanCase {"NegativeZero", "[-0]", accepted({"[", "i0", "]"})},
        ScanCase {"NegativeZeroFraction", "[-0.0]", accepted({"[", d(-0.0), "]"})},
        ScanCase {"Exponents", "[1.5e3,1E+2,2e-2,-3.25E-1]", accepted({"[", d(1500.0), d(100.0), d(0.02), d(-0.325), "]"})},
        ScanCase {"Fraction", "[0.1]", accepted({"[", d(0.1), "]"})},
        ScanCase {"LargestUnsigned", "[18446744073709551615]", accepted({"[", "u18446744073709551615", "]"})},
        ScanCase {"BeyondUnsigned", "[18446744073709551616]", accepted({"[", d(18446744073709551616.0), "]"})},
        ScanCase {"SmallestSigned", "[-9223372036854775808]", accepted({"[", "i-9223372036854775808", "]"})},
        ScanCase {"BelowSigned", "[-9223372036854775809]", accepted({"[", d(-9223372036854775809.0), "]"})},
        ScanCase {"NineteenDigits", "[9999999999999999999]", accepted({"[", "u9999999999999999999", "]"})},
        ScanCase {"ManyDigits", "[123456789012345678901234567890]", accepted({"[", d(123456789012345678901234567890.0), "]"})},
        ScanCase {"LargestDouble", "[1.7976931348623157e308]", accepted({"[", d(1.7976931348623157e308), "]"})},
        ScanCase {"Subnormal", "[4.9e-324]", accepted({"[", d(4.9e-324), "]"})},
        ScanCase {"UnderflowIsZero", "[1e-400,-1e-400]", accepted({"[", d(0.0), d(-0.0), "]"})}, ScanCase {"Overflow", "[1e400]", refused},
        ScanCase {"NegativeOverflow", "[-1e400]", refused}, ScanCase {"LeadingZero", "[01]", refused}, ScanCase {"NegativeLeadingZero", "[-01]", refused},
        ScanCase {"MinusAlone", "[-]", refused}, ScanCase {"PlusSign", "[+1]", refused}, ScanCase {"PointWithoutDigits", "[1.]", refused},
        ScanCase {"PointFirst", "[.5]", refused}, ScanCase {"ExponentWithoutDigits", "[1e]", refused}, ScanCase {"ExponentSignOnly", "[1e+]", refused},
        ScanCase {"NumberRunOn", "[1true]", refused}, ScanCase {"NumberThenNul", "1\0x"s, accepted({"u1"})}),
    [](const testing::TestParamInfo<ScanCase> &info) { return std::string(info.param.name); });

// Level 256 is the last one allowed, and opening level 257 stops the reading at once, so 257
// brackets that are not closed give "too deep" and not "refused". The first problem met decides:
// with an "x" after 100 brackets the document is refused, although more brackets than the limit
// allows follow. In the first case accepted() adds the space after each half, which is why both
// halves end without one.
INSTANTIATE_TEST_SUITE_P(Nesting, JsonScannerTest,
    testing::Values(ScanCase {"Arrays256Deep", nestedArrays(256), accepted({repeated("[ ", 255) + "[", repeated("] ", 255) + "]"})},
        ScanCase {"Arrays257Deep", nestedArrays(257), tooDeep}, ScanCase {"Objects257Deep", nestedObjects(257), tooDeep},
        ScanCase {"Unclosed257Deep", repeated("[", 257), tooDeep},
        ScanCase {"SyntaxErrorBeforeTheLimit", repeated("[", 100) + "x" + repeated("[", 200), refused}, ScanCase {"Unclosed", "[[1]", refused}),
    [](const testing::TestParamInfo<ScanCase> &info) { return std::string(info.param.name); });

// Each document breaks off inside or just after a different kind of token. The data has no
// terminator behind it, so every step that expects one more byte must check for the end first.
INSTANTIATE_TEST_SUITE_P(Truncated, JsonScannerTest,
    testing::Values(ScanCase {"InKey", R"({"ab)", refused}, ScanCase {"AfterKey", R"({"a")", refused}, ScanCase {"AfterColon", R"({"a":)", refused},
        ScanCase {"InText", R"(["abc)", refused}, ScanCase {"AfterBackslash", R"(["abc\)", refused}, ScanCase {"InUnicodeEscape", R"(["\u00)", refused},
        ScanCase {"BetweenSurrogates", R"(["\ud83d\)", refused}, ScanCase {"InMultibyte", "[\"\xF0\x9F\x98", refused}, ScanCase {"InLiteral", "[tr", refused},
        ScanCase {"InNumber", "[1.", refused}, ScanCase {"InExponent", "[1e", refused}, ScanCase {"AfterValue", "[1", refused},
        ScanCase {"OpenObject", "{", refused}),
    [](const testing::TestParamInfo<ScanCase> &info) { return std::string(info.param.name); });

// Every beginning of a document is read as the parser read it, whether it is a copy of its own size or the first
// bytes of the whole document (the rest must not be looked at).
TEST(JsonScannerPrefixTest, EveryBeginningReadsAsTheParserDid)
{
    // Holds a byte order mark, a two-byte letter, escaped quotes, a surrogate pair, whole,
    // negative and exponent numbers, literals and nested lists, so that the cuts fall inside each
    // of them. Only the three longest beginnings are complete: the one ending at the last brace,
    // and those with one or two of the spaces after it.
    const std::string document = "\xEF\xBB\xBF{\"title\": \"Caf\xC3\xA9 \\\"Noir\\\"\", \"size\": [15, -2, 1.5e2, 0],\n"
                                 "  \"answers\": [\"A\", null, [\"\\ud83d\\ude00\", \"X\"]], \"on\": true, \"off\": false}  ";
    // Runs up to and including the full size, so both the empty text and the whole document are
    // tried.
    for (size_t length = 0; length <= document.size(); ++length) {
        const std::string prefix = document.substr(0, length);
        const auto copy = std::make_unique<char[]>(length);
        std::copy(prefix.begin(), prefix.end(), copy.get());
        const std::string expected = parsed(prefix);
        // In a copy of exactly this size, a read past the end leaves the allocation, where a
        // memory checker can report it.
        EXPECT_EQ(scanned(std::string_view(copy.get(), length)), expected) << "first " << length << " bytes";
        // Here the bytes after the view are the rest of a valid document, so a scan that ran on
        // into them could accept a beginning that the parser refuses.
        EXPECT_EQ(scanned(std::string_view(document).substr(0, length)), expected) << "first " << length << " bytes";
    }
}

namespace
{

/** The reason the readers gave for refusing outside JSON before it was scanned: nlohmann's error, or the nesting. */
QString reasonGivenBefore(const std::string &data)
{
    // The handler pair is wrapped the way round that lets the depth check see each event before
    // the acceptor does.
    outsidejson::Acceptor acceptor;
    outsidejson::DepthLimited<nlohmann::json, outsidejson::Acceptor> limited(acceptor);
    bool parsed = false;
    QString detail;
    try {
        parsed = nlohmann::json::sax_parse(data.data(), data.data() + data.size(), &limited);
    } catch (const nlohmann::json::exception &error) {
        detail = QString::fromUtf8(error.what());
    }
    // The order decides which reason is given. A message from nlohmann comes first, then the
    // nesting, and the general words are left for a failure that has neither. Stopping at the
    // depth limit makes sax_parse() return false without an exception, so it must be asked for
    // before the general case.
    if (detail.isEmpty() && limited.tooDeep())
        detail = QStringLiteral("it is nested more than 256 levels deep");
    else if (detail.isEmpty() && !parsed)
        detail = QStringLiteral("it is damaged");
    // An accepted document has no detail and gives an empty string.
    return detail.isEmpty() ? QString() : QStringLiteral("The data is not valid JSON: ") + detail;
}

// A document to be refused, with a piece of the expected reason.
struct ReasonCase
{
    const char *name;
    std::string data;
    /** A part of nlohmann's message that shows it is the one meant. */
    const char *excerpt;
};

void PrintTo(const ReasonCase &c, std::ostream *out)
{
    *out << c.name;
}

class JsonRefusalReasonTest : public testing::TestWithParam<ReasonCase>
{
};

} // namespace

// The excerpt proves that the intended problem was met, and the comparison after it that the whole
// wording is unchanged. If parse() does not throw, the reason stays empty and the excerpt check
// fails, since no excerpt is empty.
TEST_P(JsonRefusalReasonTest, IsTheOneGivenBefore)
{
    const ReasonCase &c = GetParam();
    jsonscanreference::ScannerEvents handler;
    QString reason;
    try {
        // The size is given explicitly, so the view covers the whole string whatever bytes it
        // holds.
        outsidejson::parse(QByteArrayView(c.data.data(), qsizetype(c.data.size())), handler);
    } catch (const KTDecodingError &error) {
        EXPECT_EQ(error.kind(), KTDecodingError::Kind::dataCorrupted);
        reason = error.debugDescription();
    }
    EXPECT_TRUE(reason.contains(QString::fromUtf8(c.excerpt))) << reason.toStdString();
    EXPECT_EQ(reason, reasonGivenBefore(c.data));
}

// The excerpts are nlohmann's own wording, except for the nesting, so a library version that words
// its errors differently fails here even if both readers still agree. In
// SyntaxErrorBeforeTheNesting the "x" comes before the 300 levels, and the reason must be the
// invalid literal and not the depth.
INSTANTIATE_TEST_SUITE_P(Refusals, JsonRefusalReasonTest,
    testing::Values(ReasonCase {"TrailingComma", "[1,]", "syntax error while parsing value"}, ReasonCase {"LoneSurrogate", R"(["\udc00"])", "surrogate"},
        ReasonCase {"BadUTF8", "[\"\xC0\xAF\"]", "ill-formed UTF-8 byte"}, ReasonCase {"Overflow", "[1e400]", "number overflow"},
        ReasonCase {"TrailingWord", "{} x", "expected end of input"}, ReasonCase {"TooDeep", nestedArrays(257), "nested more than 256 levels deep"},
        ReasonCase {"SyntaxErrorBeforeTheNesting", "[x" + nestedArrays(300), "invalid literal"},
        ReasonCase {"Truncated", R"({"a": "b)", "missing closing quote"}),
    [](const testing::TestParamInfo<ReasonCase> &info) { return std::string(info.param.name); });
