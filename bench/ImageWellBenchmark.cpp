// Painting an empty, editable image well: the dashed frame and the prompt, whose font size is fitted to the well at
// every paint (it grows a point at a time from 28), at a small and a large size.

#include <KTUIKit/Images/KTImageEditingView.h>

#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtWidgets/QApplication>

namespace
{

void BM_PaintEmptyImageWell(benchmark::State &state)
{
    KTImageEditingView view;
    view.resize(int(state.range(0)), int(state.range(1)));
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PaintEmptyImageWell)->Args({300, 200})->Args({1200, 800})->Unit(benchmark::kMicrosecond);

} // namespace
