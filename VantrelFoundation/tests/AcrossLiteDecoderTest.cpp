/*
 * Checks what the Across Lite reader makes of .puz bytes. The hand-made cases fill in an
 * AcrossLiteTestFile, turn it into bytes, pass them through read() and question the resulting
 * CrosswordPuzzle; the header check and the rebus table parser are also called directly. The
 * fixture tests at the end do the same with files from disk. Each test builds or loads its own
 * data, so their order does not matter.
 */
#include "AcrossLiteTestFiles.h"
#include "FixtureFiles.h"
#include "PuzzleComparison.h"
#include "TestSupport.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteDecoder.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Qt::StringLiterals;
using SectionType = AcrossLiteOptionalSection::SectionType;

namespace
{

// Refused data shows here as a thrown CrosswordPuzzleError, not as a null result, so tests go on
// to use the puzzle directly.
std::shared_ptr<CrosswordPuzzle> read(const QByteArray &data)
{
    return CrosswordPuzzle::fromAcrossLiteData(data);
}

QStringList clueTexts(const CrosswordPuzzle::ClueList &clues)
{
    QStringList texts;
    for (const auto &clue : clues)
        texts.append(clue->text());
    return texts;
}

} // namespace

TEST(AcrossLiteDecoderTest, AcceptsOnlyWholeHeadersWithTheMagicAndASize)
{
    // 63 bytes are enough, while 62 with the same magic and size are refused below. The checksum
    // fields stay zero and the puzzle still reads, so the reader does not insist on valid
    // checksums.
    QByteArray data(63, '\0');
    data.replace(2, 11, AcrossLiteHeader::Magic);
    data[44] = 1;
    data[45] = 1;
    EXPECT_FALSE(AcrossLiteDecoder::dataLooksLikeAcrossLitePuzzle(data.first(62)));
    ASSERT_TRUE(AcrossLiteDecoder::dataLooksLikeAcrossLitePuzzle(data));
    const auto puzzle = read(data);
    EXPECT_EQ(puzzle->gridSize(), (GridSize {1, 1}));
    EXPECT_TRUE(puzzle->title().isEmpty());
    EXPECT_TRUE(puzzle->author().isEmpty());
    EXPECT_TRUE(puzzle->copyright().isEmpty());
    EXPECT_TRUE(puzzle->puzzleNotes().isEmpty());
    EXPECT_EQ(puzzle->importedPuzzleUTI(), CrosswordFormat::defaultUTI());
    EXPECT_EQ(puzzle->importedPuzzleData(), data);
    EXPECT_EQ(puzzle->lastImportDataVersion(), 1);
    EXPECT_TRUE(puzzle->lastImportDate().has_value());
    EXPECT_TRUE(puzzle->notificationsEnabled());

    // The quick check still passes with a width of zero; make() and read() are what refuse it. A
    // caller cannot take a passed check as proof that the file opens.
    data[44] = 0;
    EXPECT_TRUE(AcrossLiteDecoder::dataLooksLikeAcrossLitePuzzle(data));
    EXPECT_FALSE(AcrossLiteDecoder::make(data));
    EXPECT_THROW(read(data), CrosswordPuzzleError);
}

TEST(AcrossLiteDecoderTest, StringsFollowTheVersion)
{
    AcrossLiteTestFile file;
    file.version = "2.0";
    file.strings = {"Caf\xC3\xA9", "", "", ""};
    // Version 2.0 strings are UTF-8, older ones have one byte per character: C3 A9 is a single é
    // here and Ã followed by © below.
    EXPECT_EQ(read(file.bytes())->title(), u"Café"_s);
    file.version = "1.3";
    EXPECT_EQ(read(file.bytes())->title(), u"CafÃ©"_s);
    // Invalid UTF-8 reads as empty text and does not shift the strings after it.
    file.version = "2.0";
    file.strings = {"\xFF", "Me", "", "", "notes"};
    EXPECT_TRUE(read(file.bytes())->title().isEmpty());
    EXPECT_EQ(read(file.bytes())->author(), u"Me"_s);
}

// Diagramless files from other writers mark black squares with "." like every other file; some use ":".
TEST(AcrossLiteDecoderTest, DiagramlessPuzzlesBlackenPeriodsAndColons)
{
    AcrossLiteTestFile file;
    file.width = 3;
    file.height = 3;
    // Rows AB., CD: and EFG. The words are 1 across AB, 1 down ACE, 2 down BDF, 3 across CD and 4
    // across EFG, hence five clue texts between the three heading strings and the notes.
    file.solution = "AB.CD:EFG";
    file.fill = "--.--.---";
    file.strings = {"", "", "", "1a", "1d", "2d", "3a", "4a", ""};
    file.diagramless = true;
    auto puzzle = read(file.bytes());
    EXPECT_TRUE(puzzle->isDiagramless());
    EXPECT_FALSE(puzzle->isWhiteSquare({2, 0}));
    EXPECT_FALSE(puzzle->isWhiteSquare({2, 1}));
    // The words end at the black squares, so the clue lengths are the grid's.
    ASSERT_EQ(puzzle->acrossClues().size(), 3);
    EXPECT_EQ(puzzle->acrossClues()[0]->gridWord()->length(), 2);
    EXPECT_EQ(puzzle->downClues()[0]->gridWord()->length(), 3);
    // An unsolved grid shows no progress.
    EXPECT_EQ(puzzle->completionProgress(), 0.0);
    EXPECT_FALSE(puzzle->isCompleteAndCorrect());
    file.diagramless = false;
    puzzle = read(file.bytes());
    EXPECT_FALSE(puzzle->isWhiteSquare({2, 0}));
    EXPECT_FALSE(puzzle->isWhiteSquare({2, 1}));
}

TEST(AcrossLiteDecoderTest, NumbersWordsInReadingOrderAndTakesClueTextsInThatOrder)
{
    AcrossLiteTestFile file;
    file.width = 3;
    file.height = 3;
    // Rows ABC, D.E and FGH. The A starts 1 across and 1 down, the C 2 down and the F 3 across.
    // Where two words share a start, the across text comes first.
    file.solution = "ABCD.EFGH";
    file.strings = {"T", "A", "C", "1 across", "1 down", "2 down", "3 across", "Notes"};
    const auto puzzle = read(file.bytes());
    ASSERT_EQ(puzzle->acrossClues().size(), 2);
    ASSERT_EQ(puzzle->downClues().size(), 2);
    EXPECT_EQ(clueTexts(puzzle->acrossClues()), (QStringList {u"1 across"_s, u"3 across"_s}));
    EXPECT_EQ(clueTexts(puzzle->downClues()), (QStringList {u"1 down"_s, u"2 down"_s}));
    const auto &threeAcross = puzzle->acrossClues()[1];
    // number() counts from zero, so the clue numbered 3 in the grid gives 2. clueArrayIndex() is
    // the place within the across list alone.
    EXPECT_EQ(threeAcross->number(), 2);
    EXPECT_EQ(threeAcross->gridWord()->startingSquare(), (GridPosition {0, 2}));
    EXPECT_EQ(threeAcross->gridWord()->length(), 3);
    EXPECT_EQ(threeAcross->gridWord()->clueArrayIndex(), 1);
    EXPECT_EQ(puzzle->downClues()[1]->gridWord()->startingSquare(), (GridPosition {2, 0}));
    EXPECT_EQ(threeAcross->containedByKeyName(), u"allClues"_s);
    EXPECT_EQ(puzzle->puzzleNotes(), u"Notes"_s);
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({1, 0}), (QStringList {u"B"_s}));
}

TEST(AcrossLiteDecoderTest, ClueTextsStayWholeAfterThePuzzleAndChangeOneByOne)
{
    // Plain, Windows-1252 past its first eight bytes, to be trimmed and empty texts: the reader keeps its ASCII
    // clue texts together.
    AcrossLiteTestFile file;
    file.width = 3;
    file.height = 3;
    file.solution = "ABCD.EFGH";
    // The clue texts stand in file order: 1 across, 1 down, 2 down, 3 across. The second literal
    // is split because a hex escape takes in every hex digit after it, and the c of crème is one.
    file.strings = {"T", "A", "C", "1 across",
        "Au lait: caf\xe9 \x93"
        "cr\xe8me\x94",
        " 2 down\t", "", "Notes"};
    const QStringList expected {u"1 across"_s, u"Au lait: caf\u00e9 \u201ccr\u00e8me\u201d"_s, u"2 down"_s, QString()};
    QStringList texts;
    {
        // The puzzle is released at the end of this block, before the texts are checked, so they
        // must keep their characters alive themselves.
        const auto puzzle = read(file.bytes());
        texts = clueTexts(puzzle->acrossClues()) + clueTexts(puzzle->downClues());
        // Across 1 and 3, then down 1 and 2.
        std::swap(texts[1], texts[2]);
        std::swap(texts[2], texts[3]);
    }
    ASSERT_EQ(texts, expected);
    for (const QString &text : std::as_const(texts))
        EXPECT_EQ(text.utf16()[text.size()], u'\0') << text.toStdString();
    // Changing one text leaves the others as they were, and so does growing the last one holding its characters.
    QString alone = texts[0];
    texts[0].append(u" and more"_s);
    texts[2][0] = u'3';
    alone.append(u"!!"_s);
    EXPECT_EQ(texts, (QStringList {u"1 across and more"_s, expected[1], u"3 down"_s, expected[3]}));
    EXPECT_EQ(alone, u"1 across!!"_s);
}

TEST(AcrossLiteDecoderTest, TruncatedDataReadsAsEmptyValues)
{
    AcrossLiteTestFile file;
    file.width = 3;
    file.solution = "AB-";
    file.strings = {"T", "A", "C", "first"};
    file.clueCount = 2;
    const auto puzzle = read(file.bytes());
    ASSERT_EQ(puzzle->acrossClues().size(), 1);
    EXPECT_EQ(puzzle->acrossClues()[0]->text(), u"first"_s);
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({2, 0}), (QStringList {QString()}));

    // A file cut inside the solution grid: the missing squares are white and empty.
    QByteArray cut = file.bytes().first(AcrossLiteHeader::Size + 1);
    // The ten NULs bring the file back to an accepted length: 52 header bytes + 1 solution byte +
    // 10 = 63. The first becomes a period and blackens square 1; the NUL left at square 2 reads as
    // white.
    cut.append(QByteArray(10, '\0'));
    cut[AcrossLiteHeader::Size + 1] = '.';
    const auto partial = read(cut);
    EXPECT_FALSE(partial->isWhiteSquare({1, 0}));
    EXPECT_TRUE(partial->isWhiteSquare({2, 0}));
}

TEST(AcrossLiteDecoderTest, RebusTableKeysPointIntoTheGrid)
{
    AcrossLiteTestFile file;
    file.width = 5;
    file.height = 2;
    file.solution = "ABCDEAFGHI";
    file.strings = {"", "", "", ""};
    file.clueCount = 0;
    QByteArray index(10, '\0');
    // Squares count row by row, so byte 5 is row 1, column 0 at width 5. An index byte is the
    // table key plus one: 2 picks key 1, ACE. Zero means no rebus, so square 0 keeps its A
    // although the table has a key 0.
    index[5] = 2;
    file.sections = {{SectionType::puzzleMulti, " 0:HEART; 1:ACE;"}, {SectionType::puzzleMultiIndex, index}};
    const auto puzzle = read(file.bytes());
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({0, 1}), (QStringList {u"ACE"_s}));
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({0, 0}), (QStringList {u"A"_s}));
}

TEST(AcrossLiteDecoderTest, MultiAnswerHashSkipsMalformedEntries)
{
    // Key 1 appears twice and the later UNO wins. Dropped are 2:TWO:X for its second colon, :EMPTY
    // for its missing key and x:NAN for a key that is no number. White space before a key is
    // skipped, and the last entry needs no closing semicolon.
    const QMap<qint64, QString> answers = AcrossLiteDecoder::multiAnswerHash(u" 1:ONE;2:TWO:X;:EMPTY;x:NAN; +3:THREE;\n 1:UNO;-4:NEG"_s);
    EXPECT_EQ(answers, (QMap<qint64, QString> {{1, u"UNO"_s}, {3, u"THREE"_s}, {-4, u"NEG"_s}}));
}

TEST(AcrossLiteDecoderTest, FlagsGiveCirclesAndMarksInPrecedence)
{
    AcrossLiteTestFile file;
    file.width = 4;
    file.solution = "ABC.";
    file.strings = {"", "", "", ""};
    file.clueCount = 0;
    // One flag byte per square, in hex: C0 is circle (80) plus revealed (40); 30 is incorrect (20)
    // plus corrected (10), and incorrect wins; 08 gives no mark. The fourth square is black and
    // still keeps its circle.
    file.sections = {{SectionType::cellState, "\xC0\x30\x08\x80"}};
    const auto puzzle = read(file.bytes());
    EXPECT_TRUE(puzzle->isCircled({0, 0}));
    EXPECT_EQ(puzzle->cellStatus({0, 0}), PuzzleCellState::markedRevealed);
    EXPECT_EQ(puzzle->cellStatus({1, 0}), PuzzleCellState::markedIncorrect);
    EXPECT_EQ(puzzle->cellStatus({2, 0}), PuzzleCellState::none);
    EXPECT_FALSE(puzzle->isWhiteSquare({3, 0}));
    EXPECT_TRUE(puzzle->isCircled({3, 0}));
}

struct TimerCase
{
    const char *name;
    QByteArray text;
    double seconds;
};

class AcrossLiteTimerTest : public testing::TestWithParam<TimerCase>
{
};

TEST_P(AcrossLiteTimerTest, ReadsTheNumberBeforeTheComma)
{
    AcrossLiteTestFile file;
    file.strings = {"", "", "", ""};
    file.clueCount = 0;
    file.sections = {{SectionType::timer, GetParam().text}};
    EXPECT_EQ(read(file.bytes())->elapsedSolvingTime(), GetParam().seconds);
}

// Without a comma the whole text is the number. 1e999 is beyond the range of a double, about
// 1.8e308, and must come out as 0 rather than infinity.
INSTANTIATE_TEST_SUITE_P(Timers, AcrossLiteTimerTest,
    testing::Values(TimerCase {"Running", "125,1", 125.0}, TimerCase {"NotANumber", "abc,0", 0.0}, TimerCase {"NoComma", "42", 42.0},
        TimerCase {"Infinite", "1e999,0", 0.0}),
    [](const testing::TestParamInfo<TimerCase> &info) { return std::string(info.param.name); });

TEST(AcrossLiteDecoderTest, MissingNotesLeaveTheFirstSectionReadable)
{
    AcrossLiteTestFile file;
    file.strings = {"", "", ""};
    file.clueCount = 0;
    file.sections = {{SectionType::cellState, "\x80"}};
    const auto puzzle = read(file.bytes());
    EXPECT_TRUE(puzzle->puzzleNotes().isEmpty());
    EXPECT_TRUE(puzzle->isCircled({0, 0}));
}

TEST(AcrossLiteDecoderTest, RebusSectionsReadInTheFileEncoding)
{
    AcrossLiteTestFile file;
    file.version = "2.0";
    file.width = 2;
    file.solution = "Z-";
    file.fill = "Z-";
    file.strings = {"", "", "", ""};
    file.clueCount = 0;
    // Index bytes 2 and 3 pick keys 1 and 2. The user section has one NUL-terminated string per
    // square, and its length is given because a plain literal would end at the first NUL: 3 + 3 +
    // 1 for €URO, 6 + 1 for HYPHEN, 14 in all.
    file.sections = {{SectionType::puzzleMulti, " 1:\xCE\xA9MEGA; 2:PERIOD;"}, {SectionType::puzzleMultiIndex, "\x02\x03"},
        {SectionType::userMulti, QByteArray("\xE2\x82\xACURO\0HYPHEN\0", 14)}};
    const auto puzzle = read(file.bytes());
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({0, 0}), (QStringList {u"ΩMEGA"_s}));
    // Substitution words stand for their character where the grid shows an unknown square.
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({1, 0}), (QStringList {u"."_s}));
    EXPECT_EQ(puzzle->userEnteredAnswer({0, 0}), u"€URO"_s);
    EXPECT_EQ(puzzle->userEnteredAnswer({1, 0}), u"-"_s);

    // Other writers leave the character itself in the fill grid.
    file.fill = "Z.";
    file.sections.last().second = QByteArray("\0PERIOD\0", 8);
    EXPECT_EQ(read(file.bytes())->userEnteredAnswer({1, 0}), u"."_s);

    // A real rebus answer PERIOD keeps its letters.
    file.solution = "ZP";
    // Table and index are unchanged; the P in place of - in the solution grid is what makes PERIOD
    // a word again.
    EXPECT_EQ(read(file.bytes())->puzzleSpecifiedAnswers({1, 0}), (QStringList {u"PERIOD"_s}));
    // Older files wrote these sections in ISO Latin-1 even in version 2.0.
    file.sections = {{SectionType::userMulti, QByteArray("\xC6ON\0\0", 5)}};
    // C6 opens a two-byte UTF-8 sequence that the letter O cannot continue, so the text must be
    // taken as ISO Latin-1, where C6 is Æ.
    EXPECT_EQ(read(file.bytes())->userEnteredAnswer({0, 0}), u"ÆON"_s);
}

// Every publisher's file must read; the malformed ones must be refused cleanly.
class AcrossLiteFixtureReadTest : public testing::TestWithParam<std::filesystem::path>
{
};

TEST_P(AcrossLiteFixtureReadTest, ReadsOrRefusesCleanly)
{
    VANTREL_SKIP_WITHOUT_FIXTURE(GetParam());
    const QByteArray data = vantrel::test::readFileBytes(GetParam());
    const std::string name = GetParam().filename().string();
    // The expectation hangs on the file name: a malformed fixture needs one of these two marks in
    // its name, or it is expected to open with at least one across clue.
    const bool malformed = name.find("wrong-file-magic") != std::string::npos || name.find("crash-") != std::string::npos;
    if (malformed) {
        EXPECT_THROW(read(data), CrosswordPuzzleError);
        return;
    }
    const auto puzzle = read(data);
    ASSERT_TRUE(puzzle);
    EXPECT_GT(puzzle->gridCellCount(), 0);
    EXPECT_FALSE(puzzle->acrossClues().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AcrossLiteFixtureReadTest, testing::ValuesIn(fixtureFilesOrPlaceholder("puz")), fixtureCaseName);

TEST(AcrossLiteDecoderFixtureTest, APublishersPreambleIsSkipped)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const auto plain = read(vantrel::test::readFileBytes(fixtures / "puz" / "puzparser-go__Crossword.puz"));
    const auto withPreamble = read(vantrel::test::readFileBytes(fixtures / "puz" / "puzparser-go__Crossword-PreAndPost.puz"));
    expectSamePuzzle(*plain, *withPreamble);
}

TEST(AcrossLiteDecoderFixtureTest, RebusAndUserRebusFromARealFile)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const auto puzzle = read(vantrel::test::readFileBytes(fixtures / "puz" / "forkyz__test_rebus.puz"));
    // Counts squares whose first answer is longer than one character; value(0) gives an empty
    // string where there is no answer, which adds nothing.
    qsizetype rebusSquares = 0;
    for (const GridPosition &position : puzzle->whiteGridPositions())
        rebusSquares += puzzle->puzzleSpecifiedAnswers(position).value(0).size() > 1;
    EXPECT_GT(rebusSquares, 0);
    EXPECT_TRUE(puzzle->hasPuzzleSpecifiedAnswers());
}
