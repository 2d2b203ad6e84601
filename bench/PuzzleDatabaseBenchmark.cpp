// The puzzle database: opening an up-to-date library of 10,000 puzzles, 50,000 sessions and 1,000,000
// steps (what activation does before the application can start; goal: under 50 ms), and storing 10,000
// steps in one call.

#include "BenchmarkSupport.h"

#include <VantrelFoundation/Database/PuzzleDatabase.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace
{

// A library is built once in a temporary folder and serves both benchmarks: PuzzleDatabase::open
// makes the schema, plain SQLite inserts add the rows, and the benchmarks then go through
// PuzzleDatabase again. The first times just the open call with its own clock readings; the second
// prepares a session and its steps with the timer paused and times one insertSteps call. The
// counts multiply: 10000 × 5 × 20 gives 1,000,000 steps.
constexpr int PuzzleCount = 10000;
constexpr int SessionsPerPuzzle = 5;
constexpr int StepsPerSession = 20;

// The number in hexadecimal, padded with zeros to 64 characters, so puzzles never share a key: 255
// gives 62 zeros and then ff.
QString contentHash(int puzzle)
{
    return QString::number(puzzle, 16).rightJustified(64, u'0');
}

// A finished insert returns DONE, not OK, so both count as success. The message describes the
// connection's latest call, so check has to run before the next one.
void check(int result, sqlite3 *connection)
{
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(connection));
}

// Fills the tables straight through SQLite: building a library this size through the database's own
// operations would take most of the run.
void fill(const QString &path)
{
    sqlite3 *connection = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &connection), connection);
    // One transaction for all 1,060,000 rows; otherwise SQLite would commit each insert by itself,
    // which takes far longer.
    check(sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr), connection);
    sqlite3_stmt *puzzle = nullptr;
    sqlite3_stmt *session = nullptr;
    sqlite3_stmt *step = nullptr;
    check(sqlite3_prepare_v2(connection,
              "INSERT INTO Puzzle (contentHash, sourceID, title, publishDate, dateAdded, localFileName, percentComplete, lastModifiedDate)"
              " VALUES (?, ?, 'A Puzzle', ?, 700000000.0, 'Morning Grid (1-5-26).vantrel', 0.5, 700000000.0)",
              -1, &puzzle, nullptr),
        connection);
    // Without a column list the values have to match the table's columns in number and order.
    check(sqlite3_prepare_v2(connection, "INSERT INTO Session VALUES (?, ?, 700000000.0, 700000100.0, 60.0)", -1, &session, nullptr), connection);
    check(sqlite3_prepare_v2(
              connection, "INSERT INTO Step (sessionID, stepIndex, stepData, timestamp, uploadState) VALUES (?, ?, 'c3,4:QU', ?, 1)", -1, &step, nullptr),
        connection);
    for (int p = 0; p < PuzzleCount; ++p) {
        const QByteArray hash = contentHash(p).toUtf8();
        // Parameters count the question marks, not the columns: the third is publishDate because
        // the title is a literal. TRANSIENT makes SQLite copy the text; STATIC is enough for
        // literals, which outlive the statement.
        sqlite3_bind_text(puzzle, 1, hash.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(puzzle, 2, p % 2 ? "SOURCE-1" : "SOURCE-2", -1, SQLITE_STATIC);
        sqlite3_bind_int(puzzle, 3, 730000 + p);
        check(sqlite3_step(puzzle), connection);
        sqlite3_reset(puzzle);
        for (int s = 0; s < SessionsPerPuzzle; ++s) {
            const QByteArray sessionID = (u"session-%1-%2"_s.arg(p).arg(s)).toUtf8();
            sqlite3_bind_text(session, 1, sessionID.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(session, 2, hash.constData(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(session), connection);
            sqlite3_reset(session);
            for (int i = 0; i < StepsPerSession; ++i) {
                sqlite3_bind_text(step, 1, sessionID.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(step, 2, i);
                sqlite3_bind_double(step, 3, 700000000.0 + i);
                check(sqlite3_step(step), connection);
                sqlite3_reset(step);
            }
        }
    }
    // Statements go before the connection: sqlite3_close refuses to close while any is left.
    sqlite3_finalize(puzzle);
    sqlite3_finalize(session);
    sqlite3_finalize(step);
    check(sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr), connection);
    sqlite3_close(connection);
}

// One library for every benchmark of the run.
const QUrl &libraryDatabase()
{
    static QTemporaryDir dir;
    // Built on the first call, which both benchmarks make before their loops, so it is not timed.
    // The initialiser needs dir, which therefore comes first and removes the folder at exit.
    static const QUrl url = [] {
        const QUrl databaseURL = QUrl::fromLocalFile(dir.filePath(u"Puzzles.db"_s));
        (void)PuzzleDatabase::open(databaseURL); // the current schema
        fill(databaseURL.toLocalFile());
        return databaseURL;
    }();
    return url;
}

void BM_OpenUpToDateLibraryDatabase(benchmark::State &state)
{
    const QUrl &url = libraryDatabase();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::shared_ptr<PuzzleDatabase> database = PuzzleDatabase::open(url);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        benchmark::DoNotOptimize(database.get());
        database.reset(); // closing is not part of the start-up
    }
    state.counters["steps"] = double(PuzzleCount) * SessionsPerPuzzle * StepsPerSession;
}
// Manual time makes the library count the seconds given to SetIterationTime, which leaves out the
// reset.
BENCHMARK(BM_OpenUpToDateLibraryDatabase)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InsertTenThousandSteps(benchmark::State &state)
{
    const std::shared_ptr<PuzzleDatabase> database = PuzzleDatabase::open(libraryDatabase());
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // run is already incremented when the hash is made: the first pass stores bench-session-0
        // under puzzle 1.
        const QString sessionID = u"bench-session-%1"_s.arg(run++);
        database->insertSession(SessionRecord {sessionID, contentHash(run % PuzzleCount), {}, {}, 0.0});
        QList<StepRecord> steps;
        steps.reserve(10000);
        // The squares repeat every 225 steps while the index keeps rising: step 16 is c1,1 and
        // step 225 is c0,0 again.
        for (int i = 0; i < 10000; ++i)
            steps.append(
                StepRecord {std::nullopt, sessionID, i, u"c%1,%2:AB"_s.arg(i % 15).arg(i / 15 % 15), platform::Date::fromSecondsSinceReferenceDate(i)});
        state.ResumeTiming();
        database->insertSteps(steps);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
// Wall time, because work done on the database's own thread would not show in this thread's
// processor time.
BENCHMARK(BM_InsertTenThousandSteps)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

// The database's queue is a thread with an event loop, which needs the application object.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return vantrel::bench::runBenchmarks(argc, argv);
}
