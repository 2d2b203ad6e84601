// Cloud sync against the CouchDB-compatible test server on this computer (node and express-pouchdb, installed by
// scripts/bench), each run's pauses, waits and retries passed on a manual clock:
//
// Steps up: 10,000 pending steps of one session through uploadPendingSteps(): 100 pages of 100 (and the puzzle
// first), each page followed by its half-second pause. Goal: under 10 s, the coordinator's own time under 60 µs a step.
// Puzzles up: the first upload of a library of 1,000 puzzles (15 × 15, their files sent along): five passes of 200 in
// batches of 25 a second apart, each pass started by the previous one's retry 15 s later. Goal: under 5 s.
// Steps down: the first fetch (no change token) of what another library uploaded: one 15 × 15 puzzle, ten sessions of
// it and their 1,000 steps; the puzzle filed, the steps stored and replayed into its file. Goal: under 3 s, the
// coordinator's own time under 100 µs a Step record.
// Puzzles down: the first fetch of 100 Puzzle records with their files into an empty library. Goal: under 3 s.
// And one page of the step upload's database read, out of 10,000 pending steps.
//
// "Own time" is the run's time minus the time in which a request of the record store was in flight, from the
// coordinator's call until the request's future ended (the documents' encoding, HTTP, the server and the decoding of
// its answer): the benchmark hands the coordinator a record store that forwards every call to the real one and
// times it. The clock moves only while no request is in flight, so no request reaches its idle time-out.

#include "BenchmarkSupport.h"
#include "ProgramHomeSupport.h"

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Database/PuzzleRecord.h>
#include <VantrelFoundation/Database/SessionRecord.h>
#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/SolvingStep.h>
#include <VantrelFoundation/Model/StepRecord.h>
#include <VantrelFoundation/Sync/VTCloudSyncBackend.h>
#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>

#include <Platform/Cloud/CouchRecordStore.h>
#include <Platform/Core/Cloud/CloudServer.h>
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <CouchTestServer.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace Qt::StringLiterals;

namespace
{

const QString UserName = u"bob"_s;
const QString Password = u"pw"_s;
const QString SourceID = u"bench-source"_s;

/**
 * A record store that forwards every call to the CouchDB one and notes how long requests were in flight: the union
 * of the intervals from each call to the end of its future, so that two requests at once count once.
 */
class TimedRecordStore : public platform::CloudDatabase
{
public:
    explicit TimedRecordStore(std::shared_ptr<platform::CloudDatabase> store)
        : CloudDatabase(store->containerIdentifier(), Scope::Private)
        , m_store(std::move(store))
    {
    }

    bool isAvailable() const override { return true; }
    QFuture<platform::CloudAccountCheck> checkAccount() override { return timed(m_store->checkAccount()); }
    QFuture<QString> fetchUserRecordName() override { return timed(m_store->fetchUserRecordName()); }
    QFuture<platform::CloudRecordZone> saveRecordZone(const platform::CloudRecordZone &zone) override { return timed(m_store->saveRecordZone(zone)); }
    QFuture<platform::CloudRecordZone> fetchRecordZone(const platform::CloudRecordZoneID &zoneID) override { return timed(m_store->fetchRecordZone(zoneID)); }
    QFuture<platform::CloudRecord> saveRecord(const platform::CloudRecord &record) override { return timed(m_store->saveRecord(record)); }
    QFuture<platform::CloudModifyRecordsResult> modifyRecords(const QList<platform::CloudRecord> &records) override
    {
        return timed(m_store->modifyRecords(records));
    }
    QFuture<QList<platform::CloudRecordResult>> fetchRecords(const QList<platform::CloudRecordID> &recordIDs) override
    {
        return timed(m_store->fetchRecords(recordIDs));
    }
    QFuture<platform::CloudZoneChanges> fetchZoneChanges(
        const platform::CloudRecordZoneID &zoneID, const std::optional<QByteArray> &token, int resultsLimit) override
    {
        return timed(m_store->fetchZoneChanges(zoneID, token, resultsLimit));
    }
    QFuture<platform::CloudQueryResult> performQuery(const platform::CloudQuery &query, const platform::CloudRecordZoneID &zoneID,
        const std::optional<QByteArray> &cursor, const QStringList &desiredKeys) override
    {
        return timed(m_store->performQuery(query, zoneID, cursor, desiredKeys));
    }
    void cancelAllRequests() override { m_store->cancelAllRequests(); }

    bool isIdle() const { return m_inFlight.load() == 0; }
    /** Seconds with a request in flight since the last reset, and requests made. */
    double busySeconds() const
    {
        std::lock_guard lock(m_mutex);
        return m_busySeconds;
    }
    int requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_busySeconds = 0;
        m_requests = 0;
    }

private:
    /** One request in flight: counted from its making until end() or its destruction, whichever comes first. */
    class InFlight
    {
    public:
        explicit InFlight(TimedRecordStore &store)
            : m_store(store)
        {
            std::lock_guard lock(m_store.m_mutex);
            ++m_store.m_requests;
            if (m_store.m_inFlight++ == 0)
                m_store.m_busySince.start();
        }
        InFlight(const InFlight &) = delete;
        InFlight &operator=(const InFlight &) = delete;
        ~InFlight() { end(); }
        void end()
        {
            if (std::exchange(m_ended, true))
                return;
            std::lock_guard lock(m_store.m_mutex);
            if (--m_store.m_inFlight == 0)
                m_store.m_busySeconds += double(m_store.m_busySince.nsecsElapsed()) / 1e9;
        }

    private:
        TimedRecordStore &m_store;
        bool m_ended = false;
    };

    template<typename T>
    QFuture<T> timed(QFuture<T> future)
    {
        auto request = std::make_shared<InFlight>(*this);
        // A continuation that is dropped (the request cancelled) still ends the interval when it is destroyed.
        return future.then(QtFuture::Launch::Sync, [request](QFuture<T> answered) {
            request->end();
            return answered.result();
        });
    }

    const std::shared_ptr<platform::CloudDatabase> m_store;
    mutable std::mutex m_mutex;
    std::atomic<int> m_inFlight = 0;
    QElapsedTimer m_busySince;
    double m_busySeconds = 0;
    int m_requests = 0;
};

std::shared_ptr<platform::ManualClock> manualClock()
{
    return std::static_pointer_cast<platform::ManualClock>(platform::Clock::current());
}

/**
 * Turns the event loop (where the record store's requests and the replays' offers run) until `done` holds, moving
 * the clock half a second whenever no request is in flight.
 */
void driveUntil(const TimedRecordStore &store, const std::function<bool()> &done)
{
    const auto clock = manualClock();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (store.isIdle())
            clock->advance(0.5);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

/** Runs `work` on a thread of its own while driveUntil() turns the loop; answers the wall time. */
double runDriven(const TimedRecordStore &store, const std::function<void()> &work, const std::function<bool()> &alsoDone = {})
{
    QElapsedTimer elapsed;
    elapsed.start();
    auto running = std::async(std::launch::async, work);
    driveUntil(store, [&] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready && (!alsoDone || alsoDone()); });
    running.get();
    return double(elapsed.nsecsElapsed()) / 1e9;
}

void settle()
{
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
}

/** A 15 × 15 puzzle whose first three answers spell `n` (below 26³), so that each has its own hash; no clues. */
std::shared_ptr<CrosswordPuzzle> puzzleNumber(int n)
{
    auto puzzle = CrosswordPuzzle::make(GridSize {15, 15});
    puzzle->setNotificationsEnabled(false);
    const int digits[] = {n % 26, n / 26 % 26, n / 676 % 26};
    for (qint64 i = 0; i < 15 * 15; ++i) {
        const int letter = i < 3 ? digits[i] : int(i * 7 % 26);
        puzzle->setPuzzleSpecifiedAnswers({QString(QChar(char16_t(u'A' + letter)))}, GridPosition::fromCellOffset(i, 15));
    }
    puzzle->setTitle(u"Benchmark puzzle "_s + QString::number(n));
    puzzle->setAuthor(u"Bench"_s);
    puzzle->setNotificationsEnabled(true);
    return puzzle;
}

/** The test server with bob and his database, for the whole run. */
vantrel::test::CouchTestServer &server()
{
    static auto *made = [] {
        auto *couch = new vantrel::test::CouchTestServer();
        if (!couch->isRunning() || !couch->addUser(UserName, Password))
            throw std::runtime_error("the CouchDB-compatible test server did not start: " + couch->errorString().toStdString());
        return couch;
    }();
    return *made;
}

/** Bob's database on the server, empty. */
void emptyServerDatabase()
{
    const QString name = platform::cloudDatabaseNameForUser(UserName);
    server().request("DELETE", u'/' + name);
    if (!server().addDatabase(name, {UserName}))
        throw std::runtime_error("the test server did not make the database");
}

/** A library in a folder of its own, with its database and a coordinator on the test server through a timed store. */
class Library
{
public:
    Library()
    {
        if (!m_folder.isValid())
            throw std::runtime_error("no temporary folder");
        m_archive = PuzzleArchive::make(QUrl::fromLocalFile(m_folder.filePath(u"Puzzles"_s)), {});
        settle();
        m_archive->activateDatabase();
        settle();
        if (!m_archive->puzzleDatabase())
            throw std::runtime_error("the library's database did not open");
        platform::CouchServerConfiguration configuration;
        configuration.address = server().url(QString());
        configuration.userName = UserName;
        configuration.passwordProvider = [] { return std::optional<QString>(Password); };
        m_store = std::make_shared<TimedRecordStore>(
            std::make_shared<platform::CouchCloudDatabase>(VTCloudSyncBackend::containerIdentifier, std::move(configuration)));
        m_coordinator = VTCloudSyncCoordinator::make(m_archive, m_store);
        driveUntil(*m_store, [&] { return m_coordinator->lastKnownAccountStatus().has_value(); });
        if (m_coordinator->lastKnownAccountStatus() != platform::CloudAccountStatus::available)
            throw std::runtime_error("the test server refused bob");
    }
    ~Library()
    {
        m_coordinator->stop();
        m_coordinator.reset();
        settle();
        m_archive.reset();
        settle();
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    PuzzleDatabase &database() { return *m_archive->puzzleDatabase(); }
    VTCloudSyncCoordinator &coordinator() { return *m_coordinator; }
    TimedRecordStore &store() { return *m_store; }
    QString folderPath(const QString &name) const { return m_folder.filePath(u"Puzzles/"_s + name); }

    /** Files `puzzle` in the source's folder as `fileName`, with its row. */
    void file(const CrosswordPuzzle &puzzle, const QString &fileName)
    {
        QDir().mkpath(folderPath(SourceID));
        QFile out(folderPath(SourceID + u'/' + fileName));
        const QByteArray bytes = CrosswordPuzzleDocument::vantrelDataRepresentation(puzzle);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw std::runtime_error("a puzzle file could not be written");
        PuzzleRecord row;
        row.contentHash = puzzle.contentHash();
        row.sourceID = SourceID;
        row.title = puzzle.title();
        row.author = puzzle.author();
        row.dateAdded = platform::Date::now();
        row.localFileName = fileName;
        row.lastModifiedDate = row.dateAdded;
        database().insertPuzzle(row);
    }
    /** A session of the puzzle with `count` pending steps, each a letter typed into the next square. */
    void typeSession(const QString &sessionID, const QString &contentHash, int count, double startTime)
    {
        const platform::Date start = platform::Date::fromSecondsSinceReferenceDate(startTime);
        database().insertSession(SessionRecord {sessionID, contentHash, start, start, 60});
        QList<StepRecord> steps;
        for (int i = 0; i < count; ++i) {
            const SolvingStep step(SolvingStep::Action::change(GridPosition::fromCellOffset(i % (15 * 15), 15), QString(QChar(char16_t(u'A' + i % 26)))));
            steps.append(StepRecord {std::nullopt, sessionID, i, step.shorthandDescription(), start.addingSeconds(i)});
        }
        database().insertSteps(steps);
    }
    /** Everything this library holds goes up again, as to a server it never synced with. */
    void requeueEverything() { VTCloudCoordinator::adoptCloudKitEnvironment(m_archive->puzzleDatabase(), u"bench-"_s + QString::number(++s_targets)); }
    /** Uploads the library's pending puzzles and steps, the retries included; answers the wall time. */
    double uploadEverything()
    {
        const double puzzles = runDriven(
            *m_store, [&] { m_coordinator->uploadPendingPuzzles(); }, [&] { return puzzlePassesEnded(); });
        return puzzles + runDriven(*m_store, [&] { m_coordinator->uploadPendingSteps(); });
    }
    /** Whether no puzzle pass runs or waits and no puzzle is left to send. */
    bool puzzlePassesEnded()
    {
        using Work = VTCloudSyncCoordinator::RetryableWork;
        return !m_coordinator->isUploadingQueuedPuzzles() && !m_coordinator->scheduledRetryDate(Work::puzzleUpload) && database().unsyncedPuzzles().isEmpty();
    }

private:
    QTemporaryDir m_folder;
    std::shared_ptr<PuzzleArchive> m_archive;
    std::shared_ptr<TimedRecordStore> m_store;
    std::shared_ptr<VTCloudSyncCoordinator> m_coordinator;
    static inline int s_targets = 0;
};

void reportOwnTime(benchmark::State &state, const char *name, double seconds, const TimedRecordStore &store, int records)
{
    state.counters[name] = benchmark::Counter((seconds - store.busySeconds()) * 1e6 / records);
    state.counters["requests"] = store.requests();
}

// Untimed, before each run: the server's database emptied, and everything of the library to be sent again.
void startOver(benchmark::State &state, Library &library)
{
    state.PauseTiming();
    emptyServerDatabase();
    library.requeueEverything();
    library.store().reset();
    state.ResumeTiming();
}

// ---- Up ----------------------------------------------------------------------------------------------------------

void BM_UploadTenThousandSteps(benchmark::State &state)
{
    constexpr int Steps = 10000;
    emptyServerDatabase();
    Library library;
    const auto puzzle = puzzleNumber(0);
    library.file(*puzzle, u"Solved.vantrel"_s);
    library.typeSession(u"one-long-session"_s, puzzle->contentHash(), Steps, 700000000);
    for (auto _ : state) {
        startOver(state, library);
        const double seconds = runDriven(library.store(), [&] { library.coordinator().uploadPendingSteps(); });
        state.SetIterationTime(seconds);
        reportOwnTime(state, "own_us_per_step", seconds, library.store(), Steps);
        if (!library.database().unsyncedSteps(1).isEmpty())
            state.SkipWithError("steps were left pending");
    }
}
BENCHMARK(BM_UploadTenThousandSteps)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Where the step upload's own time goes: reading one page of 100 pending steps out of 10,000, as each page does.
void BM_ReadPendingStepPage(benchmark::State &state)
{
    emptyServerDatabase();
    Library library;
    const auto puzzle = puzzleNumber(0);
    library.file(*puzzle, u"Solved.vantrel"_s);
    library.typeSession(u"one-long-session"_s, puzzle->contentHash(), 10000, 700000000);
    for (auto _ : state)
        benchmark::DoNotOptimize(library.database().unsyncedSteps(VTCloudSyncCoordinator::stepsPerPage));
}
BENCHMARK(BM_ReadPendingStepPage)->Unit(benchmark::kMillisecond);

void BM_UploadThousandPuzzleLibrary(benchmark::State &state)
{
    constexpr int Puzzles = 1000;
    emptyServerDatabase();
    Library library;
    for (int n = 0; n < Puzzles; ++n)
        library.file(*puzzleNumber(n), u"Puzzle "_s + QString::number(n) + u".vantrel"_s);
    for (auto _ : state) {
        startOver(state, library);
        const double seconds = runDriven(
            library.store(), [&] { library.coordinator().uploadPendingPuzzles(); }, [&] { return library.puzzlePassesEnded(); });
        state.SetIterationTime(seconds);
        reportOwnTime(state, "own_us_per_puzzle", seconds, library.store(), Puzzles);
    }
}
BENCHMARK(BM_UploadThousandPuzzleLibrary)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- Down --------------------------------------------------------------------------------------------------------

/**
 * A fresh library's first fetch of the server's database; answers the wall time. Reports the coordinator's own time
 * and this process's processor time (every thread) during the fetch, a record.
 */
double fetchIntoEmptyLibrary(benchmark::State &state, const char *ownTimeName, int records, const std::function<void(Library &)> &check)
{
    state.PauseTiming();
    auto library = std::make_unique<Library>();
    library->store().reset();
    state.ResumeTiming();
    QElapsedTimer elapsed;
    elapsed.start();
    const double startMicros = vantrel::bench::processMicros();
    // The fetch runs on the coordinator's own queue.
    const QFuture<VTCloudCoordinator::RemoteFetchResult> fetch = library->coordinator().fetchRemoteChanges();
    driveUntil(library->store(), [&] { return fetch.isFinished(); });
    const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
    state.counters["cpu_ms_per_record"] = (vantrel::bench::processMicros() - startMicros) / 1000.0 / records;
    state.SetIterationTime(seconds);
    reportOwnTime(state, ownTimeName, seconds, library->store(), records);
    state.PauseTiming();
    if (fetch.result() != VTCloudCoordinator::RemoteFetchResult::newData)
        state.SkipWithError("the fetch brought nothing");
    check(*library);
    library.reset();
    state.ResumeTiming();
    return seconds;
}

void BM_FetchThousandSteps(benchmark::State &state)
{
    constexpr int Sessions = 10;
    constexpr int StepsPerSession = 100;
    emptyServerDatabase();
    const auto puzzle = puzzleNumber(1);
    {
        Library elsewhere;
        elsewhere.file(*puzzle, u"Shared.vantrel"_s);
        for (int s = 0; s < Sessions; ++s)
            elsewhere.typeSession(u"elsewhere-"_s + QString::number(s), puzzle->contentHash(), StepsPerSession, 700000000 + 1000 * s);
        elsewhere.uploadEverything();
    }
    for (auto _ : state) {
        fetchIntoEmptyLibrary(state, "own_us_per_step", Sessions * StepsPerSession, [&](Library &library) {
            qint64 stored = 0;
            for (int s = 0; s < Sessions; ++s)
                stored += library.database().stepCount(u"elsewhere-"_s + QString::number(s));
            const auto filed = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(library.folderPath(SourceID + u"/Shared.vantrel"_s)));
            if (stored != Sessions * StepsPerSession || !filed || filed->userEnteredAnswer(GridPosition::fromCellOffset(0, 15)).isEmpty())
                state.SkipWithError("the steps were not stored and replayed into the file");
        });
    }
}
BENCHMARK(BM_FetchThousandSteps)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A first fetch of a library of puzzles filed elsewhere.
void BM_FetchPuzzles(benchmark::State &state)
{
    const int puzzles = int(state.range(0));
    emptyServerDatabase();
    {
        Library elsewhere;
        for (int n = 0; n < puzzles; ++n)
            elsewhere.file(*puzzleNumber(100 + n), u"Elsewhere "_s + QString::number(n) + u".vantrel"_s);
        elsewhere.uploadEverything();
    }
    for (auto _ : state) {
        fetchIntoEmptyLibrary(state, "own_us_per_puzzle", puzzles, [&](Library &library) {
            if (QDir(library.folderPath(SourceID)).entryList(QDir::Files).size() != puzzles)
                state.SkipWithError("the puzzles were not filed");
        });
    }
}
BENCHMARK(BM_FetchPuzzles)->Arg(100)->Arg(1000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Static, so that they outlive the libraries and the server the benchmarks keep: their queues need the application
    // while they shut down.
    static int arguments = argc;
    static QCoreApplication application(arguments, argv);
    vantrel::bench::usePrivateFolders();
    platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
    VTCloudCoordinator::setSyncEnabled(true);
    static platform::ScopedClock clock(std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(800000000)));
    return vantrel::bench::runBenchmarks(argc, argv);
}
