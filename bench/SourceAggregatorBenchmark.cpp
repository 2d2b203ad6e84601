// The source aggregator at launch: the merge of a factory list of 60 sources into a saved list of 200 (the saved
// list made into sources first, as the launch does, then the installed list read and merged); and the icons of
// 200 sources, half from archived image data and half named, read in the light appearance and then in the dark
// one, each drawn at 16 points as a source list draws it.

#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

#include <KTUIKit/Application/KTAppearanceStyle.h>
#include <KTUIKit/Images/KTImage.h>
#include <KTUIKit/Images/KTImageCoding.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Core/PropertyList/PropertyList.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

QVariantMap sourceDictionary(int number, const QString &identifier)
{
    return {
        {kPuzzleSourceNameKey, u"Source %1"_s.arg(number)},
        {kPuzzleSourceUniqueIdentifer, identifier},
        {kPuzzleSourceURLKey, u"https://puzzles.example/%1/%Y%m%d.puz"_s.arg(number)},
        {kPuzzleSourceAvailableDaysKey, qint64(127)},
    };
}

void settle()
{
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
}

void BM_MergeAtLaunch(benchmark::State &state)
{
    QVariantList factory;
    for (int i = 0; i < 60; ++i)
        factory << sourceDictionary(i, u"factory-%1"_s.arg(i));
    PuzzleAggregator::setShippedDefaultPuzzleSourcesData(
        *platform::PropertyList::toData(QVariantMap {{u"DefaultSourcesVersion"_s, 1}, {u"PuzzleSources"_s, factory}}, platform::PropertyList::Format::XML));
    // The saved list: the factory sources as an earlier launch saved them, and 140 of the user's own.
    QVariantList saved = factory;
    for (int i = 60; i < 200; ++i)
        saved << sourceDictionary(i, u"user-%1"_s.arg(i));
    QTemporaryDir library;
    const auto aggregator = PuzzleAggregator::make(saved, QUrl::fromLocalFile(library.filePath(u"Puzzles"_s)));
    settle();
    for (auto _ : state) {
        aggregator->puzzleSources() = PuzzleAggregatorLegacy::puzzleSourceArrayFromPropertyList(saved);
        PuzzleAggregator::clearDefaultPuzzleSourceCache();
        aggregator->updatePreferenceSourceDicts();
        benchmark::DoNotOptimize(aggregator->puzzleSources().size());
    }
    state.counters["sources"] = double(aggregator->puzzleSources().size());
    PuzzleAggregator::setShippedDefaultPuzzleSourcesData(std::nullopt);
}
BENCHMARK(BM_MergeAtLaunch)->Unit(benchmark::kMillisecond);

void BM_IconsOf200SourcesInLightThenDark(benchmark::State &state)
{
    QImage square(32, 32, QImage::Format_ARGB32);
    square.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    square.save(&buffer, "PNG");
    const QByteArray archived = *KTImageCoding::archivedData(KTImage::fromData(png));
    std::vector<std::shared_ptr<PuzzleSourceUI>> sources;
    for (int i = 0; i < 200; ++i) {
        auto source = PuzzleSourceUI::puzzleSourceWithPropertyListDictionary(sourceDictionary(i, u"s-%1"_s.arg(i)));
        if (i % 2 == 0)
            source->setImageData(archived);
        else
            source->setImageName(i % 4 == 1 ? u"ImportedItems"_s : u"GenericFavicon"_s);
        sources.push_back(std::move(source));
    }
    for (auto _ : state) {
        for (const bool dark : {false, true}) {
            if (dark)
                switchToDarkAppearance();
            else
                switchToLightAppearance();
            for (const auto &source : sources)
                benchmark::DoNotOptimize(source->image().pixmap(16, 16).cacheKey());
        }
    }
    switchToSystemAppearance();
}
BENCHMARK(BM_IconsOf200SourcesInLightThenDark)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The installed factory list and the library go to a folder of this run.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(u"data"_s).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(u"config"_s).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(u"cache"_s).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
