/*
 * Checks the settings that describe a printed puzzle page: which stored numbers are valid grid
 * positions, how the clue size priority becomes a font size, which letters go into the grid, and
 * that the constructor puts its arguments in the right fields. The letter choice runs as a table
 * of cases, each a set of print elements plus the diagramless flag. The tests work on plain values
 * and need no puzzle, view or printer.
 */
#include <Gridscape/Printing/PuzzlePrintConfig.h>

#include <gtest/gtest.h>

TEST(PuzzlePrintConfig, StoredPositionsAreZeroToFive)
{
    // The loop goes one step past both ends, so -1 and 6 must give no position. Inside the range
    // the enum value equals the raw number, which means reordering the enumerators would change
    // what a stored number selects.
    for (int raw = -1; raw <= 6; ++raw) {
        const std::optional<GridPagePosition> position = gridPagePositionFromRawValue(raw);
        EXPECT_EQ(position.has_value(), raw >= 0 && raw <= 5) << raw;
        if (position) {
            EXPECT_EQ(int(*position), raw);
        }
    }
}

TEST(PuzzlePrintConfig, ClueSizeGrowsTwelvePointsPerUnitAndShrinksThree)
{
    PuzzlePrintConfig config;
    config.baseFont.setPointSizeF(12);
    // The slope changes at zero: with a base of 12, a priority of 0.25 gives 12 + 12 × 0.25 = 15,
    // while -0.5 gives 12 - 3 × 0.5 = 10.5.
    const std::pair<qreal, qreal> cases[] = {{0, 12}, {0.25, 15}, {0.5, 18}, {-0.5, 10.5}, {-1, 9}};
    for (const auto &[priority, size] : cases) {
        config.clueSizePriority = priority;
        EXPECT_DOUBLE_EQ(config.clueFontPointSize(), size) << priority;
    }
}

struct LettersCase
{
    // Becomes the suffix of the generated test's name, so it must be unique and made of letters
    // and digits.
    const char *name;
    QList<PuzzlePrintElement> elements;
    bool diagramless;
    PrintedGridLetters expected;
};

class PrintedLetters : public testing::TestWithParam<LettersCase>
{
};

TEST_P(PrintedLetters, SolutionLettersPrintTheSolution)
{
    PuzzlePrintConfig config;
    config.elements = GetParam().elements;
    EXPECT_EQ(config.gridLetters(GetParam().diagramless), GetParam().expected);
}

// When both kinds of letters are requested the user's win, even with the solution listed first. A
// diagramless puzzle prints none, even when the user's letters are requested.
INSTANTIATE_TEST_SUITE_P(PuzzlePrintConfig, PrintedLetters,
    testing::Values(LettersCase {"None", {PuzzlePrintElement::grid}, false, PrintedGridLetters::none},
        LettersCase {"User", {PuzzlePrintElement::grid, PuzzlePrintElement::gridUserLetters}, false, PrintedGridLetters::user},
        LettersCase {"Solution", {PuzzlePrintElement::grid, PuzzlePrintElement::gridSolutionLetters}, false, PrintedGridLetters::solution},
        LettersCase {"Both", {PuzzlePrintElement::gridSolutionLetters, PuzzlePrintElement::gridUserLetters}, false, PrintedGridLetters::user},
        LettersCase {"Diagramless", {PuzzlePrintElement::gridUserLetters}, true, PrintedGridLetters::none}),
    [](const testing::TestParamInfo<LettersCase> &info) { return std::string(info.param.name); });

TEST(PuzzlePrintConfig, TheInitialiserStoresEveryField)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(12);
    // The four trailing numbers all differ, so two swapped arguments would be noticed.
    const PuzzlePrintConfig config(
        font, {618, 800}, {24, 24, 570, 752}, {PuzzlePrintElement::grid, PuzzlePrintElement::clues}, GridPagePosition::topLeft, true, 0.2, 0.1, 0.5, 0.65);
    EXPECT_EQ(config.baseFont, font);
    EXPECT_EQ(config.paperSize, QSizeF(618, 800));
    EXPECT_EQ(config.printableRect, QRectF(24, 24, 570, 752));
    EXPECT_TRUE(config.contains(PuzzlePrintElement::clues));
    EXPECT_FALSE(config.contains(PuzzlePrintElement::header));
    EXPECT_EQ(config.gridPosition, GridPagePosition::topLeft);
    EXPECT_TRUE(config.fitSinglePage);
    EXPECT_DOUBLE_EQ(config.inkValue, 0.2);
    EXPECT_DOUBLE_EQ(config.inkValueForText, 0.1);
    EXPECT_DOUBLE_EQ(config.clueSizePriority, 0.5);
    EXPECT_DOUBLE_EQ(config.gridSizePriority, 0.65);
    PuzzlePrintConfig copy = config;
    copy.inkValue = 0.5;
    EXPECT_NE(copy, config) << "a copy is independent";
}
