/*
 * Builds clue text as one storage, lays it out with a text layout manager and flows it into column
 * rectangles, checking first the characters and formats and then where the columns break. Most
 * puzzles are synthetic, so that the number and length of the clues are known; one check of the
 * text reads a puzzle file instead. The heading strings go both into the style the text is built
 * with and into the flow, which needs the Down heading to recognise it at a column's edge. Storage
 * must be built before a layout manager is made on it, and columns can be read back only after the
 * flow has filled them.
 */
#include <Gridscape/Printing/PrintedClueFlow.h>
#include <Gridscape/Printing/PrintedClueText.h>
#include <Gridscape/Printing/PrintedPageGeometry.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <Platform/UI/Text/TextLayoutManager.h>
#include <Platform/UI/Text/TextStorage.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTextImageFormat>

using namespace Qt::StringLiterals;

namespace
{
// Both headings end in the carriage return that closes a paragraph, and their sizes (7 and 5
// characters) serve as offsets to the first clue of each list.
const QString across = u"ACROSS\r"_s;
const QString down = u"DOWN\r"_s;

QFont sans(qreal size)
{
    QFont font(u"Liberation Sans"_s);
    font.setPointSizeF(size);
    return font;
}

PrintedClueText::Style style(qreal size = 10)
{
    return {sans(size), sans(12), 0, across, down};
}

// Takes the printed number, counted from 1, and hands on the index counted from 0: clue 12 is
// stored with 11. All clues share the same dummy three-letter word position, so nothing here may
// depend on where a word lies.
std::shared_ptr<PuzzleClue> clue(int number, const QString &text, PuzzleFocusDirection direction, std::optional<QString> html = std::nullopt)
{
    return std::make_shared<PuzzleClue>(text, std::move(html), number - 1, std::make_shared<PuzzleWord>(GridPosition {0, 0}, 3, direction, number - 1, 0));
}

// A puzzle whose clues are `count` short ones each way, the `longEvery`-th of them long.
std::shared_ptr<CrosswordPuzzle> syntheticPuzzle(int count, int longEvery = 0)
{
    auto puzzle = CrosswordPuzzle::make(GridSize {15, 15});
    CrosswordPuzzle::ClueList acrossClues;
    CrosswordPuzzle::ClueList downClues;
    for (int i = 1; i <= count; ++i) {
        // The test for zero comes first because a remainder by zero is undefined. With 40 clues
        // and every third one long, numbers 3 to 39 give 13 long clues in each direction.
        const QString text = longEvery > 0 && i % longEvery == 0
            ? u"A long clue whose words run on and on over several lines of a narrow printed column, number %1"_s.arg(i)
            : u"Short clue %1"_s.arg(i);
        acrossClues.append(clue(i, text, PuzzleFocusDirection::across));
        downClues.append(clue(i, text, PuzzleFocusDirection::down));
    }
    puzzle->setAcrossClues(acrossClues);
    puzzle->setDownClues(downClues);
    return puzzle;
}

std::shared_ptr<CrosswordPuzzle> fixturePuzzle(const std::filesystem::path &fixtures)
{
    return CrosswordPuzzle::fromAcrossLiteData(vantrel::test::readFileBytes(fixtures / "puz" / "xpuz__NYT_Jan0710-partially-filled-wrong-rebus.puz"));
}

// Reads the characters the layout put into one container, so it reflects the state after the
// latest flow.
QString columnText(platform::TextLayoutManager &layout, int container)
{
    return layout.textStorage()->substring(layout.characterRange(container));
}
} // namespace

TEST(PrintedClueText, HoldsTheHeadingsAndEveryClueOnceInOrder)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const auto puzzle = fixturePuzzle(fixtures);
    ASSERT_EQ(puzzle->gridWidth(), 15);
    const auto storage = PrintedClueText::build(*puzzle, style());
    const QString &text = storage->string();
    ASSERT_TRUE(text.startsWith(across));
    // The first return ends the last Across clue and the second is the empty line, so downStart is
    // the index of the former and the Down clues begin at downStart + 2 + 5.
    const qsizetype downStart = text.indexOf(u"\r\r"_s + down);
    ASSERT_GT(downStart, 0) << "an empty line stands between the lists";

    qsizetype position = across.size();
    for (const CrosswordPuzzle::ClueList *list : {&puzzle->acrossClues(), &puzzle->downClues()}) {
        if (list == &puzzle->downClues()) {
            // After the last Across clue the position has moved past its return and rests on the
            // empty line's own, one beyond downStart. Any stray or missing character in the Across
            // list shows up here.
            EXPECT_EQ(position, downStart + 1);
            position = downStart + 2 + down.size();
        }
        for (const auto &item : *list) {
            const QString line = u"\t%1.\t"_s.arg(item->displayNumber());
            ASSERT_EQ(text.mid(position, line.size()), line) << item->displayNumber();
            // Jumps to the start of the next paragraph. The walk relies on a clue's text holding
            // no return of its own.
            position = text.indexOf(u'\r', position) + 1;
        }
    }
    // Ending exactly at the text's size proves that nothing follows the last Down clue's return.
    EXPECT_EQ(position, text.size());
}

TEST(PrintedClueText, NumbersEndAtTheWidestNumberAndWrappedLinesAlignWithTheText)
{
    const auto puzzle = syntheticPuzzle(9);
    const auto storage = PrintedClueText::build(*puzzle, style(10));
    // The measured strings include the space after the period. If the widest were 12 points and a
    // space 3, the stops would be at 12 and 15, the head indent 15 and the tail indent -6.
    qreal widest = 0;
    for (int i = 1; i <= 9; ++i)
        widest = std::max(widest, platform::TextLayoutManager::textWidth(u"%1. "_s.arg(i), sans(10)));
    const qreal space = platform::TextLayoutManager::textWidth(u" "_s, sans(10));
    // Index 7 is the tab that opens the first clue; the number follows at index 8, which is why
    // the formats below are read at both.
    const int firstClue = int(across.size());
    const platform::ParagraphStyle paragraph = storage->paragraphStyle(firstClue);
    ASSERT_EQ(paragraph.tabStops.size(), 2);
    EXPECT_DOUBLE_EQ(paragraph.tabStops[0].location, widest);
    EXPECT_EQ(paragraph.tabStops[0].alignment, platform::TextTabStop::Alignment::Right);
    EXPECT_DOUBLE_EQ(paragraph.tabStops[1].location, widest + space);
    EXPECT_DOUBLE_EQ(paragraph.headIndent, widest + space);
    EXPECT_DOUBLE_EQ(paragraph.tailIndent, -2 * space);

    EXPECT_TRUE(storage->charFormat(0).font().bold()) << "headings are bold";
    EXPECT_EQ(storage->charFormat(firstClue).font().pointSizeF(), 12) << "the tab carries the default font";
    EXPECT_EQ(storage->charFormat(firstClue + 1).font().pointSizeF(), 10);
    EXPECT_EQ(storage->charFormat(firstClue + 1).foreground().color(), QColor(0, 0, 0));
}

TEST(PrintedClueText, RichCluesKeepTheirStylesInTheClueFontAndInk)
{
    auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
    puzzle->setAcrossClues({clue(1, u"Bold and italic"_s, PuzzleFocusDirection::across, u"<b>Bold</b> and <i>italic</i>"_s)});
    PrintedClueText::Style grey = style(10);
    grey.inkValueForText = 0.5;
    const auto storage = PrintedClueText::build(*puzzle, grey);
    const int bold = int(storage->string().indexOf(u"Bold"_s));
    const int italic = int(storage->string().indexOf(u"italic"_s));
    // A failed search gives -1, which must not be used as a format index; a real hit lies above 0
    // because the heading and the number come first.
    ASSERT_GT(bold, 0);
    EXPECT_TRUE(storage->charFormat(bold).font().bold());
    EXPECT_TRUE(storage->charFormat(italic).font().italic());
    EXPECT_EQ(storage->charFormat(italic).font().pointSizeF(), 10);
    // The tolerance allows for the colour's integer components but not for rounding to 8 bits:
    // 128/255 is about 0.502, already 0.002 away.
    EXPECT_NEAR(storage->charFormat(italic).foreground().color().redF(), 0.5, 1e-3);
}

TEST(PrintedClueFlow, ColumnStartsAreCleanAndTheDownHeadingNeverEndsAColumn)
{
    // A clean start is a clue's opening tab or the Down heading itself. Below, the heading after a
    // return fails because the column would open with an empty line, and an empty string fails
    // too.
    for (const QString &text : {u"\t12.\tClue"_s, u"DOWN\r\t1.\tCl"_s, u"\t9.\t"_s})
        EXPECT_TRUE(PrintedClueFlow::startsCleanly(text, down)) << text.toStdString();
    for (const QString &text : {u"continued "_s, u"\rDOWN\r\t1."_s, QString(), u"12 Across"_s})
        EXPECT_FALSE(PrintedClueFlow::startsCleanly(text, down)) << text.toStdString();

    // The clues must overfill the page: the final check reads up to ten characters beyond the
    // placed text, and with nothing left it would get an empty string, which is not a clean start.
    const auto puzzle = syntheticPuzzle(40, 3);
    auto storage = PrintedClueText::build(*puzzle, style(10));
    platform::TextLayoutManager layout(storage);
    layout.setKeepsTabsWithNeighbours(true);
    const QRectF content(0, 0, 480, 500);
    const QList<QRectF> columns = PrintedPageGeometry::columnRects(
        GridPagePosition::unspecified, content, QRectF(), 0, platform::TextLayoutManager::textWidth(PrintedClueText::columnSample(), sans(10)), 10);
    // Three columns give the loop at least two later starts to examine, since the first column's
    // is exempt.
    ASSERT_GE(columns.size(), 3);
    const PrintedClueFlow::Result page = PrintedClueFlow::flow(layout, columns, QRectF(), content, down);
    EXPECT_EQ(layout.textContainerCount(), columns.size()) << "the overflow container is gone";
    for (int i = 0; i < page.containers.size(); ++i) {
        const QString columnStart = columnText(layout, page.containers[i]).left(10);
        if (i > 0 && !columnStart.isEmpty()) {
            EXPECT_TRUE(PrintedClueFlow::startsCleanly(columnStart, down)) << i << ": " << columnStart.toStdString();
        }
        EXPECT_FALSE(columnText(layout, page.containers[i]).endsWith(down)) << i;
        EXPECT_LE(page.frames[i].bottom(), content.bottom()) << i;
    }
    // The next page's first column would start cleanly too.
    EXPECT_TRUE(PrintedClueFlow::startsCleanly(storage->substring({layout.placedCharacterCount(), 10}), down));
}

TEST(PrintedClueFlow, TheLastColumnIsBalancedBetweenSeventyAndNinetyPercent)
{
    const auto puzzle = syntheticPuzzle(30);
    auto storage = PrintedClueText::build(*puzzle, style(10));
    platform::TextLayoutManager layout(storage);
    const QRectF content(0, 0, 400, 600);
    // Equal columns with gaps of 5 points, so that a difference in frame height can come only from
    // the flow.
    const QList<QRectF> columns {{0, 0, 130, 600}, {135, 0, 130, 600}, {270, 0, 130, 600}};
    const PrintedClueFlow::Result page = PrintedClueFlow::flow(layout, columns, QRectF(), content, down);
    ASSERT_TRUE(layout.isTextFullyPlaced());
    const int last = page.containers.last();
    // Measured against the container's height after the flow, not the 600 points passed in: 240
    // points of text in a container of 300 would be 0.8.
    const qreal fill = layout.usedHeight(last) / layout.containerSize(last).height();
    EXPECT_GE(fill, 0.7);
    EXPECT_LE(fill, 0.9);
    for (const QRectF &frame : page.frames)
        EXPECT_EQ(frame.height(), page.frames.first().height()) << "every column changes alike";
}

TEST(PrintedClueFlow, AColumnNeverGrowsPastTheContentRectangle)
{
    // Every clue is far longer than the 40 points a column may grow, so no start can be made clean.
    auto puzzle = CrosswordPuzzle::make(GridSize {5, 5});
    CrosswordPuzzle::ClueList clues;
    // Each clue is 600 characters, many lines in a column 145 points wide.
    for (int i = 1; i <= 6; ++i)
        clues.append(clue(i, QString(u"word "_s).repeated(120), PuzzleFocusDirection::across));
    puzzle->setAcrossClues(clues);
    auto storage = PrintedClueText::build(*puzzle, style(10));
    platform::TextLayoutManager layout(storage);
    const QRectF content(20, 30, 300, 200);
    // Both columns already end at 230, the content's bottom, so there is no room to grow downwards
    // at all.
    const QList<QRectF> columns {{20, 30, 145, 200}, {170, 30, 145, 200}};
    const PrintedClueFlow::Result page = PrintedClueFlow::flow(layout, columns, QRectF(), content, down);
    for (const QRectF &frame : page.frames)
        EXPECT_LE(frame.bottom(), content.bottom());
    EXPECT_GT(layout.characterRange(page.containers[1]).length, 0) << "the column starts as it is";
}

TEST(PrintedClueFlow, TextBottomIsTheLowestLineAboveTheGrid)
{
    const auto puzzle = syntheticPuzzle(6);
    auto storage = PrintedClueText::build(*puzzle, style(10));
    platform::TextLayoutManager layout(storage);
    const QRectF content(0, 0, 400, 600);
    const QRectF grid(0, 400, 200, 200);
    // The first column spans 0 to 130 across, over the grid's 0 to 200; the second starts at 250
    // and passes beside it. Text in the second must not affect the result.
    const QList<QRectF> columns {{0, 0, 130, 410}, {250, 0, 130, 600}};
    const PrintedClueFlow::Result page = PrintedClueFlow::flow(layout, columns, grid, content, down);
    const int first = page.containers[0];
    EXPECT_NEAR(page.textBottom, page.frames[0].top() + layout.usedHeight(first), 1e-9) << "only the column over the grid counts";
    EXPECT_GT(page.textBottom, 0);

    platform::TextLayoutManager apart(storage);
    // With no column over the grid there is no line to measure, and the bottom stays 0. An empty
    // column list is accepted as well and yields no frames.
    EXPECT_EQ(PrintedClueFlow::flow(apart, {{250, 0, 130, 600}}, grid, content, down).textBottom, 0);
    EXPECT_TRUE(PrintedClueFlow::flow(apart, {}, grid, content, down).frames.isEmpty());
}

TEST(PrintedClueFlow, PicturesTakeHalfTheNarrowestColumn)
{
    QImage picture(80, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    QTextImageFormat pictureFormat;
    pictureFormat.setProperty(platform::TextStorage::AttachmentImageProperty, picture);
    auto storage = std::make_shared<platform::TextStorage>(sans(12));
    storage->append(u"\t1.\tA picture "_s);
    // The picture occupies a single character whose format carries the image, so it can be found
    // again by index.
    storage->append(QString(QChar::ObjectReplacementCharacter), pictureFormat);
    storage->append(u"\r"_s);
    platform::TextLayoutManager layout(storage);
    PrintedClueFlow::flow(layout, {{0, 0, 140, 300}, {150, 0, 100, 300}}, QRectF(), QRectF(0, 0, 300, 300), down);
    // The tab, number, period, tab and "A picture " fill indices 0 to 13, which puts the picture
    // at 14. The flow writes the size into the storage's own format: half of the 100-point column
    // is 50, and the 80 by 40 shape makes the height 25.
    const QTextCharFormat format = storage->charFormat(14);
    EXPECT_DOUBLE_EQ(format.doubleProperty(QTextFormat::ImageWidth), 50);
    EXPECT_DOUBLE_EQ(format.doubleProperty(QTextFormat::ImageHeight), 25);
}
