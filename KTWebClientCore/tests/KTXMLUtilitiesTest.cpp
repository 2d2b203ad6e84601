/*
 * Checks the helpers around XML parsing: finding the declared encoding, decoding bytes to text,
 * converting libxml2 errors, repairing markup with Tidy and removing forbidden characters.
 * Encoding names and forbidden characters are tested from tables of rows. The removal is also
 * compared with a slower reference function on generated texts. Two tests use very large inputs to
 * keep nesting depth and running time under control. Apart from constant tables, the tests share
 * nothing and can run in any order.
 */
#include <KTWebClientCore/XML/KTXMLConstants.h>
#include <KTWebClientCore/XML/KTXMLDocument.h>
#include <KTWebClientCore/XML/KTXMLForbiddenCharacters.h>
#include <KTWebClientCore/XML/KTXMLUtilities.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::TextEncoding;

struct DeclarationCase
{
    const char *name;
    QByteArray bytes;
    // Holds nullopt when no name can be read, which is different from an empty name.
    std::optional<QString> declared;
    // The encoding chosen for the same bytes. It is UTF-8 wherever the row has no declared name.
    TextEncoding encoding;
};

class EncodingDeclarationTest : public testing::TestWithParam<DeclarationCase>
{
};

// Asks for the name and for the encoding separately, so a row shows whether the reading of the
// name or its mapping went wrong.
TEST_P(EncodingDeclarationTest, ReadsTheDeclaredName)
{
    const DeclarationCase &c = GetParam();
    EXPECT_EQ(KTXMLUtilities::encodingStringFromData(c.bytes), c.declared);
    EXPECT_EQ(KTXMLUtilities::encodingForData(c.bytes), c.encoding);
}

// White space may stand before the declaration and after the equals sign, while a space before the
// equals sign means that no name is found. An encoding attribute on an element is ignored. The
// UTF-16 row holds a two-byte mark and 25 characters of two bytes, 52 in all; the length is passed
// because the bytes contain zeros. Its digits 1 and 6 are written as \x31 and \x36, since a plain
// 1 after \0 would be read as part of an octal escape.
INSTANTIATE_TEST_SUITE_P(Declarations, EncodingDeclarationTest,
    testing::Values(DeclarationCase {"DoubleQuotes", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>", u"windows-1252"_s, TextEncoding::WindowsCP1252},
        DeclarationCase {"SingleQuotesAndLeadingSpace", "  \n<?xml version='1.0' encoding= 'ISO-8859-1'?><a/>", u"ISO-8859-1"_s, TextEncoding::ISOLatin1},
        DeclarationCase {"SpaceBeforeEquals", "<?xml version=\"1.0\" encoding =\"windows-1252\"?><a/>", std::nullopt, TextEncoding::UTF8},
        DeclarationCase {"NoDeclaration", "<a encoding=\"windows-1252\"/>", std::nullopt, TextEncoding::UTF8},
        DeclarationCase {"OnlyInsideTheDeclaration", "<?xml version=\"1.0\"?><a encoding=\"windows-1252\"/>", std::nullopt, TextEncoding::UTF8},
        DeclarationCase {"NoClosingQuote", "<?xml version=\"1.0\" encoding=\"utf-16", std::nullopt, TextEncoding::UTF8},
        DeclarationCase {"UTF16WithMark", QByteArray("\xFF\xFE<\0?\0x\0m\0l\0 \0e\0n\0c\0o\0d\0i\0n\0g\0=\0'\0U\0T\0F\0-\0\x31\0\x36\0'\0?\0>\0", 52),
            u"UTF-16"_s, TextEncoding::UTF16}),
    [](const testing::TestParamInfo<DeclarationCase> &info) { return std::string(info.param.name); });

struct NameCase
{
    const char *name;
    // Holds nullopt for a document that declares no encoding, which must map to UTF-8.
    std::optional<QString> encodingName;
    std::optional<QString> ianaName; // nullopt: the known encoding below
    // Read only when ianaName is absent. Rows that give an IANA name still fill it in, but the
    // value has no effect.
    TextEncoding::Known known;
};

class EncodingNameTest : public testing::TestWithParam<NameCase>
{
};

TEST_P(EncodingNameTest, MapsToAnEncoding)
{
    const NameCase &c = GetParam();
    // The result of fromIANAName is dereferenced at once, so a row may only use a name that this
    // function knows.
    const TextEncoding expected = c.ianaName ? *TextEncoding::fromIANAName(*c.ianaName) : TextEncoding(c.known);
    EXPECT_EQ(KTXMLUtilities::encodingFromEncodingString(c.encodingName), expected);
}

// Case does not matter, as US-ASCII and WINDOWS-1253 show, and aliases such as cp1252 and x-cp1250
// are accepted. Names without a mapping fall back to UTF-8. The iso-8859-15 row guards against a
// match on the beginning of the name, which would take it for iso-8859-1.
INSTANTIATE_TEST_SUITE_P(Names, EncodingNameTest,
    testing::Values(NameCase {"Absent", std::nullopt, std::nullopt, TextEncoding::UTF8}, NameCase {"UTF8", u"UTF-8"_s, std::nullopt, TextEncoding::UTF8},
        NameCase {"Latin1", u"iso-8859-1"_s, std::nullopt, TextEncoding::ISOLatin1},
        NameCase {"Latin15IsNotLatin1", u"iso-8859-15"_s, std::nullopt, TextEncoding::UTF8},
        NameCase {"ASCII", u"US-ASCII"_s, std::nullopt, TextEncoding::ASCII}, NameCase {"UTF16", u"utf-16le"_s, std::nullopt, TextEncoding::UTF16},
        NameCase {"CP1252", u"cp1252"_s, std::nullopt, TextEncoding::WindowsCP1252},
        NameCase {"Windows1251", u"windows-1251"_s, u"windows-1251"_s, TextEncoding::UTF8},
        NameCase {"Windows1253", u"WINDOWS-1253"_s, u"windows-1253"_s, TextEncoding::UTF8},
        NameCase {"Windows1254", u"windows-1254"_s, u"windows-1254"_s, TextEncoding::UTF8},
        NameCase {"Windows1250", u"x-cp1250"_s, u"windows-1250"_s, TextEncoding::UTF8}, NameCase {"Unknown", u"shift_jis"_s, std::nullopt, TextEncoding::UTF8}),
    [](const testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

TEST(KTXMLUtilitiesTest, DocumentTextFromData)
{
    // The byte 0x92 is a quotation mark in windows-1252, so it becomes U+2019. The declaration
    // stays in the text unchanged.
    EXPECT_EQ(KTXMLDocument::xmlTextFromData("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>it\x92s</a>"),
        u"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>it\u2019s</a>"_s);
    // Declared UTF-8 but not UTF-8: read as Latin-1.
    EXPECT_EQ(KTXMLDocument::xmlTextFromData("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>it\x92s</a>"),
        u"<?xml version=\"1.0\" encoding=\"utf-8\"?><a>it\u0092s</a>"_s);
    // The bytes start with a UTF-8 mark, but 0xE9 followed by < is not valid UTF-8. The byte is
    // therefore read as Latin-1, and nothing of the mark is left in the text.
    EXPECT_EQ(KTXMLDocument::xmlTextFromData("\xEF\xBB\xBF<a>\xE9</a>"), u"<a>\u00E9</a>"_s);
    // Here the bytes are valid UTF-8, so the mark stays as U+FEFF at the start. The line break at
    // the end is dropped.
    EXPECT_EQ(KTXMLDocument::xmlTextFromData("\xEF\xBB\xBF<a>\xC3\xA9</a>\n"), u"\uFEFF<a>\u00E9</a>"_s);
    EXPECT_EQ(KTXMLDocument::xmlTextFromData("<?xml version='1.0' encoding='windows-1251'?><a>\xC0</a>"),
        u"<?xml version='1.0' encoding='windows-1251'?><a>\u0410</a>"_s);
    // Empty data gives an empty text rather than a failure.
    EXPECT_EQ(KTXMLDocument::xmlTextFromData(QByteArray()), QString());
}

// Builds the error by hand, without a parser. The struct starts zeroed, which is why the converted
// code must be 0.
TEST(KTXMLUtilitiesTest, LibXMLErrors)
{
    xmlError error {};
    // A writable array is needed because the message field is a plain char pointer. The array must
    // outlive the conversion below.
    char message[] = "Opening and ending tag mismatch\n";
    error.message = message;
    const platform::Error converted = KTXMLUtilities::errorWithLibXMLError(&error);
    EXPECT_EQ(converted.domain(), XMLParsingErrorDomainString);
    EXPECT_EQ(converted.domain(), u"XMLParsingErrorDomain"_s);
    EXPECT_EQ(converted.code(), 0);
    // libxml2 ends its messages with a line break, which must not reach the reason shown to a
    // user.
    EXPECT_EQ(converted.localizedFailureReason(), u"Opening and ending tag mismatch"_s);
    EXPECT_EQ(converted.userInfo().size(), 1);

    // A missing error and an error without a message both still give an error object, just with
    // nothing in its user info.
    EXPECT_TRUE(KTXMLUtilities::errorWithLibXMLError(nullptr).userInfo().isEmpty());
    error.message = nullptr;
    EXPECT_TRUE(KTXMLUtilities::errorWithLibXMLError(&error).userInfo().isEmpty());
}

TEST(KTXMLUtilitiesTest, TidyRepairKeepsPredefinedEntities)
{
    // Pins the exact token that stands in for an entity. It contains no ampersand and no angle
    // bracket.
    EXPECT_EQ(KTXMLUtilities::temporaryTokenForEntity(u"&amp;"_s), u"/com.fenwary.postwick.xml-preserve-entities-JmFtcDs=/"_s);

    const std::optional<QString> repaired = KTXMLUtilities::tidyXMLStringFromString(u"<a>x &amp; y &lt;z&gt; &quot;q&quot; &apos;<b>open</a>"_s);
    ASSERT_TRUE(repaired);
    // The five predefined entities must come out still escaped. If they were turned into
    // characters, the repaired text could not be parsed again.
    EXPECT_TRUE(repaired->contains(u"x &amp; y &lt;z&gt; &quot;q&quot; &apos;"_s)) << repaired->toStdString();
    EXPECT_TRUE(repaired->contains(u"<b>open</b>"_s)) << repaired->toStdString();
    // Strict parsing accepts only well-formed XML, so this proves that the repair closed the open
    // b element properly.
    const auto document = KTXMLDocument::makeWithXMLString(*repaired, std::nullopt, KTXMLDocument::Parsing::Strict);
    ASSERT_TRUE(document && document->rootItem());
    // The input has no space between &apos; and the b element, yet one is expected, because the
    // repaired text has white space there. simplified() reduces it to a single space, so the test
    // does not depend on how Tidy breaks lines.
    EXPECT_EQ(document->xmlItemForXPath(u"/a"_s)->innerText().simplified(), u"x & y <z> \"q\" ' open"_s);
}

TEST(KTXMLUtilitiesTest, TidyRepairOfMisplacedDeclarationsFreesEverything)
{
    // Tidy loses a node on this text (found by fuzzing); the leak checker of the test build notices.
    const QString text = u"s-1252\"?><a>\u2019<b>ujunk<?xml version\u001D\"1.0<?xml version='1.0' encoding='windows-1252'?>closed</a>"_s;
    EXPECT_TRUE(KTXMLUtilities::tidyXMLStringFromString(text).has_value());
}

TEST(KTXMLUtilitiesTest, TidyRefusesDeepNesting)
{
    // Tidy recurses over its tree; such input used to overflow the stack.
    QString text;
    for (int i = 0; i < 100000; ++i) {
        text += u"<a>"_s;
    }
    // None of the 100000 elements is closed, so each lies inside the one before. The answer must
    // be nullopt, not a partly repaired text.
    EXPECT_EQ(KTXMLUtilities::tidyXMLStringFromString(text), std::nullopt);
    // The counterpart is large but flat: 20000 closed siblings, each followed by a comment with
    // three b tags. Those 60000 tags must not count as nesting, or harmless input would be
    // refused.
    QString wide = u"<r>"_s;
    for (int i = 0; i < 20000; ++i) {
        wide += u"<a x='1'>t</a><!-- <b><b><b> -->"_s;
    }
    // The added b and the root r are left open, so there is still something to repair.
    EXPECT_TRUE(KTXMLUtilities::tidyXMLStringFromString(wide + u"<b>"_s).has_value());
}

// Forbidden characters: each row gives the text, its stripped and its blanked form.
struct ForbiddenCase
{
    const char *name;
    QString text;
    // Expected when each character to be removed is dropped.
    QString stripped;
    // Expected when each such character becomes one space, so a text within the Basic Multilingual
    // Plane keeps its length.
    QString blanked;
};

class ForbiddenCharactersTest : public testing::TestWithParam<ForbiddenCase>
{
};

// Two pairs of functions are held to the same expected texts, so a change to one of a pair must be
// made to the other.
TEST_P(ForbiddenCharactersTest, StripAndReplace)
{
    const ForbiddenCase &c = GetParam();
    EXPECT_EQ(stringByStrippingXMLForbiddenCharacters(c.text), c.stripped);
    EXPECT_EQ(ktStringByStrippingXMLForbiddenCharacters(c.text), c.stripped);
    EXPECT_EQ(stringByReplacingXMLForbiddenCharactersWithSpaces(c.text), c.blanked);
    EXPECT_EQ(ktStringByReplacingXMLForbiddenCharactersWithSpaces(c.text), c.blanked);
}

// A forbidden character is removed only when it stands alone as a grapheme cluster. U+200D inside
// an emoji sequence therefore stays, and of the two U+0600 marks around a, the first joins the
// letter and stays while the last one goes. A control character never joins a following mark, so
// U+0001 before U+0301 is removed. In the row with ten spaces, ten forbidden characters follow the
// x.
INSTANTIATE_TEST_SUITE_P(Texts, ForbiddenCharactersTest,
    testing::Values(ForbiddenCase {"Empty", QString(), QString(), QString()},
        ForbiddenCase {"Clean", u"a\tb\nc\r\u0085d"_s, u"a\tb\nc\r\u0085d"_s, u"a\tb\nc\r\u0085d"_s},
        ForbiddenCase {"VerticalTabFormFeedReplacement", u"a\u000Bb\u000Cc\uFFFDd"_s, u"abcd"_s, u"a b c d"_s},
        ForbiddenCase {
            "ControlsAndFormats", u"\u0000x\u007F\u0084\u0086\u009F\u00AD\u200B\u200E\u2060\uFEFF\uFFFCy"_s, u"xy"_s, u" x"_s + QString(10, u' ') + u"y"_s},
        ForbiddenCase {"ZeroWidthJoinerInEmoji", u"\U0001F469\u200D\U0001F4BB\u0001"_s, u"\U0001F469\u200D\U0001F4BB"_s, u"\U0001F469\u200D\U0001F4BB "_s},
        ForbiddenCase {"OutsideTheBMPStays", u"a\U000E0001\U0001D173b"_s, u"a\U000E0001\U0001D173b"_s, u"a\U000E0001\U0001D173b"_s},
        ForbiddenCase {"ControlBeforeCombiningMark", u"\u0001\u0301x"_s, u"\u0301x"_s, u" \u0301x"_s},
        // Once the control is blanked, the space and the joiner form one sequence, so the joiner stays.
        ForbiddenCase {"BlankJoinsTheNextJoiner", u"\u0001\u200Cx"_s, u"x"_s, u" \u200Cx"_s},
        ForbiddenCase {"JoinerAfterALetterStays", u"a\u200Db"_s, u"a\u200Db"_s, u"a\u200Db"_s},
        ForbiddenCase {"PrependedMarkJoinsWhatFollows", u"\u0600a\u0600"_s, u"\u0600a"_s, u"\u0600a "_s},
        ForbiddenCase {"ReplacementCharacterBeforeACombiningMark", u"\uFFFD\u0301\uFFFD"_s, u"\uFFFD\u0301"_s, u"\uFFFD\u0301 "_s}),
    [](const testing::TestParamInfo<ForbiddenCase> &info) { return std::string(info.param.name); });

// Tests the set itself, without the cluster rule. U+0085 is allowed between the forbidden U+0084
// and U+0086. The set contains U+E0001, although the text functions leave characters beyond the
// Basic Multilingual Plane alone.
TEST(KTXMLUtilitiesTest, ForbiddenSet)
{
    const KTCharacterSet set = xmlForbiddenCharactersSet();
    for (char32_t c :
        {0x00u, 0x08u, 0x0Bu, 0x0Cu, 0x0Eu, 0x1Fu, 0x7Fu, 0x84u, 0x86u, 0x9Fu, 0xADu, 0x200Bu, 0x200Fu, 0x2060u, 0xFEFFu, 0xFFFCu, 0xFFFDu, 0xE0001u}) {
        EXPECT_TRUE(set.contains(c)) << std::hex << quint32(c);
    }
    for (char32_t c : {0x09u, 0x0Au, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x2028u, 0xE9u, 0x1F600u}) {
        EXPECT_FALSE(set.contains(c)) << std::hex << quint32(c);
    }
}

namespace
{

// The rule as first written: each forbidden character judged by a grapheme-cluster iterator over a window of
// its neighbours. The one-pass form must give the same texts.
QString referenceReplacing(const QString &text, const QString &replacement)
{
    const KTCharacterSet forbidden = xmlForbiddenCharactersSet();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        // Surrogate halves are copied as they are, so characters outside the Basic Multilingual
        // Plane are never judged.
        if (unit.isSurrogate() || !forbidden.contains(unit.unicode())) {
            result.append(unit);
            continue;
        }
        // The window is the output so far followed by the rest of the input, so earlier removals
        // and blanks influence later decisions. For U+0001 U+200C x, blanking leaves a space that
        // the joiner attaches to, so it stays; stripping leaves the joiner first, and it is
        // removed too.
        icu::UnicodeString window(reinterpret_cast<const UChar *>(result.constData()), int32_t(result.size()));
        window.append(reinterpret_cast<const UChar *>(text.constData() + i), int32_t(text.size() - i));
        clusters->setText(window);
        // The unit under test follows the output directly, so its index in the window is the
        // length of the output.
        const int32_t position = int32_t(result.size());
        // Boundaries on both sides mean that the unit is a cluster by itself. If either is
        // missing, it belongs to a neighbour and is kept.
        if (clusters->isBoundary(position) && clusters->isBoundary(position + 1))
            result.append(replacement);
        else
            result.append(unit);
    }
    return result;
}

} // namespace

TEST(KTXMLUtilitiesTest, OnePassStrippingAgreesWithTheClusterIterator)
{
    // Characters whose neighbours decide: controls, joiners, prepended marks, extenders, spacing marks,
    // pictographs, regional indicators, Hangul jamo, line ends and the replacement characters.
    const QList<QString> alphabet
        = {u"a"_s, u"\u0001"_s, u"\u000B"_s, u"\r"_s, u"\n"_s, u"\u200D"_s, u"\u200C"_s, u"\u200B"_s, u"\u0600"_s, u"\u0301"_s, u"\u0903"_s, u"\uFFFD"_s,
            u"\uFFFC"_s, u"\u00AD"_s, u"\U0001F469"_s, u"\U0001F3FD"_s, u"\U0001F1E6"_s, u"\u1100"_s, u"\u1161"_s, u" "_s, u"\U000E0020"_s, u"\u2764"_s};
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    quint32 seed = 12345;
    const auto next = [&seed] {
        // A linear congruential step with unsigned wrap-around. The upper bits are used because
        // the low bits of such a generator repeat quickly; the result lies between 0 and 32767.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 4000; ++round) {
        QString text;
        // Takes one to eight entries of the alphabet. Some entries are surrogate pairs, so a text
        // can be longer than eight units.
        const int length = 1 + int(next() % 8);
        for (int i = 0; i < length; ++i)
            text += alphabet[qsizetype(next() % alphabet.size())];
        // A fatal check stops at the first text that differs instead of reporting thousands of
        // similar ones.
        ASSERT_EQ(stringByStrippingXMLForbiddenCharacters(text), referenceReplacing(text, QString())) << text.toStdString();
        ASSERT_EQ(stringByReplacingXMLForbiddenCharactersWithSpaces(text), referenceReplacing(text, u" "_s)) << text.toStdString();
    }
}

TEST(KTXMLUtilitiesTest, StrippingManyForbiddenCharactersIsLinear)
{
    // Searching again from the start after each removal took minutes on a text like this one.
    QString text;
    for (int i = 0; i < 200000; ++i) {
        text += u"a\u0001"_s;
    }
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(stringByStrippingXMLForbiddenCharacters(text), QString(200000, u'a'));
    // Twenty seconds is far more than one pass over 400000 characters needs, so a slow machine
    // passes while quadratic work does not.
    EXPECT_LT(timer.elapsed(), 20000);
}
