/*
 * Pins down the small value types of the puzzle model: grid positions and sizes, cell option sets,
 * the focus direction and the puzzle error. Two concerns run through the tests: the arithmetic and
 * set rules of the values, and their exact JSON form, where malformed input must raise
 * KTDecodingError and not be converted quietly. The size tests run one body over a table of cases,
 * and the others build their values in place.
 */
#include <KTFoundation/Errors/KTDecodingError.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/GridPosition.h>
#include <VantrelFoundation/Model/GridSize.h>
#include <VantrelFoundation/Model/PuzzleCellAttributes.h>
#include <VantrelFoundation/Model/PuzzleCellState.h>
#include <VantrelFoundation/Model/PuzzleFocusDirection.h>
#include <VantrelFoundation/Model/SquareState.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QSet>

#include <limits>
#include <unordered_map>
#include <unordered_set>

using Json = nlohmann::ordered_json;

TEST(GridPositionTest, CellOffsetsRoundTripInRowMajorOrder)
{
    // Offset 17 in rows of 15 is one full row and 2 more squares, so column 2, row 1; back again,
    // 1 * 15 + 2 = 17.
    const GridPosition position = GridPosition::fromCellOffset(17, 15);
    EXPECT_EQ(position, (GridPosition {2, 1}));
    EXPECT_EQ(position.cellOffset(15), 17);

    // Every square of a 4 × 3 grid, in order.
    qint64 offset = 0;
    for (qint64 row = 0; row < 3; ++row) {
        for (qint64 column = 0; column < 4; ++column, ++offset) {
            EXPECT_EQ(GridPosition::fromCellOffset(offset, 4), (GridPosition {column, row}));
            EXPECT_EQ((GridPosition {column, row}).cellOffset(4), offset);
        }
    }
}

TEST(GridPositionTest, RelativeSquareMayLeaveTheGrid)
{
    // The result is not clamped to the grid, so a caller must check it before turning it into a
    // cell offset. With width 15, {-1, 4} would give 59, the last square of the row above.
    EXPECT_EQ((GridPosition {0, 4}).relativeSquare(-1, 0), (GridPosition {-1, 4}));
    EXPECT_EQ((GridPosition {3, 4}).relativeSquare(2, -5), (GridPosition {5, -1}));
}

TEST(GridPositionTest, KeysHashedContainers)
{
    // The two containers come from different libraries, so the position needs both a std::hash and
    // a hash that QSet can use.
    std::unordered_map<GridPosition, int> table;
    QSet<GridPosition> set;
    for (qint64 row = 0; row < 20; ++row) {
        for (qint64 column = 0; column < 20; ++column) {
            table[GridPosition {column, row}] = int(row * 20 + column);
            set.insert(GridPosition {column, row});
        }
    }
    EXPECT_EQ(table.size(), 400u);
    EXPECT_EQ(set.size(), 400);
    // Swapped coordinates are different keys.
    EXPECT_EQ(table.at(GridPosition {3, 7}), 7 * 20 + 3);
    EXPECT_EQ(table.at(GridPosition {7, 3}), 3 * 20 + 7);
    // A hash that merely added or XORed the two coordinates would give the same value for both of
    // these.
    EXPECT_NE(std::hash<GridPosition>()(GridPosition {3, 7}), std::hash<GridPosition>()(GridPosition {7, 3}));
}

TEST(GridPositionTest, JsonForm)
{
    const Json json = GridPosition {3, 7};
    EXPECT_EQ(json.dump(), R"({"column":3,"row":7})");
    // Members are found by key, so their order in the input does not matter, and negative
    // coordinates decode as they are.
    EXPECT_EQ(Json::parse(R"({"row":-2,"column":5})").get<GridPosition>(), (GridPosition {5, -2}));

    // A try block is used because the kind of the error matters here, which EXPECT_THROW does not
    // examine.
    try {
        (void)Json::parse(R"({"column":3})").get<GridPosition>();
        FAIL() << "decoding without a row must fail";
    } catch (const KTDecodingError &error) {
        EXPECT_EQ(error.kind(), KTDecodingError::Kind::keyNotFound);
    }
    // Left to itself, nlohmann's number conversion would cut 1.5 down to 1. The decoder has to
    // check for an integer first, and the same strictness refuses a quoted number or an array.
    EXPECT_THROW((void)Json::parse(R"({"column":"3","row":1})").get<GridPosition>(), KTDecodingError);
    EXPECT_THROW((void)Json::parse(R"({"column":1.5,"row":1})").get<GridPosition>(), KTDecodingError);
    EXPECT_THROW((void)Json::parse(R"([3,7])").get<GridPosition>(), KTDecodingError);
}

TEST(GridSizeTest, JsonForm)
{
    const Json json = GridSize {15, 21};
    // Width before height depends on ordered_json, which keeps insertion order; the default
    // nlohmann::json would sort the keys and write height first.
    EXPECT_EQ(json.dump(), R"({"width":15,"height":21})");
    EXPECT_EQ(Json::parse(json.dump()).get<GridSize>(), (GridSize {15, 21}));
    EXPECT_THROW((void)Json::parse(R"({"width":15})").get<GridSize>(), KTDecodingError);
}

// One size with the expected verdict. The name becomes part of the test's name, so it must be
// unique and made of letters and digits only.
struct SizeCase
{
    const char *name;
    qint64 width;
    qint64 height;
    bool acceptable;
};

class GridSizeCheckTest : public testing::TestWithParam<SizeCase>
{
};

// The static check, the member check and checked() must agree on each size, so a change to one of
// them alone shows up here.
TEST_P(GridSizeCheckTest, RefusesSizesOutsideTheBound)
{
    const SizeCase &c = GetParam();
    EXPECT_EQ(GridSize::isAcceptable(c.width, c.height), c.acceptable);
    EXPECT_EQ((GridSize {c.width, c.height}).isAcceptable(), c.acceptable);
    if (c.acceptable) {
        EXPECT_EQ(GridSize::checked(c.width, c.height), (GridSize {c.width, c.height}));
    } else {
        try {
            (void)GridSize::checked(c.width, c.height);
            FAIL() << "expected the size to be refused";
        } catch (const CrosswordPuzzleError &error) {
            EXPECT_EQ(error.code(), CrosswordPuzzleError::Code::invalidPuzzleDataError);
        }
    }
}

// The bound is on the number of squares, 255 * 255 = 65025, and not on either side: a strip of
// 65025 by 1 passes, while 255 * 256 = 65280 does not. The last two cases defeat a check that
// multiplies first: in wrapping 64-bit arithmetic max * 2 becomes -2 and 2^32 * 2^32 becomes 0,
// both below the bound.
INSTANTIATE_TEST_SUITE_P(Sizes, GridSizeCheckTest,
    testing::Values(SizeCase {"OneSquare", 1, 1, true}, SizeCase {"Daily", 15, 15, true}, SizeCase {"LargestSquare", 255, 255, true},
        SizeCase {"LongStrip", 65025, 1, true}, SizeCase {"OneTooMany", 255, 256, false}, SizeCase {"StripTooLong", 1, 65026, false},
        SizeCase {"ZeroWidth", 0, 15, false}, SizeCase {"ZeroHeight", 15, 0, false}, SizeCase {"NegativeWidth", -15, 15, false},
        SizeCase {"BothNegative", -300, -300, false}, SizeCase {"ProductOverflows", std::numeric_limits<qint64>::max(), 2, false},
        SizeCase {"HugeBoth", qint64(1) << 32, qint64(1) << 32, false}),
    [](const testing::TestParamInfo<SizeCase> &info) { return std::string(info.param.name); });

TEST(CrosswordPuzzleErrorTest, PlatformFormUsesCasePositionAsCode)
{
    const platform::Error invalid = CrosswordPuzzleError(CrosswordPuzzleError::Code::invalidPuzzleDataError).toPlatformError();
    EXPECT_EQ(invalid.domain(), QStringLiteral("VantrelFoundation.CrosswordPuzzleError"));
    // The platform code is the position of the case in the enumeration, so reordering the cases or
    // inserting one in front would change the codes.
    EXPECT_EQ(invalid.code(), 0);
    EXPECT_EQ(CrosswordPuzzleError(CrosswordPuzzleError::Code::missingCodingContextError).toPlatformError().code(), 1);
}

TEST(CellOptionSetTest, SetAlgebraOnTheRawByte)
{
    // Black has the raw value 0, the empty set, so it cannot be told apart from having no
    // attributes.
    PuzzleCellAttributes attributes = PuzzleCellAttributes::black;
    EXPECT_TRUE(attributes.isEmpty());
    // insert and remove report whether the set changed, hence true the first time and false on the
    // repeat.
    EXPECT_TRUE(attributes.insert(PuzzleCellAttributes::circled));
    EXPECT_FALSE(attributes.insert(PuzzleCellAttributes::circled));
    // A circle on a square without attributes is a black square with a circle.
    EXPECT_EQ(attributes, PuzzleCellAttributes::circled);
    EXPECT_FALSE(attributes.contains(PuzzleCellAttributes::white));

    attributes = {PuzzleCellAttributes::white, PuzzleCellAttributes::shaded};
    // White is 1, circled 2 and shaded 4, so white with shaded is 1 + 4 = 5.
    EXPECT_EQ(attributes.rawValue, 5);
    EXPECT_TRUE(attributes.contains(PuzzleCellAttributes::white));
    EXPECT_TRUE(attributes.contains(PuzzleCellAttributes::black)); // the empty set is in every set
    // contains asks for every bit of its argument: 5 & 3 leaves 1, not 3, so having white alone is
    // not enough.
    EXPECT_FALSE(attributes.contains(PuzzleCellAttributes::white | PuzzleCellAttributes::circled));
    EXPECT_EQ(attributes.subtracting(PuzzleCellAttributes::white), PuzzleCellAttributes::shaded);
    EXPECT_EQ(attributes.intersection(PuzzleCellAttributes::shaded | PuzzleCellAttributes::circled), PuzzleCellAttributes::shaded);
    // Shaded is on both sides and cancels out: 5 ^ 6 = 3, which is white and circled.
    EXPECT_EQ(attributes.symmetricDifference(PuzzleCellAttributes::shaded | PuzzleCellAttributes::circled).rawValue, 0x03);
    EXPECT_TRUE(attributes.remove(PuzzleCellAttributes::shaded));
    EXPECT_FALSE(attributes.remove(PuzzleCellAttributes::shaded));
    EXPECT_EQ(attributes, PuzzleCellAttributes::white);

    SquareState flags;
    // The raw byte is set directly to two bits at once, and each flag must still be recognised
    // separately.
    flags.rawValue = 0xC0;
    EXPECT_TRUE(flags.contains(SquareState::revealed));
    EXPECT_TRUE(flags.contains(SquareState::circled));
    EXPECT_FALSE(flags.contains(SquareState::incorrect));
}

TEST(CellOptionSetTest, JsonFormIsTheRawByte)
{
    EXPECT_EQ(Json(PuzzleCellAttributes {PuzzleCellAttributes::white, PuzzleCellAttributes::circled}).dump(), "3");
    EXPECT_EQ(Json::parse("5").get<PuzzleCellAttributes>(), PuzzleCellAttributes::white | PuzzleCellAttributes::shaded);
    EXPECT_EQ(Json(PuzzleCellState::markedIncorrect).dump(), "2");
    EXPECT_EQ(Json::parse("4").get<PuzzleCellState>(), PuzzleCellState::markedCorrected);
    // A value must be a whole number from 0 to 255. Without the range check, narrowing to a byte
    // would turn 256 into 0 and -1 into 255, both of which look like valid states.
    for (const char *bad : {"256", "-1", "\"3\"", "null", "1.5"})
        EXPECT_THROW((void)Json::parse(bad).get<PuzzleCellState>(), KTDecodingError) << bad;
}

TEST(PuzzleFocusDirectionTest, RawValuesAreExact)
{
    EXPECT_EQ(puzzleFocusDirectionFromRawValue(QStringLiteral("down")), PuzzleFocusDirection::down);
    EXPECT_EQ(puzzleFocusDirectionFromRawValue(QStringLiteral("across")), PuzzleFocusDirection::across);
    // Matching is case-sensitive and trims nothing. Unknown text gives nullopt here, while the
    // JSON decoder below throws for it.
    EXPECT_EQ(puzzleFocusDirectionFromRawValue(QStringLiteral("Across")), std::nullopt);
    EXPECT_EQ(puzzleFocusDirectionFromRawValue(QStringLiteral(" down")), std::nullopt);

    EXPECT_EQ(Json(PuzzleFocusDirection::across).dump(), R"("across")");
    EXPECT_EQ(Json::parse(R"("down")").get<PuzzleFocusDirection>(), PuzzleFocusDirection::down);
    EXPECT_THROW((void)Json::parse(R"("DOWN")").get<PuzzleFocusDirection>(), KTDecodingError);
    EXPECT_THROW((void)Json::parse("1").get<PuzzleFocusDirection>(), KTDecodingError);

    // Across is listed twice and is kept once, which leaves two entries.
    const std::unordered_set<PuzzleFocusDirection> directions {PuzzleFocusDirection::across, PuzzleFocusDirection::down, PuzzleFocusDirection::across};
    EXPECT_EQ(directions.size(), 2u);
}
