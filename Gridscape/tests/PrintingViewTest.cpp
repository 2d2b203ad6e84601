/*
 * Lays out puzzles for paper and checks the result two ways: from the view's own column frames,
 * grid frame and page count, and from the PDF it writes, read back through the poppler
 * command-line tools. A test pairs a puzzle, synthetic or loaded from a fixture file, with a print
 * configuration and hands both to a MacPrintingView. Frames and page counts are read only after a
 * call that lays the view out, such as layoutView, knowsPageRange, rectForPage or writePDF. Where
 * the tools are not installed, the PDF checks are skipped.
 */
#include <Gridscape/Printing/MacPrintingView.h>
#include <Gridscape/Printing/PrintedGridView.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <Platform/UI/Text/TextContainerView.h>
#include <Platform/UI/Text/TextLayoutManager.h>
#include <Platform/UI/Text/TextStorage.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using E = PuzzlePrintElement;

namespace
{
// Searched for as it stands in text that went through comparable, so it may hold only single
// spaces and no hyphen inside a word.
const QString credit = u"Printed with Vantrel\u2122 by Fenwary Software."_s;

// Letter paper with half-inch margins, Helvetica 12: what the print options give by default.
PuzzlePrintConfig letterConfig(QList<PuzzlePrintElement> elements, GridPagePosition position = GridPagePosition::bottomRight, bool fit = false)
{
    // The printable rectangle leaves 612 − 2 × 36 = 540 by 792 − 2 × 36 = 720 points. The tests
    // below count in these numbers: a page is a band 720 points high.
    return PuzzlePrintConfig(
        AbstractPrintingView::defaultPrintingFont(12), QSizeF(612, 792), QRectF(36, 36, 540, 720), std::move(elements), position, fit, 0, 0, 0, 0.65);
}

// The letters in the squares are separate elements and not among these, so the text read back from
// such a PDF has no stray grid letters in it.
QList<PuzzlePrintElement> everything()
{
    return {E::header, E::footer, E::grid, E::clues};
}

std::shared_ptr<CrosswordPuzzle> fixture(const std::filesystem::path &dir, const char *name)
{
    return CrosswordPuzzle::fromAcrossLiteData(vantrel::test::readFileBytes(dir / "puz" / name));
}

// The number counts from 1, while clue and word take it from 0. All the words start at the same
// square with length 3 whatever the grid looks like, so these clues serve for printing lists, not
// for solving.
std::shared_ptr<PuzzleClue> clue(int number, const QString &text, PuzzleFocusDirection direction)
{
    return std::make_shared<PuzzleClue>(text, std::nullopt, number - 1, std::make_shared<PuzzleWord>(GridPosition {0, 0}, 3, direction, number - 1, 0));
}

// A 15 × 15 puzzle with `count` clues each way, every third one long.
std::shared_ptr<CrosswordPuzzle> syntheticPuzzle(int count)
{
    // The grid stays 15 × 15 whatever the count, so the count changes only how much clue text has
    // to be placed.
    auto puzzle = CrosswordPuzzle::make(GridSize {15, 15});
    puzzle->setTitle(u"Synthetic"_s);
    puzzle->setAuthor(u"A. Setter"_s);
    CrosswordPuzzle::ClueList across;
    CrosswordPuzzle::ClueList down;
    for (int i = 1; i <= count; ++i) {
        // Across and Down get the same texts, so each "Clue N " stands twice in a full printout.
        // With a count of 8, clues 3 and 6 are the long ones.
        const QString text = i % 3 == 0 ? u"Clue %1 whose words run on over several lines of a printed column"_s.arg(i) : u"Clue %1 short"_s.arg(i);
        across.append(clue(i, text, PuzzleFocusDirection::across));
        down.append(clue(i, text, PuzzleFocusDirection::down));
    }
    puzzle->setAcrossClues(across);
    puzzle->setDownClues(down);
    return puzzle;
}

// Returns what the program wrote to standard output. A program that does not start, runs longer
// than 60 seconds or exits with an error gives an empty string, which then fails the caller's
// expectation on the text or the page count.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Both tools have to be there, since a test that reads the text usually asks for the page count
// too. The picture tool is looked up separately where it is used.
bool havePoppler()
{
    return !QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty() && !QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty();
}

QString collapsed(QString text)
{
    // The class \s also takes in line breaks and the form feed pdftotext puts after a page, so a
    // phrase is found even when it runs over a line or page end.
    static const QRegularExpression space(u"\\s+"_s);
    return text.replace(space, u" "_s);
}

// Text to compare whatever the fonts break lines at: white space collapsed, and hyphens inside a word left out
// on both sides, as pdftotext joins a word broken after its hyphen ("Name-" at a line end, "dropping" on the
// next line reads "Namedropping").
QString comparable(QString text)
{
    // The look-around leaves the letters on both sides in place and demands that they exist: "A-B"
    // and "A-", line end, "B" both become "AB", while a dash with a space before it, as in "A -
    // B", stays.
    static const QRegularExpression hyphen(u"(?<=\\w)-\\s*(?=\\w)"_s);
    return collapsed(text.replace(hyphen, QString()));
}

// Failed output has no match, and the empty capture converts to 0. No printed document has 0
// pages, so the comparison fails instead of passing by chance.
int pdfPages(const QString &pdf)
{
    static const QRegularExpression pages(u"Pages:\\s+(\\d+)"_s);
    return pages.match(run(u"pdfinfo"_s, {pdf})).captured(1).toInt();
}

// Pages count from 1. With first left at 0 the whole document is read and last is ignored; the
// final "-" sends the text to standard output, where run picks it up.
QString pdfText(const QString &pdf, int first = 0, int last = 0)
{
    QStringList arguments;
    if (first > 0)
        arguments << u"-f"_s << QString::number(first) << u"-l"_s << QString::number(last);
    arguments << pdf << u"-"_s;
    return run(u"pdftotext"_s, arguments);
}

// The clue text each column holds, in order.
QString flowedText(const AbstractPrintingView &view)
{
    // Each column contributes the character range the layout gave its container, so a gap, an
    // overlap or a swap between neighbouring columns shows up in the joined string.
    QString text;
    for (const platform::TextContainerView *column : view.clueLayoutTextViews())
        text += view.clueStorage()->substring(view.clueLayout()->characterRange(column->containerIndex()));
    return text;
}

// Every character of the clue text in the columns once and in order (the final paragraph end may stay out).
testing::AssertionResult holdsEveryCharacterOnce(const AbstractPrintingView &view)
{
    // Comparing the whole string covers loss, repetition and order at once. Equal sizes in the
    // failure message point to wrong order rather than lost text.
    const QString flowed = flowedText(view);
    const QString whole = view.clueStorage()->string();
    if (flowed == whole || flowed == whole.chopped(1))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the columns hold " << flowed.size() << " of " << whole.size() << " characters";
}

class PrintingView : public testing::Test
{
protected:
    // Google Test makes a new fixture object for each test, so each gets its own directory,
    // removed with the object, and file names cannot clash between tests.
    QTemporaryDir folder;
    QString pdfPath(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }
};
} // namespace

TEST_F(PrintingView, AFixturePrintsTitleCluesInOrderAndTheFooter)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils are not installed";
    const auto puzzle = fixture(fixtures, "xpuz__NYT_Jan0710-partially-filled-wrong-rebus.puz");
    MacPrintingView view(puzzle, letterConfig(everything()));
    const QString pdf = pdfPath("fixture.pdf");
    ASSERT_TRUE(view.writePDF(pdf));
    EXPECT_EQ(pdfPages(pdf), view.pageCount());
    const QString text = comparable(pdfText(pdf));
    EXPECT_TRUE(text.contains(comparable(puzzle->title()))) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(comparable(puzzle->author())));
    EXPECT_TRUE(text.contains(u"ACROSS"_s));
    EXPECT_TRUE(text.contains(u"DOWN"_s));
    EXPECT_TRUE(text.contains(credit));

    // Every clue once in the PDF; in the columns Across before Down, each list in order.
    const QString flowed = comparable(flowedText(view));
    // Marks how far the search has come. Starting at the heading means that the first clue has to
    // follow it, and each later clue has to follow the one before.
    qsizetype previous = flowed.indexOf(u"ACROSS"_s);
    // The lists are walked by address so that the loop can tell when it reaches Down. It then
    // moves on to the DOWN heading, searched for from the last Across clue, which also proves that
    // Across comes first.
    for (const CrosswordPuzzle::ClueList *list : {&puzzle->acrossClues(), &puzzle->downClues()}) {
        if (list == &puzzle->downClues())
            previous = flowed.indexOf(u"DOWN"_s, previous);
        for (const std::shared_ptr<PuzzleClue> &c : *list) {
            // The cut to 14 characters comes after normalising, so both sides count the same
            // characters. It can fall just behind a word, hence the trimming.
            const QString start = comparable(c->displayText(view.printConfig().baseFont, false, u" "_s, QString(), true, false, false).text).left(14).trimmed();
            // The start must follow white space or open the text, so the tail of a longer word or
            // number does not count as a second hit. Escaping is needed because clues may hold
            // characters such as "?" or "(".
            const QRegularExpression once(u"(^|\\s)"_s + QRegularExpression::escape(start));
            EXPECT_EQ(text.count(once), 1) << "clue " << start.toStdString() << " in the PDF";
            // A missing clue gives −1. The mark moves only on success, so one missing clue does
            // not disturb the search for those after it.
            const qsizetype at = flowed.indexOf(start, previous);
            EXPECT_GT(at, previous) << "clue " << start.toStdString() << " missing or out of order";
            if (at > previous)
                previous = at;
        }
    }
    EXPECT_TRUE(holdsEveryCharacterOnce(view));

    // Page 1 as a picture, for people to look at.
    if (!QStandardPaths::findExecutable(u"pdftoppm"_s).isEmpty()) {
        const QString stem = QDir(QString::fromUtf8(qgetenv("VANTREL_SCREENSHOT_DIR"))).exists()
            ? QString::fromUtf8(qgetenv("VANTREL_SCREENSHOT_DIR")) + u"/printed-page"_s
            : folder.filePath(u"page"_s);
        // With -singlefile the tool adds no page number to the name, so the picture is found at
        // exactly the stem plus ".png".
        run(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, u"100"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"-singlefile"_s, pdf, stem});
        EXPECT_FALSE(QImage(stem + u".png"_s).isNull());
    }
}

// The same puzzle and position are laid out twice. The unfitted view needs more than one page,
// which shows that the single page comes from fitting, and the character check shows that it was
// not reached by dropping clues.
TEST_F(PrintingView, FitSinglePagePutsABigPuzzleOnOnePage)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const auto puzzle = fixture(fixtures, "crossyourheart__Mar2920.puz");
    ASSERT_EQ(puzzle->gridWidth(), 21);
    MacPrintingView fitted(puzzle, letterConfig(everything(), GridPagePosition::topLeft, true));
    EXPECT_EQ(fitted.knowsPageRange(), 1);
    EXPECT_TRUE(holdsEveryCharacterOnce(fitted));
    MacPrintingView unfitted(puzzle, letterConfig(everything(), GridPagePosition::topLeft, false));
    EXPECT_GT(unfitted.knowsPageRange(), 1);
    if (havePoppler()) {
        const QString pdf = pdfPath("fitted.pdf");
        ASSERT_TRUE(fitted.writePDF(pdf));
        EXPECT_EQ(pdfPages(pdf), 1);
    }
}

// Fitting must not pull the clues back beside the grid, so at least two pages are expected with it
// on as well. In view coordinates page 2 starts at 720, so a column top of 720 or more lies past
// page 1.
TEST_F(PrintingView, SeparatePageStartsTheCluesOnPageTwo)
{
    const auto puzzle = syntheticPuzzle(30);
    for (const bool fit : {false, true}) {
        MacPrintingView view(puzzle, letterConfig(everything(), GridPagePosition::separatePage, fit));
        ASSERT_GE(view.knowsPageRange(), 2) << fit;
        ASSERT_FALSE(view.clueColumnFrames().isEmpty());
        EXPECT_GE(view.clueColumnFrames().first().top(), 720) << "the first column lies on page 2";
        EXPECT_LT(view.gridView()->exactFrame().bottom(), 720);
    }
    if (havePoppler()) {
        MacPrintingView view(puzzle, letterConfig(everything(), GridPagePosition::separatePage));
        const QString pdf = pdfPath("separate.pdf");
        ASSERT_TRUE(view.writePDF(pdf));
        EXPECT_FALSE(pdfText(pdf, 1, 1).contains(u"ACROSS"_s));
        EXPECT_TRUE(pdfText(pdf, 2, 2).contains(u"ACROSS"_s));
    }
}

TEST_F(PrintingView, ALargeClueSizeSpreadsOverPagesLosingNothing)
{
    const auto puzzle = syntheticPuzzle(60);
    PuzzlePrintConfig config = letterConfig(everything(), GridPagePosition::topLeft);
    config.clueSizePriority = 1; // 24 points
    MacPrintingView view(puzzle, config);
    EXPECT_GE(view.knowsPageRange(), 3);
    EXPECT_TRUE(holdsEveryCharacterOnce(view));
    if (havePoppler()) {
        const QString pdf = pdfPath("large.pdf");
        ASSERT_TRUE(view.writePDF(pdf));
        EXPECT_EQ(pdfPages(pdf), view.pageCount());
        // Collapsing turns a line break after the number into the space that the search below ends
        // with. That space keeps "Clue 1 " from also matching "Clue 10 ".
        const QString text = collapsed(pdfText(pdf));
        for (int i = 1; i <= 60; ++i) {
            const QString start = u"Clue %1 "_s.arg(i);
            EXPECT_EQ(text.count(start), 2) << "clue " << i << " once each way";
        }
    }
}

struct PositionCase
{
    const char *name;
    GridPagePosition position;
};

// Takes the parameter through WithParamInterface because PrintingView already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class PrintingViewPositions : public PrintingView, public testing::WithParamInterface<PositionCase>
{
};

TEST_P(PrintingViewPositions, ColumnsStayInsideTheContentAndClearOfTheGrid)
{
    const auto puzzle = syntheticPuzzle(70);
    for (const bool fit : {false, true}) {
        MacPrintingView view(puzzle, letterConfig(everything(), GetParam().position, fit));
        view.layoutView();
        const QRectF grid = view.gridView()->exactFrame();
        const QList<platform::TextContainerView *> views = view.clueLayoutTextViews();
        for (int i = 0; i < views.size(); ++i) {
            const QRectF column = view.clueColumnFrames()[i];
            // Only the part of the column that holds text is compared with the grid. A column
            // above a bottom grid may reach a little below the grid's top, so its full frame could
            // overlap the grid without any text doing so.
            const QRectF text(column.topLeft(), QSizeF(column.width(), view.clueLayout()->usedHeight(views[i]->containerIndex())));
            // The page follows from the band the column starts in: a top of 719 gives page 1, a
            // top of 720 gives page 2. The assertion below guards the index into the content
            // rectangles.
            const int page = int(column.top() / 720) + 1;
            ASSERT_LE(page, view.contentRects().size());
            const QRectF content = view.contentRects()[page - 1];
            EXPECT_LE(column.bottom(), content.bottom() + 1e-6) << "a column reaches below the content on page " << page;
            EXPECT_GE(column.top(), content.top() - 1e-6);
            // The grid stands on page 1 only. Unspecified is left out because there the columns
            // sharing the grid's width start in the top band, over the grid itself. The inset lets
            // text reach one point into the grid's edge.
            if (page == 1 && GetParam().position != GridPagePosition::unspecified) {
                EXPECT_FALSE(text.intersects(grid.adjusted(1, 1, -1, -1))) << "text over the grid";
            }
        }
        if (fit) {
            EXPECT_EQ(view.pageCount(), 1);
        }
    }
}

// The separate page position is not listed: it needs at least two pages even when fitted, which
// the single-page expectation would reject. It has its own test above.
INSTANTIATE_TEST_SUITE_P(Gridscape, PrintingViewPositions,
    testing::Values(PositionCase {"TopLeft", GridPagePosition::topLeft}, PositionCase {"TopRight", GridPagePosition::topRight},
        PositionCase {"BottomLeft", GridPagePosition::bottomLeft}, PositionCase {"BottomRight", GridPagePosition::bottomRight},
        PositionCase {"Unspecified", GridPagePosition::unspecified}),
    [](const testing::TestParamInfo<PositionCase> &info) { return std::string(info.param.name); });

// Twelve clues each way leave the columns above the grid partly empty, so the grid has to follow
// the text up instead of staying at the bottom. If the lowest line ends at 300, the grid's top is
// expected at 310.
TEST_F(PrintingView, ABottomGridSitsTenPointsUnderTheTextAboveIt)
{
    const auto puzzle = syntheticPuzzle(12);
    MacPrintingView view(puzzle, letterConfig(everything(), GridPagePosition::bottomRight));
    view.layoutView();
    const QRectF grid = view.gridView()->exactFrame();
    qreal lowestLine = 0;
    const QList<platform::TextContainerView *> columns = view.clueLayoutTextViews();
    for (int i = 0; i < columns.size(); ++i) {
        const QRectF frame = view.clueColumnFrames()[i];
        // Only columns that share some of the grid's width count, as text beside the grid does not
        // hold it down. The longest of them decides.
        if (frame.right() > grid.left() && frame.left() < grid.right())
            lowestLine = std::max(lowestLine, frame.top() + view.clueLayout()->usedHeight(columns[i]->containerIndex()));
    }
    ASSERT_GT(lowestLine, 0) << "some text stands above the grid";
    EXPECT_NEAR(grid.top(), lowestLine + 10, 0.5);
}

// At 12 points a column must be wider than 96 points and the page offers 90, so no text can ever
// be placed. A layout that added pages until the text ran out would never end; it has to stop at
// one page, without columns and 120 points high.
TEST_F(PrintingView, APageTooSmallForAnyColumnEndsTheLayout)
{
    const auto puzzle = syntheticPuzzle(20);
    PuzzlePrintConfig config = letterConfig({E::header, E::footer, E::clues});
    config.paperSize = QSizeF(140, 140);
    config.printableRect = QRectF(10, 10, 90, 120); // narrower than 8 × 12 points
    MacPrintingView view(puzzle, config);
    EXPECT_EQ(view.knowsPageRange(), 1);
    EXPECT_TRUE(view.clueColumnFrames().isEmpty());
    EXPECT_EQ(view.height(), 120);
}

// Without clues the asked-for corner does not matter: the grid goes to the content's top left
// although bottomRight is set. The last check makes sure the header really took room above it.
TEST_F(PrintingView, GridAndHeaderAloneMakeOnePageWithTheGridAtTheContentCorner)
{
    const auto puzzle = syntheticPuzzle(10);
    MacPrintingView view(puzzle, letterConfig({E::grid, E::header}, GridPagePosition::bottomRight));
    EXPECT_EQ(view.knowsPageRange(), 1);
    ASSERT_NE(view.gridView(), nullptr);
    EXPECT_EQ(view.gridView()->exactFrame().topLeft(), view.contentRects().first().topLeft());
    EXPECT_GT(view.contentRects().first().top(), 20) << "below the header";
}

TEST_F(PrintingView, PagesAreBandsOfOnePrintableHeight)
{
    PuzzlePrintConfig config = letterConfig(everything(), GridPagePosition::topLeft);
    MacPrintingView one(syntheticPuzzle(8), config);
    const QRectF first = one.rectForPage(1);
    EXPECT_EQ(first, QRectF(one.rect())) << "one page: the whole view";
    EXPECT_EQ(first, QRectF(0, 0, 540, 720));

    config.clueSizePriority = 1;
    MacPrintingView several(syntheticPuzzle(60), config);
    ASSERT_GE(several.knowsPageRange(), 3);
    EXPECT_EQ(several.rectForPage(2), QRectF(0, 720, 540, 720));
    EXPECT_EQ(several.height(), 720 * several.pageCount());

    // Page 1 lays out again; page 2 does not.
    const int pages = several.pageCount();
    // Back to the smaller text, which needs fewer pages, so a new layout shows in the page count.
    // Asking for page 2 must leave it alone, or pages could shift in the middle of a print run;
    // asking for page 1 picks the new configuration up.
    several.setPrintConfig(letterConfig(everything(), GridPagePosition::topLeft));
    (void)several.rectForPage(2);
    EXPECT_EQ(several.pageCount(), pages);
    (void)several.rectForPage(1);
    EXPECT_LT(several.pageCount(), pages);
}

TEST_F(PrintingView, AHeaderWithoutAnAuthorKeepsItsSecondLine)
{
    auto puzzle = syntheticPuzzle(3);
    MacPrintingView withAuthor(puzzle, letterConfig({E::header, E::grid}));
    // Has to run before the author is cleared, because both views are given the same puzzle
    // object.
    withAuthor.layoutView();
    puzzle->setAuthor(QString());
    MacPrintingView without(puzzle, letterConfig({E::header, E::grid}));
    without.layoutView();
    EXPECT_EQ(without.contentRects().first().top(), withAuthor.contentRects().first().top());
}

// Both strings are lists of single letters, each looked for by itself; an empty string checks
// nothing.
struct LettersCase
{
    const char *name;
    QList<PuzzlePrintElement> elements;
    const char *shown;
    const char *hidden;
};

class PrintedGridLettersTest : public testing::TestWithParam<LettersCase>
{
};

TEST_P(PrintedGridLettersTest, TheGridPrintsTheLettersAskedFor)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils are not installed";
    // Solution QZJ / XKV / WYF; the solver typed A, B, C in the top row.
    auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
    puzzle->setAllSquaresToWhite();
    puzzle->setHasPuzzleSpecifiedAnswers(true);
    // Shares no letter with the solver's A, B and C, so any letter in the PDF tells which source
    // it came from. Without header and clues among the elements, no other text brings capitals in.
    const QString solution = u"QZJXKVWYF"_s;
    for (int i = 0; i < 9; ++i)
        puzzle->setPuzzleSpecifiedAnswers({solution.mid(i, 1)}, GridPosition::fromCellOffset(i, 3));
    puzzle->setUserAnswer(u"A"_s, {0, 0});
    puzzle->setUserAnswer(u"B"_s, {1, 0});
    puzzle->setUserAnswer(u"C"_s, {2, 0});

    QTemporaryDir folder;
    MacPrintingView view(puzzle, letterConfig(GetParam().elements, GridPagePosition::topLeft));
    const QString pdf = folder.filePath(u"grid.pdf"_s);
    ASSERT_TRUE(view.writePDF(pdf));
    QString text = pdfText(pdf);
    text.remove(QRegularExpression(u"[^A-Z]"_s));
    for (const char *letter = GetParam().shown; *letter; ++letter)
        EXPECT_TRUE(text.contains(QLatin1Char(*letter))) << *letter << " in " << text.toStdString();
    for (const char *letter = GetParam().hidden; *letter; ++letter)
        EXPECT_FALSE(text.contains(QLatin1Char(*letter))) << *letter << " in " << text.toStdString();
}

// When both kinds are asked for, only the top row's solution is expected to be hidden, as the
// solver filled no other row.
INSTANTIATE_TEST_SUITE_P(Gridscape, PrintedGridLettersTest,
    testing::Values(LettersCase {"SolutionLetters", {E::grid, E::gridSolutionLetters}, "QZJXKVWYF", "ABC"},
        LettersCase {"UserLetters", {E::grid, E::gridUserLetters}, "ABC", "QZJXKVWYF"},
        LettersCase {"BothShowTheSolversLetters", {E::grid, E::gridUserLetters, E::gridSolutionLetters}, "ABC", "QZJ"},
        LettersCase {"NoLetters", {E::grid}, "", "ABCQZJXKVWYF"}),
    [](const testing::TestParamInfo<LettersCase> &info) { return std::string(info.param.name); });

TEST_F(PrintingView, PagesDrawIntoAnyPainterWithoutAWindow)
{
    const auto puzzle = syntheticPuzzle(10);
    MacPrintingView view(puzzle, letterConfig(everything(), GridPagePosition::topLeft));
    view.layoutView();
    ASSERT_FALSE(view.isVisible());
    // One pixel per point, so frames on page 1 can be used directly as pixel coordinates.
    QImage image(540, 720, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.drawPage(painter, 1);
    painter.end();
    const QRectF grid = view.gridView()->exactFrame();
    // The grid's outer line and some clue text are dark.
    EXPECT_LT(image.pixelColor(int(grid.left()), int(grid.center().y())).lightness(), 128);
    // Counts pixels darker than middle lightness in the top 40 rows of the first column. The
    // threshold of 20 asks for real text without depending on how a font draws its letters.
    int dark = 0;
    const QRectF column = view.clueColumnFrames().first();
    for (int y = int(column.top()); y < int(column.top()) + 40; ++y) {
        for (int x = int(column.left()); x < int(column.right()); ++x)
            dark += image.pixelColor(x, y).lightness() < 128;
    }
    EXPECT_GT(dark, 20);
}
