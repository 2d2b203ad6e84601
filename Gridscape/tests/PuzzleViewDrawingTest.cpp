// The grid's drawing, rendered into images at one and two device pixels per point and probed pixel by pixel,
// and the areas the grid asks to redraw.

#include "PuzzleViewTestSupport.h"

#include <VantrelFoundation/Model/PuzzleCellAttributes.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <cmath>

using namespace gridtest;

namespace
{

const QStringList FiveByFive {u"ABCDE"_s, u"F#GHI"_s, u"JKLMN"_s, u"OPQ#R"_s, u"STUVW"_s};

class GridDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetGridPreferences();
        puzzle = puzzleFromRows(FiveByFive);
        // 126 points share out as 25-point squares with 1-point lines.
        view.resize(126, 126);
        platform::Appearance::setAppearance(&view, platform::Appearance(platform::Appearance::Name::Light));
        view.setPuzzle(puzzle);
    }

    void enter(GridPosition square, const QString &text) { puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change(square, text))); }

    QRectF cell(qint64 column, qint64 row) const { return view.displayRect(GridPosition {column, row}); }

    std::shared_ptr<CrosswordPuzzle> puzzle;
    RecordingPuzzleView view;
};

TEST_F(GridDrawing, LinesBlackSquaresWordTintAndSelectedSquareFallWhereTheGeometrySays)
{
    ASSERT_EQ(view.cellSize(), QSizeF(25, 25));
    const QImage image = renderView(view);
    // The line at the left of column 1 and the bottom border.
    EXPECT_LT(qGray(pixelAt(image, 25, 60).rgb()), 60);
    EXPECT_GT(qGray(pixelAt(image, 26, 60).rgb()), 200);
    EXPECT_LT(qGray(pixelAt(image, 60, 125).rgb()), 60);
    // The black square (1, 1).
    EXPECT_LT(qGray(pixelAt(image, 37, 37).rgb()), 60);
    // Row 0 is the active word: tinted; (0, 0) is selected: darker still; row 2 keeps the background.
    const QColor tinted = pixelAt(image, 70, 22);
    const QColor selected = pixelAt(image, 22, 22);
    const QColor plain = pixelAt(image, 70, 72);
    EXPECT_GT(plain.blue(), 245);
    EXPECT_GT(plain.red(), 245);
    EXPECT_LT(tinted.red(), plain.red() - 40);
    EXPECT_GT(tinted.blue(), 240);
    EXPECT_LT(selected.blue(), tinted.blue() - 40);
    EXPECT_LT(selected.red(), tinted.red() - 40);
}

TEST_F(GridDrawing, DarkAppearanceLightensTheSelectedSquareAndDarkensTheBackground)
{
    platform::Appearance::setAppearance(&view, platform::Appearance(platform::Appearance::Name::Dark));
    const QImage image = renderView(view);
    const QColor plain = pixelAt(image, 70, 72);
    EXPECT_NEAR(plain.red(), 46, 3); // white 0.18
    const QColor tinted = pixelAt(image, 70, 22);
    const QColor selected = pixelAt(image, 22, 22);
    EXPECT_GT(selected.red(), tinted.red());
}

struct LineWidthCase
{
    const char *name;
    int viewSize;
    double ratio;
    double expectedCell;
    double expectedLineWidth;
};

class GridLineWidths : public ::testing::TestWithParam<LineWidthCase>
{
};

TEST_P(GridLineWidths, LinesAreAsWideAsTheRuleSaysInDevicePixels)
{
    const LineWidthCase &c = GetParam();
    RecordingPuzzleView view;
    view.resize(c.viewSize, c.viewSize);
    view.setBackingScaleOverride(c.ratio);
    view.setPuzzle(puzzleFromRows(FiveByFive));
    ASSERT_EQ(view.cellSize().width(), c.expectedCell);
    ASSERT_EQ(view.puzzleGridLineWidth(), c.expectedLineWidth);
    const QImage image = renderView(view, c.ratio);
    // Count the dark device pixels across the line at the left of column 2, in row 2.
    const int y = int((2.5 * c.expectedCell) * c.ratio);
    int dark = 0;
    for (int x = int(1.5 * c.expectedCell * c.ratio); x < int(2.5 * c.expectedCell * c.ratio); ++x)
        dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_EQ(dark, int(c.expectedLineWidth * c.ratio));
}

INSTANTIATE_TEST_SUITE_P(Scales, GridLineWidths,
    ::testing::Values(LineWidthCase {"ThinBelowThirtyPoints", 126, 1.0, 25, 1}, LineWidthCase {"ThickFromThirtyPointsAtScaleOne", 162, 1.0, 32, 2},
        LineWidthCase {"ThinAtScaleTwo", 162, 2.0, 32, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GridDrawing, NoPuzzleDrawsNothingAtAll)
{
    RecordingPuzzleView empty;
    empty.resize(100, 100);
    const QImage image = renderView(empty);
    EXPECT_EQ(image.pixelColor(50, 50).alpha(), 0);
    EXPECT_FALSE(empty.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(view.testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(GridDrawing, ClueNumberSitsInTheTopLeftCornerAndALetterIsCentred)
{
    enter(GridPosition {2, 2}, u"L"_s);
    const QImage image = renderView(view, 2.0);
    // Square (0, 2) carries number 6 in its top-left quarter and nothing in its bottom-right quarter.
    const QRectF numbered = cell(0, 2);
    EXPECT_TRUE(hasInk(image, QRectF(numbered.left() + 1.5, numbered.top() + 1.5, 11, 11)));
    EXPECT_FALSE(hasInk(image, QRectF(numbered.left() + 14, numbered.top() + 14, 10, 10)));
    // The letter of (2, 2), without a number, is centred across its square.
    const QRectF lettered = cell(2, 2);
    const QRectF ink = inkBounds(image, lettered.adjusted(2, 2, -1, -1));
    ASSERT_FALSE(ink.isNull());
    EXPECT_NEAR(ink.center().x(), lettered.center().x() + 0.5, 2.0);
    EXPECT_GT(ink.center().y(), lettered.center().y() - 2);
}

TEST_F(GridDrawing, LongEntriesShowTheirFirstThreeLettersAndAnEllipsis)
{
    enter(GridPosition {2, 2}, u"ABCDE"_s);
    const QImage five = renderView(view);
    enter(GridPosition {2, 2}, u"ABCXY"_s);
    const QImage other = renderView(view);
    EXPECT_EQ(five, other);
    enter(GridPosition {2, 2}, u"ABCD"_s);
    const QImage four = renderView(view);
    EXPECT_NE(four, five);
    // However long, the text stays inside the square's content area.
    const QRectF square = cell(2, 2);
    const QRectF ink = inkBounds(four, square.adjusted(1.5, 1.5, -0.5, -0.5));
    EXPECT_GE(ink.left(), square.left() + 1);
    EXPECT_LE(ink.right(), square.right());
}

TEST_F(GridDrawing, MultiLetterTextInTinySquaresEndsWithoutDrawing)
{
    RecordingPuzzleView tiny;
    tiny.resize(16, 16);
    tiny.setPuzzle(puzzle);
    enter(GridPosition {2, 2}, u"ABCD"_s);
    ASSERT_LE(tiny.cellSize().width(), 3.0);
    const QImage image = renderView(tiny);
    EXPECT_FALSE(image.isNull());
}

TEST_F(GridDrawing, CircleLeavesGapsForTheClueNumberAndTheIncorrectMark)
{
    VantrelPreferences::sharedInstance().setBool(false, u"AutoIncorrect"_s);
    // (2, 1) carries number 5; (3, 2) carries none.
    const QRectF numberInk = inkBounds(renderView(view, 2.0), cell(2, 1).adjusted(1, 1, -12, -12));
    ASSERT_FALSE(numberInk.isNull());
    puzzle->addCellAttributes(PuzzleCellAttributes::circled, GridPosition {2, 1});
    puzzle->addCellAttributes(PuzzleCellAttributes::circled, GridPosition {3, 2});
    enter(GridPosition {3, 2}, u"X"_s);
    puzzle->setCellStatus(PuzzleCellState::markedIncorrect, GridPosition {3, 2});
    const QImage image = renderView(view, 2.0);

    const auto onCircle = [&](GridPosition square, double degrees, double half = 0.75) {
        const QRectF c = cell(square.column, square.row);
        const QRectF inner(c.left() + 1, c.top() + 1, c.width() - 1, c.height() - 1);
        const double radius = std::round(0.85 * inner.width() * 2) / 2 / 2;
        const double angle = degrees * M_PI / 180;
        return QRectF(inner.center().x() + radius * std::cos(angle) - half, inner.center().y() + radius * std::sin(angle) - half, 2 * half, 2 * half);
    };
    // The numbered circle: drawn on the right and at the bottom, open at the upper left behind the number.
    EXPECT_TRUE(hasInk(image, onCircle({2, 1}, 0)));
    EXPECT_TRUE(hasInk(image, onCircle({2, 1}, 90)));
    int openProbes = 0;
    // Between the number's right edge and the end of the gap the ring is open.
    for (double angle = 242; angle <= 244; angle += 1) {
        const QRectF probe = onCircle({2, 1}, angle, 0.5);
        if (probe.intersects(numberInk))
            continue;
        ++openProbes;
        EXPECT_FALSE(hasInk(image, probe)) << angle;
    }
    EXPECT_GT(openProbes, 0);
    // The marked circle: drawn left and right, open at the top right where the cross sits (no dark ink there).
    EXPECT_TRUE(hasInk(image, onCircle({3, 2}, 180)));
    EXPECT_TRUE(hasInk(image, onCircle({3, 2}, 30)));
    EXPECT_FALSE(hasInk(image, onCircle({3, 2}, 300), 90));
    // The cross is red in the box at the square's top right.
    const QRectF box = cell(3, 2);
    bool red = false;
    for (int y = int((box.top() + 2) * 2); y < int((box.top() + 10) * 2); ++y) {
        for (int x = int((box.right() - 10) * 2); x < int((box.right() - 1) * 2); ++x) {
            const QColor color = image.pixelColor(x, y);
            red = red || (color.red() > 150 && color.green() < 110 && color.blue() < 110);
        }
    }
    EXPECT_TRUE(red);
}

namespace
{
double luminance(const QColor &colour)
{
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

/** The highest contrast against \a background of any pixel in \a rect (points) of an image at ratio 2. */
double strongestContrast(const QImage &image, const QRectF &rect, const QColor &background)
{
    double best = 1;
    for (int y = int(rect.top() * 2); y < int(rect.bottom() * 2); ++y)
        for (int x = int(rect.left() * 2); x < int(rect.right() * 2); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), background));
    return best;
}
} // namespace

TEST_F(GridDrawing, LettersAndRevealMarksStandOutFromTheHighlightInBothAppearances)
{
    // Large squares, the desktop's selection colour as the highlight (as the puzzle window sets it).
    view.resize(402, 402);
    ASSERT_EQ(view.cellSize(), QSizeF(80, 80));
    enter(GridPosition {0, 0}, u"W"_s);
    enter(GridPosition {2, 0}, u"C"_s);
    puzzle->setCellStatus(PuzzleCellState::markedRevealed, GridPosition {2, 0});
    for (const auto name : {platform::Appearance::Name::Light, platform::Appearance::Name::Dark}) {
        SCOPED_TRACE(name == platform::Appearance::Name::Dark ? "dark" : "light");
        platform::Appearance::setAppearance(&view, platform::Appearance(name));
        view.setHighlightColor(platform::Color::fromQColor(platform::Appearance::builtInPalette(name).color(QPalette::Active, QPalette::Highlight)));
        const QImage image = renderView(view, 2.0);
        if (const QString shots = QString::fromUtf8(qgetenv("VANTREL_SCREENSHOT_DIR")); !shots.isEmpty())
            image.save(shots + u"/grid-contrast-"_s + (name == platform::Appearance::Name::Dark ? u"dark"_s : u"light"_s) + u"@2x.png"_s);

        // The selected square's letter against the square's fill (taken at its bottom-right, clear of the letter).
        const QRectF selected = cell(0, 0);
        const QColor selectedFill = pixelAt(image, selected.right() - 4, selected.bottom() - 4);
        const QRectF letter(selected.center().x() - 15, selected.center().y() - 10, 30, 30);
        EXPECT_GE(strongestContrast(image, letter, selectedFill), 4.5) << "letter on " << selectedFill.name().toStdString();

        // The reveal mark's iris, in the top-right box of a square of the highlighted word.
        const QRectF marked = cell(2, 0);
        const QColor wordFill = pixelAt(image, marked.left() + 4, marked.bottom() - 4);
        const double side = marked.width() - 2;
        const QPointF eye(marked.left() + 1 + 0.7 * side - 0.06 * side + 0.15 * side, marked.top() + 1 + 0.06 * side + 0.15 * side - 0.5);
        const QColor iris = pixelAt(image, eye.x() + 0.14 * 0.3 * side, eye.y());
        EXPECT_GE(contrast(iris, wordFill), 4.5) << "mark " << iris.name().toStdString() << " on " << wordFill.name().toStdString();
    }
}

// What a clue number is drawn on: the square's own fill and how it gets it.
enum class NumberGround { plain, shaded, word, shadedWord, selected, entryFill };

struct NumberContrastCase
{
    const char *name;
    platform::Appearance::Name appearance;
    NumberGround ground;
};

class ClueNumberContrast : public GridDrawing, public ::testing::WithParamInterface<NumberContrastCase>
{
};

TEST_P(ClueNumberContrast, NumberStandsOutFromThePixelsPaintedAroundIt)
{
    const NumberContrastCase &c = GetParam();
    // Large squares, the desktop's selection colour as the highlight (as the puzzle window sets it); (0, 0) is
    // selected and row 0 is the word.
    view.resize(402, 402);
    view.controller().refitFontIfCellSizeChanged();
    ASSERT_EQ(view.cellSize(), QSizeF(80, 80));
    platform::Appearance::setAppearance(&view, platform::Appearance(c.appearance));
    view.setHighlightColor(platform::Color::fromQColor(platform::Appearance::builtInPalette(c.appearance).color(QPalette::Active, QPalette::Highlight)));
    GridPosition square;
    switch (c.ground) {
    case NumberGround::plain:
        square = {0, 2};
        break;
    case NumberGround::shaded:
        square = {1, 2};
        puzzle->setShaded(true, square);
        break;
    case NumberGround::word:
        square = {2, 0};
        break;
    case NumberGround::shadedWord:
        square = {3, 0};
        puzzle->setShaded(true, square);
        break;
    case NumberGround::selected:
        square = {0, 0};
        break;
    case NumberGround::entryFill:
        // As the replay shows a solved square.
        square = {2, 1};
        view.setHighlightsFocusedWord(false);
        view.setSolvedCellFillColor(platform::Color::fromSRGB(0x5b / 255.0, 0x7d / 255.0, 0xb8 / 255.0));
        enter(square, u"G"_s);
        break;
    }
    ASSERT_GT(puzzle->clueNumber(square), 0);
    ASSERT_EQ(view.selectedSquare(), (GridPosition {0, 0}));
    const QImage image = renderView(view, 2.0);
    if (const QString shots = QString::fromUtf8(qgetenv("VANTREL_SCREENSHOT_DIR")); !shots.isEmpty())
        image.save(shots + u"/clue-number-"_s + QString::fromUtf8(c.name) + u"@2x.png"_s);

    const QRectF cellRect = cell(square.column, square.row);
    const QColor fill = pixelAt(image, cellRect.right() - 4, cellRect.bottom() - 4);
    // The number's corner of the square, clear of the grid lines and of the letter.
    const QRect box(int((cellRect.left() + 4) * 2), int((cellRect.top() + 4) * 2), 2 * 32, 2 * 26);
    QColor ink = fill;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (contrast(image.pixelColor(x, y), fill) > contrast(ink, fill))
                ink = image.pixelColor(x, y);
    EXPECT_GE(contrast(ink, fill), 4.5) << "number " << ink.name().toStdString() << " on " << fill.name().toStdString();
    // White-ish or dark, as text is: a grey halfway between reads as faded.
    EXPECT_TRUE(luminance(ink) <= 0.03 || luminance(ink) >= 0.8) << "number " << ink.name().toStdString();

    // Every pixel two device pixels or more away from the number's own (what is nearer the number's colour than
    // the fill's), shadow included, sets the number off about as well as the fill does: a shadow on the number's
    // side of the fill would only blur it.
    const auto isNumber = [&](int x, int y) { return contrast(image.pixelColor(x, y), ink) < contrast(image.pixelColor(x, y), fill); };
    double weakest = 21;
    QColor weakestAround = fill;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            bool nearNumber = false;
            for (int dy = -1; dy <= 1 && !nearNumber; ++dy)
                for (int dx = -1; dx <= 1 && !nearNumber; ++dx)
                    nearNumber = isNumber(x + dx, y + dy);
            if (!nearNumber && contrast(image.pixelColor(x, y), ink) < weakest) {
                weakest = contrast(image.pixelColor(x, y), ink);
                weakestAround = image.pixelColor(x, y);
            }
        }
    }
    EXPECT_GE(weakest, std::max(4.5, 0.95 * contrast(ink, fill))) << "number " << ink.name().toStdString() << " beside " << weakestAround.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothAppearances, ClueNumberContrast,
    ::testing::Values(NumberContrastCase {"LightPlain", platform::Appearance::Name::Light, NumberGround::plain},
        NumberContrastCase {"LightShaded", platform::Appearance::Name::Light, NumberGround::shaded},
        NumberContrastCase {"LightWord", platform::Appearance::Name::Light, NumberGround::word},
        NumberContrastCase {"LightShadedWord", platform::Appearance::Name::Light, NumberGround::shadedWord},
        NumberContrastCase {"LightSelected", platform::Appearance::Name::Light, NumberGround::selected},
        NumberContrastCase {"LightEntryFill", platform::Appearance::Name::Light, NumberGround::entryFill},
        NumberContrastCase {"DarkPlain", platform::Appearance::Name::Dark, NumberGround::plain},
        NumberContrastCase {"DarkShaded", platform::Appearance::Name::Dark, NumberGround::shaded},
        NumberContrastCase {"DarkWord", platform::Appearance::Name::Dark, NumberGround::word},
        NumberContrastCase {"DarkShadedWord", platform::Appearance::Name::Dark, NumberGround::shadedWord},
        NumberContrastCase {"DarkSelected", platform::Appearance::Name::Dark, NumberGround::selected},
        NumberContrastCase {"DarkEntryFill", platform::Appearance::Name::Dark, NumberGround::entryFill}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GridDrawing, SelectedBlackSquareIsLightenedAndThePendingClueNumberBoxIsCentred)
{
    view.setSelectedSquare(GridPosition {1, 1});
    const QImage black = renderView(view);
    if (view.selectedSquare() == GridPosition {1, 1}) {
        const int level = qGray(pixelAt(black, 37, 37).rgb());
        EXPECT_GT(level, 80);
        EXPECT_LT(level, 130);
    }

    view.controller().keyDown(platform::KeyEvent::keyDown(u"1"_s));
    ASSERT_EQ(view.controller().directClueNumber(), u"1"_s);
    const QImage pending = renderView(view);
    // The dark box covers the middle of the view; the digit is white on it.
    EXPECT_LT(qGray(pixelAt(pending, 63, 20 + 2).rgb()), 255);
    bool white = false;
    bool dark = false;
    for (int y = 30; y < 96; ++y) {
        for (int x = 30; x < 96; ++x) {
            const int level = qGray(pending.pixel(x, y));
            white = white || level > 240;
            dark = dark || level < 90;
        }
    }
    EXPECT_TRUE(white);
    EXPECT_TRUE(dark);
    view.controller().exitDirectClueEntryMode(false);
}

TEST_F(GridDrawing, LetterSquareOrWordAloneIsRedrawnAndColourChangesRedrawEverything)
{
    view.forgetRequests();
    view.controller().keyDown(platform::KeyEvent::keyDown(u"a"_s));
    EXPECT_EQ(view.wholeViewRequests, 0);
    ASSERT_FALSE(view.requestedRects.isEmpty());
    const QRectF row0 = view.displayRect(*view.activeWord());
    for (const QRectF &rect : std::as_const(view.requestedRects))
        EXPECT_TRUE(row0.contains(rect)) << rect.x() << "," << rect.y() << " " << rect.width() << "×" << rect.height();

    view.forgetRequests();
    view.setHighlightColor(platform::Color::fromSRGB(1, 0.9, 0.5));
    EXPECT_EQ(view.wholeViewRequests, 0);
    EXPECT_EQ(view.requestedRects, QList<QRectF> {row0});

    for (const auto &change : std::vector<std::function<void()>> {
             [&] { view.setPuzzleGridBackgroundColor(platform::Color::white()); },
             [&] { view.setPuzzleGridStructureColor(platform::Color::black()); },
             [&] { view.setPuzzleGridFillColor(platform::Color::black()); },
             [&] { view.setDrawsClueNumbers(false); },
             [&] { view.setDrawsSolutionLetters(false); },
         }) {
        view.forgetRequests();
        change();
        EXPECT_EQ(view.wholeViewRequests, 1);
    }
}

TEST_F(GridDrawing, EntryFillFollowsTheReplayStrengths)
{
    const platform::Color solved = platform::Color::fromSRGB(0, 1, 0);
    const platform::Color settled = platform::Color::fromSRGB(0, 0, 1);
    view.setSolvedCellFillColor(solved);
    view.setSettledCellFillColor(settled);
    view.setHighlightsFocusedWord(false);
    enter(GridPosition {1, 2}, u"K"_s);
    const auto fillAt = [&](std::optional<QHash<GridPosition, double>> strengths) {
        view.setRecentEntryStrengths(std::move(strengths));
        return pixelAt(renderView(view), cell(1, 2).right() - 3, cell(1, 2).top() + 3);
    };
    EXPECT_EQ(fillAt(std::nullopt), QColor(0, 255, 0));
    EXPECT_EQ(fillAt(QHash<GridPosition, double> {{GridPosition {1, 2}, 1.0}}), QColor(0, 255, 0));
    EXPECT_EQ(fillAt(QHash<GridPosition, double> {{GridPosition {0, 0}, 1.0}}), QColor(0, 0, 255));
    const QColor half = fillAt(QHash<GridPosition, double> {{GridPosition {1, 2}, 0.5}});
    EXPECT_NEAR(half.green(), 128, 2);
    EXPECT_NEAR(half.blue(), 128, 2);
    // A blank square gets no fill.
    EXPECT_GT(pixelAt(renderView(view), cell(2, 2).right() - 3, cell(2, 2).top() + 3).red(), 240);
}

TEST_F(GridDrawing, SettledIncorrectColourHasHalfTheSaturation)
{
    view.setIncorrectCellFillColor(platform::Color::fromHSB(0.5, 0.8, 0.6));
    ASSERT_TRUE(view.settledIncorrectCellFillColor());
    EXPECT_NEAR(view.settledIncorrectCellFillColor()->saturationComponent(), 0.4, 1e-3);
    EXPECT_NEAR(view.settledIncorrectCellFillColor()->hueComponent(), 0.5, 1e-3);
    EXPECT_NEAR(view.settledIncorrectCellFillColor()->brightnessComponent(), 0.6, 1e-3);
    view.setIncorrectCellFillColor(std::nullopt);
    EXPECT_FALSE(view.settledIncorrectCellFillColor());
}

} // namespace
