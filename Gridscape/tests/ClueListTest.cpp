#include <Gridscape/Clues/ClueListDataSource.h>
#include <Gridscape/Clues/ClueListTableView.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{
const QString longText = u"A clue whose words run on and on so that a narrow column has to wrap it over several lines"_s;

std::shared_ptr<PuzzleClue> clue(int number, const QString &text, std::optional<QString> html = std::nullopt)
{
    return std::make_shared<PuzzleClue>(
        text, std::move(html), number - 1, std::make_shared<PuzzleWord>(GridPosition {0, 0}, 3, PuzzleFocusDirection::across, number - 1, 0));
}

QList<std::shared_ptr<PuzzleClue>> plainClues()
{
    return {clue(1, u"Clue"_s), clue(2, u"Second clue"_s), clue(3, longText)};
}

// A one-pixel red dot as an SVG picture inside the clue's markup.
const QString svgPicture
    = u"<img src=\"data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciIHdpZHRoPSIxIiBoZWlnaHQ9IjEiLz4=\" alt=\"dot\">"_s;

// A table that stands in for the window system's answer to whether the application is active.
class TestClueTable : public ClueListTableView
{
public:
    void setActive(bool active)
    {
        m_active = active;
        applicationActivityDidChange();
    }

protected:
    bool isApplicationActive() const override { return m_active; }

private:
    bool m_active = true;
};

// One clue table of 300 × 200 points fed by a data source, with distinct highlight colours per colour group.
class ClueListFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        column = std::make_shared<platform::TableColumn>(u"clue"_s);
        column->setWidth(280);
        table.addTableColumn(column);
        QPalette colors = table.palette();
        colors.setColor(QPalette::Active, QPalette::Highlight, activeHighlight);
        colors.setColor(QPalette::Inactive, QPalette::Highlight, inactiveHighlight);
        colors.setColor(QPalette::All, QPalette::Base, Qt::white);
        table.setPalette(colors);
        table.setDataSource(&source);
        table.setTableDelegate(&source);
        table.resize(300, 200);
    }

    void show(QList<std::shared_ptr<PuzzleClue>> clues)
    {
        source.setClueList(std::move(clues));
        table.reloadData();
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        // Rows paint in the active colour group only in the active window.
        table.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    }

    QColor colorInRow(int row)
    {
        const QImage image = table.viewport()->grab().toImage();
        const QRectF rect = table.rectOfRow(row).translated(-table.scrollOrigin());
        return image.pixelColor(QPoint(int(rect.right()) - 6, int(rect.center().y())));
    }

    const QColor activeHighlight {200, 30, 30};
    const QColor inactiveHighlight {30, 30, 200};
    ClueListDataSource source;
    TestClueTable table;
    platform::TableColumnPtr column;
};

TEST(ClueListDataSource, RowsTextsAndClues)
{
    ClueListDataSource source;
    ClueListTableView table;
    EXPECT_EQ(source.numberOfRows(table), 0);
    EXPECT_TRUE(source.clueListStrings().isEmpty());

    const auto clues = plainClues();
    source.setClueList(clues);
    ASSERT_EQ(source.numberOfRows(table), 3);
    ASSERT_EQ(source.clueListStrings().size(), 3);
    EXPECT_EQ(source.objectValue(table, nullptr, 0).toString(), u"1. Clue"_s);
    EXPECT_EQ(source.objectValue(table, nullptr, 1).toString(), u"2. Second clue"_s);
    EXPECT_FALSE(source.objectValue(table, nullptr, 3).isValid());
    EXPECT_EQ(source.clueAt(2), clues.at(2));
    EXPECT_EQ(source.clueAt(-1), nullptr);
    EXPECT_EQ(source.clueAt(3), nullptr);

    source.setClueList({});
    EXPECT_EQ(source.numberOfRows(table), 0);
    EXPECT_TRUE(source.clueListStrings().isEmpty());
}

TEST_F(ClueListFixture, RowsAreTwentyPointsUntilSizingIsPrepared)
{
    source.setClueList(plainClues());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(source.heightOfRow(table, row), 20.0) << row;
    source.prepareRowSizingTextView(table);
    EXPECT_EQ(source.heightOfRow(table, 3), 20.0);
    EXPECT_EQ(source.heightOfRow(table, -1), 20.0);
}

TEST_F(ClueListFixture, HeightsFollowTheColumnWidth)
{
    source.setClueList(plainClues());
    source.prepareRowSizingTextView(table);
    const double shortWide = *source.heightOfRow(table, 0);
    const double longWide = *source.heightOfRow(table, 2);
    column->setWidth(90);
    const double shortNarrow = *source.heightOfRow(table, 0);
    const double longNarrow = *source.heightOfRow(table, 2);
    EXPECT_EQ(shortWide, shortNarrow);
    EXPECT_GT(shortWide, QFontMetricsF(source.clueFont()).height() - 1);
    EXPECT_GT(longNarrow, 2.5 * shortNarrow);
    EXPECT_LT(longWide, longNarrow);
}

TEST_F(ClueListFixture, HTMLRowsAreLaidOutOnceAndPaintTheirMarkup)
{
    show({clue(1, u"Plain"_s), clue(2, u"Bold italic picture"_s, u"<b>Bold</b> <i>italic</i> "_s + svgPicture)});
    EXPECT_EQ(source.htmlRowDocument(0), nullptr);
    const QTextDocument *document = source.htmlRowDocument(1);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->toHtml().contains(u"font-weight"_s));
    EXPECT_TRUE(document->toHtml().contains(u"font-style:italic"_s));
    EXPECT_TRUE(document->toPlainText().startsWith(u"2."_s));

    // Scrolling away and back, or a repaint, uses the very same document.
    table.viewport()->grab();
    EXPECT_EQ(source.htmlRowDocument(1), document);
}

// A new list must never show documents made for the old one in the same rows.
struct Replacement
{
    const char *name;
    QList<std::shared_ptr<PuzzleClue>> clues;
    QString expectedRowOne; // empty: row 1 has no document
};

class ClueListReplacement : public ClueListFixture, public ::testing::WithParamInterface<Replacement>
{
};

TEST_P(ClueListReplacement, NewListDropsTheOldRowDocuments)
{
    show({clue(1, u"Old plain"_s), clue(2, u"Old clue"_s, u"<b>Old</b> clue"_s)});
    ASSERT_NE(source.htmlRowDocument(1), nullptr);

    source.setClueList(GetParam().clues);
    EXPECT_EQ(source.htmlRowDocument(1), nullptr) << "documents of the old list survived the assignment";
    table.reloadData();
    table.viewport()->grab();
    const QTextDocument *document = source.htmlRowDocument(1);
    if (GetParam().expectedRowOne.isEmpty()) {
        EXPECT_EQ(document, nullptr);
    } else {
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(document->toPlainText().contains(GetParam().expectedRowOne)) << document->toPlainText().toStdString();
        EXPECT_FALSE(document->toPlainText().contains(u"Old"_s));
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, ClueListReplacement,
    ::testing::Values(Replacement {"AnotherHTMLClue", {clue(1, u"New plain"_s), clue(2, u"New clue"_s, u"<i>New</i> clue"_s)}, u"New clue"_s},
        Replacement {"PlainClueInTheRow", {clue(1, u"New plain"_s), clue(2, u"New plain two"_s)}, QString()},
        Replacement {"ShorterList", {clue(1, u"Only"_s)}, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

// The selected row's colour by whether the table highlights its clue and whether the application is active.
struct HighlightCase
{
    const char *name;
    bool highlights;
    bool active;
    bool expectActiveColor;
};

class ClueListHighlight : public ClueListFixture, public ::testing::WithParamInterface<HighlightCase>
{
};

TEST_P(ClueListHighlight, SelectionColour)
{
    show(plainClues());
    table.selectRowIndexes({1}, false);
    table.setActive(GetParam().active);
    table.setHighlightsSelectedClue(GetParam().highlights);
    EXPECT_EQ(table.selectionShouldUsePrimaryColor(), GetParam().expectActiveColor);
    EXPECT_EQ(table.selectedRow(), 1);
    const QColor expected = GetParam().expectActiveColor ? activeHighlight : inactiveHighlight;
    EXPECT_EQ(colorInRow(1), expected) << colorInRow(1).name().toStdString();
    EXPECT_EQ(colorInRow(0), QColor(Qt::white));
}

INSTANTIATE_TEST_SUITE_P(States, ClueListHighlight,
    ::testing::Values(HighlightCase {"HighlightingActive", true, true, true}, HighlightCase {"HighlightingInactive", true, false, false},
        HighlightCase {"NotHighlightingActive", false, true, false}, HighlightCase {"NotHighlightingInactive", false, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClueListFixture, ClicksSelectWithoutTakingFocusAndNotWhileInactive)
{
    show(plainClues());
    const auto pointOfRow = [&](int row) { return (table.rectOfRow(row).center() - table.scrollOrigin()).toPoint(); };
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, pointOfRow(1));
    EXPECT_EQ(table.selectedRow(), 1);
    EXPECT_FALSE(table.hasFocus());
    EXPECT_EQ(table.focusPolicy(), Qt::NoFocus);

    table.setActive(false);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, pointOfRow(2));
    EXPECT_EQ(table.selectedRow(), 1) << "a click that activates the application chose a clue";
}

TEST_F(ClueListFixture, HighlightKeepsTheSelectedRowInViewWithARowOfRoom)
{
    QList<std::shared_ptr<PuzzleClue>> many;
    for (int i = 1; i <= 60; ++i)
        many.append(clue(i, u"Clue %1"_s.arg(i)));
    source.prepareRowSizingTextView(table);
    show(many);
    table.selectRowIndexes({40}, false);
    table.setHighlightsSelectedClue(true);
    const QRectF visible = table.clipBounds();
    EXPECT_TRUE(visible.contains(table.rectOfRow(40)));
    EXPECT_TRUE(visible.contains(table.rectOfRow(41)) || visible.contains(table.rectOfRow(39)));
    EXPECT_EQ(table.selectedRow(), 40);

    // Already in view: the list does not jump.
    const QPointF origin = table.scrollOrigin();
    table.setHighlightsSelectedClue(false);
    EXPECT_EQ(table.scrollOrigin(), origin);
}

TEST_F(ClueListFixture, HeaderEndsInALineOfTheBorderColour)
{
    column->headerCell().stringValue = u"ACROSS"_s;
    column->headerCellChanged();
    QPalette colors = table.palette();
    colors.setColor(QPalette::Mid, QColor(0, 160, 0));
    table.setPalette(colors);
    show(plainClues());
    QHeaderView *header = table.horizontalHeader();
    ASSERT_TRUE(header->isVisible());
    const QImage image = header->viewport()->grab().toImage();
    ASSERT_GT(image.height(), 2);
    for (const int x : {2, image.width() / 2, image.width() - 3})
        EXPECT_EQ(image.pixelColor(x, image.height() - 1), QColor(0, 160, 0)) << x;
    EXPECT_NE(image.pixelColor(image.width() / 2, image.height() - 3), QColor(0, 160, 0));
}

TEST(ClueListDataSource, FifteenByFifteenFixture)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const auto puzzle = CrosswordPuzzle::fromAcrossLiteData(vantrel::test::readFileBytes(fixtures / "puz" / "crossyourheart__Mar2920.puz"));
    ASSERT_TRUE(puzzle);
    ClueListDataSource source;
    ClueListTableView table;
    for (const auto &clues : {puzzle->acrossClues(), puzzle->downClues()}) {
        source.setClueList(clues);
        ASSERT_EQ(source.numberOfRows(table), clues.size());
        for (int row = 0; row < clues.size(); ++row)
            EXPECT_EQ(source.objectValue(table, nullptr, row).toString(), u"%1. %2"_s.arg(clues.at(row)->displayNumber()).arg(clues.at(row)->text()));
    }
}
} // namespace
