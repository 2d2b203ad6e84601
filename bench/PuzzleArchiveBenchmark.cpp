// The puzzle library under load.
//
// Steps: one solving step persisted for an imported 21 × 21 puzzle with a 2,000-step history, in a database
// of 10,000 puzzles and 1,000,000 steps: the whole of what runs on the main thread for each step, its
// database part, and the file rewrite that waits for the rewrite delay (its encoding on the main thread
// once per delay, its write on the writer). Goal: well under 1 ms on the main thread.
//
// Calendar: a generated library of 10,000 puzzles in 20 sources (one with 2,000 files), asked with its
// database and again without it (folder indexes): one month of calendar facts for one source and for a
// four-source group (asked for the month at once, and day by day for comparison), the next incomplete day
// when the newest 300 puzzles are finished, and the puzzle list of the 2,000-file source. Goal: under 20 ms
// each with the database.
//
// Opening: reconciling a 21 × 21 puzzle with a 2,000-step history already in step with the database.
//
// Filing: 10,000 small puzzles filed into one folder of a library with its database, one by one and in
// batches, until the folder's index holds them all on disk. Goal: under 30 s for the whole run one by one; in
// batches at most 0.5 ms of processor time a puzzle.

#include "BenchmarkSupport.h"
#include "ProgramHomeSupport.h"

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Archive/PuzzleData.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/SolvingStep.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <KTFoundation/Dates/KTGregorianDate.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace
{

// An archive whose step persistence can be called directly, as the step observer calls it.
class BenchArchive : public PuzzleArchive
{
public:
    BenchArchive(const QUrl &folder, const QList<std::shared_ptr<PuzzleSource>> &sources)
        : PuzzleArchive(folder, sources)
    {
    }
    using PuzzleArchive::persistSolvingChange;
};

platform::TimeZone newYork()
{
    return *platform::TimeZone::fromIdentifier(u"America/New_York"_s);
}

void check(int result, sqlite3 *connection)
{
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(connection));
}

void exec(sqlite3 *connection, const char *sql)
{
    check(sqlite3_exec(connection, sql, nullptr, nullptr, nullptr), connection);
}

void settle()
{
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
}

std::shared_ptr<CrosswordPuzzle> bigPuzzle(int steps)
{
    auto puzzle = CrosswordPuzzle::make(GridSize {21, 21});
    puzzle->setNotificationsEnabled(false);
    for (qint64 i = 0; i < 21 * 21; ++i)
        puzzle->setPuzzleSpecifiedAnswers({QString(QChar(char16_t(u'A' + i % 26)))}, GridPosition::fromCellOffset(i, 21));
    puzzle->setTitle(u"Big Imported Puzzle"_s);
    puzzle->setPublicationDate(KTGregorianDate(5, 1, 2026, newYork()));
    for (int i = 0; i < steps; ++i)
        puzzle->replaySolvingStep(SolvingStep(SolvingStep::Action::change(GridPosition::fromCellOffset(i % 441, 21), QString(QChar(char16_t(u'A' + i % 26))))),
            u"bench-history"_s, platform::Date::fromSecondsSinceReferenceDate(700000000), platform::Date::fromSecondsSinceReferenceDate(700000000 + i));
    puzzle->setNotificationsEnabled(true);
    return puzzle;
}

// Fills 10,000 puzzles with 100 steps each straight through SQLite.
void fillSteps(const QString &path)
{
    sqlite3 *connection = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &connection), connection);
    exec(connection, "BEGIN");
    sqlite3_stmt *puzzle = nullptr;
    sqlite3_stmt *session = nullptr;
    sqlite3_stmt *step = nullptr;
    check(sqlite3_prepare_v2(connection,
              "INSERT INTO Puzzle (contentHash, sourceID, title, publishDate, dateAdded, localFileName, percentComplete, lastModifiedDate)"
              " VALUES (?, 'filler', 'A Puzzle', ?, 700000000.0, 'x.vantrel', 0.5, 700000000.0)",
              -1, &puzzle, nullptr),
        connection);
    check(sqlite3_prepare_v2(connection, "INSERT INTO Session VALUES (?, ?, 700000000.0, 700000100.0, 60.0)", -1, &session, nullptr), connection);
    check(sqlite3_prepare_v2(
              connection, "INSERT INTO Step (sessionID, stepIndex, stepData, timestamp, uploadState) VALUES (?, ?, 'e@(3/4:QU)', ?, 1)", -1, &step, nullptr),
        connection);
    for (int p = 0; p < 10000; ++p) {
        const QByteArray hash = QString::number(p, 16).rightJustified(64, u'0').toUtf8();
        sqlite3_bind_text(puzzle, 1, hash.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(puzzle, 2, 700000 + p);
        check(sqlite3_step(puzzle), connection);
        sqlite3_reset(puzzle);
        for (int s = 0; s < 5; ++s) {
            const QByteArray sessionID = (u"filler-%1-%2"_s.arg(p).arg(s)).toUtf8();
            sqlite3_bind_text(session, 1, sessionID.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(session, 2, hash.constData(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(session), connection);
            sqlite3_reset(session);
            for (int i = 0; i < 20; ++i) {
                sqlite3_bind_text(step, 1, sessionID.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(step, 2, i);
                sqlite3_bind_double(step, 3, 700000000.0 + i);
                check(sqlite3_step(step), connection);
                sqlite3_reset(step);
            }
        }
    }
    sqlite3_finalize(puzzle);
    sqlite3_finalize(session);
    sqlite3_finalize(step);
    exec(connection, "COMMIT");
    sqlite3_close(connection);
}

struct StepLibrary
{
    QTemporaryDir dir;
    std::shared_ptr<BenchArchive> archive;
    std::shared_ptr<CrosswordPuzzle> puzzle;
    QUrl url;
};

StepLibrary &stepLibrary()
{
    static StepLibrary library = [] {
        StepLibrary made;
        const QUrl folder = QUrl::fromLocalFile(made.dir.filePath(u"Puzzles"_s));
        (void)PuzzleDatabase::open(QUrl::fromLocalFile(made.dir.filePath(u"Puzzles.db"_s)));
        fillSteps(made.dir.filePath(u"Puzzles.db"_s));
        auto imported = PuzzleSource::puzzleSourceWithName(u"Imported Puzzles"_s, QString(), 0);
        imported->setUniqueIdentifier(PuzzleSource::unsortedPuzzleSourceUniqueID);
        platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
        made.archive = PuzzleArchive::make<BenchArchive>(folder, {imported});
        made.archive->activateDatabase();
        settle();
        const auto puzzle = bigPuzzle(2000);
        made.url = *made.archive->savePuzzle(PuzzleData(imported, CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle), CrosswordFormat::vantrel,
            platform::Date::fromSecondsSinceReferenceDate(800000000)));
        made.puzzle = CrosswordPuzzle::fromLocalURL(made.url);
        made.archive->reconcileSteps(*made.puzzle, made.url);
        settle();
        return made;
    }();
    return library;
}

void BM_PersistSolvingStep(benchmark::State &state)
{
    StepLibrary &library = stepLibrary();
    const QString hash = library.puzzle->contentHash();
    qint64 index = 0;
    for (auto _ : state) {
        library.archive->persistSolvingChange(*library.puzzle, hash, u"bench-session"_s, index++, u"e@(3/4:QU)"_s, 0.5);
        state.PauseTiming();
        platform::MainQueue::drain();
        // The rewrite waits for the delay (measured by the encoding benchmark below); written here, untimed,
        // so that every timed step is one that schedules a rewrite.
        library.archive->flushPendingFileWrites();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PersistSolvingStep)->Unit(benchmark::kMicrosecond);

void BM_PersistSolvingStepDatabasePart(benchmark::State &state)
{
    StepLibrary &library = stepLibrary();
    const auto database = library.archive->puzzleDatabase();
    const QString hash = library.puzzle->contentHash();
    qint64 index = 0;
    for (auto _ : state)
        database->recordSolvingStep(u"bench-db-session"_s, hash, platform::Date::now(), index++, u"e@(3/4:QU)"_s, 0.5, false);
}
BENCHMARK(BM_PersistSolvingStepDatabasePart)->Unit(benchmark::kMicrosecond);

void BM_PersistSolvingStepEncodeOnly(benchmark::State &state)
{
    StepLibrary &library = stepLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(CrosswordPuzzleDocument::vantrelDataRepresentation(*library.puzzle));
}
BENCHMARK(BM_PersistSolvingStepEncodeOnly)->Unit(benchmark::kMicrosecond);

void BM_PersistSolvingStepWriteOnly(benchmark::State &state)
{
    StepLibrary &library = stepLibrary();
    const QByteArray bytes = CrosswordPuzzleDocument::vantrelDataRepresentation(*library.puzzle);
    for (auto _ : state)
        benchmark::DoNotOptimize(library.archive->writeLibraryFile(library.url, bytes));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_PersistSolvingStepWriteOnly)->Unit(benchmark::kMicrosecond);

void BM_ReconcileOpenedPuzzle(benchmark::State &state)
{
    StepLibrary &library = stepLibrary();
    {
        // The benchmarks above stored steps the file lacks: reconciled and written once, the file is in step.
        const auto opened = CrosswordPuzzle::fromLocalURL(library.url);
        library.archive->reconcileSteps(*opened, library.url);
        library.archive->reconcileStepTimes(*opened);
        library.archive->reconcileEntries(*opened, library.url);
        (void)library.archive->writeLibraryFile(library.url, CrosswordPuzzleDocument::vantrelDataRepresentation(*opened));
    }
    for (auto _ : state) {
        state.PauseTiming();
        const auto opened = CrosswordPuzzle::fromLocalURL(library.url);
        state.ResumeTiming();
        benchmark::DoNotOptimize(library.archive->reconcileSteps(*opened, library.url));
        benchmark::DoNotOptimize(library.archive->reconcileStepTimes(*opened));
        benchmark::DoNotOptimize(library.archive->reconcileEntries(*opened, library.url));
    }
}
BENCHMARK(BM_ReconcileOpenedPuzzle)->Unit(benchmark::kMillisecond);

// The calendar library.

constexpr int SourceCount = 20;
constexpr int PuzzleCount = 10000;
constexpr int BigSourceFiles = 2000;
const platform::Date libraryNow = KTGregorianDate(1, 7, 2026, newYork()).date(); // 1 July 2026

struct CalendarLibrary
{
    QTemporaryDir dir;
    QList<std::shared_ptr<PuzzleSource>> sources;
    std::shared_ptr<PuzzleArchive> withDatabase;
    std::shared_ptr<PuzzleArchive> withoutDatabase;
};

QByteArray smallPuzzleBytes(int number, qint64 year, qint64 month, qint64 day, bool solved)
{
    auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
    puzzle->setNotificationsEnabled(false);
    const QString text = QString::number(number).rightJustified(9, u'0');
    for (qint64 i = 0; i < 9; ++i) {
        const QString answer(QChar(char16_t(u'A' + text[i].digitValue())));
        puzzle->setPuzzleSpecifiedAnswers({answer}, GridPosition::fromCellOffset(i, 3));
        if (solved)
            puzzle->setUserAnswer(answer, GridPosition::fromCellOffset(i, 3));
    }
    puzzle->setTitle(u"Puzzle "_s + QString::number(number));
    puzzle->setPublicationDate(KTGregorianDate(day, month, year, newYork()));
    return CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle);
}

CalendarLibrary &calendarLibrary()
{
    static CalendarLibrary library = [] {
        CalendarLibrary made;
        platform::Clock::setCurrent(std::make_shared<platform::ManualClock>(libraryNow));
        const QString folder = made.dir.filePath(u"Library/Puzzles"_s);
        for (int s = 0; s < SourceCount; ++s) {
            auto source = PuzzleSource::puzzleSourceWithName(u"Source %1"_s.arg(s), u"https://example.com/%Y"_s, PuzzleSource::EveryDay);
            source->setUniqueIdentifier(u"source-%1"_s.arg(s));
            source->setPublicationTimeZone(newYork());
            made.sources.append(source);
        }
        // Files first, then the database rows straight through SQLite.
        const QUrl databaseURL = QUrl::fromLocalFile(made.dir.filePath(u"Library/Puzzles.db"_s));
        QDir().mkpath(folder);
        (void)PuzzleDatabase::open(databaseURL);
        sqlite3 *connection = nullptr;
        check(sqlite3_open(databaseURL.toLocalFile().toUtf8().constData(), &connection), connection);
        exec(connection, "BEGIN");
        sqlite3_stmt *insert = nullptr;
        check(sqlite3_prepare_v2(connection,
                  "INSERT INTO Puzzle (contentHash, sourceID, title, publishDate, dateAdded, localFileName, percentComplete, isCompleted, lastModifiedDate)"
                  " VALUES (?, ?, 'A Puzzle', ?, 700000000.0, ?, ?, ?, 700000000.0)",
                  -1, &insert, nullptr),
            connection);
        int number = 0;
        for (int s = 0; s < SourceCount; ++s) {
            const auto &source = made.sources[s];
            const int files = s == 0 ? BigSourceFiles : (PuzzleCount - BigSourceFiles) / (SourceCount - 1);
            QDir().mkpath(folder + u'/' + source->sourceName());
            KTCalendarDate day = *source->dateForPuzzle(0);
            for (int f = 0; f < files; ++f, ++number) {
                const bool solved = f < 300;
                const KTGregorianDate date(day.date(), newYork());
                const QByteArray bytes = smallPuzzleBytes(number, date.year(), date.month(), date.dayOfMonth(), solved);
                const QString name
                    = PuzzleLibraryLayout::puzzleFileName(*source, day.date(), CrosswordFormat::vantrel, PuzzleLibraryLayout::standardDateFormat);
                QFile file(folder + u'/' + source->sourceName() + u'/' + name);
                if (!file.open(QIODevice::WriteOnly))
                    throw std::runtime_error("cannot write the library");
                file.write(bytes);
                file.close();
                const auto puzzle = CrosswordPuzzleDocument::fromVantrelJSONData(bytes);
                const QByteArray hash = puzzle->contentHash().toUtf8();
                const QByteArray sourceID = source->uniqueIdentifier().toUtf8();
                const QByteArray fileName = name.toUtf8();
                sqlite3_bind_text(insert, 1, hash.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, sourceID.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(insert, 3, day.dayOfCommonEra());
                sqlite3_bind_text(insert, 4, fileName.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(insert, 5, solved ? 1.0 : 0.5);
                sqlite3_bind_int(insert, 6, solved ? 1 : 0);
                check(sqlite3_step(insert), connection);
                sqlite3_reset(insert);
                day = *source->relativePuzzleDate(day, -1);
            }
        }
        sqlite3_finalize(insert);
        exec(connection, "COMMIT");
        sqlite3_close(connection);

        platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
        made.withDatabase = PuzzleArchive::make(QUrl::fromLocalFile(folder), made.sources);
        made.withDatabase->activateDatabase();
        settle();
        // The same library without its database: another archive over the folders only.
        made.withoutDatabase = PuzzleArchive::make(QUrl::fromLocalFile(folder), made.sources);
        settle();
        for (const auto &source : made.sources)
            (void)made.withoutDatabase->puzzleInfos(source); // indexes built once, as the background pass would
        settle();
        return made;
    }();
    return library;
}

// As the calendar asks for a month: the days first, then each source's facts of them at once.
void monthOfFacts(PuzzleArchive &archive, const QList<std::shared_ptr<PuzzleSource>> &sources)
{
    QList<KTCalendarDate> days;
    days.reserve(31);
    KTCalendarDate day = *sources.first()->dateForPuzzle(0);
    for (int d = 0; d < 31; ++d) {
        days.append(day);
        day = *sources.first()->relativePuzzleDate(day, -1);
    }
    for (const auto &source : sources)
        benchmark::DoNotOptimize(archive.calendarFacts(source, days));
}

void monthOfFactsDayByDay(PuzzleArchive &archive, const QList<std::shared_ptr<PuzzleSource>> &sources)
{
    KTCalendarDate day = *sources.first()->dateForPuzzle(0);
    for (int d = 0; d < 31; ++d) {
        for (const auto &source : sources) {
            benchmark::DoNotOptimize(archive.isUnsolved(*source, day));
            benchmark::DoNotOptimize(archive.isKnownMissingPuzzle(*source, day));
            benchmark::DoNotOptimize(archive.completionProgress(source, day));
        }
        day = *sources.first()->relativePuzzleDate(day, -1);
    }
}

PuzzleArchive &archiveOf(const benchmark::State &state)
{
    CalendarLibrary &library = calendarLibrary();
    return state.range(0) ? *library.withDatabase : *library.withoutDatabase;
}

void BM_CalendarMonthOneSource(benchmark::State &state)
{
    CalendarLibrary &library = calendarLibrary();
    PuzzleArchive &archive = archiveOf(state);
    for (auto _ : state)
        monthOfFacts(archive, {library.sources[1]});
}
BENCHMARK(BM_CalendarMonthOneSource)->ArgName("database")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CalendarMonthFourSourceGroup(benchmark::State &state)
{
    CalendarLibrary &library = calendarLibrary();
    PuzzleArchive &archive = archiveOf(state);
    const QList<std::shared_ptr<PuzzleSource>> group = library.sources.mid(1, 4);
    for (auto _ : state)
        monthOfFacts(archive, group);
}
BENCHMARK(BM_CalendarMonthFourSourceGroup)->ArgName("database")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CalendarMonthOneSourceDayByDay(benchmark::State &state)
{
    CalendarLibrary &library = calendarLibrary();
    PuzzleArchive &archive = archiveOf(state);
    for (auto _ : state)
        monthOfFactsDayByDay(archive, {library.sources[1]});
}
BENCHMARK(BM_CalendarMonthOneSourceDayByDay)->ArgName("database")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CalendarMonthFourSourceGroupDayByDay(benchmark::State &state)
{
    CalendarLibrary &library = calendarLibrary();
    PuzzleArchive &archive = archiveOf(state);
    const QList<std::shared_ptr<PuzzleSource>> group = library.sources.mid(1, 4);
    for (auto _ : state)
        monthOfFactsDayByDay(archive, group);
}
BENCHMARK(BM_CalendarMonthFourSourceGroupDayByDay)->ArgName("database")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_NextIncompleteDatePast300Finished(benchmark::State &state)
{
    CalendarLibrary &library = calendarLibrary();
    PuzzleArchive &archive = archiveOf(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(archive.nextIncompleteDate(library.sources[0], std::nullopt, std::nullopt));
}
BENCHMARK(BM_NextIncompleteDatePast300Finished)->ArgName("database")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PuzzleInfosOf2000Files(benchmark::State &state)
{
    CalendarLibrary &library = calendarLibrary();
    PuzzleArchive &archive = archiveOf(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(archive.puzzleInfos(library.sources[0]));
}
BENCHMARK(BM_PuzzleInfosOf2000Files)->ArgName("database")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The filing library.

constexpr int FilingBatchSize = 500;

struct FilingLibrary
{
    QTemporaryDir dir;
    std::shared_ptr<PuzzleSource> source;
    QList<PuzzleData> puzzles;
    std::shared_ptr<PuzzleArchive> archive;
};

// A library with its database and `count` small puzzles of one source, a day apart, ready to file.
std::unique_ptr<FilingLibrary> filingLibrary(int count)
{
    auto made = std::make_unique<FilingLibrary>();
    made->source = PuzzleSource::puzzleSourceWithName(u"Daily"_s, u"https://example.com/%Y"_s, PuzzleSource::EveryDay);
    made->source->setUniqueIdentifier(u"daily"_s);
    made->source->setPublicationTimeZone(newYork());
    made->puzzles.reserve(count);
    KTCalendarDate day(KTGregorianDate(1, 7, 2026, newYork()).date().secondsSinceReferenceDate);
    for (int i = 0; i < count; ++i) {
        const KTGregorianDate date(day.date(), newYork());
        made->puzzles.append(
            PuzzleData(made->source, smallPuzzleBytes(i, date.year(), date.month(), date.dayOfMonth(), false), CrosswordFormat::vantrel, day.date()));
        day = *made->source->relativePuzzleDate(day, -1);
    }
    platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
    made->archive = PuzzleArchive::make(QUrl::fromLocalFile(made->dir.filePath(u"Puzzles"_s)), {made->source});
    made->archive->activateDatabase();
    settle();
    return made;
}

// The folder's index is on disk once the archive has gone: ends the timed part with it. Reports the processor
// time of every thread from `startMicros` until then, a puzzle: the filing without making the puzzles or removing
// the temporary library.
void closeFilingLibrary(benchmark::State &state, FilingLibrary &library, int count, double startMicros)
{
    library.archive.reset();
    settle();
    state.PauseTiming();
    state.counters["cpu_ms_per_puzzle"] = (vantrel::bench::processMicros() - startMicros) / 1000.0 / count;
    QFile metadata(library.dir.filePath(u"Puzzles/Daily/Metadata.json"_s));
    if (!metadata.open(QIODevice::ReadOnly) || metadata.readAll().count("\"localFileName\"") != count)
        state.SkipWithError("the folder's index does not hold every puzzle");
    state.ResumeTiming();
}

// One by one, as downloads are filed.
void BM_FileIntoOneFolder(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const auto library = filingLibrary(count);
        state.ResumeTiming();
        const double start = vantrel::bench::processMicros();
        for (const PuzzleData &puzzle : std::as_const(library->puzzles))
            benchmark::DoNotOptimize(library->archive->savePuzzle(puzzle));
        closeFilingLibrary(state, *library, count, start);
    }
}
BENCHMARK(BM_FileIntoOneFolder)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

// In batches of 500, as many puzzles arriving at once are filed. Goal: at most 0.5 ms of processor time a
// puzzle, and a few disk flushes a batch rather than two a puzzle.
void BM_FileBatchesIntoOneFolder(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const auto library = filingLibrary(count);
        state.ResumeTiming();
        const double start = vantrel::bench::processMicros();
        for (qsizetype first = 0; first < library->puzzles.size(); first += FilingBatchSize)
            benchmark::DoNotOptimize(library->archive->savePuzzles(library->puzzles.mid(first, FilingBatchSize)));
        closeFilingLibrary(state, *library, count, start);
    }
}
BENCHMARK(BM_FileBatchesIntoOneFolder)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // Static, so that they outlive the libraries the benchmarks keep in function statics: an archive's queues
    // need the application while they shut down.
    static int arguments = argc;
    static QCoreApplication application(arguments, argv);
    vantrel::bench::usePrivateFolders();
    return vantrel::bench::runBenchmarks(argc, argv);
}
