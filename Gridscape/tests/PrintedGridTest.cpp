// The printed grid read back as pixels: a page printed to PDF, rendered by poppler's pdftoppm, and the squares
// that the screen draws in particular ways (shaded, circled under a number, revealed, diagramless) looked at; and
// the grid drawn on an image's own pixels at thumbnail scales.

#include "GridTestSupport.h"

#include <Gridscape/Grid/PuzzleGridGeometry.h>
#include <Gridscape/Printing/MacPrintingView.h>
#include <Gridscape/Printing/PrintedGridRenderer.h>
#include <Gridscape/Printing/PrintedGridView.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <tests/support/GridLineRuns.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

using namespace gridtest;

namespace
{

// Pixels per point of the rendered page.
constexpr double Resolution = 2;

/** A printed page as pixels, with the grid's squares in page coordinates. */
struct PrintedPage
{
    QImage image;
    QRectF gridFrame; // in points, from the paper's corner
    QSizeF cell;

    QRectF square(qint64 column, qint64 row) const
    {
        return PuzzleGridGeometry::displayRect(GridPosition {column, row}, cell, Resolution).translated(gridFrame.topLeft());
    }
    /** The darkest grey level (0–255) within \a radius pixels of the point (in points). */
    int darkest(QPointF point, int radius = 1) const
    {
        int darkest = 255;
        const QPoint centre = (point * Resolution).toPoint();
        for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
            for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
                if (image.valid(x, y))
                    darkest = std::min(darkest, qGray(image.pixel(x, y)));
        return darkest;
    }
    /** How many pixels of \a rect (points) pass \a test. */
    int count(const QRectF &rect, const std::function<bool(QColor)> &test) const
    {
        int found = 0;
        const QRect pixels((rect.topLeft() * Resolution).toPoint(), (rect.bottomRight() * Resolution).toPoint());
        for (int y = pixels.top(); y < pixels.bottom(); ++y)
            for (int x = pixels.left(); x < pixels.right(); ++x)
                found += image.valid(x, y) && test(image.pixelColor(x, y));
        return found;
    }
};

/** Prints the grid of \a puzzle with the solver's letters on letter paper and renders the page; null image when poppler is missing. */
PrintedPage printAndRender(const std::shared_ptr<CrosswordPuzzle> &puzzle, const QTemporaryDir &folder, const QString &name)
{
    PrintedPage page;
    const PuzzlePrintConfig config(AbstractPrintingView::defaultPrintingFont(12), QSizeF(612, 792), QRectF(36, 36, 540, 720),
        {PuzzlePrintElement::grid, PuzzlePrintElement::gridUserLetters}, GridPagePosition::topLeft, false, 0, 0, 0, 0.65);
    MacPrintingView view(puzzle, config);
    const QString pdf = folder.filePath(name + u".pdf"_s);
    if (!view.writePDF(pdf))
        return page;
    const QString stem = folder.filePath(name);
    QProcess process;
    process.start(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, QString::number(72 * Resolution), u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"-singlefile"_s, pdf, stem});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return page;
    page.image = QImage(stem + u".png"_s).convertToFormat(QImage::Format_RGB32);
    // For people to look at.
    if (const QString shots = QString::fromUtf8(qgetenv("VANTREL_SCREENSHOT_DIR")); !shots.isEmpty() && QDir(shots).exists())
        page.image.save(QDir(shots).filePath(u"printed-grid-"_s + name + u".png"_s));
    page.gridFrame = view.gridView()->exactFrame().translated(config.printableRect.topLeft());
    page.cell = PuzzleGridGeometry::cellSize(page.gridFrame.size(), puzzle->gridWidth(), puzzle->gridHeight(), Resolution);
    return page;
}

// Numbers 1 2 3 along the top and 4, 5 down the left; (1,1), (2,1) and (2,2) have none.
std::shared_ptr<CrosswordPuzzle> markedPuzzle()
{
    auto puzzle = puzzleFromRows({u"CAT"_s, u"ORE"_s, u"WET"_s});
    puzzle->setCircled(true, GridPosition {0, 0});
    puzzle->setShaded(true, GridPosition {1, 1});
    puzzle->setUserAnswer(u"T"_s, GridPosition {2, 2});
    puzzle->setCellStatus(PuzzleCellState::markedRevealed, GridPosition {2, 2});
    return puzzle;
}

QPointF onCircle(const QRectF &square, double degrees)
{
    // The circle is 85 % of the square inside its top and left lines; angles turn clockwise from the right.
    const QRectF inner = square.adjusted(1, 1, 0, 0);
    const double radius = 0.85 * inner.width() / 2;
    const double radians = degrees * std::numbers::pi / 180;
    return inner.center() + QPointF(radius * std::cos(radians), radius * std::sin(radians));
}

class PrintedGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(u"pdftoppm"_s).isEmpty())
            GTEST_SKIP() << "poppler-utils are not installed";
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override { platform::Appearance::setApplicationAppearance(std::nullopt); }
    QTemporaryDir folder;
};

} // namespace

TEST_F(PrintedGrid, ShadingCirclesAndRevealMarksPrintAsTheScreenShowsThemInBothAppearances)
{
    for (const auto name : {platform::Appearance::Name::Light, platform::Appearance::Name::Dark}) {
        SCOPED_TRACE(name == platform::Appearance::Name::Dark ? "dark desktop" : "light desktop");
        platform::Appearance::setApplicationAppearance(platform::Appearance::named(name));
        const PrintedPage page = printAndRender(markedPuzzle(), folder, u"marked"_s);
        ASSERT_FALSE(page.image.isNull());
        ASSERT_GT(page.cell.width(), 60) << "big squares, so that their parts are far apart";

        // Paper stays white in an empty square; a shaded one prints light grey.
        EXPECT_GT(page.darkest(page.square(2, 1).center(), 3), 245);
        const int shade = page.darkest(page.square(1, 1).center(), 3);
        EXPECT_GT(shade, 195) << "shading is light";
        EXPECT_LT(shade, 235) << "the shaded square printed white";

        // The circle runs all round its lower half and leaves a gap for the number at its upper left.
        const QRectF circled = page.square(0, 0);
        for (const double degrees : {30.0, 90.0, 150.0})
            EXPECT_LT(page.darkest(onCircle(circled, degrees)), 170) << "no circle at " << degrees << "°";
        EXPECT_GT(page.darkest(onCircle(circled, 203)), 230) << "the circle runs through the number's place";

        // A revealed entry keeps its letter, dark on the paper, and shows the blue mark in its top-right corner.
        const QRectF revealed = page.square(2, 2);
        const QRectF letter(revealed.center() - QPointF(revealed.width() / 5, 0), QSizeF(revealed.width() * 0.4, revealed.height() * 0.3));
        EXPECT_GT(page.count(letter, [](QColor c) { return c.lightness() < 80; }), 20) << "no dark letter";
        const QRectF corner(revealed.left() + revealed.width() * 0.6, revealed.top() + 2, revealed.width() * 0.4 - 2, revealed.height() * 0.4);
        EXPECT_GT(page.count(corner, [](QColor c) { return c.blue() - c.red() > 60; }), 10) << "no reveal mark";
    }
}

TEST_F(PrintedGrid, ADiagramlessPuzzlePrintsNoNumbers)
{
    for (const bool diagramless : {false, true}) {
        SCOPED_TRACE(diagramless ? "diagramless" : "numbered");
        auto puzzle = markedPuzzle();
        puzzle->setIsDiagramless(diagramless);
        const PrintedPage page = printAndRender(puzzle, folder, u"diagramless"_s);
        ASSERT_FALSE(page.image.isNull());
        // The top-left corner of square 2, inside its grid lines, where its number stands.
        const QRectF square = page.square(1, 0);
        const QRectF numberCorner(square.left() + 3, square.top() + 3, square.width() * 0.4, square.height() * 0.35);
        const int ink = page.count(numberCorner, [](QColor c) { return c.lightness() < 128; });
        if (diagramless)
            EXPECT_EQ(ink, 0) << "a number printed";
        else
            EXPECT_GT(ink, 10) << "the number is missing";
    }
}

namespace
{

class ThumbnailScales : public ::testing::TestWithParam<double>
{
};

} // namespace

// Squares of a few pixels at any scale, the frame at an odd place: every line whole pixels of one width, the border
// heavier, on the image's own pixels.
TEST_P(ThumbnailScales, LinesFallOnWholePixelsOfOneWidthInsideAHeavierBorder)
{
    const double dotsPerPoint = GetParam();
    QStringList rows;
    for (int row = 0; row < 15; ++row)
        rows.append(QString(15, QChar(u'A' + row)));
    const auto puzzle = puzzleFromRows(rows);
    const QRectF frame(24.3, 71.7, 15 * 14.9 + 1, 15 * 14.9 + 1);
    QImage image(QSize(int(std::ceil(frame.right() * dotsPerPoint)) + 2, int(std::ceil(frame.bottom() * dotsPerPoint)) + 2), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.scale(dotsPerPoint, dotsPerPoint);
        PrintedGridRenderer::Options options;
        options.font = AbstractPrintingView::defaultPrintingFont(12);
        options.letters = PrintedGridLetters::solution;
        GridViewPrintedGridRenderer(GridViewPrintedGridRenderer::LineAlignment::devicePixels).draw(painter, puzzle, frame, options);
    }
    const QRectF pixels(frame.topLeft() * dotsPerPoint, frame.size() * dotsPerPoint);
    const double square = pixels.width() / 15;
    for (const Qt::Orientation lines : {Qt::Vertical, Qt::Horizontal}) {
        const bool vertical = lines == Qt::Vertical;
        SCOPED_TRACE(vertical ? "lines between columns" : "lines between rows");
        // Along the lines from the first square to the last: no line may be paler or narrower anywhere.
        const double start = vertical ? pixels.top() : pixels.left();
        const int first = int(std::ceil(start + square));
        const int last = int(start + 14 * square);
        const QRect band = vertical ? QRect(0, first, image.width(), last - first + 1) : QRect(first, 0, last - first + 1, image.height());
        const std::vector<int> whole = vantrel::test::darkLineRuns(image, band, lines);
        ASSERT_EQ(whole.size(), 16u) << "every line a run of fully dark pixels, and the two borders";
        for (size_t i = 1; i + 1 < whole.size(); ++i)
            EXPECT_EQ(whole[i], whole[1]) << "line " << i;
        EXPECT_EQ(whole[1], std::max(1, int(std::lround(dotsPerPoint)))) << "the printed point in whole pixels";
        EXPECT_EQ(whole.front(), 2 * whole[1]) << "the first border";
        EXPECT_EQ(whole.back(), 2 * whole[1]) << "the last border";
    }
}

INSTANTIATE_TEST_SUITE_P(DotsPerPoint, ThumbnailScales, ::testing::Values(0.16, 0.21, 0.32, 0.37, 0.5, 0.64, 0.83, 1.0, 1.28, 1.7, 2.56),
    [](const auto &info) { return std::to_string(int(std::lround(info.param * 100))) + "Hundredths"; });
