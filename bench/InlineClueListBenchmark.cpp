// The inline clue list: a wrapped layout at a size not seen before (a window being resized asks for one at every
// size) for generated 15 × 15 and 21 × 21 puzzles, roomy and tight enough for a connected flow; the search for a
// column's start on a 150-item flow of four columns (it runs on scroll events); and painting one scroll step of
// the continuous list of a 21 × 21 puzzle.

#include "BenchmarkSupport.h"

#include <Gridscape/InlineClues/ConnectedFlow.h>
#include <Gridscape/InlineClues/InlineClueListModel.h>
#include <Gridscape/InlineClues/InlineClueListView.h>
#include <Gridscape/InlineClues/InlineClueScrollList.h>
#include <Gridscape/View/PuzzleView.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <random>

using namespace Qt::StringLiterals;

namespace
{

/**
 * A \a side × \a side grid with a regular pattern of black squares, numbered as printed crosswords are, every
 * clue a few to a dozen words long.
 */
std::shared_ptr<CrosswordPuzzle> generatedPuzzle(int side)
{
    // A square outside the grid counts as not white, so the searches below start a word at the
    // first row or column and stop at the last without bounds checks of their own. In row 0 the
    // test makes column 8 black, since 40 % 9 is 4.
    const auto isWhite
        = [side](qint64 column, qint64 row) { return column >= 0 && row >= 0 && column < side && row < side && (row * 3 + column * 5) % 9 != 4; };
    auto puzzle = CrosswordPuzzle::make(GridSize {side, side});
    // Notifications stay off until both clue lists are in place, so the puzzle is announced
    // neither half built nor square by square.
    puzzle->setNotificationsEnabled(false);
    for (qint64 row = 0; row < side; ++row)
        for (qint64 column = 0; column < side; ++column)
            if (!isWhite(column, row))
                puzzle->setIsWhiteSquare(false, GridPosition {column, row});
    static const QStringList words {u"river"_s, u"ancient"_s, u"harbour"_s, u"quiet"_s, u"lantern"_s, u"orbit"_s, u"maple"_s, u"signal"_s, u"velvet"_s,
        u"ember"_s, u"meadow"_s, u"of"_s, u"the"_s};
    // Gives the same clue for the same number: 3 to 12 words, picked in strides of 5 through the
    // 13 words. As 5 and 13 share no factor, no word comes twice in a clue. Number 0 takes indexes
    // 0, 5 and 10: "river orbit meadow".
    const auto text = [](qint64 number) {
        QStringList clue;
        for (qint64 i = 0; i < 3 + number % 10; ++i)
            clue.append(words.at((number * 7 + i * 5) % words.size()));
        return clue.join(u' ');
    };
    CrosswordPuzzle::ClueList across;
    CrosswordPuzzle::ClueList down;
    // Numbering starts at 0 and goes row by row; an across and a down word starting at the same
    // square share one number.
    qint64 number = 0;
    for (qint64 row = 0; row < side; ++row) {
        for (qint64 column = 0; column < side; ++column) {
            if (!isWhite(column, row))
                continue;
            qint64 acrossLength = 0;
            qint64 downLength = 0;
            // Only a square with no white one to its left can start an across word; elsewhere the
            // length stays 0. The down search does the same with the square above.
            if (!isWhite(column - 1, row))
                while (isWhite(column + acrossLength, row))
                    ++acrossLength;
            if (!isWhite(column, row - 1))
                while (isWhite(column, row + downLength))
                    ++downLength;
            // Runs of a single square get no clue, and a square that starts no word uses up no
            // number.
            if (acrossLength < 2 && downLength < 2)
                continue;
            // The list's size is read before the append, so it is the new clue's own index. In the
            // 15 × 15 grid the first square starts an across word of 8 squares, with number 0 and
            // index 0.
            if (acrossLength >= 2)
                across.append(std::make_shared<PuzzleClue>(text(number), std::nullopt, number,
                    std::make_shared<const PuzzleWord>(GridPosition {column, row}, acrossLength, PuzzleFocusDirection::across, number, across.size())));
            // The text comes from the next number, so a down clue reads differently from the
            // across clue of the same square.
            if (downLength >= 2)
                down.append(std::make_shared<PuzzleClue>(text(number + 1), std::nullopt, number,
                    std::make_shared<const PuzzleWord>(GridPosition {column, row}, downLength, PuzzleFocusDirection::down, number, down.size())));
            ++number;
        }
    }
    puzzle->setAcrossClues(across);
    puzzle->setDownClues(down);
    puzzle->setNotificationsEnabled(true);
    return puzzle;
}

QFont benchmarkFont()
{
    QFont font(u"Liberation Sans"_s);
    font.setPointSizeF(13);
    return font;
}

void BM_WrappedLayoutAtANewSize(benchmark::State &state)
{
    const int side = int(state.range(0));
    const bool tight = state.range(1) != 0;
    PuzzleView grid;
    grid.resize(30 * side, 30 * side);
    const auto puzzle = generatedPuzzle(side);
    grid.setPuzzle(puzzle);
    InlineClueListModel model(benchmarkFont());
    model.setPuzzleView(&grid);
    // The layout is told 24 units a square, apart from the 30 the view itself was resized to. For
    // side 15 the grid is 360 × 360, and the base size is 560 × 480 when tight and 1260 × 760 when
    // roomy.
    const QSizeF gridSize(24.0 * side, 24.0 * side);
    const QSizeF base = tight ? QSizeF(gridSize.width() + 200, gridSize.height() + 120) : QSizeF(gridSize.width() + 900, gridSize.height() + 400);
    double step = 0;
    bool connected = false;
    for (auto _ : state) {
        // Half a unit more width each time means no size comes twice for this model. The step
        // starts over on each call of this function, but so does the model. After 100 iterations
        // the width has grown by 50.
        step += 0.5;
        const auto layout = model.wrappedLayout(QSizeF(base.width() + step, base.height()), gridSize, 2);
        connected = layout.connectedFlow.has_value();
        benchmark::DoNotOptimize(layout.itemCount);
    }
    state.counters["clues"] = double(puzzle->acrossClues().size() + puzzle->downClues().size());
    // Tells of the last iteration only, at the widest size reached.
    state.counters["connected"] = connected ? 1 : 0;
}
// Four runs: each side once roomy (0) and once tight (1).
BENCHMARK(BM_WrappedLayoutAtANewSize)->ArgsProduct({{15, 21}, {0, 1}})->Unit(benchmark::kMillisecond);

// GCC 12 at -O2 takes the moved-from variant of the braced items below for uninitialised (-Wmaybe-uninitialized),
// a false report that would stop the release build.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void BM_FirstColumnStartSearch(benchmark::State &state)
{
    // The fixed seed gives each call the same item heights and the same sequence of searches.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> height(18, 70);
    QList<inlineclues::WrappedLayoutItem> items;
    std::vector<std::vector<double>> heights(4);
    for (int k = 0; k < 150; ++k) {
        items.append({u"item-"_s + QString::number(k), inlineclues::WrappedLayoutItem::Heading {}, k});
        const double h = std::round(height(random));
        // Each item gets taller from column to column, by a fifth of its first height, rounded up:
        // 41 becomes 41, 50, 58 and 66. The outer index is the column and the inner one the item,
        // so each column's list must keep the order of the items.
        for (int c = 0; c < 4; ++c)
            heights[size_t(c)].push_back(std::ceil(h * (1.0 + 0.2 * c)));
    }
    const inlineclues::ConnectedFlow flow(
        u"bench"_s, items, {QRectF(0, 458, 225, 300), QRectF(225, 458, 225, 300), QRectF(450, 0, 200, 760), QRectF(650, 0, 200, 760)}, heights);
    std::uniform_real_distribution<double> target(0, 150);
    // Both ends are included, so the search is asked for columns 1, 2 and 3, never 0. Drawing the
    // random numbers is part of the measured time.
    std::uniform_int_distribution<int> column(1, 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(flow.firstColumnStart(column(random), target(random), flow.maximumFirstColumnStart / 2));
    state.counters["maximumFirstColumnStart"] = flow.maximumFirstColumnStart;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
BENCHMARK(BM_FirstColumnStartSearch)->Unit(benchmark::kMicrosecond);

void BM_ContinuousListScrollStep21x21(benchmark::State &state)
{
    // The view is given a pointer to the model and the model one to the grid, so they are declared
    // in this order and destroyed in the reverse one.
    PuzzleView grid;
    grid.resize(630, 630);
    grid.setPuzzle(generatedPuzzle(21));
    InlineClueListModel model(benchmarkFont());
    model.setPuzzleView(&grid);
    InlineClueListView view(&model, InlineClueListView::Layout::continuous());
    view.resize(320, 700);
    view.show();
    InlineClueScrollList &list = *view.lists().first();
    // Made after the view is resized and shown, so that it has the viewport's size; one image then
    // serves for the whole run.
    QImage image(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double offset = 0;
    for (auto _ : state) {
        // Scrolls down by 20 and goes back to the top once past the end. With a maximum of 50 the
        // offsets would be 20, 40, 0, 20.
        offset += 20;
        if (offset > list.maximumOffset())
            offset = 0;
        list.setOffset(offset);
        list.viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows"] = double(list.content().entries.size());
}
BENCHMARK(BM_ContinuousListScrollStep21x21)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plug-in when it is made.
    // This replaces a value set by the caller.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return vantrel::bench::runBenchmarks(argc, argv);
}
