#include <Gridscape/Clues/AllCapsTextFieldCell.h>
#include <Gridscape/Clues/ClueTextFieldCell.h>

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{
const QString clueText = u"Opposite of an antonym, briefly"_s;

// The same text in a plain cell and in a clue cell, wrapping as clue text does.
struct CellPair
{
    CellPair()
    {
        for (platform::TextFieldCell *cell : {static_cast<platform::TextFieldCell *>(&plain), static_cast<platform::TextFieldCell *>(&clue)}) {
            cell->setStringValue(clueText);
            cell->setWraps(true);
        }
    }
    double naturalWidth() const { return plain.cellSizeForBounds(QRectF(0, 0, 10'000, 10'000)).width(); }
    double lineHeight() const { return plain.cellSizeForBounds(QRectF(0, 0, 10'000, 10'000)).height(); }

    platform::TextFieldCell plain;
    ClueTextFieldCell clue;
};

// How wide the bounds are against the text's natural width, and what the clue cell reports.
struct SizeCase
{
    const char *name;
    double widthChange; // added to the natural width
    enum class Width { natural, bounds, wrappedWithinBounds } expectedWidth;
    bool expectOneLine;
};

class ClueTextFieldCellSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(ClueTextFieldCellSize, ReportsAtMostTheBoundsWidth)
{
    CellPair cells;
    const double natural = cells.naturalWidth();
    const QRectF bounds(0, 0, natural + GetParam().widthChange, 10'000);
    const QSizeF size = cells.clue.cellSizeForBounds(bounds);
    switch (GetParam().expectedWidth) {
    case SizeCase::Width::natural:
        EXPECT_DOUBLE_EQ(size.width(), natural);
        break;
    case SizeCase::Width::bounds:
        EXPECT_DOUBLE_EQ(size.width(), bounds.width());
        break;
    case SizeCase::Width::wrappedWithinBounds:
        // The widest wrapped line, which may fall short of the bounds.
        EXPECT_LE(size.width(), bounds.width());
        EXPECT_GT(size.width(), bounds.width() / 2);
        break;
    }
    if (GetParam().expectOneLine)
        EXPECT_DOUBLE_EQ(size.height(), cells.lineHeight());
    else
        EXPECT_GT(size.height(), 1.5 * cells.lineHeight());
}

INSTANTIATE_TEST_SUITE_P(Bounds, ClueTextFieldCellSize,
    ::testing::Values(SizeCase {"Wider", 50, SizeCase::Width::natural, true}, SizeCase {"Exact", 0, SizeCase::Width::natural, true},
        // Up to 4 points short the text still takes one line, where a plain cell would wrap its last word.
        SizeCase {"ThreePointsShort", -3, SizeCase::Width::bounds, true}, SizeCase {"FarTooNarrow", -80, SizeCase::Width::wrappedWithinBounds, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClueTextFieldCell, APlainCellWrapsWhereTheClueCellDoesNot)
{
    CellPair cells;
    const QRectF bounds(0, 0, cells.naturalWidth() - 3, 10'000);
    EXPECT_GT(cells.plain.cellSizeForBounds(bounds).height(), 1.5 * cells.lineHeight());
    EXPECT_DOUBLE_EQ(cells.clue.cellSizeForBounds(bounds).height(), cells.lineHeight());
}

TEST(ClueTextFieldCell, DrawsItsLastWordOnTheFirstLine)
{
    // Drawn 3 points short of its natural width the text stays on one line: nothing below the first line.
    CellPair cells;
    cells.clue.setTextColor(platform::Color::fromQColor(Qt::black));
    const double line = cells.lineHeight();
    QImage image(int(cells.naturalWidth()) + 20, int(3 * line), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        cells.clue.drawInteriorWithFrame(painter, QRectF(0, 0, cells.naturalWidth() - 3, 3 * line), nullptr);
    }
    int inkBelowFirstLine = 0;
    int inkOnFirstLine = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                ++(y < line ? inkOnFirstLine : inkBelowFirstLine);
        }
    }
    EXPECT_GT(inkOnFirstLine, 0);
    EXPECT_EQ(inkBelowFirstLine, 0);
}

// Typing into a capitals-only editor.
struct TypingCase
{
    const char *name;
    QString start; // set by the program, left as it is
    int cursor;
    QString typed;
    QString expected;
    int expectedCursor;
};

class AllCapsTyping : public ::testing::TestWithParam<TypingCase>
{
};

TEST_P(AllCapsTyping, EveryKeystrokeLeavesCapitals)
{
    QLineEdit editor;
    new AllCapsTextFieldCell(&editor);
    editor.setText(GetParam().start);
    EXPECT_EQ(editor.text(), GetParam().start) << "text set by the program was changed";
    editor.setCursorPosition(GetParam().cursor);
    for (const QChar character : GetParam().typed) {
        QTest::keyClicks(&editor, QString(character));
        EXPECT_EQ(editor.text(), editor.text().toUpper()) << "after typing " << QString(character).toStdString();
    }
    EXPECT_EQ(editor.text(), GetParam().expected);
    EXPECT_EQ(editor.cursorPosition(), GetParam().expectedCursor);
}

INSTANTIATE_TEST_SUITE_P(Keystrokes, AllCapsTyping,
    ::testing::Values(TypingCase {"IntoEmpty", QString(), 0, u"rebus"_s, u"REBUS"_s, 5}, TypingCase {"InTheMiddle", u"AB"_s, 1, u"xy"_s, u"AXYB"_s, 3},
        TypingCase {"ProgramTextKeptUntilTyping", u"abc"_s, 3, u"d"_s, u"ABCD"_s, 4},
        // A letter that grows when upper-cased: the cursor stays before what followed it.
        TypingCase {"GrowingLetter", u"STRAE"_s, 4, u"ß"_s, u"STRASSE"_s, 6}),
    [](const auto &info) { return std::string(info.param.name); });
} // namespace
