// Resolving appearance-sensitive colours, as a grid view does for every square it paints.

#include "BenchmarkSupport.h"

#include <KTUIKit/Views/KTAppearanceSensitiveColor.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

using platform::Appearance;
using platform::Color;

namespace
{

constexpr int Resolutions = 100000;

// 100,000 resolutions of a light/dark pair of fixed colours while a view paints (a drawing appearance set).
void BM_ResolveSensitivePairWhilePainting(benchmark::State &state)
{
    const KTAppearanceSensitiveColor pair(Color::fromSRGB(0.1, 0.2, 0.3), Color::fromSRGB(0.9, 0.8, 0.7));
    platform::DrawingAppearanceScope scope {Appearance(Appearance::Name::Dark)};
    for (auto _ : state) {
        for (int i = 0; i < Resolutions; ++i)
            benchmark::DoNotOptimize(pair.toQColor());
    }
    state.SetItemsProcessed(state.iterations() * Resolutions);
}
BENCHMARK(BM_ResolveSensitivePairWhilePainting)->Unit(benchmark::kMillisecond);

// The same outside painting: the application's effective appearance decides.
void BM_ResolveSensitivePairOutsidePainting(benchmark::State &state)
{
    const KTAppearanceSensitiveColor pair(Color::fromSRGB(0.1, 0.2, 0.3), Color::fromSRGB(0.9, 0.8, 0.7));
    for (auto _ : state) {
        for (int i = 0; i < Resolutions; ++i)
            benchmark::DoNotOptimize(pair.toQColor());
    }
    state.SetItemsProcessed(state.iterations() * Resolutions);
}
BENCHMARK(BM_ResolveSensitivePairOutsidePainting)->Unit(benchmark::kMillisecond);

// A pair of system colours: each resolution reads the appearance's palette.
void BM_ResolveSensitivePairOfSystemColors(benchmark::State &state)
{
    const KTAppearanceSensitiveColor pair(Color::system(Color::SystemColor::Label), Color::system(Color::SystemColor::TextBackground));
    platform::DrawingAppearanceScope scope {Appearance(Appearance::Name::Dark)};
    for (auto _ : state) {
        for (int i = 0; i < Resolutions; ++i)
            benchmark::DoNotOptimize(pair.toQColor());
    }
    state.SetItemsProcessed(state.iterations() * Resolutions);
}
BENCHMARK(BM_ResolveSensitivePairOfSystemColors)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return vantrel::bench::runBenchmarks(argc, argv);
}
