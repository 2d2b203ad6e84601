// Constraint layout of real widgets through the QLayout bridge, at the size of a puzzle window (about 200
// constraints): one window resize step, and one re-layout after a label's natural size changed (what a
// keystroke that changes the clue label costs).

#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/LayoutEngine.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <memory>

using namespace platform;
using A = LayoutAttribute;

namespace
{

// Natural size comes only from a stored hint, so a benchmark can change it and set off a re-layout
// without any text or fonts.
class SizedWidget : public QWidget
{
public:
    SizedWidget(QSize hint, QWidget *parent)
        : QWidget(parent)
        , m_hint(hint)
    {
        // Placement comes from the explicit constraints made in PuzzleSizedWindow, not from the
        // widget's current geometry.
        setTranslatesAutoresizingMaskIntoConstraints(this, false);
    }
    QSize sizeHint() const override { return m_hint; }
    void setHint(QSize hint)
    {
        m_hint = hint;
        // Qt learns of a changed hint only through this call, which queues a layout request
        // instead of laying out at once.
        updateGeometry();
    }

private:
    QSize m_hint;
};

LayoutAnchor at(QObject *item, A attribute)
{
    return {item, attribute};
}

void on(const LayoutConstraintPtr &constraint)
{
    constraint->setActive(true);
}

/** Rows of widgets chained left to right inside row containers, the rows stacked in the window. */
struct PuzzleSizedWindow
{
    // Owns the whole tree: rows are its children and views are the rows' children, so the raw
    // pointers, `label` included, are valid only as long as it lives.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SizedWidget *label = nullptr;

    // Both counts must be at least 1, since the closing constraints use the last view of each row
    // and the last row.
    PuzzleSizedWindow(int rows, int columns)
    {
        QWidget *previousRow = nullptr;
        for (int r = 0; r < rows; ++r) {
            auto *row = new QWidget(window.get());
            setTranslatesAutoresizingMaskIntoConstraints(row, false);
            on(at(row, A::Leading).constraintEqualTo(at(window.get(), A::Leading), 12));
            // The window's edge comes first so that the 12 stays a positive inset.
            on(at(window.get(), A::Trailing).constraintEqualTo(at(row, A::Trailing), 12));
            on(previousRow ? at(row, A::Top).constraintEqualTo(at(previousRow, A::Bottom), 6)
                           : at(row, A::Top).constraintEqualTo(at(window.get(), A::Top), 12));
            QWidget *previous = nullptr;
            for (int c = 0; c < columns; ++c) {
                // Widths run from 40 to 94 in steps of 9; row 0 gets 40, 49, 58 and 67.
                auto *view = new SizedWidget(QSize(40 + 9 * ((r + c) % 7), 22), row);
                if (!label)
                    label = view;
                on(at(view, A::Top).constraintEqualTo(at(row, A::Top)));
                on(at(row, A::Bottom).constraintEqualTo(at(view, A::Bottom)));
                on(previous ? at(view, A::Leading).constraintEqualTo(at(previous, A::Trailing), 8)
                            : at(view, A::Leading).constraintEqualTo(at(row, A::Leading)));
                previous = view;
            }
            // An inequality, because row 0 needs only 214 + 3 × 8 = 238 while a window 500 wide
            // makes the row 476; the rest stays empty at the end.
            on(at(row, A::Trailing).constraintGreaterThanOrEqualTo(at(previous, A::Trailing)));
            previousRow = row;
        }
        on(at(window.get(), A::Bottom).constraintGreaterThanOrEqualTo(at(previousRow, A::Bottom), 12));
        window->show();
        // Handles the layout requests queued during setup before any timing starts.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::sendPostedEvents();
    }
};

// 8 rows × 4 views: 32 views with 4 intrinsic constraints each and 4 placing ones, 8 rows with 4: about 200.
constexpr int Rows = 8;
constexpr int Columns = 4;

void BM_WindowResizeStep(benchmark::State &state)
{
    PuzzleSizedWindow puzzle(Rows, Columns);
    int step = 0;
    for (auto _ : state) {
        // Each step differs from the last, as Qt ignores a resize to the same size; widths run
        // from 500 to 899, heights from 400 to 599.
        puzzle.window->resize(500 + step % 400, 400 + step % 200);
        ++step;
    }
    state.counters["solverConstraints"] = double(LayoutEngine::of(puzzle.window.get())->solverConstraintCount());
}
BENCHMARK(BM_WindowResizeStep)->Unit(benchmark::kMicrosecond);

void BM_RelayoutAfterLabelChange(benchmark::State &state)
{
    PuzzleSizedWindow puzzle(Rows, Columns);
    int step = 0;
    for (auto _ : state) {
        // Only the width changes, from 60 to 179 and back to 60, which moves the views chained
        // after the label.
        puzzle.label->setHint(QSize(60 + step % 120, 22));
        // Delivering the queued request here puts the layout itself inside the measured time.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        ++step;
    }
    state.counters["solverConstraints"] = double(LayoutEngine::of(puzzle.window.get())->solverConstraintCount());
}
BENCHMARK(BM_RelayoutAfterLabelChange)->Unit(benchmark::kMicrosecond);

} // namespace
