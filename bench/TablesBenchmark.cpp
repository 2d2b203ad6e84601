// Tables: reloading a 1,000-row table of clue-style rows, and selecting and scrolling to each row with a
// padding of one row (what the clue lists do as the solver moves through the grid).

#include <KTUIKit/Tables/KTTableViewUtilities.h>

#include <Platform/UI/Animation/AnimationTiming.h>
#include <Platform/UI/Tables/CellRenderer.h>

#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

using namespace Qt::StringLiterals;
using namespace platform;

namespace
{

// Times a two-column table whose cell values are computed on request, so no row data is stored.
// Both benchmarks build and show the same fixture before their timed loop. One then reloads the
// table, while the other selects all the rows in order and handles the pending events once per
// pass.
class ThousandRows : public TableViewDataSource
{
public:
    int numberOfRows(TableView &) override { return 1000; }
    QVariant objectValue(TableView &, TableColumn *column, int row) override
    {
        if (column->identifier() == u"number"_s)
            return row + 1;
        return u"Clue number %1 with <i>some</i> markup"_s.arg(row + 1);
    }
};

struct Table
{
    Table()
    {
        auto number = std::make_shared<TableColumn>(u"number"_s);
        number->setWidth(40);
        table.addTableColumn(number);
        auto clue = std::make_shared<TableColumn>(u"clue"_s);
        clue->setWidth(300);
        clue->setDataCell(std::make_shared<HTMLCellRenderer>());
        table.addTableColumn(clue);
        table.resize(360, 400);
        table.setDataSource(&rows);
        table.show();
        // Handles the events of showing the window here, so that the first timed iteration does
        // not pay for them.
        QApplication::processEvents();
    }
    // Declared before the table, so it is destroyed after the table that was given its address.
    ThousandRows rows;
    TableView table;
};

void BM_ReloadThousandRows(benchmark::State &state)
{
    Table fixture;
    for (auto _ : state) {
        fixture.table.reloadData();
        benchmark::DoNotOptimize(fixture.table.numberOfRows());
    }
}
BENCHMARK(BM_ReloadThousandRows)->Unit(benchmark::kMicrosecond);

void BM_SelectAndScrollEveryRow(benchmark::State &state)
{
    setAnimationsFinishImmediately(true);
    Table fixture;
    for (auto _ : state) {
        for (int row = 0; row < 1000; ++row)
            selectRowAndScrollToVisible(fixture.table, row, 1);
        QApplication::processEvents();
    }
    // One item is one row: 5 iterations count as 5,000 items, which makes the reported rate rows
    // per second.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SelectAndScrollEveryRow)->Unit(benchmark::kMillisecond);

} // namespace
