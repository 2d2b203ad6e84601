/*
 * Pins the content hash of a crossword puzzle from two sides. Golden tests compare
 * contentHashInput() byte for byte with hand-written hex and contentHash() with a fixed digest;
 * the other tests change a puzzle and ask whether its hash moves. Grid size, answers, square
 * attributes and the clues' numbers and texts feed the hash, while entries, marks and the title do
 * not. Because the puzzle keeps its hash between reads, the parameterised test reads it once,
 * applies a change and compares the next read with a digest computed outside the puzzle.
 */
#include "PuzzleTestSupport.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace puzzletest;
using Action = SolvingStep::Action;

// Database rows and cloud records are keyed by the content hash: its input bytes and digest must never change.
// The expected bytes are written out here by hand, in the order the hash frames them.
TEST(ContentHashGoldenTest, OneSquareExample)
{
    const auto puzzle = makePuzzle(1, 1, {u"A"_s});
    // Width and height take four bytes each, lowest byte first, so 1 is 01000000. The answer A is
    // 41 closed by a zero byte, and the 01 after it is the attribute byte of a plain white square.
    // The final 00 and 01 open the across and the down list and are written even though there are
    // no clues.
    const QByteArray expected = QByteArray::fromHex("01000000"
                                                    "01000000"
                                                    "4100"
                                                    "01"
                                                    "00"
                                                    "01");
    EXPECT_EQ(puzzle->contentHashInput().toHex(), expected.toHex());
    EXPECT_EQ(puzzle->contentHash(), u"64442b39cc743a4ffc6717a612e237b2734ababe3654b2f105d77c76bc303736");
}

TEST(ContentHashGoldenTest, EmptyGridWithoutClues)
{
    const auto puzzle = CrosswordPuzzle::make(GridSize {0, 0});
    // Eight zero bytes for the size, nothing for squares, then the 00 and 01 that open the two
    // empty clue lists: ten bytes in all.
    EXPECT_EQ(puzzle->contentHashInput().toHex(), QByteArray("00000000000000000001"));
    EXPECT_EQ(puzzle->contentHash(), u"52807a4607ea5debf0b7d4ccb452f4af03e16b06a8e0aa0dfe177db1ff02123d");
}

TEST(ContentHashGoldenTest, RebusBlackSquareAttributesAndSortedClues)
{
    const auto puzzle = CrosswordPuzzle::make(GridSize {2, 2});
    // Alternative answers are joined with a bar, 7c in hex, in the order given: AB and C become 41
    // 42 7c 43 and a closing zero.
    puzzle->setPuzzleSpecifiedAnswers({u"AB"_s, u"C"_s}, {0, 0});
    puzzle->setCircled(true, {0, 0});
    puzzle->setPuzzleSpecifiedAnswers({u"É"_s}, {1, 0});
    puzzle->setIsWhiteSquare(false, {0, 1});
    // A black square's stored answers play no part.
    puzzle->setPuzzleSpecifiedAnswers({u"Q"_s}, {0, 1});
    // Attributes add up in one byte per square: white is 1, circled adds 2 and shaded adds 4. The
    // circled white square gives 03, the plain one 01, the black one 00 and this one 05.
    puzzle->setShaded(true, {1, 1});
    // Listed out of order: the hash sorts a copy by number.
    puzzle->setAcrossClues(
        {makeClue(u"Ça va"_s, 2, {1, 0}, 1, PuzzleFocusDirection::across, 0), makeClue(u" Fruit, pl. "_s, 0, {0, 0}, 2, PuzzleFocusDirection::across, 1)});
    puzzle->setDownClues({makeClue(u"Down one"_s, 0, {0, 0}, 1, PuzzleFocusDirection::down, 0)});

    // Squares run along a row before the next row starts, so (1,0) comes before (0,1). A clue is
    // its number in four bytes followed by its trimmed UTF-8 text: the outer blanks of " Fruit,
    // pl. " are gone while the inner one stays. Its position and length do not appear.
    const QByteArray expected = QByteArray::fromHex("02000000"
                                                    "02000000" // width, height
                                                    "41427c4300" // AB|C
                                                    "c38900" // É
                                                    "00" // black square
                                                    "00" // white square without answers
                                                    "03010005" // attributes
                                                    "00"
                                                    "00000000"
                                                    "46727569742c20706c2e"
                                                    "02000000"
                                                    "c38761207661" // across
                                                    "01"
                                                    "00000000"
                                                    "446f776e206f6e65"); // down
    EXPECT_EQ(puzzle->contentHashInput().toHex(), expected.toHex());
    EXPECT_EQ(puzzle->contentHash(), u"5ac5f36da387bdf1e8d51a41161a18de3845c29896c0b797dc0f2960b5135d5d");
    // The puzzle's own list keeps its order.
    EXPECT_EQ(puzzle->acrossClues().constFirst()->number(), 2);
}

TEST(ContentHashTest, SolvingAndDescriptionsLeaveTheHashAlone)
{
    platform::ScopedClock clock(std::make_shared<platform::ManualClock>());
    const auto puzzle = makePuzzle(2, 1, {u"A"_s, u"B"_s});
    const QString hash = puzzle->contentHash();
    EXPECT_EQ(hash.size(), 64);
    // SHA-256 gives 32 bytes at two hex digits each. Upper case would be a different string and so
    // a different key.
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(hash).hasMatch());

    puzzle->applySolvingStep(SolvingStep(Action::change({0, 0}, u"Q"_s)));
    puzzle->applySolvingStep(SolvingStep(Action::check({{0, 0}})));
    puzzle->applySolvingStep(SolvingStep(Action::reveal({{1, 0}})));
    puzzle->setTitle(u"Another"_s);
    puzzle->setAuthor(u"Someone"_s);
    puzzle->setPuzzleNotes(u"Notes"_s);
    puzzle->setIsScrambled(true);
    puzzle->applySolvingStep(SolvingStep(Action::reset()));
    puzzle->clearUserAnswers();
    EXPECT_EQ(puzzle->contentHash(), hash);
}

TEST(ContentHashTest, ShapeAnswersAndCluesChangeTheHash)
{
    // Builds a fresh puzzle for each case, so a change is measured against the base and not on top
    // of an earlier change.
    const auto make = [] {
        const auto puzzle = makePuzzle(2, 1, {u"A"_s, u"B"_s});
        puzzle->setAcrossClues(
            {makeClue(u"One"_s, 0, {0, 0}, 2, PuzzleFocusDirection::across, 0), makeClue(u"Two"_s, 1, {0, 0}, 2, PuzzleFocusDirection::across, 1)});
        return puzzle;
    };
    const QString base = make()->contentHash();
    // Puzzles built alike must agree, otherwise the inequalities below would prove nothing.
    EXPECT_EQ(make()->contentHash(), base);

    auto puzzle = make();
    puzzle->toggleCircle({1, 0});
    EXPECT_NE(puzzle->contentHash(), base);

    puzzle = make();
    // The first answer stays as it was; a second accepted one is enough, since 41 becomes 41 7c 5a
    // in the input.
    puzzle->setPuzzleSpecifiedAnswers({u"A"_s, u"Z"_s}, {0, 0});
    EXPECT_NE(puzzle->contentHash(), base);

    puzzle = make();
    puzzle->setAcrossClues(
        {makeClue(u"One"_s, 0, {0, 0}, 2, PuzzleFocusDirection::across, 0), makeClue(u"Two!"_s, 1, {0, 0}, 2, PuzzleFocusDirection::across, 1)});
    EXPECT_NE(puzzle->contentHash(), base);

    // The same two clues in swapped order, with the last argument swapped as well. Neither reaches
    // the hash, which sorts by number and frames number and text.
    puzzle = make();
    puzzle->setAcrossClues(
        {makeClue(u"Two"_s, 1, {0, 0}, 2, PuzzleFocusDirection::across, 0), makeClue(u"One"_s, 0, {0, 0}, 2, PuzzleFocusDirection::across, 1)});
    EXPECT_EQ(puzzle->contentHash(), base);

    puzzle = make();
    // The down list must be filled first, while the across list still holds the clue numbered 1;
    // the next call cuts that list to its first clue. Numbers and texts are unchanged, but the
    // moved clue now follows the 01 that opens the down list.
    puzzle->setDownClues({puzzle->acrossClues().last()});
    puzzle->setAcrossClues({puzzle->acrossClues().constFirst()});
    EXPECT_NE(puzzle->contentHash(), base);

    // A black square with stored answers turned white changes the hash though nothing else does.
    puzzle = make();
    puzzle->setCellAttributes(PuzzleCellAttributes::black, {1, 0});
    // Reading here makes the puzzle keep the hash of the black state, so the comparison below also
    // fails if turning the square white leaves the kept value in place.
    const QString black = puzzle->contentHash();
    puzzle->setCellAttributes(PuzzleCellAttributes::white, {1, 0});
    EXPECT_NE(puzzle->contentHash(), black);
}

namespace
{

struct HashChangeCase
{
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char *name;
    std::function<void(CrosswordPuzzle &)> change;
    // True if the hash must differ from the one before the change; false demands the very same
    // hash.
    bool changesContent;
};

class ContentHashKeptTest : public testing::TestWithParam<HashChangeCase>
{
};

// Hashes the puzzle's input bytes without going through contentHash(), which gives a reference
// value that does not depend on the kept one.
QString digestOf(const CrosswordPuzzle &puzzle)
{
    return QString::fromLatin1(QCryptographicHash::hash(puzzle.contentHashInput(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// The hash is kept between reads: after any change it must be what the content gives, never the kept one.
TEST_P(ContentHashKeptTest, AKeptHashIsNeverStale)
{
    const auto puzzle = makePuzzle(3, 2, {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s});
    puzzle->setAcrossClues({makeClue(u"One"_s, 0, {0, 0}, 3, PuzzleFocusDirection::across, 0)});
    // This read must come before the change: without it no hash would be kept yet and a stale one
    // could not show.
    const QString before = puzzle->contentHash();
    GetParam().change(*puzzle);
    EXPECT_EQ(puzzle->contentHash(), digestOf(*puzzle));
    // One comparison covers both directions: a content change that leaves the hash alone fails,
    // and so does a solving change that moves it.
    EXPECT_EQ(puzzle->contentHash() != before, GetParam().changesContent);
}

INSTANTIATE_TEST_SUITE_P(Changes, ContentHashKeptTest,
    testing::Values(HashChangeCase {"ToggleCircle",
                        [](CrosswordPuzzle &p) {
                            p.toggleCircle({1, 0});
                        },
                        true},
        HashChangeCase {"Answers",
            [](CrosswordPuzzle &p) {
                // The last square goes from F to Q, so 4600 becomes 5100 in the input.
                p.setPuzzleSpecifiedAnswers({u"Q"_s}, {2, 1});
            },
            true},
        HashChangeCase {"BlackSquare",
            [](CrosswordPuzzle &p) {
                p.setIsWhiteSquare(false, {1, 1});
            },
            true},
        HashChangeCase {"AttributeTable", [](CrosswordPuzzle &p) { p.setCellAttributes(CrosswordPuzzle::CellAttributeMap()); }, true},
        HashChangeCase {"AllWhite", [](CrosswordPuzzle &p) { p.setAllSquaresToWhite(); }, true},
        HashChangeCase {"GridSize",
            [](CrosswordPuzzle &p) {
                // The area stays at six squares, so a hash that took in just the number of squares
                // would miss this: the size bytes go from 3, 2 to 2, 3.
                p.setGridSize(GridSize {2, 3});
            },
            true},
        HashChangeCase {"AcrossClues", [](CrosswordPuzzle &p) { p.setAcrossClues({}); }, true},
        HashChangeCase {"DownClues",
            [](CrosswordPuzzle &p) {
                p.setDownClues({makeClue(u"Down"_s, 0, {0, 0}, 2, PuzzleFocusDirection::down, 0)});
            },
            true},
        HashChangeCase {"BothClueLists", [](CrosswordPuzzle &p) { p.setClues({}, {}); }, true},
        HashChangeCase {"Entry",
            [](CrosswordPuzzle &p) {
                // A is the right answer for this square, yet an entry is solving state and stays
                // out of the hash.
                p.programmaticSetUserAnswer(u"A"_s, {0, 0});
            },
            false},
        HashChangeCase {"AppliedStep",
            [](CrosswordPuzzle &p) {
                p.applySolvingStep(SolvingStep(Action::change({0, 0}, u"Z"_s)));
            },
            false},
        HashChangeCase {"Mark",
            [](CrosswordPuzzle &p) {
                p.setCellStatus(PuzzleCellState::markedIncorrect, {0, 0});
            },
            false},
        HashChangeCase {"Title", [](CrosswordPuzzle &p) { p.setTitle(u"Other"_s); }, false}),
    [](const testing::TestParamInfo<HashChangeCase> &info) { return std::string(info.param.name); });
