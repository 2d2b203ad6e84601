/*
 * Pins the percent-encoding functions, their decoders and the key/value parser to exact output
 * strings. Three parameterised suites each take a table of rows, and one test body runs a row
 * through both names of each function, the plain one and its kt-prefixed twin, so the two must
 * agree. Separate tests add short samples, read one kept set directly, and send a pair through the
 * form encoder and back through the parser. The tests share no changing state, so they can run in
 * any order.
 */
#include <KTWebClientCore/Encodings/KTWebEncodings.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// Every printable ASCII character, in order, to pin each kept set down exactly.
const QString printableASCII = u" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"_s;
const QString loneSurrogate = u"a "_s + QChar(0xD800) + u"b"_s;

} // namespace

// Each row: one text through each of the five text encoders.
struct TextEncodingCase
{
    // Becomes the suffix of the test's name through the lambda at the end of the table, so
    // GoogleTest needs it to be unique in the suite and made of letters, digits or underscores.
    const char *name;
    QString text;
    QString urlQuery;
    QString parameterValue;
    QString rfc5849;
    // Spaces, accents and format characters pass through here. Of the control characters in the
    // table, tab, line feed and carriage return are escaped, while U+0001, U+007F and U+0085 stay
    // raw.
    QString rfc3986Reserved;
    // A space becomes "+", so a literal "+" has to become %2B. Accented letters stay raw, but
    // control and format characters are escaped as UTF-8 bytes: U+200B gives %E2%80%8B.
    QString wwwForm;
};

class TextEncodingTest : public testing::TestWithParam<TextEncodingCase>
{
};

TEST_P(TextEncodingTest, Encodes)
{
    const TextEncodingCase &c = GetParam();
    EXPECT_EQ(stringEncodedForURLQuery(c.text), c.urlQuery);
    EXPECT_EQ(ktStringEncodedForURLQuery(c.text), c.urlQuery);
    EXPECT_EQ(stringEncodedForURLParameterValue(c.text), c.parameterValue);
    EXPECT_EQ(ktStringEncodedForURLParameterValue(c.text), c.parameterValue);
    EXPECT_EQ(stringEncodedForRFC5849PercentEncoding(c.text), c.rfc5849);
    EXPECT_EQ(ktStringEncodedForRFC5849PercentEncoding(c.text), c.rfc5849);
    EXPECT_EQ(stringEncodedForRFC3986ReservedCharacters(c.text), c.rfc3986Reserved);
    EXPECT_EQ(ktStringEncodedForRFC3986ReservedCharacters(c.text), c.rfc3986Reserved);
    EXPECT_EQ(stringEncodedForWWWFormURLEncoding(c.text), c.wwwForm);
    EXPECT_EQ(ktStringEncodedForWWWFormURLEncoding(c.text), c.wwwForm);
}

// "a b+c&d" shows the split between the encoders: the query keeps "+" and "&", while the parameter
// value turns them into %2B and %26. An existing escape gets no special treatment, so "50%25"
// becomes "50%2525" and encoding twice changes the text twice. With an unpaired surrogate the
// whole input comes back as it was, even the space that would otherwise be escaped.
INSTANTIATE_TEST_SUITE_P(Texts, TextEncodingTest,
    testing::Values(TextEncodingCase {"Empty", QString(), QString(), QString(), QString(), QString(), QString()},
        TextEncodingCase {"PrintableASCII", printableASCII,
            u"%20!%22%23$%25&'()*+,-./0123456789:;%3C=%3E?@ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~"_s,
            u"%20!%22%23%24%25%26'()*%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~"_s,
            u"%20%21%22%23%24%25%26%27%28%29%2A%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~"_s,
            u" %21%22%23%24%25%26%27%28%29%2A%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~"_s,
            u"+!%22%23$%25%26'()*%2B,-.%2F0123456789:;%3C%3D%3E%3F@ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~"_s},
        TextEncodingCase {"FormSample", u"a b+c&d"_s, u"a%20b+c&d"_s, u"a%20b%2Bc%26d"_s, u"a%20b%2Bc%26d"_s, u"a b%2Bc%26d"_s, u"a+b%2Bc%26d"_s},
        TextEncodingCase {"Latin1AndAccents", u"caf\u00E9 \u00FC"_s, u"caf%C3%A9%20%C3%BC"_s, u"caf%C3%A9%20%C3%BC"_s, u"caf%C3%A9%20%C3%BC"_s,
            u"caf\u00E9 \u00FC"_s, u"caf\u00E9+\u00FC"_s},
        TextEncodingCase {"OutsideTheBMP", u"\U0001F600x"_s, u"%F0%9F%98%80x"_s, u"%F0%9F%98%80x"_s, u"%F0%9F%98%80x"_s, u"\U0001F600x"_s, u"\U0001F600x"_s},
        TextEncodingCase {"ControlCharacters", u"a\tb\nc\rd\u0001\u007F\u0085"_s, u"a%09b%0Ac%0Dd%01%7F%C2%85"_s, u"a%09b%0Ac%0Dd%01%7F%C2%85"_s,
            u"a%09b%0Ac%0Dd%01%7F%C2%85"_s, u"a%09b%0Ac%0Dd\u0001\u007F\u0085"_s, u"a%09b%0Ac%0Dd%01%7F%C2%85"_s},
        TextEncodingCase {"FormatCharacters", u"x\u200By\uFEFFz\U000E0001\u00AD"_s, u"x%E2%80%8By%EF%BB%BFz%F3%A0%80%81%C2%AD"_s,
            u"x%E2%80%8By%EF%BB%BFz%F3%A0%80%81%C2%AD"_s, u"x%E2%80%8By%EF%BB%BFz%F3%A0%80%81%C2%AD"_s, u"x\u200By\uFEFFz\U000E0001\u00AD"_s,
            u"x%E2%80%8By%EF%BB%BFz%F3%A0%80%81%C2%AD"_s},
        TextEncodingCase {"RightToLeftText", u"\u05E9\u05DC\u05D5\u05DD \u0627"_s, u"%D7%A9%D7%9C%D7%95%D7%9D%20%D8%A7"_s,
            u"%D7%A9%D7%9C%D7%95%D7%9D%20%D8%A7"_s, u"%D7%A9%D7%9C%D7%95%D7%9D%20%D8%A7"_s, u"\u05E9\u05DC\u05D5\u05DD \u0627"_s,
            u"\u05E9\u05DC\u05D5\u05DD+\u0627"_s},
        TextEncodingCase {"AlreadyEncoded", u"50%25"_s, u"50%2525"_s, u"50%2525"_s, u"50%2525"_s, u"50%2525"_s, u"50%2525"_s},
        TextEncodingCase {"UnpairedSurrogateIsGivenBack", loneSurrogate, loneSurrogate, loneSurrogate, loneSurrogate, loneSurrogate, loneSurrogate}),
    [](const testing::TestParamInfo<TextEncodingCase> &info) { return std::string(info.param.name); });

TEST(KTWebEncodingsTest, SamplesOfEachEncoder)
{
    EXPECT_EQ(stringEncodedForURLQuery(u"a b#c"_s), u"a%20b%23c"_s);
    EXPECT_EQ(stringEncodedForURLQuery(u"50%"_s), u"50%25"_s);
    // A query may hold its own delimiters, so these stay raw. The parameter value encoder escapes
    // the same six, for instance "&" as %26, because there they would end the value.
    EXPECT_EQ(stringEncodedForURLQuery(u"/?&=:@"_s), u"/?&=:@"_s);
    EXPECT_EQ(stringEncodedForRFC3986ReservedCharacters(u"a b/c"_s), u"a b%2Fc"_s);
    EXPECT_EQ(stringEncodedForURLParameterValue(u"a+b"_s), u"a%2Bb"_s);
    // This encoder escapes "*" and keeps "~"; the parameter value encoder keeps both.
    EXPECT_EQ(stringEncodedForRFC5849PercentEncoding(u"a*b~"_s), u"a%2Ab~"_s);
    // The text form encoder keeps "*", unlike wwwFormURLEncodedString for bytes, which gives %2A.
    // The two can't be swapped for each other.
    EXPECT_EQ(stringEncodedForWWWFormURLEncoding(u"x:y(1)*"_s), u"x:y(1)*"_s);
    EXPECT_EQ(kApplicationWWWFormURLEncodedType, u"application/x-www-form-urlencoded"_s);
}

TEST(KTWebEncodingsTest, RFC3986KeptSet)
{
    // The set lists what encoding leaves alone, so a character missing from it is one that gets
    // escaped. "%" must be missing, or existing escapes could not be told from literal text.
    const KTCharacterSet kept = ktAllowedCharacterSetForRFC3986Encoding();
    for (const QChar c : u":/?#[]@!$&'()*+,;=\n\r\t<>\"\\^`{}|%"_s) {
        EXPECT_FALSE(kept.contains(c.unicode())) << int(c.unicode());
    }
    // NUL, U+0001 and U+007F count as kept too, which matches the raw control characters in the
    // table above. The list uses char32_t because U+1F600 doesn't fit in one QChar.
    for (char32_t c : {U' ', U'\0', U'\x01', U'\x7F', U'a', U'~', U'-', U'\u00E9', U'\U0001F600'}) {
        EXPECT_TRUE(kept.contains(c)) << quint32(c);
    }
}

struct DecodingCase
{
    const char *name;
    QString text;
    QString wwwForm;
    QString rfc5849;
};

class TextDecodingTest : public testing::TestWithParam<DecodingCase>
{
};

// The two decoders differ in "+": the form decoder reads it as a space, the RFC 5849 decoder
// leaves it alone.
TEST_P(TextDecodingTest, Decodes)
{
    const DecodingCase &c = GetParam();
    EXPECT_EQ(stringDecodedFromWWWFormURLEncoding(c.text), c.wwwForm);
    EXPECT_EQ(ktStringDecodedFromWWWFormURLEncoding(c.text), c.wwwForm);
    EXPECT_EQ(stringDecodedFromRFC5849PercentEncoding(c.text), c.rfc5849);
    EXPECT_EQ(ktStringDecodedFromRFC5849PercentEncoding(c.text), c.rfc5849);
}

// A text with a broken escape keeps its escapes and raises no error. The form decoder has still
// replaced "+" by then, so "a+%2" gives "a %2". A lone %C3 is a lead byte with nothing after it,
// not valid UTF-8, and is treated the same way. Hex digits may be in either case, and %00 becomes
// a real null character inside the string.
INSTANTIATE_TEST_SUITE_P(Texts, TextDecodingTest,
    testing::Values(DecodingCase {"Empty", QString(), QString(), QString()}, DecodingCase {"Plain", u"abc"_s, u"abc"_s, u"abc"_s},
        DecodingCase {"PlusAndPercent", u"a+b%20c"_s, u"a b c"_s, u"a+b c"_s},
        DecodingCase {"LowerAndUpperHex", u"%c3%A9%E2%82%ac"_s, u"\u00E9\u20AC"_s, u"\u00E9\u20AC"_s},
        DecodingCase {"OutsideTheBMP", u"%F0%9F%98%80"_s, u"\U0001F600"_s, u"\U0001F600"_s},
        DecodingCase {"NonASCIIBesideEscapes", u"\u00E9%20\u05E9"_s, u"\u00E9 \u05E9"_s, u"\u00E9 \u05E9"_s},
        DecodingCase {"TrailingPercent", u"100%"_s, u"100%"_s, u"100%"_s}, DecodingCase {"ShortEscape", u"a+%2"_s, u"a %2"_s, u"a+%2"_s},
        DecodingCase {"NotHex", u"%zz+"_s, u"%zz "_s, u"%zz+"_s}, DecodingCase {"NotUTF8", u"a+%C3"_s, u"a %C3"_s, u"a+%C3"_s},
        DecodingCase {"EncodedNull", u"a%00b"_s, u"a\u0000b"_s, u"a\u0000b"_s}),
    [](const testing::TestParamInfo<DecodingCase> &info) { return std::string(info.param.name); });

TEST(KTWebEncodingsTest, KeyValueParsing)
{
    EXPECT_TRUE(keyValueDictionaryFromURLEncodedString(QString()).isEmpty());
    // A name maps to the list of its values in order, so the repeated "a" holds 1 and 2. "b" has
    // no "=" and is dropped, "=x" is stored under the empty name, and "c=" keeps an empty value.
    const KTURLEncodedParameters expected {{u"a"_s, {u"1"_s, u"2"_s}}, {QString(), {u"x"_s}}, {u"c"_s, {QString()}}};
    EXPECT_EQ(keyValueDictionaryFromURLEncodedString(u"a=1&a=2&b&=x&c="_s), expected);
    EXPECT_EQ(ktKeyValueDictionaryFromURLEncodedString(u"q=a+b%20c"_s), (KTURLEncodedParameters {{u"q"_s, {u"a b c"_s}}}));
    EXPECT_EQ(keyValueDictionaryFromURLEncodedString(u"k=100%"_s), (KTURLEncodedParameters {{u"k"_s, {u"100%"_s}}}));
    // Splitting comes before decoding, so the %3D stays part of the name "x=y". Text after a
    // second raw "=" is lost ("a=b=c" gives "b"), and the empty piece between the two "&" is
    // skipped.
    EXPECT_EQ(
        keyValueDictionaryFromURLEncodedString(u"a=b=c&&x%3Dy=%F0%9F%98%80"_s), (KTURLEncodedParameters {{u"a"_s, {u"b"_s}}, {u"x=y"_s, {u"\U0001F600"_s}}}));
    // Encoding then parsing gives the pairs back.
    const QString name = u"n\u00E4me &=+"_s;
    const QString value = u"v\u200B\U0001F600\t%"_s;
    EXPECT_EQ(keyValueDictionaryFromURLEncodedString(stringEncodedForWWWFormURLEncoding(name) + u'=' + stringEncodedForWWWFormURLEncoding(value)),
        (KTURLEncodedParameters {{name, {value}}}));
}

struct ByteEncodingCase
{
    const char *name;
    QByteArray bytes;
    // Spaces become %20 and "~" becomes %7E, although the text encoders keep "~".
    QString url;
    QString wwwForm;
    // Differs from the url column in keeping "~"; "*" is escaped in both.
    QString rfc5849;
};

class ByteEncodingTest : public testing::TestWithParam<ByteEncodingCase>
{
};

TEST_P(ByteEncodingTest, Encodes)
{
    const ByteEncodingCase &c = GetParam();
    EXPECT_EQ(urlEncodedString(c.bytes), c.url);
    EXPECT_EQ(ktStringEncodedForURLEncoding(c.bytes), c.url);
    EXPECT_EQ(wwwFormURLEncodedString(c.bytes), c.wwwForm);
    EXPECT_EQ(ktStringEncodedForWWWFormURLEncoding(c.bytes), c.wwwForm);
    EXPECT_EQ(rfc5849EncodedString(c.bytes), c.rfc5849);
    EXPECT_EQ(ktStringWithRFC5849PercentEncoding(c.bytes), c.rfc5849);
}

// Bytes need not be valid UTF-8: each byte outside the kept set gets its own escape, so C3 00 FF
// becomes %C3%00%FF. That row passes the length 3 because a plain C string would end at the null
// byte.
INSTANTIATE_TEST_SUITE_P(Bytes, ByteEncodingTest,
    testing::Values(ByteEncodingCase {"Empty", QByteArray(), QString(), QString(), QString()},
        ByteEncodingCase {"TildeSpaceX", "~ x", u"%7E%20x"_s, u"%7E+x"_s, u"~%20x"_s},
        ByteEncodingCase {"KeptPunctuation", "a-b.c_d*", u"a-b.c_d%2A"_s, u"a-b.c_d%2A"_s, u"a-b.c_d%2A"_s},
        ByteEncodingCase {"HighAndNullBytes", QByteArray("\xC3\x00\xFF", 3), u"%C3%00%FF"_s, u"%C3%00%FF"_s, u"%C3%00%FF"_s},
        ByteEncodingCase {"UTF8OfAnEmoji", "\xF0\x9F\x98\x80", u"%F0%9F%98%80"_s, u"%F0%9F%98%80"_s, u"%F0%9F%98%80"_s}),
    [](const testing::TestParamInfo<ByteEncodingCase> &info) { return std::string(info.param.name); });
