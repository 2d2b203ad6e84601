// Shapes of .puz file that other programs and publishers write, made small by tests/data/make-format-fixtures.py,
// and what reading and writing back must keep of the outside fixtures.

#include "AcrossLiteTestFiles.h"
#include "FixtureFiles.h"
#include "PuzzleComparison.h"
#include "TestSupport.h"

#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteChecksum.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteDecoder.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteHeaderField.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteLayout.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <gtest/gtest.h>

#include <QFile>

#include <array>
#include <map>

using namespace Qt::StringLiterals;
using SectionType = AcrossLiteOptionalSection::SectionType;

namespace
{

QByteArray testData(const char *name)
{
    QFile file(QStringLiteral(VANTREL_TEST_DATA_DIR "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing test data ") + name);
    return file.readAll();
}

std::shared_ptr<CrosswordPuzzle> read(const char *name)
{
    return CrosswordPuzzle::fromAcrossLiteData(testData(name));
}

AcrossLiteLayout writtenLayout(const CrosswordPuzzle &puzzle)
{
    return *AcrossLiteLayout::parse(AcrossLiteEncoder::acrossLiteDataRepresentation(puzzle));
}

/** The solution's letters column by column, black squares left out: what the format scrambles. */
QByteArray lettersByColumns(const QByteArray &solution, int width, int height)
{
    QByteArray letters;
    for (int column = 0; column < width; ++column) {
        for (int row = 0; row < height; ++row) {
            const char c = solution[row * width + column];
            if (c != '.' && c != ':')
                letters.append(c);
        }
    }
    return letters;
}

/** Unlocks scrambled letters with a four-digit key, undoing the format's scrambling round by round. */
QByteArray unscramble(QByteArray letters, const std::array<int, 4> &key)
{
    const qsizetype n = letters.size();
    for (int round = 3; round >= 0; --round) {
        // Undo the 1:1 shuffle: the odd positions came from the front half, the even ones from the back.
        QByteArray front, back;
        for (qsizetype i = 0; i < n; ++i)
            (i % 2 ? front : back).append(letters[i]);
        letters = front + back;
        // Undo the cut at the key digit.
        const qsizetype cut = n - key[size_t(round)];
        letters = letters.sliced(cut) + letters.first(cut);
        // Undo the shift of each letter by the key digits in turn.
        for (qsizetype i = 0; i < n; ++i)
            letters[i] = char('A' + ((letters[i] - 'A' - key[size_t(i % 4)]) % 26 + 26) % 26);
    }
    return letters;
}

} // namespace

TEST(AcrossLiteFileShapesTest, DiagramlessGridsMarkedWithPeriodsKeepTheirBlackSquares)
{
    const auto puzzle = read("diagramless-periods.puz");
    EXPECT_TRUE(puzzle->isDiagramless());
    EXPECT_FALSE(puzzle->isWhiteSquare({2, 0}));
    EXPECT_FALSE(puzzle->isWhiteSquare({1, 1}));
    ASSERT_EQ(puzzle->acrossClues().size(), 2);
    ASSERT_EQ(puzzle->downClues().size(), 2);
    EXPECT_EQ(puzzle->acrossClues()[0]->gridWord()->length(), 2);
    EXPECT_EQ(puzzle->downClues()[1]->gridWord()->startingSquare(), (GridPosition {2, 1}));
    EXPECT_EQ(puzzle->completionProgress(), 0.0);
    // Written back, each black square is marked as the file had it.
    EXPECT_EQ(writtenLayout(*puzzle).solution, "CA.O:AWEN"_ba);
    EXPECT_EQ(writtenLayout(*puzzle).fill, "----.----"_ba);
}

// A scrambled diagramless grid marking its black squares ":" in both grids, as some publishers write them:
// read and written back with no edit, the file is unchanged; a grid of the program's own has ".".
TEST(AcrossLiteFileShapesTest, ScrambledDiagramlessGridsKeepTheirBlackSquareMarks)
{
    const QByteArray original = testData("diagramless-scrambled-colons.puz");
    const auto puzzle = CrosswordPuzzle::fromAcrossLiteData(original);
    ASSERT_TRUE(puzzle);
    EXPECT_TRUE(puzzle->isDiagramless());
    EXPECT_EQ(puzzle->solutionState(), CrosswordPuzzle::SolutionState::scrambled);
    EXPECT_FALSE(puzzle->isWhiteSquare({3, 0}));
    EXPECT_EQ(AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle), original);

    // By way of a native document (a library copy) the marks stay, as the file read travels with it.
    const auto native = CrosswordPuzzleDocument::fromVantrelJSONData(CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle));
    EXPECT_EQ(writtenLayout(*native).solution, AcrossLiteLayout::parse(original)->solution);
    // A puzzle of the program's own marks its black squares ".".
    auto own = CrosswordPuzzle::make(GridSize {2, 1});
    own->setPuzzleSpecifiedAnswers({u"A"_s}, GridPosition {0, 0});
    own->setCellAttributes(PuzzleCellAttributes::black, GridPosition {1, 0});
    EXPECT_EQ(writtenLayout(*own).solution, "A."_ba);
}

TEST(AcrossLiteFileShapesTest, AUserRebusSectionThatIsNoStringPerSquareIsIgnored)
{
    const auto puzzle = read("user-rebus-key-table.puz");
    EXPECT_EQ(puzzle->userEnteredAnswer({0, 0}), u"C"_s);
    EXPECT_EQ(puzzle->userEnteredAnswer({1, 0}), QString());
    EXPECT_FALSE(writtenLayout(*puzzle).section(SectionType::userMulti));
}

TEST(AcrossLiteFileShapesTest, AGridOfBlankAnswersIsNotSolvedWhenEmpty)
{
    const auto puzzle = read("blank-squares.puz");
    EXPECT_FALSE(puzzle->hasPuzzleSpecifiedAnswers());
    EXPECT_FALSE(puzzle->isCompleteAndCorrect());
    EXPECT_EQ(puzzle->completionProgress(), 0.0);
    // Filled in, it counts as done by the rule for puzzles without answers.
    for (const GridPosition &position : puzzle->whiteGridPositions())
        puzzle->programmaticSetUserAnswer(u"Q"_s, position);
    EXPECT_FALSE(puzzle->isCompleteAndCorrect());
    EXPECT_EQ(puzzle->completionProgress(), 1.0);
}

TEST(AcrossLiteFileShapesTest, ScrambledSolutionsCanStillBeUnlockedAfterWritingBack)
{
    const auto puzzle = read("scrambled-rebus.puz");
    EXPECT_EQ(puzzle->solutionState(), CrosswordPuzzle::SolutionState::scrambled);
    EXPECT_FALSE(puzzle->isCompleteAndCorrect());
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({0, 0}), (QStringList {u"STAR"_s}));

    const QByteArray written = AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle);
    const AcrossLiteLayout layout = *AcrossLiteLayout::parse(written);
    EXPECT_EQ(layout.solutionTag, 0x0004);
    EXPECT_EQ(layout.solution, AcrossLiteLayout::parse(testData("scrambled-rebus.puz"))->solution);

    // Unlocking with the key gives the original solution, and its checksum is the one the file keeps.
    const QByteArray original = testData("scrambled-rebus.solution");
    const QByteArray unlocked = unscramble(lettersByColumns(layout.solution, 4, 4), {4, 3, 2, 1});
    EXPECT_EQ(unlocked, lettersByColumns(original, 4, 4));
    EXPECT_EQ(layout.scrambledChecksum, AcrossLiteChecksum::checksum(unlocked));
}

TEST(AcrossLiteFileShapesTest, AWithheldSolutionStaysWithheldAndAStoppedTimerStopped)
{
    const auto puzzle = read("no-solution-stopped-timer.puz");
    EXPECT_EQ(puzzle->solutionState(), CrosswordPuzzle::SolutionState::notProvided);
    EXPECT_FALSE(puzzle->isScrambled());
    EXPECT_FALSE(puzzle->hasCheckableSolution());
    for (const GridPosition &position : puzzle->whiteGridPositions())
        puzzle->programmaticSetUserAnswer(u"X"_s, position);
    EXPECT_FALSE(puzzle->isCompleteAndCorrect());
    EXPECT_EQ(puzzle->elapsedSolvingTime(), 75.0);
    EXPECT_EQ(puzzle->storedTimerState(), 1);

    const AcrossLiteLayout layout = writtenLayout(*puzzle);
    EXPECT_EQ(layout.solutionTag, 0x0002);
    ASSERT_TRUE(layout.section(SectionType::timer));
    EXPECT_EQ(layout.section(SectionType::timer)->content, "75,1"_ba);
}

TEST(AcrossLiteFileShapesTest, ARebusSquareKeepsItsGridLetter)
{
    const auto puzzle = read("rebus-grid-letter.puz");
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({0, 0}), (QStringList {u"ONE"_s}));
    EXPECT_EQ(puzzle->solutionGridLetter({0, 0}), QChar(u'1'));
    EXPECT_EQ(writtenLayout(*puzzle).solution, "1ATO.AWEN"_ba);
    // A new answer is the model's own: its grid letter goes with the old one.
    puzzle->setPuzzleSpecifiedAnswers({u"TWO"_s}, {0, 0});
    EXPECT_EQ(puzzle->solutionGridLetter({0, 0}), std::nullopt);
    EXPECT_EQ(writtenLayout(*puzzle).solution, "TATO.AWEN"_ba);
}

TEST(AcrossLiteFileShapesTest, WhatAWrittenFileNeedsSurvivesTheNativeDocument)
{
    // The library keeps imported puzzles as native documents; a .puz exported from one must still unlock.
    const auto puzzle = read("scrambled-rebus.puz");
    const auto native = CrosswordPuzzleDocument::fromVantrelJSONData(CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle));
    EXPECT_EQ(native->solutionState(), CrosswordPuzzle::SolutionState::scrambled);
    const QByteArray direct = AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle);
    EXPECT_EQ(AcrossLiteEncoder::acrossLiteDataRepresentation(*native), direct);
}

// Reading a file and writing it back keeps every byte the model keeps: the grids, the strings, the solution's
// state and scrambled checksum, the marks, the rebus answers, the user rebus entries and the timer. What a
// written file may differ in: the order of the extra sections, the flag bits this system does not use, a
// damaged user rebus section (left out), the rebus table's spacing and key numbers, the version text of files
// older than 1.4, and what a publisher wrote before and after the puzzle.
class AcrossLiteFixtureBytesTest : public testing::TestWithParam<std::filesystem::path>
{
};

namespace
{

/** The rebus answer of each square by the "GRBS" and "RTBL" sections, whatever keys the writer chose. */
std::map<qsizetype, QString> rebusAnswers(const AcrossLiteLayout &layout)
{
    std::map<qsizetype, QString> answers;
    const AcrossLiteLayout::Section *table = layout.section(SectionType::puzzleMulti);
    const AcrossLiteLayout::Section *index = layout.section(SectionType::puzzleMultiIndex);
    if (!table || !index)
        return answers;
    const QMap<qint64, QString> keys = AcrossLiteDecoder::multiAnswerHash(QString::fromLatin1(table->content));
    for (qsizetype i = 0; i < index->content.size(); ++i) {
        const quint8 byte = quint8(index->content[i]);
        if (byte != 0 && keys.contains(byte - 1))
            answers[i] = keys.value(byte - 1);
    }
    return answers;
}

/** Whether a file's own checksums agree with its bytes (some publishers' files are written without them). */
bool hasValidChecksums(const QByteArray &file, const AcrossLiteLayout &layout)
{
    const QByteArrayView cib = QByteArrayView(file).sliced(44, 8);
    return AcrossLiteHeader::read(AcrossLiteHeaderField::fileChecksum, file)
        == AcrossLiteChecksum::fileChecksum(cib, layout.solution, layout.fill, layout.strings)
        && AcrossLiteHeader::read(AcrossLiteHeaderField::cibChecksum, file) == AcrossLiteChecksum::checksum(cib);
}

} // namespace

TEST_P(AcrossLiteFixtureBytesTest, WritingBackKeepsTheBytesTheModelKeeps)
{
    VANTREL_SKIP_WITHOUT_FIXTURE(GetParam());
    const QByteArray data = vantrel::test::readFileBytes(GetParam());
    const std::shared_ptr<CrosswordPuzzle> puzzle = CrosswordPuzzle::fromAcrossLiteData(data, nullptr);
    if (!puzzle)
        GTEST_SKIP() << "not a readable Across Lite file";
    const AcrossLiteLayout original = *AcrossLiteLayout::parse(data);
    const QByteArray writtenData = AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle);
    const AcrossLiteLayout written = *AcrossLiteLayout::parse(writtenData);

    EXPECT_EQ(written.file.first(52).sliced(44), original.file.first(52).sliced(44)) << "board description";
    EXPECT_EQ(written.solution, original.solution);
    EXPECT_EQ(written.fill, original.fill);
    EXPECT_EQ(written.strings.title, original.strings.title);
    EXPECT_EQ(written.strings.author, original.strings.author);
    EXPECT_EQ(written.strings.copyright, original.strings.copyright);
    EXPECT_EQ(written.strings.clues, original.strings.clues);
    EXPECT_EQ(written.strings.notes, original.strings.notes);
    EXPECT_EQ(written.scrambledChecksum, original.scrambledChecksum);
    if (hasValidChecksums(original.file, original)) {
        EXPECT_EQ(written.file.first(24), original.file.first(24)) << "checksums";
    }

    const auto flags = [](const AcrossLiteLayout &layout) {
        const AcrossLiteLayout::Section *section = layout.section(SectionType::cellState);
        QByteArray kept = section ? section->content : QByteArray();
        for (char &flag : kept)
            flag = char(flag & 0xF0);
        // A section of nothing but zeros says as much as no section.
        return kept.count('\0') == kept.size() ? QByteArray() : kept;
    };
    EXPECT_EQ(flags(written), flags(original));
    EXPECT_EQ(rebusAnswers(written), rebusAnswers(original));

    const AcrossLiteLayout::Section *userRebus = original.section(SectionType::userMulti);
    const bool wellFormedUserRebus = userRebus && userRebus->content.endsWith('\0') && userRebus->content.count('\0') == original.width * original.height;
    const AcrossLiteLayout::Section *writtenUserRebus = written.section(SectionType::userMulti);
    if (wellFormedUserRebus) {
        ASSERT_TRUE(writtenUserRebus);
        EXPECT_EQ(writtenUserRebus->content, userRebus->content);
    } else {
        EXPECT_FALSE(writtenUserRebus);
    }
    const AcrossLiteLayout::Section *timer = original.section(SectionType::timer);
    const AcrossLiteLayout::Section *writtenTimer = written.section(SectionType::timer);
    ASSERT_EQ(bool(timer), bool(writtenTimer));
    if (timer) {
        EXPECT_EQ(writtenTimer->content, timer->content);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AcrossLiteFixtureBytesTest, testing::ValuesIn(fixtureFilesOrPlaceholder("puz")), fixtureCaseName);

// Text of files that are not UTF-8 was mostly written on systems whose "Latin-1" was Windows-1252: its
// characters in 0x80–0x9F are read as such (the bytes it leaves undefined stay what ISO Latin-1 makes of
// them), and the file written back holds the same bytes.
TEST(AcrossLiteFileShapesTest, Windows1252CharactersInLatin1StringsAreReadAndWrittenBack)
{
    struct Case
    {
        QByteArray bytes;
        QString text;
    };
    const QList<Case> cases = {
        {"It\x92s", u"It\u2019s"_s},
        {"\x93Quoted\x94", u"\u201CQuoted\u201D"_s},
        {"Wait\x85", u"Wait\u2026"_s},
        {"\x80 5 \x96 10", u"\u20AC 5 \u2013 10"_s},
        {"Caf\xE9", u"Caf\u00E9"_s},
        {"Odd \x81\x8D", u"Odd \u0081\u008D"_s},
    };
    for (const Case &c : cases) {
        AcrossLiteTestFile file;
        file.width = 3;
        file.height = 1;
        file.solution = "CAT";
        file.fill = "---";
        file.strings = {c.bytes, "Author", "(c)", "Feline", c.bytes};
        const auto puzzle = CrosswordPuzzle::fromAcrossLiteData(file.bytes());
        ASSERT_TRUE(puzzle) << c.bytes.toStdString();
        EXPECT_EQ(puzzle->title(), c.text);
        EXPECT_EQ(puzzle->puzzleNotes(), c.text);
        const QByteArray written = AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle);
        EXPECT_EQ(written.mid(24, 3), "1.4"_ba) << "no need of UTF-8 strings";
        EXPECT_TRUE(written.contains(QByteArray("---"_ba + c.bytes + '\0' + "Author"_ba))) << c.bytes.toStdString();
        EXPECT_TRUE(written.endsWith(QByteArray("Feline\0"_ba + c.bytes + '\0'))) << c.bytes.toStdString();
    }
}
