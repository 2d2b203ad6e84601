// A cold start of the vantrel program until its welcome window has painted (offscreen), with a library of
// 10,000 puzzles: the time from starting the process to the line the program prints once the welcome panel
// has painted (VANTREL_EXIT_AFTER_WELCOME_PAINT). The library is made once in a temporary home: a source list
// with a group of two daily sources, the group selected, and 10,000 puzzle rows in the database spread over
// the two sources' days, a tenth of them in progress and a tenth done, with some days known to be missing.
// Each iteration is a new process. Goal: at most 300 ms.

#include <tests/support/UserFolders.h>

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Database/PuzzleRecord.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>
#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

constexpr int LibrarySize = 10000;

bool makeLibrary()
{
    auto alpha = PuzzleSourceUI::puzzleSourceWithName(u"Daily Alpha"_s, u"https://puzzles.example/alpha/%Y%m%d.puz"_s, PuzzleSource::EveryDay);
    auto beta = PuzzleSourceUI::puzzleSourceWithName(u"Daily Beta"_s, u"https://puzzles.example/beta/%Y%m%d.puz"_s, PuzzleSource::EveryDay);
    auto group = PuzzleSourceUI::puzzleSourceWithName(u"Both Dailies"_s, QString(), 0);
    group->setChildSourceIdentifiers(QStringList {alpha->uniqueIdentifier(), beta->uniqueIdentifier()});
    auto archive = PuzzleArchive::make(PuzzleLibraryLayout::defaultLibraryFolder(), {alpha, beta});
    archive->activateDatabase();
    const auto database = archive->puzzleDatabase();
    if (!database)
        return false;
    const qint64 today = alpha->latestPuzzleDate()->dayOfCommonEra();
    const platform::Date now = platform::Date::now();
    for (int i = 0; i < LibrarySize; ++i) {
        PuzzleRecord record;
        record.contentHash = QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256).toHex());
        record.sourceID = (i % 2 ? beta : alpha)->uniqueIdentifier();
        record.title = u"Puzzle "_s + QString::number(i);
        record.publishDate = today - i / 2;
        record.dateAdded = now;
        record.lastModifiedDate = now;
        record.percentComplete = i % 10 == 0 ? 1.0 : i % 10 == 1 ? 0.5 : 0.0;
        record.isCompleted = record.percentComplete >= 1.0;
        database->insertPuzzle(record);
    }
    for (int day = 3; day < 400; day += 37)
        archive->recordMissingPuzzle(alpha, KTCalendarDate(now.secondsSinceReferenceDate - day * 86400.0), 404);
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();

    QVariantList list;
    for (const auto &source : {group, alpha, beta})
        list.append(source->propertyListDictionaryForPersisting());
    list.append(PuzzleAggregator::defaultPuzzleSourceDicts());
    auto &defaults = platform::UserDefaults::standard();
    defaults.setValue(u"PuzzleSources"_s, list);
    defaults.setValue(u"SelectedPuzzleSource"_s, group->uniqueIdentifier());
    return defaults.synchronize();
}

void BM_WelcomeWindowColdStart(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess vantrel;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"VANTREL_EXIT_AFTER_WELCOME_PAINT"_s, u"1"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        vantrel.setProcessEnvironment(environment);
        QElapsedTimer wall;
        wall.start();
        vantrel.start(QStringLiteral(VANTREL_PROGRAM), {});
        bool painted = false;
        while (!painted && vantrel.waitForReadyRead(30000))
            painted = vantrel.readAllStandardOutput().contains("welcome painted");
        const qint64 elapsed = wall.nsecsElapsed();
        vantrel.waitForFinished(10000);
        if (!painted) {
            state.SkipWithError("the welcome window did not paint");
            return;
        }
        state.SetIterationTime(double(elapsed) / 1e9);
    }
    state.counters["library_puzzles"] = LibrarySize;
}
BENCHMARK(BM_WelcomeWindowColdStart)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    vantrel::test::isolateUserFolders(home);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (!makeLibrary()) {
        std::fputs("could not make the library\n", stderr);
        return 1;
    }
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
