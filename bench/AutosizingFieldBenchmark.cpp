// Autosizing text fields: fitting a 300-character title into a field 40 points high, which shrinks the font
// half a point at a time down to the minimum (what the puzzle window's title field does for a long title).

#include <KTUIKit/Text/KTAutosizingTextField.h>

#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

using namespace Qt::StringLiterals;

namespace
{

QString longTitle()
{
    QString title;
    while (title.size() < 300)
        title += u"Sunday Crossword by A. Constructor, edited by Someone Else; "_s;
    title.truncate(300);
    return title;
}

void BM_FitLongTitle(benchmark::State &state)
{
    KTAutosizingTextField field;
    field.resize(int(state.range(0)), 40);
    field.setPreferredFontSize(13);
    const QString titles[2] = {longTitle(), longTitle().left(299) + u'.'};
    int which = 0;
    for (auto _ : state) {
        // Alternate between two values so each set runs the whole fitting.
        field.setStringValue(titles[which]);
        which ^= 1;
        benchmark::DoNotOptimize(field.font().pointSizeF());
    }
}
BENCHMARK(BM_FitLongTitle)->Arg(400)->Arg(800)->Unit(benchmark::kMicrosecond);

} // namespace
