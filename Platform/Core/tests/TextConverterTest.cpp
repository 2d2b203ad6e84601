/*
 * Checks conversion between bytes and text, and the lookup of encodings by charset name, mostly
 * with tables whose rows each become a test of their own. Strict conversion answers nullopt for
 * input it cannot represent. Lossy conversion goes on and puts U+FFFD into decoded text or a
 * question mark into encoded bytes. Later tests cover round trips, UTF-8 validation, charsets
 * outside the known list and long input.
 */
#include <Platform/Core/Text/TextConverter.h>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using Strictness = TextConverter::Strictness;

namespace
{

// Builds the data value by value, so zero bytes are kept where a C string would end at them.
// Taking unsigned char lets constants such as 0xE9 stand in the braces without a narrowing error.
QByteArray bytes(std::initializer_list<unsigned char> values)
{
    QByteArray result;
    for (const unsigned char value : values)
        result.append(char(value));
    return result;
}

} // namespace

struct DecodeCase
{
    // Becomes part of the test's name, so it must be unique within its table and made of ASCII
    // letters and digits.
    const char *name;
    TextEncoding::Known encoding;
    QByteArray input;
    // nullopt means that strict decoding must refuse the input. An empty string is a success, as
    // the Empty row shows.
    std::optional<QString> strict;
    std::optional<QString> lossy;
};

class TextConverterDecode : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(TextConverterDecode, StrictAndLossy)
{
    const DecodeCase &c = GetParam();
    EXPECT_EQ(TextConverter::decode(c.input, c.encoding, Strictness::Strict), c.strict);
    EXPECT_EQ(TextConverter::decode(c.input, c.encoding, Strictness::Lossy), c.lossy);
}

// The lossy column fixes how many U+FFFD come out. Bytes that cannot form a sequence count one
// each: C0 AF gives two, ED A0 80 three and F4 90 80 80 four. A valid beginning that is cut short,
// E2 82, gives one in all. With UTF16 the byte order mark picks the order and is not part of the
// text. The little-endian bytes 3D D8 00 DE are the units D83D DE00, which pair up to U+1F600; a
// lone surrogate or an odd last byte becomes one U+FFFD.
INSTANTIATE_TEST_SUITE_P(TextConverter, TextConverterDecode,
    testing::Values(
        // The same bytes 0x80-0x9F are C1 controls in Latin-1 but punctuation in Windows-1252.
        DecodeCase {"Latin1Euro", TextEncoding::ISOLatin1, bytes({0x80, 0x93, 0xE9}), u"\u0080\u0093\u00E9"_s, u"\u0080\u0093\u00E9"_s},
        DecodeCase {"Windows1252Euro", TextEncoding::WindowsCP1252, bytes({0x80, 0x93, 0xE9}), u"\u20AC\u201C\u00E9"_s, u"\u20AC\u201C\u00E9"_s},
        DecodeCase {"MacRomanBullet", TextEncoding::MacOSRoman, bytes({0xA5, 0x8E, 0xD2}), u"\u2022\u00E9\u201C"_s, u"\u2022\u00E9\u201C"_s},
        DecodeCase {"AsciiHighByte", TextEncoding::ASCII, bytes({'a', 0xE9}), std::nullopt, u"a\uFFFD"_s},
        DecodeCase {"Utf8OutsideBmp", TextEncoding::UTF8, bytes({0xF0, 0x9F, 0x98, 0x80, 'x'}), u"\U0001F600x"_s, u"\U0001F600x"_s},
        DecodeCase {"Utf8Overlong", TextEncoding::UTF8, bytes({'a', 0xC0, 0xAF, 'b'}), std::nullopt, u"a\uFFFD\uFFFDb"_s},
        DecodeCase {"Utf8OverlongThreeBytes", TextEncoding::UTF8, bytes({0xE0, 0x80, 0xAF}), std::nullopt, u"\uFFFD\uFFFD\uFFFD"_s},
        DecodeCase {"Utf8EncodedSurrogate", TextEncoding::UTF8, bytes({0xED, 0xA0, 0x80}), std::nullopt, u"\uFFFD\uFFFD\uFFFD"_s},
        DecodeCase {"Utf8BeyondUnicode", TextEncoding::UTF8, bytes({0xF4, 0x90, 0x80, 0x80}), std::nullopt, u"\uFFFD\uFFFD\uFFFD\uFFFD"_s},
        DecodeCase {"Utf8Truncated", TextEncoding::UTF8, bytes({'a', 0xE2, 0x82}), std::nullopt, u"a\uFFFD"_s},
        DecodeCase {"Utf8LoneContinuation", TextEncoding::UTF8, bytes({0x80}), std::nullopt, u"\uFFFD"_s},
        DecodeCase {"Utf16BomLittleEndian", TextEncoding::UTF16, bytes({0xFF, 0xFE, 'h', 0, 'i', 0}), u"hi"_s, u"hi"_s},
        DecodeCase {"Utf16BomBigEndian", TextEncoding::UTF16, bytes({0xFE, 0xFF, 0, 'h', 0, 'i'}), u"hi"_s, u"hi"_s},
        DecodeCase {"Utf16LESurrogatePair", TextEncoding::UTF16LE, bytes({0x3D, 0xD8, 0x00, 0xDE}), u"\U0001F600"_s, u"\U0001F600"_s},
        DecodeCase {"Utf16BEUnpairedSurrogate", TextEncoding::UTF16BE, bytes({0xD8, 0x3D, 0, 'x'}), std::nullopt, u"\uFFFDx"_s},
        DecodeCase {"Utf16OddLength", TextEncoding::UTF16BE, bytes({0, 'h', 0}), std::nullopt, u"h\uFFFD"_s},
        DecodeCase {"Empty", TextEncoding::UTF8, QByteArray(), u""_s, u""_s}),
    [](const auto &info) { return std::string(info.param.name); });

struct EncodeCase
{
    const char *name;
    TextEncoding::Known encoding;
    QString input;
    std::optional<QByteArray> strict;
    // Not optional, unlike strict: lossy encoding has to produce bytes in every row.
    QByteArray lossy;
};

class TextConverterEncode : public testing::TestWithParam<EncodeCase>
{
};

TEST_P(TextConverterEncode, StrictAndLossy)
{
    const EncodeCase &c = GetParam();
    EXPECT_EQ(TextConverter::encode(c.input, c.encoding, Strictness::Strict), c.strict);
    EXPECT_EQ(TextConverter::encode(c.input, c.encoding, Strictness::Lossy), c.lossy);
    // canEncode must agree with strict encoding, so that a caller can ask first and rely on the
    // answer.
    EXPECT_EQ(TextConverter::canEncode(c.input, c.encoding), c.strict.has_value());
}

// The replacement counts characters, not UTF-16 units: U+1F600 takes two units but becomes a
// single question mark in ASCII. It is also written in the target encoding, so in UTF-16LE it
// takes the two bytes 3F 00. The euro sign has a byte in Windows-1252, 0x80, but none in Latin-1,
// which is why the same text passes in one row and fails strictly in the next.
INSTANTIATE_TEST_SUITE_P(TextConverter, TextConverterEncode,
    testing::Values(EncodeCase {"Windows1252Euro", TextEncoding::WindowsCP1252, u"5\u20AC"_s, bytes({'5', 0x80}), bytes({'5', 0x80})},
        EncodeCase {"Latin1LacksEuro", TextEncoding::ISOLatin1, u"5\u20AC\u00E9"_s, std::nullopt, bytes({'5', '?', 0xE9})},
        EncodeCase {"MacRomanBullet", TextEncoding::MacOSRoman, u"\u2022\u00E9"_s, bytes({0xA5, 0x8E}), bytes({0xA5, 0x8E})},
        EncodeCase {"AsciiOutsideBmp", TextEncoding::ASCII, u"a\U0001F600b"_s, std::nullopt, QByteArray("a?b")},
        EncodeCase {"Utf8OutsideBmp", TextEncoding::UTF8, u"\U0001F600"_s, bytes({0xF0, 0x9F, 0x98, 0x80}), bytes({0xF0, 0x9F, 0x98, 0x80})},
        EncodeCase {"Utf8UnpairedSurrogate", TextEncoding::UTF8, QString(QChar(0xD83D)) + u'x', std::nullopt, QByteArray("?x")},
        EncodeCase {"Utf16BEOutsideBmp", TextEncoding::UTF16BE, u"\U0001F600"_s, bytes({0xD8, 0x3D, 0xDE, 0x00}), bytes({0xD8, 0x3D, 0xDE, 0x00})},
        EncodeCase {"Utf16LEUnpairedSurrogate", TextEncoding::UTF16LE, QString(QChar(0xDE00)), std::nullopt, bytes({'?', 0})}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextConverter, RoundTripsOutsideTheBasicPlane)
{
    const QString text = u"Grid \U0001D11E \u00E9 \U0001F600"_s;
    // For plain UTF16 the name leaves the byte order open, so decode has to understand whatever
    // order encode chose.
    for (const TextEncoding::Known encoding : {TextEncoding::UTF8, TextEncoding::UTF16, TextEncoding::UTF16BE, TextEncoding::UTF16LE}) {
        const std::optional<QByteArray> encoded = TextConverter::encode(text, encoding);
        // Ends the test before the dereference below, which is undefined for an empty optional.
        ASSERT_TRUE(encoded) << encoding;
        EXPECT_EQ(TextConverter::decode(*encoded, encoding), text) << encoding;
    }
}

TEST(TextConverter, Utf8Validation)
{
    EXPECT_TRUE(TextConverter::isValidUTF8(QByteArray("plain")));
    // A complete two-byte sequence: (0x03 << 6) | 0x29 = 0xE9.
    EXPECT_TRUE(TextConverter::isValidUTF8(bytes({0xC3, 0xA9})));
    // C3 announces a second byte that never comes.
    EXPECT_FALSE(TextConverter::isValidUTF8(bytes({0xC3})));
    // The bits give (0x01 << 6) | 0x3F = 0x7F, which fits in one byte, so the two-byte form is not
    // allowed.
    EXPECT_FALSE(TextConverter::isValidUTF8(bytes({0xC1, 0xBF}))); // overlong
}

struct NameCase
{
    const char *name;
    const char16_t *charset;
    // nullopt means that the name is found but is not one of the Known values. A name that is not
    // found at all gives no TextEncoding in the first place.
    std::optional<TextEncoding::Known> known;
};

class TextEncodingNames : public testing::TestWithParam<NameCase>
{
};

TEST_P(TextEncodingNames, FindKnownEncodings)
{
    const std::optional<TextEncoding> encoding = TextEncoding::fromIANAName(QString::fromUtf16(GetParam().charset));
    ASSERT_TRUE(encoding);
    EXPECT_EQ(encoding->known(), GetParam().known);
}

// Case and aliases must not matter: utf-8 and UTF8 give the same value, as do iso-8859-1 and
// latin1. Shift_JIS and koi8-r are found without a Known value.
INSTANTIATE_TEST_SUITE_P(TextConverter, TextEncodingNames,
    testing::Values(NameCase {"Utf8", u"utf-8", TextEncoding::UTF8}, NameCase {"Utf8Upper", u"UTF8", TextEncoding::UTF8},
        NameCase {"Latin1", u"iso-8859-1", TextEncoding::ISOLatin1}, NameCase {"Latin1Alias", u"latin1", TextEncoding::ISOLatin1},
        NameCase {"Windows1252", u"windows-1252", TextEncoding::WindowsCP1252}, NameCase {"Macintosh", u"macintosh", TextEncoding::MacOSRoman},
        NameCase {"XMacRoman", u"x-mac-roman", TextEncoding::MacOSRoman}, NameCase {"UsAscii", u"us-ascii", TextEncoding::ASCII},
        NameCase {"ShiftJis", u"Shift_JIS", std::nullopt}, NameCase {"Koi8R", u"koi8-r", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextConverter, UnknownCharsetNamesAreRefused)
{
    // Two of these begin with a valid name, followed by a non-ASCII letter or by a newline and a
    // NUL. A lookup that dropped such characters, or stopped at them, could take them for utf-8.
    for (const QString &name : {u""_s, u"  "_s, u"no-such-charset"_s, u"utf-8\u00E9"_s, u"utf 8"_s, QString(u"utf-8\n"_s + QChar(0) + u"x"_s)})
        EXPECT_FALSE(TextEncoding::fromIANAName(name)) << name.toStdString();
}

TEST(TextConverter, OtherCharsetsConvert)
{
    const std::optional<TextEncoding> koi8 = TextEncoding::fromIANAName(u"koi8-r"_s);
    ASSERT_TRUE(koi8);
    // KOI8-R uses one byte per character, so two bytes give two letters.
    EXPECT_EQ(TextConverter::decode(bytes({0xE4, 0xC1}), *koi8), u"\u0414\u0430"_s);
    const std::optional<TextEncoding> shiftJis = TextEncoding::fromIANAName(u"shift_jis"_s);
    ASSERT_TRUE(shiftJis);
    const std::optional<QByteArray> encoded = TextConverter::encode(u"\u65E5\u672C"_s, *shiftJis);
    ASSERT_TRUE(encoded);
    // Only the round trip is checked here; the Shift_JIS bytes themselves are not compared.
    EXPECT_EQ(TextConverter::decode(*encoded, *shiftJis), u"\u65E5\u672C"_s);
}

TEST(TextConverter, LongInputsCrossTheWorkingBuffer)
{
    // Each repeat is a two-byte and a four-byte character in UTF-8, so 5000 repeats make 30000
    // bytes. With mixed widths, the edge of a working buffer can fall inside a character or a
    // surrogate pair, which must not be damaged.
    const QString text = u"\u00E9\U0001F600"_s.repeated(5000);
    const std::optional<QByteArray> encoded = TextConverter::encode(text, TextEncoding::UTF8);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->size(), 5000 * 6);
    EXPECT_EQ(TextConverter::decode(*encoded, TextEncoding::UTF8), text);
}
