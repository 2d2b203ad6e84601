// The print layout of a 21 × 21 Sunday puzzle (the print preview lays out again on every option change), with
// and without fitting everything on one page; the puzzle calendar's rebuild and paint of a month with a
// delegate answering from an in-memory map of 10,000 days; and the clue tables of the same puzzle filled,
// measured and painted, as when a puzzle window opens.

#include "BenchmarkSupport.h"

#include <Gridscape/Calendar/VantrelCalendarPicker.h>
#include <Gridscape/Calendar/VantrelCalendarPickerDelegate.h>
#include <Gridscape/Clues/ClueListDataSource.h>
#include <Gridscape/Clues/ClueListTableView.h>
#include <Gridscape/Printing/MacPrintingView.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <unordered_map>

namespace
{

// Reads the fixture afresh on each call, so the benchmarks do not share a puzzle object. The
// result is null when the file cannot be opened, and callers have to test for that before using
// it.
std::shared_ptr<CrosswordPuzzle> sundayPuzzle()
{
    QFile file(QStringLiteral(VANTREL_FIXTURES_DIR "/puz/crossyourheart__Mar2920.puz"));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return CrosswordPuzzle::fromAcrossLiteData(file.readAll(), nullptr);
}

void BM_PrintLayout21x21(benchmark::State &state)
{
    const auto puzzle = sundayPuzzle();
    // The null test has to come first, as gridWidth is called through the pointer. The return
    // matters too: SkipWithError only marks the run, and the code below would go on to use the
    // puzzle.
    if (!puzzle || puzzle->gridWidth() != 21) {
        state.SkipWithError("the 21 x 21 fixture puzzle is not available");
        return;
    }
    // The content rectangle is the 612 × 792 page less 36 on each side: 540 × 720. The benchmark's
    // argument, 0 or 1, switches the single-page fit.
    const PuzzlePrintConfig config(AbstractPrintingView::defaultPrintingFont(12), QSizeF(612, 792), QRectF(36, 36, 540, 720),
        {PuzzlePrintElement::header, PuzzlePrintElement::footer, PuzzlePrintElement::grid, PuzzlePrintElement::clues}, GridPagePosition::bottomRight,
        state.range(0) != 0, 0, 0, 0, 0.65);
    // Made once outside the loop, so the figures are for laying out an existing view again, not
    // for creating one.
    MacPrintingView view(puzzle, config);
    for (auto _ : state) {
        view.layoutView();
        benchmark::DoNotOptimize(view.pageCount());
    }
    state.counters["pages"] = view.pageCount();
}
BENCHMARK(BM_PrintLayout21x21)->ArgName("fitSinglePage")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Answers the picker from the map at the cost of one hash lookup per day asked for. The other
// callbacks do next to nothing, so they add little to the measured time.
class MapDelegate : public QObject, public VantrelCalendarPickerDelegate
{
public:
    std::unordered_map<qint64, KTCalendarDayProperties> days;

    KTCalendarDayProperties calendarPickerPropertiesFor(KTCalendarPicker *, const KTCalendarDate &date) override
    {
        // Uses find rather than operator[], so asking for an unknown day yields default properties
        // and does not grow the map while the picker paints.
        const auto found = days.find(date.dayOfCommonEra());
        return found == days.end() ? KTCalendarDayProperties() : found->second;
    }
    KTCalendarTextAttributes calendarPickerAttributesForProperties(
        KTCalendarPicker *, const KTCalendarDayProperties &, const KTCalendarTextAttributes &a) override
    {
        return a;
    }
    void calendarPickerSelectionChangedTo(KTCalendarPicker *, const KTCalendarDate &) override { }
    void calendarPickerReceivedDoubleClick(KTCalendarPicker *) override { }
    bool calendarPickerShouldHandleKey(KTCalendarPicker *, char16_t) override { return true; }
    void calendarPickerChoseDayPuzzleAt(VantrelCalendarPicker *, int, const KTCalendarDate &) override { }
};

void BM_PuzzleCalendarRebuildAndPaint(benchmark::State &state)
{
    // Declared before the picker, so it is destroyed after it and the picker's delegate pointer
    // stays valid throughout.
    MapDelegate delegate;
    const KTCalendarDate today;
    const QString progress = QString::fromUtf16(PuzzleCalendarUserInfoKey::completionProgress);
    // One entry per day going back from today, about 27 years, with progress cycling through 0,
    // 0.25, 0.5, 0.75 and 1.
    for (int i = 0; i < 10000; ++i) {
        const KTCalendarDate day = today.dateByAddingYears(0, 0, -i, 0, 0, 0);
        delegate.days[day.dayOfCommonEra()] = {true, {{progress, (i % 5) / 4.0}}};
    }
    VantrelCalendarPicker picker;
    picker.resize(300, 330);
    picker.setDelegate(&delegate);
    QImage image(300, 330, QImage::Format_ARGB32_Premultiplied);
    int month = 0;
    for (auto _ : state) {
        // Goes one month further back each iteration and starts over after 300. The furthest is
        // 299 months back, just under 25 years, so it still falls within the days in the map.
        picker.setFirstDayOfDisplayedMonth(today.firstDayOfMonth().dateByAddingYears(0, -(month++ % 300), 0, 0, 0, 0));
        picker.revalidate();
        picker.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PuzzleCalendarRebuildAndPaint)->Unit(benchmark::kMillisecond);

// Both clue lists assigned, every row measured at a 250-point column and the visible rows painted.
void BM_ClueListsFillMeasureAndPaint21x21(benchmark::State &state)
{
    const auto puzzle = sundayPuzzle();
    if (!puzzle || puzzle->gridWidth() != 21) {
        state.SkipWithError("the 21 x 21 fixture puzzle is not available");
        return;
    }
    // The sources come before the tables, which hold them as data source and delegate, so the
    // tables are destroyed first.
    ClueListDataSource across;
    ClueListDataSource down;
    ClueListTableView acrossTable;
    ClueListTableView downTable;
    QImage image(270, 600, QImage::Format_ARGB32_Premultiplied);
    // Setup is done once for each table and is not timed. The row-sizing view is prepared last,
    // when the table already has its column and size.
    for (auto [source, table] : {std::pair {&across, &acrossTable}, std::pair {&down, &downTable}}) {
        auto column = std::make_shared<platform::TableColumn>(QStringLiteral("clue"));
        column->setWidth(250);
        table->addTableColumn(column);
        table->setDataSource(source);
        table->setTableDelegate(source);
        table->resize(image.size());
        source->prepareRowSizingTextView(*table);
    }
    for (auto _ : state) {
        across.setClueList(puzzle->acrossClues());
        down.setClueList(puzzle->downClues());
        for (ClueListTableView *table : {&acrossTable, &downTable}) {
            table->reloadData();
            // Both tables paint into the same image, the down clues over the across clues; only
            // the work of painting counts here, not the picture.
            table->render(&image);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows"] = double(puzzle->acrossClues().size() + puzzle->downClues().size());
}
BENCHMARK(BM_ClueListsFillMeasureAndPaint21x21)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the QApplication is constructed, which is when Qt chooses its platform
    // plugin. The application must in turn exist before a benchmark creates a widget.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return vantrel::bench::runBenchmarks(argc, argv);
}
