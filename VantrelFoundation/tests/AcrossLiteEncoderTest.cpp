/*
 * Checks the bytes the Across Lite writer produces. A test sets up a small model puzzle, encodes
 * it and looks at the outcome in one of two ways: write() takes the file apart into raw grids,
 * strings and sections, while roundTrip() decodes it into a new puzzle to compare with the first.
 * expectValidChecksums() recomputes the sums from the written bytes. The parameterized suites
 * cover text that is hard to encode and files from disk.
 */
#include "FixtureFiles.h"
#include "PuzzleComparison.h"
#include "TestSupport.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteChecksum.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteHeaderField.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteLayout.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Qt::StringLiterals;
using SectionType = AcrossLiteOptionalSection::SectionType;

namespace
{

/** A 3 × 2 puzzle, top row "CAT", bottom row black, white, black; with its clues. */
std::shared_ptr<CrosswordPuzzle> smallPuzzle()
{
    auto puzzle = CrosswordPuzzle::make(GridSize {3, 2});
    puzzle->setNotificationsEnabled(false);
    puzzle->setTitle(u"Title"_s);
    puzzle->setAuthor(u"Author"_s);
    // © lies within ISO Latin-1, so the file stays version 1.4 until a test adds text from outside
    // it.
    puzzle->setCopyright(u"©"_s);
    puzzle->setPuzzleNotes(QString());
    puzzle->setIsWhiteSquare(false, {0, 1});
    puzzle->setIsWhiteSquare(false, {2, 1});
    const QString letters = u"CAT"_s;
    for (int column = 0; column < 3; ++column)
        puzzle->setPuzzleSpecifiedAnswers({letters.mid(column, 1)}, {column, 0});
    puzzle->setPuzzleSpecifiedAnswers({u"X"_s}, {1, 1});
    // The clue's number counts from zero and the word's from one: 0 goes with 1 here, and 1 with 2
    // for the down clue. The down word runs from the A to the X and is number 2, as the C has
    // taken 1.
    auto across = std::make_shared<PuzzleClue>(
        u"Pet"_s, std::nullopt, 0, std::make_shared<const PuzzleWord>(GridPosition {0, 0}, 3, PuzzleFocusDirection::across, 1, 0));
    auto down
        = std::make_shared<PuzzleClue>(u"Sum"_s, std::nullopt, 1, std::make_shared<const PuzzleWord>(GridPosition {1, 0}, 2, PuzzleFocusDirection::down, 2, 0));
    puzzle->setAcrossClues({across});
    puzzle->setDownClues({down});
    puzzle->setNotificationsEnabled(true);
    return puzzle;
}

// Shows what stands in the file without the decoder between, so a fault that writer and decoder
// share cannot hide here as it could in a round trip.
AcrossLiteLayout write(const CrosswordPuzzle &puzzle)
{
    return *AcrossLiteLayout::parse(AcrossLiteEncoder::acrossLiteDataRepresentation(puzzle));
}

// Complements write(): it shows whether the reader understands the file, whatever bytes the writer
// chose.
std::shared_ptr<CrosswordPuzzle> roundTrip(const CrosswordPuzzle &puzzle)
{
    return CrosswordPuzzle::fromAcrossLiteData(AcrossLiteEncoder::acrossLiteDataRepresentation(puzzle));
}

/** Every checksum the file carries agrees with its bytes. */
void expectValidChecksums(const QByteArray &data)
{
    const AcrossLiteLayout layout = *AcrossLiteLayout::parse(data);
    // These eight bytes hold the size, the clue count, the puzzle type and the solution state.
    // Their sum is stored by itself and also goes into the masked checksums, with the sums of both
    // grids and of the strings.
    const QByteArrayView cib = QByteArrayView(data).sliced(44, 8);
    const quint16 cibSum = AcrossLiteChecksum::checksum(cib);
    EXPECT_EQ(AcrossLiteHeader::read(AcrossLiteHeaderField::cibChecksum, data), cibSum);
    EXPECT_EQ(
        AcrossLiteHeader::read(AcrossLiteHeaderField::fileChecksum, data), AcrossLiteChecksum::fileChecksum(cib, layout.solution, layout.fill, layout.strings));
    const auto masked = AcrossLiteChecksum::maskedChecksums(
        cibSum, AcrossLiteChecksum::checksum(layout.solution), AcrossLiteChecksum::checksum(layout.fill), AcrossLiteChecksum::textChecksum(layout.strings));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(masked.data()), 8), data.sliced(16, 8));
    for (const AcrossLiteLayout::Section &section : layout.sections)
        EXPECT_EQ(section.storedChecksum, AcrossLiteChecksum::checksum(section.content));
}

} // namespace

TEST(AcrossLiteEncoderTest, WritesTheGridsStringsAndHeader)
{
    auto puzzle = smallPuzzle();
    puzzle->programmaticSetUserAnswer(u"C"_s, {0, 0});
    const QByteArray data = AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle);
    const AcrossLiteLayout layout = *AcrossLiteLayout::parse(data);
    EXPECT_EQ(layout.width, 3);
    EXPECT_EQ(layout.height, 2);
    EXPECT_EQ(layout.clueCount, 2);
    EXPECT_EQ(data.sliced(24, 4), QByteArray("1.4\0", 4));
    EXPECT_EQ(quint8(data[48]), 0x01);
    // Grids go row by row: CAT, then black, X, black. In the fill grid an empty white square is -
    // and a black one a period, so with C as the one entry the first row is C--.
    EXPECT_EQ(layout.solution, "CAT.X."_ba);
    EXPECT_EQ(layout.fill, "C--.-."_ba);
    EXPECT_EQ(layout.strings.copyright, "\xA9"_ba);
    EXPECT_EQ(layout.strings.clues, (QList<QByteArray> {"Pet", "Sum"}));
    EXPECT_TRUE(layout.sections.isEmpty());
    expectValidChecksums(data);
}

TEST(AcrossLiteEncoderTest, ClueTextsGoInTheOrderOfTheSquaresTheirWordsStartOn)
{
    // Each clue: its text and the square its word starts on, in a 3 × 3 grid. The file takes, square by square,
    // the first across clue starting there, then the first down clue; none starting off the grid.
    struct Clue
    {
        const char *text;
        GridPosition start;
    };
    struct Row
    {
        const char *name;
        QList<Clue> across;
        QList<Clue> down;
        QList<QByteArray> expected;
    };
    // In the first row, square (0,0) gives A1 and D1, (1,0) gives D2 and (0,1) gives A4. The file
    // has as many texts as the puzzle has clues, so a clue that is passed over leaves an empty
    // text at the end: one for "again", which comes second on its square, and two for the pair off
    // the grid.
    const QList<Row> rows {
        {"InOrder", {{"A1", {0, 0}}, {"A4", {0, 1}}}, {{"D1", {0, 0}}, {"D2", {1, 0}}}, {"A1", "D1", "D2", "A4"}},
        {"AcrossReversed", {{"A4", {0, 1}}, {"A1", {0, 0}}}, {{"D1", {0, 0}}, {"D2", {1, 0}}}, {"A1", "D1", "D2", "A4"}},
        {"DownReversed", {{"A1", {0, 0}}}, {{"D3", {2, 0}}, {"D1", {0, 0}}}, {"A1", "D1", "D3"}},
        {"TwoOnOneSquare", {{"A1", {0, 0}}, {"again", {0, 0}}, {"A7", {0, 2}}}, {{"D2", {1, 0}}}, {"A1", "D2", "A7", ""}},
        {"OffTheGrid", {{"A1", {0, 0}}, {"off", {5, 0}}}, {{"off", {0, -1}}, {"D2", {1, 0}}}, {"A1", "D2", "", ""}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
        const auto clues = [](const QList<Clue> &list, PuzzleFocusDirection direction) {
            CrosswordPuzzle::ClueList made;
            for (const Clue &clue : list) {
                // Number and index follow the list, even where the list is reversed, so the
                // expected order can come from the start squares alone. The length plays no part
                // and is 1 throughout.
                const auto word = std::make_shared<const PuzzleWord>(clue.start, 1, direction, made.size() + 1, made.size());
                made.append(std::make_shared<PuzzleClue>(QString::fromLatin1(clue.text), std::nullopt, made.size(), word));
            }
            return made;
        };
        puzzle->setClues(clues(row.across, PuzzleFocusDirection::across), clues(row.down, PuzzleFocusDirection::down));
        EXPECT_EQ(write(*puzzle).strings.clues, row.expected);
    }
}

TEST(AcrossLiteEncoderTest, TextsOutsideLatin1MakeAVersionTwoFile)
{
    auto puzzle = smallPuzzle();
    puzzle->setTitle(u"Ωmega"_s);
    const QByteArray data = AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle);
    EXPECT_EQ(data.sliced(24, 4), QByteArray("2.0\0", 4));
    EXPECT_EQ(AcrossLiteLayout::parse(data)->strings.title, "\xCE\xA9mega"_ba);
    expectValidChecksums(data);
    expectSamePuzzle(*puzzle, *roundTrip(*puzzle));
}

TEST(AcrossLiteEncoderTest, NoCluesStillWritesEveryString)
{
    auto puzzle = CrosswordPuzzle::make(GridSize {1, 1});
    puzzle->setTitle(QString());
    const AcrossLiteLayout layout = write(*puzzle);
    EXPECT_EQ(layout.clueCount, 0);
    EXPECT_EQ(layout.file.sliced(AcrossLiteHeader::Size + 2), "\0Me\0All Rights Reserved\0\0"_ba);
}

TEST(AcrossLiteEncoderTest, RebusAnswersShareKeys)
{
    auto puzzle = smallPuzzle();
    puzzle->setPuzzleSpecifiedAnswers({u"HEART"_s}, {0, 0});
    puzzle->setPuzzleSpecifiedAnswers({u"HEART"_s}, {2, 0});
    const AcrossLiteLayout layout = write(*puzzle);
    EXPECT_EQ(layout.solution, "HAH.X."_ba);
    ASSERT_TRUE(layout.section(SectionType::puzzleMulti));
    EXPECT_EQ(layout.section(SectionType::puzzleMulti)->content, " 1:HEART;"_ba);
    // Both squares share key 1, stored as 2 because index bytes are the key plus one and 0 means
    // no rebus. There is one byte per square, black ones included: 3 × 2 = 6.
    EXPECT_EQ(layout.section(SectionType::puzzleMultiIndex)->content, QByteArray("\x02\x00\x02\x00\x00\x00", 6));
    expectSamePuzzle(*puzzle, *roundTrip(*puzzle));
}

TEST(AcrossLiteEncoderTest, UserRebusHoldsMultiLetterEntriesOnly)
{
    auto puzzle = smallPuzzle();
    puzzle->programmaticSetUserAnswer(u"ACE"_s, {1, 0});
    const AcrossLiteLayout layout = write(*puzzle);
    EXPECT_EQ(layout.fill, "-A-.-."_ba);
    // One NUL-terminated string per square, empty where the fill grid says enough: 1 byte for the
    // first square, 4 for ACE and 4 for the rest make 9.
    EXPECT_EQ(layout.section(SectionType::userMulti)->content, QByteArray("\0ACE\0\0\0\0\0", 9));
    expectSamePuzzle(*puzzle, *roundTrip(*puzzle));
}

TEST(AcrossLiteEncoderTest, CirclesShadingAndMarksGoIntoTheFlags)
{
    auto puzzle = smallPuzzle();
    EXPECT_FALSE(write(*puzzle).section(SectionType::cellState));
    puzzle->setCircled(true, {0, 0});
    puzzle->setCellStatus(PuzzleCellState::markedRevealed, {0, 0});
    puzzle->setShaded(true, {1, 0});
    puzzle->setCellStatus(PuzzleCellState::markedCorrected, {2, 0});
    // In hex, C0 is circle (80) plus revealed (40), and 10 is corrected. Shading is written with
    // the circle's bit, so it would come back as a circle; that is why this test does not compare
    // a round trip.
    EXPECT_EQ(write(*puzzle).section(SectionType::cellState)->content, QByteArray("\xC0\x80\x10\0\0\0", 6));
}

TEST(AcrossLiteEncoderTest, ElapsedTimeIsWrittenInWholeSeconds)
{
    auto puzzle = smallPuzzle();
    EXPECT_FALSE(write(*puzzle).section(SectionType::timer));
    puzzle->setElapsedSolvingTime(125.7);
    // The fraction is cut off, not rounded: 125.7 gives 125 and not 126.
    EXPECT_EQ(write(*puzzle).section(SectionType::timer)->content, "125,0"_ba);
}

TEST(AcrossLiteEncoderTest, DiagramlessBlackSquaresStayBlack)
{
    auto puzzle = smallPuzzle();
    puzzle->setIsDiagramless(true);
    // "." as the other writers of diagramless files have it; readers take "." and ":" for black alike.
    EXPECT_EQ(write(*puzzle).solution, "CAT.X."_ba);
    expectSamePuzzle(*puzzle, *roundTrip(*puzzle));
}

// Answers and entries the one-byte grids cannot show keep their square white and their text.
struct AwkwardTextCase
{
    const char *name;
    QString answer;
    QString entry;
};

class AcrossLiteAwkwardTextTest : public testing::TestWithParam<AwkwardTextCase>
{
};

TEST_P(AcrossLiteAwkwardTextTest, SurvivesARoundTrip)
{
    auto puzzle = smallPuzzle();
    puzzle->setPuzzleSpecifiedAnswers({GetParam().answer}, {1, 0});
    puzzle->programmaticSetUserAnswer(GetParam().entry, {1, 0});
    const QByteArray data = AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle);
    expectValidChecksums(data);
    const AcrossLiteLayout layout = *AcrossLiteLayout::parse(data);
    // Only this square changes in the grid: the other letters are still there.
    EXPECT_EQ(layout.solution.at(0), 'C');
    EXPECT_EQ(layout.solution.at(2), 'T');
    const auto read = CrosswordPuzzle::fromAcrossLiteData(data);
    EXPECT_TRUE(read->isWhiteSquare({1, 0}));
    expectSamePuzzle(*puzzle, *read);
}

// A period or colon in the solution grid would read as a black square, and a hyphen as no letter.
// The same danger lies in .COM, whose first character would stand in the grid. RealPeriodRebus
// makes sure that the word PERIOD, which can also stand for the character, comes back as a word.
// The Latin-1 case needs no UTF-8, the Greek, euro and emoji ones do.
INSTANTIATE_TEST_SUITE_P(Texts, AcrossLiteAwkwardTextTest,
    testing::Values(AwkwardTextCase {"Period", u"."_s, u"."_s}, AwkwardTextCase {"Colon", u":"_s, u":"_s}, AwkwardTextCase {"Hyphen", u"-"_s, u"-"_s},
        AwkwardTextCase {"LeadingPeriod", u".COM"_s, u".NET"_s}, AwkwardTextCase {"Greek", u"Ω"_s, u"Ω"_s}, AwkwardTextCase {"GreekRebus", u"ΩMEGA"_s, u"ΩM"_s},
        AwkwardTextCase {"Euro", u"€"_s, u"€URO"_s}, AwkwardTextCase {"Emoji", u"😀"_s, u"😀"_s}, AwkwardTextCase {"RealPeriodRebus", u"PERIOD"_s, u"PERIOD"_s},
        AwkwardTextCase {"Latin1Rebus", u"ÆON"_s, u"ÉTÉ"_s}),
    [](const testing::TestParamInfo<AwkwardTextCase> &info) { return std::string(info.param.name); });

TEST(AcrossLiteEncoderTest, AnswersTheRebusTableCannotHoldStillLeaveTheSquareWhite)
{
    // The rebus table separates keys and answers with ":" and entries with ";".
    auto puzzle = smallPuzzle();
    // A table entry such as 1::) would have two colons, and the reader drops those, as
    // MultiAnswerHashSkipsMalformedEntries shows. A colon in the grid itself would blacken the
    // square. The answer is therefore lost and only the white square is kept, so the puzzles are
    // not compared as a whole.
    puzzle->setPuzzleSpecifiedAnswers({u":)"_s}, {1, 0});
    const auto read = roundTrip(*puzzle);
    EXPECT_TRUE(read->isWhiteSquare({1, 0}));
    EXPECT_EQ(read->puzzleSpecifiedAnswers({1, 0}), (QStringList {QString()}));
}

TEST(AcrossLiteEncoderTest, OneUnencodableSquareLeavesTheRestOfTheGrid)
{
    auto puzzle = smallPuzzle();
    puzzle->setPuzzleSpecifiedAnswers({u"Ω"_s}, {1, 0});
    // The - holds the place of the Ω, so the letters after it stay on their own squares. The
    // answer itself can still travel in the rebus table, as the Greek case above shows.
    EXPECT_EQ(write(*puzzle).solution, "C-T.X."_ba);
}

TEST(AcrossLiteEncoderTest, NulsInTextsDoNotShiftTheStrings)
{
    auto puzzle = smallPuzzle();
    // NUL ends a string in the file. Written as it is, this title would read back as Ti, with tle
    // as the author and every later string one place off.
    puzzle->setTitle(u"Ti"_s + QChar(0) + u"tle"_s);
    const auto read = roundTrip(*puzzle);
    EXPECT_EQ(read->title(), u"Title"_s);
    EXPECT_EQ(read->author(), u"Author"_s);
}

// A string is written in the file's encoding without its NULs, or as no bytes at all when it has no form there
// (a lone surrogate); the checksums follow the bytes written.
struct StringBytesCase
{
    const char *name;
    QString title;
    QByteArray version;
    QByteArray bytes;
};

class AcrossLiteStringBytesTest : public testing::TestWithParam<StringBytesCase>
{
};

TEST_P(AcrossLiteStringBytesTest, WritesTheTextsBytesOrNone)
{
    auto puzzle = smallPuzzle();
    puzzle->setTitle(GetParam().title);
    const QByteArray data = AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle);
    expectValidChecksums(data);
    const AcrossLiteLayout layout = *AcrossLiteLayout::parse(data);
    EXPECT_EQ(data.sliced(24, 3), GetParam().version);
    EXPECT_EQ(layout.strings.title, GetParam().bytes);
    EXPECT_EQ(layout.strings.author, "Author"_ba);
    // The copyright sign is one byte in ISO Latin-1 and two in UTF-8.
    EXPECT_EQ(layout.strings.copyright, GetParam().version == "2.0"_ba ? "\xC2\xA9"_ba : "\xA9"_ba);
}

// NulInsideAPair shows that NULs go before the text is encoded: without it the two halves join
// into 😀. A surrogate without its partner empties the whole title, the x beside it included, and
// the file is still version 2.0 because the character lies outside ISO Latin-1.
INSTANTIATE_TEST_SUITE_P(Texts, AcrossLiteStringBytesTest,
    testing::Values(StringBytesCase {"Ascii", u"Plain"_s, "1.4", "Plain"}, StringBytesCase {"Latin1", u"Café"_s, "1.4", "Caf\xE9"},
        StringBytesCase {"NulInLatin1", u"a"_s + QChar(0) + u"b"_s, "1.4", "ab"}, StringBytesCase {"TwoBytes", u"Ωmega"_s, "2.0", "\xCE\xA9mega"},
        StringBytesCase {"ThreeBytes", u"5 €"_s, "2.0", "5 \xE2\x82\xAC"}, StringBytesCase {"SurrogatePair", u"😀!"_s, "2.0", "\xF0\x9F\x98\x80!"},
        StringBytesCase {"NulInsideAPair", QString(QChar(0xD83D)) + QChar(0) + QChar(0xDE00), "2.0", "\xF0\x9F\x98\x80"},
        StringBytesCase {"LoneHighSurrogate", u"x"_s + QChar(0xD83D), "2.0", ""},
        StringBytesCase {"LoneLowSurrogate", QString(QChar(0xDE00)) + u"x"_s, "2.0", ""},
        StringBytesCase {"ReversedPair", QString(QChar(0xDE00)) + QChar(0xD83D), "2.0", ""}),
    [](const testing::TestParamInfo<StringBytesCase> &info) { return std::string(info.param.name); });

// Every publisher's file read, written and read again gives the same puzzle, and writing is then stable.
class AcrossLiteFixtureRoundTripTest : public testing::TestWithParam<std::filesystem::path>
{
};

TEST_P(AcrossLiteFixtureRoundTripTest, ReadWriteReadKeepsThePuzzle)
{
    VANTREL_SKIP_WITHOUT_FIXTURE(GetParam());
    const QByteArray data = vantrel::test::readFileBytes(GetParam());
    // With the second argument given as nullptr, an unreadable file comes back as null instead of
    // an exception, so malformed fixtures are skipped here.
    const std::shared_ptr<CrosswordPuzzle> first = CrosswordPuzzle::fromAcrossLiteData(data, nullptr);
    if (!first)
        GTEST_SKIP() << "not a readable Across Lite file";
    const QByteArray written = AcrossLiteEncoder::acrossLiteDataRepresentation(*first);
    expectValidChecksums(written);
    const auto second = CrosswordPuzzle::fromAcrossLiteData(written);
    expectSamePuzzle(*first, *second);
    // The comparison is with the first written file, not with the publisher's, which may differ in
    // bytes the model does not keep. Any difference here would mean that each save changes the
    // file again.
    EXPECT_EQ(AcrossLiteEncoder::acrossLiteDataRepresentation(*second), written);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AcrossLiteFixtureRoundTripTest, testing::ValuesIn(fixtureFilesOrPlaceholder("puz")), fixtureCaseName);
