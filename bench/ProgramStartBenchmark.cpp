// The real `vantrel` program from the start of its process until the puzzle window of a file given on the
// command line has painted (offscreen), with a library of 10,000 puzzles (and, for comparison, an empty one) in
// a private home. The library is generated once through the archive and kept for later runs of the benchmark.
// The program's measuring hook (VANTREL_MEASURE_FIRST_PAINT) prints the monotonic time and the process's CPU
// time when its first window has painted and ends the process; the iteration's time is that moment less the
// moment this process started it. Goal: at most 300 ms.

#include "ProgramHomeSupport.h"

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Archive/PuzzleData.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>
#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

long long monotonicNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void settle()
{
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
}

/** A small solvable puzzle told apart from the others by its number (its answers spell it). */
QByteArray smallPuzzleBytes(int number)
{
    auto puzzle = CrosswordPuzzle::make(GridSize {5, 5});
    puzzle->setNotificationsEnabled(false);
    const QString text = QString::number(number).rightJustified(25, u'0');
    for (qint64 i = 0; i < 25; ++i)
        puzzle->setPuzzleSpecifiedAnswers({QString(QChar(char16_t(u'A' + text[i].digitValue())))}, GridPosition::fromCellOffset(i, 5));
    puzzle->setTitle(u"Generated Puzzle "_s + QString::number(number));
    return CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle);
}

/** A private home whose library holds \a puzzleCount generated puzzles, and a copy of the fixture to open. */
struct ProgramHome
{
    QString root;
    QProcessEnvironment environment;
    QString puzzlePath;
    bool valid = false;
};

QProcessEnvironment environmentFor(const QString &root)
{
    QProcessEnvironment environment = vantrel::bench::privateHomeEnvironment(root);
    environment.insert(u"VANTREL_MEASURE_FIRST_PAINT"_s, u"1"_s);
    return environment;
}

/** How many daily sources the generated library spreads its puzzles over. */
constexpr int GeneratedSourceCount = 25;

/**
 * The child that files the library: run as this program with --generate <count> in the home's environment, so
 * the library API and the user defaults it writes are the home's from the first use on.
 */
int generateLibrary(int puzzleCount)
{
    // The library as the program makes it: a finished first start (the one-time import of an empty folder and
    // the repairs), then the puzzles filed one by one through the archive, one a day back from today in each of
    // a set of daily sources the saved source list names (after the shipped ones). Filing a puzzle rewrites its
    // folder's whole index, so one folder of 10,000 would take the better part of an hour to fill; a few
    // hundred a folder take a minute or two, and the program starts over the same number of puzzles.
    QList<std::shared_ptr<PuzzleSource>> sources;
    for (int index = 0; index < GeneratedSourceCount; ++index) {
        const QString name = u"Generated Daily "_s + QString::number(index + 1).rightJustified(2, u'0');
        sources.append(PuzzleSourceUI::puzzleSourceWithName(
            name, u"https://puzzles.example/generated-"_s + QString::number(index + 1) + u"/%Y%m%d.puz"_s, PuzzleSource::EveryDay));
    }
    const auto archive = PuzzleArchive::make(PuzzleLibraryLayout::defaultLibraryFolder(), sources);
    archive->activateDatabase();
    settle();
    const platform::Date today = platform::Date::now();
    for (int number = 0; number < puzzleCount; ++number) {
        const platform::Date date = today.addingSeconds(-double(number / GeneratedSourceCount) * 86400.0);
        if (!archive->savePuzzle(PuzzleData(sources.at(number % GeneratedSourceCount), smallPuzzleBytes(number), CrosswordFormat::vantrel, date)))
            return 1;
    }
    settle();
    const auto database = archive->puzzleDatabase();
    if (!database || database->allPuzzles().size() != qsizetype(puzzleCount))
        return 1;
    QVariantList list = PuzzleAggregator::defaultPuzzleSourceDicts();
    for (const auto &source : std::as_const(sources))
        list.append(source->propertyListDictionaryForPersisting());
    platform::UserDefaults::standard().setValue(u"PuzzleSources"_s, list);
    return platform::UserDefaults::standard().synchronize() ? 0 : 1;
}

/**
 * The home with a library of \a puzzleCount puzzles. Filing 10,000 takes a minute or two: the home is kept beside
 * this program ("ProgramStartHomes/library-<count>") and made again only when it was never finished ("complete"
 * is written last).
 */
ProgramHome &programHome(int puzzleCount)
{
    static std::map<int, std::unique_ptr<ProgramHome>> homes;
    auto &home = homes[puzzleCount];
    if (home)
        return *home;
    home = std::make_unique<ProgramHome>();
    home->root = QDir::cleanPath(QCoreApplication::applicationDirPath() + u"/../ProgramStartHomes/library-"_s + QString::number(puzzleCount));
    home->environment = environmentFor(home->root);
    home->puzzlePath = home->root + u"/crossyourheart__Mar2920.puz"_s;
    const QString marker = home->root + u"/complete"_s;
    if (QFile::exists(marker)) {
        home->valid = QFile::exists(home->puzzlePath);
        return *home;
    }
    QDir(home->root).removeRecursively();
    home->environment = environmentFor(home->root); // makes the folders again
    if (!QFile::copy(QStringLiteral(VANTREL_FIXTURES_DIR "/puz/crossyourheart__Mar2920.puz"), home->puzzlePath))
        return *home;
    QElapsedTimer generation;
    generation.start();
    QProcess generator;
    generator.setProcessEnvironment(home->environment);
    // Its log names every puzzle filed: kept out of the report.
    generator.setStandardErrorFile(QProcess::nullDevice());
    generator.start(QCoreApplication::applicationFilePath(), {u"--generate"_s, QString::number(puzzleCount)});
    home->valid = generator.waitForFinished(-1) && generator.exitStatus() == QProcess::NormalExit && generator.exitCode() == 0;
    std::fprintf(stderr, "library of %d puzzles generated in %.1f s in %s\n", puzzleCount, double(generation.elapsed()) / 1000.0, qPrintable(home->root));
    if (home->valid) {
        QFile complete(marker);
        home->valid = complete.open(QIODevice::WriteOnly);
    }
    return *home;
}

struct FirstPaint
{
    long long wallNanoseconds = 0;
    long long cpuNanoseconds = 0;
};

std::optional<FirstPaint> runProgram(const ProgramHome &home)
{
    // The file on the command line is what opens: no window of an earlier run is restored.
    QFile::remove(home.root + u"/XDG_DATA_HOME/Vantrel/Saved State/Windows.plist"_s);
    QProcess program;
    program.setProcessEnvironment(home.environment);
    program.setWorkingDirectory(home.root);
    const long long started = monotonicNanoseconds();
    program.start(QStringLiteral(VANTREL_PROGRAM), {home.puzzlePath});
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return std::nullopt;
    static const QRegularExpression line(u"first-paint monotonic-ns=(\\d+) cpu-ns=(\\d+) window=(\\S+)"_s);
    const auto match = line.match(QString::fromUtf8(program.readAllStandardOutput()));
    if (!match.hasMatch())
        return std::nullopt;
    return FirstPaint {match.captured(1).toLongLong() - started, match.captured(2).toLongLong()};
}

void BM_PuzzleWindowFirstPaint(benchmark::State &state)
{
    const ProgramHome &home = programHome(int(state.range(0)));
    if (!home.valid) {
        state.SkipWithError("the library could not be generated (or the fixtures are missing)");
        return;
    }
    // One run first: the file's library row and the caches of a second start.
    if (!runProgram(home)) {
        state.SkipWithError("the program did not paint its window");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const std::optional<FirstPaint> paint = runProgram(home);
        if (!paint) {
            state.SkipWithError("the program did not paint its window");
            return;
        }
        state.SetIterationTime(double(paint->wallNanoseconds) / 1e9);
        cpu += double(paint->cpuNanoseconds);
    }
    state.counters["cpu_ms"] = cpu / 1e6 / double(state.iterations());
}
BENCHMARK(BM_PuzzleWindowFirstPaint)->ArgName("library")->Arg(0)->Arg(10000)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--generate") == 0)
        return generateLibrary(QByteArray(argv[2]).toInt());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
