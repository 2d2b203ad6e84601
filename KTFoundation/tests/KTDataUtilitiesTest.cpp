/*
 * Checks SHA-1 and HMAC-SHA1 digests, Base64 in both directions, hexadecimal text, decoding of
 * bytes to readable text, and hex dumps. Digests are compared as raw bytes turned to hex, and file
 * digests against the digest of the same bytes in memory. Failures show up in two ways: the file
 * functions return nullopt, while the decoders return an empty result.
 */
#include <KTFoundation/Encodings/KTDataUtilities.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

QByteArray bytesFromHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

struct DigestCase
{
    const char *name;
    QByteArray message;
    QByteArray key; // empty: plain SHA-1
    const char *expectedHex;
};

} // namespace

class Sha1Test : public testing::TestWithParam<DigestCase>
{
};

TEST_P(Sha1Test, MatchesPublishedVectors)
{
    const DigestCase &c = GetParam();
    // An empty key selects the plain digest, so this table cannot express an HMAC with an empty
    // key.
    const QByteArray digest = c.key.isEmpty() ? ktSHA1Signature(c.message) : ktHmacSHA1Signature(c.message, c.key);
    EXPECT_EQ(digest.size(), 20);
    // ktHexString writes capitals while the table is in lowercase, hence the conversion of the
    // expected text.
    EXPECT_EQ(ktHexString(digest), QString::fromLatin1(c.expectedHex).toUpper());
}

// FIPS 180 examples for SHA-1 and RFC 2202 test cases 1 to 7 for HMAC-SHA1.
INSTANTIATE_TEST_SUITE_P(Vectors, Sha1Test,
    testing::Values(DigestCase {"Sha1Empty", QByteArray(), {}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        DigestCase {"Sha1Abc", "abc", {}, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        DigestCase {"Sha1TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", {}, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        DigestCase {"Sha1MillionA", QByteArray(1000000, 'a'), {}, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        DigestCase {"Hmac1", "Hi There", QByteArray(20, '\x0b'), "b617318655057264e28bc0b6fb378c8ef146be00"},
        DigestCase {"Hmac2", "what do ya want for nothing?", "Jefe", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        DigestCase {"Hmac3", QByteArray(50, '\xdd'), QByteArray(20, '\xaa'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        DigestCase {
            "Hmac4", QByteArray(50, '\xcd'), bytesFromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        DigestCase {"Hmac5", "Test With Truncation", QByteArray(20, '\x0c'), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        DigestCase {"Hmac6", "Test Using Larger Than Block-Size Key - Hash Key First", QByteArray(80, '\xaa'), "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        DigestCase {"Hmac7", "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data", QByteArray(80, '\xaa'),
            "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"}),
    [](const testing::TestParamInfo<DigestCase> &info) { return std::string(info.param.name); });

TEST(KTDataUtilitiesTest, Base64OfDigests)
{
    EXPECT_EQ(ktBase64EncodedSHA1Signature(QByteArray()), u"2jmj7l5rSw0yVb/vlWAYkK/YBwk="_s);
    // Twenty bytes are six groups of three and two left over, which makes seven groups of four
    // characters, the last one padded.
    EXPECT_EQ(ktBase64EncodedSHA1Signature(QByteArray("abc")).size(), 28);
}

TEST(KTDataUtilitiesTest, FileDigests)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The accented letter puts a name outside ASCII through both the path and the URL form.
    const QString path = dir.filePath(u"f\u00E9.bin"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray content(200000, 'z');
    file.write(content);
    // Closing writes out QFile's buffer. Without it the functions, which open the file by its
    // path, could read fewer bytes than were written.
    file.close();
    EXPECT_EQ(ktBase64EncodedSHA1SignatureForFileAtRepresentedPath(path), ktBase64EncodedSHA1Signature(content));
    EXPECT_EQ(ktBase64EncodedSHA1SignatureForFile(QUrl::fromLocalFile(path)), ktBase64EncodedSHA1Signature(content));
    // A missing file, a directory and a URL that is not local all give nullopt, which differs from
    // the valid digest of an empty file.
    EXPECT_EQ(ktBase64EncodedSHA1SignatureForFileAtRepresentedPath(dir.filePath(u"missing"_s)), std::nullopt);
    EXPECT_EQ(ktBase64EncodedSHA1SignatureForFileAtRepresentedPath(dir.path()), std::nullopt);
    EXPECT_EQ(ktBase64EncodedSHA1SignatureForFile(QUrl(u"https://example.com/f"_s)), std::nullopt);
}

struct Base64Case
{
    const char *name;
    QString text;
    QByteArray expected;
};

class Base64DecodingTest : public testing::TestWithParam<Base64Case>
{
};

TEST_P(Base64DecodingTest, SkipsForeignCharactersAndRejectsBrokenGroups)
{
    // Both entry points must agree on each text. Rejected text gives empty bytes, the same as
    // valid empty text, so a caller cannot tell the two apart by the result.
    EXPECT_EQ(ktBase64Decoded(GetParam().text), GetParam().expected);
    EXPECT_EQ(ktDataWithBase64String(GetParam().text), GetParam().expected);
}

// Characters outside the alphabet are dropped before grouping, so the third case reduces to
// "aGVsbG8=". What is left must form full groups of four with at most two pads at the very end:
// "YQ" is too short, "Y===" holds six bits and so no whole byte, and "YQ==YQ==" goes on after its
// padding.
INSTANTIATE_TEST_SUITE_P(Texts, Base64DecodingTest,
    testing::Values(Base64Case {"Plain", u"aGVsbG8gd29ybGQ="_s, "hello world"}, Base64Case {"LineBreaksAndSpaces", u"aGVs\r\nbG8g d29y\tbGQ="_s, "hello world"},
        Base64Case {"OtherCharactersSkipped", u"aG\u00E9Vs!bG8*="_s, "hello"}, Base64Case {"TwoPads", u"YQ=="_s, "a"},
        Base64Case {"Empty", u""_s, QByteArray()}, Base64Case {"MissingPadding", u"YQ"_s, QByteArray()},
        Base64Case {"PadInTheMiddle", u"YQ==YQ=="_s, QByteArray()}, Base64Case {"ThreePads", u"Y==="_s, QByteArray()},
        Base64Case {"PadThenData", u"Y=Q="_s, QByteArray()}),
    [](const testing::TestParamInfo<Base64Case> &info) { return std::string(info.param.name); });

TEST(KTDataUtilitiesTest, Base64Texts)
{
    const QString text = u"caf\u00E9 "_s + QString::fromUcs4(U"\U0001F600");
    // The length is passed because the constructor would otherwise stop at the zero byte in the
    // middle.
    EXPECT_EQ(ktBase64EncodedString(QByteArray("\xff\x00\x10", 3)), u"/wAQ"_s);
    EXPECT_EQ(ktStringDecodedFromBase64String(ktBase64EncodedString(text)), text);
    // A lone surrogate has no UTF-8 form.
    EXPECT_EQ(ktBase64EncodedString(QString(QChar(0xD800))), QString());
    // Bytes that are not UTF-8.
    EXPECT_EQ(ktStringDecodedFromBase64String(ktBase64EncodedString(QByteArray("\xff\xfe\xfd"))), QString());
    // Dropping the space leaves nine characters, so the last group is incomplete and the whole
    // text is rejected.
    EXPECT_EQ(ktStringDecodedFromBase64String(u"not base64"_s), QString());
}

TEST(KTDataUtilitiesTest, HexStringAndReadableText)
{
    EXPECT_EQ(ktHexString(QByteArray()), QString());
    EXPECT_EQ(ktHexString(QByteArray("\x00\xab\x7f", 3)), u"00AB7F"_s);

    const QString text = u"h\u00E9llo "_s + QString::fromUcs4(U"\U0001F600");
    QByteArray utf16le("\xff\xfe", 2);
    // Iterates over UTF-16 units, so the emoji contributes two surrogates. The low byte goes first
    // to match the FF FE mark; the second loop swaps the order for FE FF.
    for (const QChar c : text)
        utf16le += char(c.unicode() & 0xFF), utf16le += char(c.unicode() >> 8);
    EXPECT_EQ(ktReadableString(utf16le), text);
    QByteArray utf16be("\xfe\xff", 2);
    for (const QChar c : text)
        utf16be += char(c.unicode() >> 8), utf16be += char(c.unicode() & 0xFF);
    EXPECT_EQ(ktReadableString(utf16be), text);
    EXPECT_EQ(ktReadableString(text.toUtf8()), text);
    // A lone E9 is an incomplete UTF-8 sequence, so the text is read as Latin 1, where that byte
    // is é.
    EXPECT_EQ(ktReadableString(QByteArray("caf\xe9")), u"caf\u00E9"_s);
    // An odd count after the mark is not UTF-16: read as Latin 1.
    EXPECT_EQ(ktReadableString(QByteArray("\xff\xfe\x41", 3)), u"\u00FF\u00FEA"_s);
}

TEST(KTDataUtilitiesTest, HexDump)
{
    EXPECT_EQ(ktDescriptionAsHexDump(QByteArray()), u"NSData 0 bytes:\n"_s);

    QByteArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty += char(i);
    // Each byte takes three columns and a row holds sixteen. The second row has four bytes, so
    // twelve missing ones times three gives the 36 spaces that keep the bar aligned. Rows are
    // separated by a newline, with none after the last.
    QString expected = u"NSData 20 bytes:\n"_s;
    for (int i = 0; i < 16; ++i)
        expected += QString::asprintf("%02X ", i);
    expected += u"| "_s + QString(16, u'.') + u'\n';
    expected += u"10 11 12 13 "_s + QString(36, u' ') + u"| ...."_s;
    EXPECT_EQ(ktDescriptionAsHexDump(twenty), expected);

    // In the text column 7F is kept as it is, while 80 becomes a dot.
    EXPECT_EQ(ktDescriptionAsHexDump(QByteArray("\x7f\x80 ~", 4)), u"NSData 4 bytes:\n7F 80 20 7E "_s + QString(36, u' ') + u"| \x7f. ~"_s);

    const QByteArray big(5000, 'A');
    const QString dump = ktDescriptionFromOffset(big, 0);
    EXPECT_TRUE(dump.startsWith(u"NSData 5000 bytes (showing bytes 0 through 4096):\n"_s));
    // The 4096 bytes shown fill 256 rows. One newline follows the header and 255 separate the
    // rows.
    EXPECT_EQ(dump.count(u'\n'), 256);
    // A negative offset counts from the end: 5000 - 16 = 4984, which leaves one full row.
    const QString tail = ktDescriptionFromOffset(big, -16);
    EXPECT_TRUE(tail.startsWith(u"NSData 5000 bytes (showing bytes 4984 through 5000):\n"_s));
    EXPECT_EQ(tail.count(u'\n'), 1);
    // Offsets beyond the data are clamped instead of reading outside it.
    EXPECT_EQ(ktDescriptionFromOffset(twenty, 100), u"NSData 20 bytes (showing bytes 20 through 20):\n"_s);
    // The offset lies before the start and is clamped to 0. All twenty bytes would need two rows
    // and a second newline, so the single one shows that the third argument shortens the dump.
    EXPECT_EQ(ktDescriptionFromOffset(twenty, -100, 1).count(u'\n'), 1);
}
