/*
 * Checks how Uclick crossword XML becomes a puzzle, and which documents are refused. Most tests
 * build a small two-row document in memory with document() and pass it to read(), the form of the
 * reader that throws. A table of damaged documents expects an exception from each, while further
 * tests cover recognition by the importer, the route through the general puzzle model and real
 * feed files. Square numbers in the XML count from one along the rows, whereas grid positions
 * count from zero.
 */
#include "TestSupport.h"

#include <VantrelFoundation/Formats/UclickXML/UclickXMLImporter.h>
#include <VantrelFoundation/Formats/UclickXML/UclickXMLReader.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// Height is fixed at 2, so the width alone sets the board: width "2" gives four squares. The
// arguments are pasted in as they are, so attribute values must already be percent-escaped and
// free of quotes. Passing an empty `extra` drops the title element.
QByteArray document(const QByteArray &width, const QByteArray &clues, const QByteArray &letters, const QByteArray &extra = "<Title v=\"Fun%20Times\"/>")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><crossword><Width v=\"" + width + "\"/><Height v=\"2\"/>" + clues + "<AllAnswer v=\"" + letters
        + "\"/><Author v=\"A%20B\"/>" + extra + "</crossword>";
}

// Without an error argument the reader reports failure by throwing, which the refusal tests depend
// on.
std::shared_ptr<CrosswordPuzzle> read(const QByteArray &data)
{
    return UclickXMLReader::makePuzzle(data);
}

} // namespace

TEST(UclickXMLReaderTest, BuildsThePuzzle)
{
    // The seven letters fill only the first of the two rows. `a2` has no `n`, so it names no
    // starting square and is skipped; `d2` has no answer but is still kept.
    const auto puzzle = read(document("7",
        "<across><a1 n=\"1\" cn=\"1\" a=\"ABC\" c=\"Pet%20animal\"/><a2 cn=\"2\" a=\"X\" c=\"skipped\"/><a3 n=\"5\" cn=\"3\" a=\"DEF\" c=\"1%2B1\"/></across>"
        "<down><d1 n=\"9\" cn=\"4\" a=\"G\" c=\"bad%zzescape\"/><d2 n=\"1\" cn=\"1\"/></down>",
        "ABC-DEF"));
    EXPECT_EQ(puzzle->gridSize(), (GridSize {7, 2}));
    ASSERT_EQ(puzzle->acrossClues().size(), 2);
    const auto &first = puzzle->acrossClues()[0];
    EXPECT_EQ(first->text(), u"Pet animal"_s);
    // The number stays 0 although the element says `cn="1"`.
    EXPECT_EQ(first->number(), 0);
    EXPECT_EQ(first->gridWord()->startingSquare(), (GridPosition {0, 0}));
    EXPECT_EQ(first->gridWord()->length(), 3);
    // The skipped element leaves no gap in the array indexes.
    EXPECT_EQ(puzzle->acrossClues()[1]->gridWord()->clueArrayIndex(), 1);
    EXPECT_EQ(puzzle->acrossClues()[1]->text(), u"1+1"_s);
    EXPECT_EQ(first->containedByKeyName(), u"allClues"_s);
    ASSERT_EQ(puzzle->downClues().size(), 2);
    // Square 9 has offset 8 on a board 7 wide: 8 % 7 gives column 1 and 8 / 7 gives row 1.
    EXPECT_EQ(puzzle->downClues()[0]->gridWord()->startingSquare(), (GridPosition {1, 1}));
    // A malformed escape costs the clue its text, not the whole puzzle.
    EXPECT_TRUE(puzzle->downClues()[0]->text().isEmpty());
    EXPECT_EQ(puzzle->downClues()[1]->gridWord()->length(), 0);

    // The hyphen is the fourth letter, so the square at column 3 is black and D follows at column
    // 4.
    EXPECT_FALSE(puzzle->isWhiteSquare({3, 0}));
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({4, 0}), (QStringList {u"D"_s}));
    // Letters that stop early leave the rest of the board white and without answers.
    EXPECT_TRUE(puzzle->isWhiteSquare({0, 1}));
    EXPECT_TRUE(puzzle->puzzleSpecifiedAnswers({0, 1}).isEmpty());
    EXPECT_EQ(puzzle->title(), u"Fun Times"_s);
    EXPECT_EQ(puzzle->author(), u"A B"_s);
    EXPECT_TRUE(puzzle->copyright().isEmpty());
    EXPECT_EQ(puzzle->importedPuzzleUTI(), u"com.fenwary.vantrel.uclickxml"_s);
    EXPECT_EQ(puzzle->lastImportDataVersion(), 1);
    EXPECT_TRUE(puzzle->notificationsEnabled());
}

TEST(UclickXMLReaderTest, AMissingTitleIsEmpty)
{
    EXPECT_TRUE(read(document("2", "", "AB", ""))->title().isEmpty());
}

// One damaged document; `name` becomes the suffix of the test's name, so it must be unique and use
// only letters, digits and underscores.
struct UclickRefusedCase
{
    const char *name;
    QByteArray data;
};

class UclickXMLRefusedTest : public testing::TestWithParam<UclickRefusedCase>
{
};

TEST_P(UclickXMLRefusedTest, FailsWithInvalidData)
{
    EXPECT_THROW(read(GetParam().data), CrosswordPuzzleError);
}

// The clue cases each break one limit of a 3 × 2 board. Square 7 lies past the sixth and last, and
// square 0 comes before the first. ABC from square 2 would need columns 1 to 3 where the last is
// 2, and ABC downwards needs three rows of two. In the last case five letters meet a 2 × 2 board
// of four squares.
INSTANTIATE_TEST_SUITE_P(Damage, UclickXMLRefusedTest,
    testing::Values(UclickRefusedCase {"Empty", ""}, UclickRefusedCase {"NotXML", "hello"},
        UclickRefusedCase {"OtherRoot", "<puzzle><Width v=\"2\"/></puzzle>"}, UclickRefusedCase {"WidthWithBlank", document("15 ", "", "")},
        UclickRefusedCase {"WidthWithoutValue", "<crossword><Width/><Height v=\"2\"/></crossword>"},
        UclickRefusedCase {"NoHeight", "<crossword><Width v=\"2\"/></crossword>"}, UclickRefusedCase {"ZeroWidth", document("0", "", "")},
        UclickRefusedCase {"AbsurdWidth", document("100000000", "", "")},
        UclickRefusedCase {"ClueOffBoard", document("3", "<across><a n=\"7\" cn=\"1\" a=\"A\"/></across>", "")},
        UclickRefusedCase {"ClueAtZero", document("3", "<across><a n=\"0\" cn=\"1\" a=\"A\"/></across>", "")},
        UclickRefusedCase {"AnswerRunsOff", document("3", "<across><a n=\"2\" cn=\"1\" a=\"ABC\"/></across>", "")},
        UclickRefusedCase {"DownRunsOff", document("3", "<down><a n=\"1\" cn=\"1\" a=\"ABC\"/></down>", "")},
        UclickRefusedCase {"TooManyLetters", document("2", "", "ABCDE")}),
    [](const testing::TestParamInfo<UclickRefusedCase> &info) { return std::string(info.param.name); });

TEST(UclickXMLReaderTest, RecognisesCrosswordDocuments)
{
    // Recognition needs no width or height; the root element is enough here.
    EXPECT_TRUE(UclickXMLImporter::dataLooksLikeUclickXMLPuzzle("<crossword><Title v=\"x\"/></crossword>"));
    EXPECT_FALSE(UclickXMLImporter::dataLooksLikeUclickXMLPuzzle("<puzzle/>"));
    EXPECT_FALSE(UclickXMLImporter::dataLooksLikeUclickXMLPuzzle("{}"));
}

TEST(UclickXMLReaderTest, ReachedThroughThePuzzleModel)
{
    const auto puzzle = CrosswordPuzzle::fromData(document("2", "", "AB"), u"com.fenwary.vantrel.uclickxml"_s);
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({1, 0}), (QStringList {u"B"_s}));
    platform::Error error;
    // With an error object supplied, the same failure gives a null puzzle and fills in the error
    // instead of throwing.
    EXPECT_FALSE(UclickXMLReader::makePuzzle("<x/>", &error));
    EXPECT_EQ(error.domain(), CrosswordPuzzleError::Domain);
}

TEST(UclickXMLFixtureTest, ReadsAFeedAndRefusesPartialOnes)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const auto puzzle = read(vantrel::test::readFileBytes(fixtures / "uclick-xml" / "shortyz__usatodaytest.xml"));
    EXPECT_EQ(puzzle->gridSize(), (GridSize {15, 15}));
    EXPECT_FALSE(puzzle->acrossClues().isEmpty());
    EXPECT_FALSE(puzzle->downClues().isEmpty());
    EXPECT_TRUE(puzzle->hasPuzzleSpecifiedAnswers());
    // A percent sign left in a clue would mean its escapes were not decoded.
    for (const auto &clue : puzzle->allClues())
        EXPECT_FALSE(clue->text().contains(u'%')) << clue->text().toStdString();

    const QByteArray partial = vantrel::test::readFileBytes(fixtures / "uclick-xml" / "acrosslite-rb__mshalloween09-title.xml");
    // Looking like a Uclick document does not promise a readable one: this data is recognised, yet
    // reading it throws.
    EXPECT_TRUE(UclickXMLImporter::dataLooksLikeUclickXMLPuzzle(partial));
    EXPECT_THROW(read(partial), CrosswordPuzzleError);
    // The crossword element is not the root here, so this is not a Uclick document.
    EXPECT_THROW(read(vantrel::test::readFileBytes(fixtures / "uclick-xml" / "xdtools__simple-uclick.xml")), CrosswordPuzzleError);
}
