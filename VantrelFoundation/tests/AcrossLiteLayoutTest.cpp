/*
 * Checks the building blocks of the Across Lite format one at a time, then together on whole
 * files. The first tests compare checksums, header fields, the version text, numbers and optional
 * sections with values worked out by hand. The layout tests then parse small byte arrays that
 * start from headerWithVersion(). The last suite takes real files apart with
 * AcrossLiteLayout::parse() and recomputes their stored checksums, so a failure there with the
 * earlier tests passing points to how the parts are cut out or combined.
 */
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteChecksum.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteHeaderField.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteLayout.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteNumber.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteOptionalSection.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Qt::StringLiterals;
using SectionType = AcrossLiteOptionalSection::SectionType;

namespace
{

// Gives the smallest data the layout accepts as a header: zeros, with the magic from offset 2 and
// the version from offset 24. Each replace() swaps in as many bytes as it removes, so the size and
// later offsets stay put. A three-character version leaves the fourth byte NUL.
QByteArray headerWithVersion(QByteArrayView version)
{
    QByteArray data(AcrossLiteLayout::MinimumSize, '\0');
    data.replace(2, 11, AcrossLiteHeader::Magic);
    data.replace(24, version.size(), version.toByteArray());
    return data;
}

} // namespace

TEST(AcrossLiteChecksumTest, RotatesRightThenAdds)
{
    EXPECT_EQ(AcrossLiteChecksum::checksum(QByteArrayView("\x01", 1)), 0x0001);
    // The first byte makes the sum 0x0001; rotating moves that bit to the top, 0x8000, and adding
    // the second byte gives 0x8001. Adding before rotating would give a different value.
    EXPECT_EQ(AcrossLiteChecksum::checksum(QByteArrayView("\x01\x01", 2)), 0x8001);
    EXPECT_EQ(AcrossLiteChecksum::checksum(QByteArrayView(), 0x1234), 0x1234);
    // 0xFFFF rotated is 0xFFFF; adding 0xFF wraps modulo 65536.
    EXPECT_EQ(AcrossLiteChecksum::checksum(QByteArrayView("\xFF", 1), 0xFFFF), 0x00FE);
}

TEST(AcrossLiteChecksumTest, TextRegionCountsNulsOnlyAfterNonEmptyStringsAndNeverAfterClues)
{
    AcrossLiteChecksum::Strings strings;
    strings.title = "T";
    strings.clues = {"ab", "c"};
    const quint16 expected = AcrossLiteChecksum::checksum(QByteArrayView("T\0abc", 5));
    EXPECT_EQ(AcrossLiteChecksum::textChecksum(strings), expected);

    // Notes come after the clues and, unlike them, bring their NUL: seven bytes in all.
    strings.notes = "n";
    EXPECT_EQ(AcrossLiteChecksum::textChecksum(strings), AcrossLiteChecksum::checksum(QByteArrayView("T\0abcn\0", 7)));
}

TEST(AcrossLiteChecksumTest, MaskedBytesFollowTheICHEATEDRule)
{
    // The low bytes of the four sums come first, masked with ICHE, then the high bytes, masked
    // with ATED. The first byte is 0x02 ^ 'I' = 0x4B. All eight input bytes differ, so a swapped
    // pair would be noticed.
    const auto bytes = AcrossLiteChecksum::maskedChecksums(0x0102, 0x0304, 0x0506, 0x0708);
    const std::array<quint8, 8> expected = {0x02 ^ 'I', 0x04 ^ 'C', 0x06 ^ 'H', 0x08 ^ 'E', 0x01 ^ 'A', 0x03 ^ 'T', 0x05 ^ 'E', 0x07 ^ 'D'};
    EXPECT_EQ(bytes, expected);
}

TEST(AcrossLiteHeaderTest, FieldsReadLittleEndianAndZeroBeyondTheData)
{
    QByteArray data(52, '\0');
    AcrossLiteHeader::write(0xBEEF, AcrossLiteHeaderField::clueCount, data);
    AcrossLiteHeader::write(15, AcrossLiteHeaderField::width, data);
    // The cast matters where char is signed: 0xEF would otherwise compare as -17.
    EXPECT_EQ(quint8(data[46]), 0xEF);
    EXPECT_EQ(quint8(data[47]), 0xBE);
    EXPECT_EQ(AcrossLiteHeader::read(AcrossLiteHeaderField::clueCount, data), 0xBEEF);
    EXPECT_EQ(AcrossLiteHeader::read(AcrossLiteHeaderField::width, data), 15);
    EXPECT_EQ(AcrossLiteHeader::read(AcrossLiteHeaderField::scrambledTag, data.first(51)), 0);
    EXPECT_EQ(AcrossLiteHeader::read(AcrossLiteHeaderField::magic, data), 0);
}

struct VersionCase
{
    const char *name;
    // A QByteArray built with an explicit length, because the NULs inside belong to the case and a
    // plain C string would stop at the first.
    QByteArray bytes;
    double version;
    bool utf8;
};

class AcrossLiteVersionTest : public testing::TestWithParam<VersionCase>
{
};

TEST_P(AcrossLiteVersionTest, ReadsTheVersionText)
{
    const QByteArray data = headerWithVersion(GetParam().bytes);
    EXPECT_DOUBLE_EQ(AcrossLiteHeader::version(data), GetParam().version);
    EXPECT_EQ(AcrossLiteHeader::usesUTF8Strings(data), GetParam().utf8);
}

// The last four cases expect 1.4, the value used when the text is not a plain number. A blank in
// front or a letter behind is enough to cause that; nothing is trimmed. The 1.3 case shows that a
// readable version is not replaced by it.
INSTANTIATE_TEST_SUITE_P(Versions, AcrossLiteVersionTest,
    testing::Values(VersionCase {"Two", QByteArray("2.0\0", 4), 2.0, true}, VersionCase {"OneThree", QByteArray("1.3\0", 4), 1.3, false},
        VersionCase {"AllNul", QByteArray(4, '\0'), 1.4, false}, VersionCase {"LeadingBlank", QByteArray(" 2.0", 4), 1.4, false},
        VersionCase {"TrailingLetters", QByteArray("2.0a", 4), 1.4, false}, VersionCase {"InvalidUTF8", QByteArray("2\xFF\0\0", 4), 1.4, false}),
    [](const testing::TestParamInfo<VersionCase> &info) { return std::string(info.param.name); });

TEST(AcrossLiteNumberTest, AcceptsOnlyPlainFiniteDecimals)
{
    EXPECT_EQ(AcrossLiteNumber::parse(u"125"_s), 125.0);
    EXPECT_EQ(AcrossLiteNumber::parse(u"-1.5"_s), -1.5);
    EXPECT_FALSE(AcrossLiteNumber::parse(QString()));
    EXPECT_FALSE(AcrossLiteNumber::parse(u"12 "_s));
    EXPECT_FALSE(AcrossLiteNumber::parse(u"nan"_s));
    // Well formed, but beyond the range of a double, so it is refused instead of becoming
    // infinity.
    EXPECT_FALSE(AcrossLiteNumber::parse(u"1e999"_s));
}

TEST(AcrossLiteOptionalSectionTest, KnowsExactlyTheFiveTags)
{
    // Compares whole lists, so the order is fixed as well as the members.
    EXPECT_EQ(AcrossLiteOptionalSection::allCases(),
        (QList<SectionType> {SectionType::cellState, SectionType::puzzleMultiIndex, SectionType::puzzleMulti, SectionType::userMulti, SectionType::timer}));
    EXPECT_EQ(AcrossLiteOptionalSection::make(u"RTBL"_s, "x")->sectionType, SectionType::puzzleMulti);
    EXPECT_FALSE(AcrossLiteOptionalSection::make(u"rtbl"_s, "x"));
    EXPECT_FALSE(AcrossLiteOptionalSection::make(u"XYZW"_s, "x"));
}

TEST(AcrossLiteOptionalSectionTest, EncodesLengthChecksumContentAndNul)
{
    const QByteArray record = *AcrossLiteOptionalSection::encode(SectionType::timer, "12,0");
    const quint16 sum = AcrossLiteChecksum::checksum("12,0");
    // The length, 4, counts only the content, not the closing NUL. Length and checksum are both
    // stored low byte first, giving 4 + 2 + 2 + 4 + 1 = 13 bytes.
    EXPECT_EQ(record, QByteArray("LTIM\x04\x00", 6) + char(sum & 0xFF) + char(sum >> 8) + QByteArray("12,0\0", 5));
    // The length has 16 bits, so 0xFFFF bytes is the longest content that fits; one more yields no
    // record.
    EXPECT_FALSE(AcrossLiteOptionalSection::encode(SectionType::userMulti, QByteArray(0x10000, 'a')));
    EXPECT_TRUE(AcrossLiteOptionalSection::encode(SectionType::userMulti, QByteArray(0xFFFF, 'a')));
}

TEST(AcrossLiteLayoutTest, FindsTheHeaderOnlyWithItsMagicAndMinimumSize)
{
    QByteArray data = headerWithVersion("1.4");
    EXPECT_EQ(AcrossLiteLayout::headerOffset(data), 0);
    EXPECT_FALSE(AcrossLiteLayout::headerOffset(data.first(62)));
    // The offset is that of the header's start, two bytes before the magic: four bytes of junk
    // give 4, not 6.
    EXPECT_EQ(AcrossLiteLayout::headerOffset(QByteArray("junk" + data)), 4);
    data[3] = 'F';
    EXPECT_FALSE(AcrossLiteLayout::headerOffset(data));
}

TEST(AcrossLiteLayoutTest, NotesThatAreReallyASectionLeaveTheSectionReadable)
{
    // 1 × 1 board, no clues, no notes string: the GEXT record follows the copyright directly.
    QByteArray data = headerWithVersion("1.4").first(52);
    // Bytes 44 and 45 are width and height, so one solution byte, A, and one fill byte, -, come
    // before the three strings. Read as notes up to the next NUL, the record would lose GEXT and
    // the first byte of its length, and the section would be gone.
    data[44] = 1;
    data[45] = 1;
    data += "A-T\0A\0C\0"_ba;
    data += *AcrossLiteOptionalSection::encode(SectionType::cellState, "\x80");
    const AcrossLiteLayout layout = *AcrossLiteLayout::parse(data);
    EXPECT_TRUE(layout.strings.notes.isEmpty());
    ASSERT_EQ(layout.sections.size(), 1);
    EXPECT_EQ(layout.sections[0].content, "\x80"_ba);
}

// Every checksum a publisher's file carries must be the one these functions compute from its bytes.
class AcrossLiteFixtureChecksumTest : public testing::TestWithParam<const char *>
{
};

TEST_P(AcrossLiteFixtureChecksumTest, ComputedChecksumsMatchTheFile)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const QByteArray data = vantrel::test::readFileBytes(fixtures / "puz" / GetParam());
    const std::optional<AcrossLiteLayout> layout = AcrossLiteLayout::parse(data);
    ASSERT_TRUE(layout);
    // Offsets below count from the header, which may start after other bytes, so they are applied
    // to the layout's own file and not to data.
    const QByteArray &file = layout->file;
    const QByteArrayView cib = QByteArrayView(file).sliced(44, 8);
    const quint16 cibSum = AcrossLiteChecksum::checksum(cib);
    EXPECT_EQ(AcrossLiteHeader::read(AcrossLiteHeaderField::cibChecksum, file), cibSum);
    EXPECT_EQ(AcrossLiteHeader::read(AcrossLiteHeaderField::fileChecksum, file),
        AcrossLiteChecksum::fileChecksum(cib, layout->solution, layout->fill, layout->strings));
    // The order of the sums matters, since each is masked with its own letters: header bytes,
    // solution, fill, text.
    const auto masked = AcrossLiteChecksum::maskedChecksums(
        cibSum, AcrossLiteChecksum::checksum(layout->solution), AcrossLiteChecksum::checksum(layout->fill), AcrossLiteChecksum::textChecksum(layout->strings));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(masked.data()), 8), file.sliced(16, 8));
    for (const AcrossLiteLayout::Section &section : layout->sections)
        EXPECT_EQ(section.storedChecksum, AcrossLiteChecksum::checksum(section.content)) << AcrossLiteOptionalSection::tag(section.type).toStdString();
}

// Files listed here must carry matching checksums; being readable is not enough.
INSTANTIATE_TEST_SUITE_P(Fixtures, AcrossLiteFixtureChecksumTest,
    testing::Values("crossyourheart__Mar2920.puz", "crossyourheart__THemeless_19.puz", "crossyourheart__wp210620.puz", "forkyz__test_rebus.puz",
        "kotwords__test-diagramless.puz", "kotwords__test-iso-8859-1.puz", "kotwords__test-no-solution.puz", "kotwords__test-solved.puz", "kotwords__test.puz",
        "puzparser-go__All-Sections-Unsorted.puz", "puzparser-go__Crossword-PreAndPost.puz", "puzparser-go__Crossword-Scrambled.puz",
        "puzparser-go__Crossword.puz", "shortyz__2010-7-4-LosAngelesTimes.puz", "xdtools__alpha-bits.puz",
        "xpuz__NYT_Jan0710-partially-filled-wrong-rebus.puz"),
    [](const testing::TestParamInfo<const char *> &info) {
        std::string name = std::filesystem::path(info.param).stem().string();
        // GoogleTest allows only letters, digits and underscores, so kotwords__test-solved becomes
        // kotwords__test_solved. Names differing only in punctuation would clash. The cast is
        // needed because isalnum() is undefined for negative char values.
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });
