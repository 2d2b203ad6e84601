// The real `vantrel` program from the start of its process until its welcome window has painted (offscreen), with
// an empty library and with one of 3,000 puzzles and 1.2 million solving steps (about ten years of daily solving,
// some 136 MB), made with SQL in a private home that is kept beside this program for later runs. The three kinds of
// launch alternate within each iteration, so that a machine shared with other work slows them alike:
//   empty      the empty library, after a clean quit;
//   large      the large library, after a clean quit (the database's check waits for the background);
//   unclean    the large library after an end without a clean quit (the whole file is checked first).
// The iteration's time is the large library's; the counters give each kind's median in milliseconds and the
// ratios of the large library's medians to the empty one's. Goal: large_ratio at most 1.5.

#include "BenchmarkSupport.h"
#include "ProgramHomeSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cstdio>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

constexpr int PuzzleCount = 3000;
constexpr int StepsPerPuzzle = 400;

struct Home
{
    QString root;
    QProcessEnvironment environment;
    QString databasePath;
};

/** Milliseconds from the start of the program until its welcome window painted; nothing when it never did. */
std::optional<double> launchUntilWelcomePaint(const Home &home, bool afterCleanQuit)
{
    // The measuring hook ends the program at once, without the quit that leaves this marker: it stands for the
    // clean quit of the launch before (or its absence).
    const QString marker = home.databasePath + u"-clean-quit"_s;
    if (afterCleanQuit) {
        QFile file(marker);
        if (!file.open(QIODevice::WriteOnly))
            return std::nullopt;
    } else {
        QFile::remove(marker);
    }
    QFile::remove(home.root + u"/XDG_DATA_HOME/Vantrel/Saved State/Windows.plist"_s);
    QProcess program;
    program.setProcessEnvironment(home.environment);
    program.setWorkingDirectory(home.root);
    QElapsedTimer wall;
    wall.start();
    program.start(QStringLiteral(VANTREL_PROGRAM), {});
    bool painted = false;
    while (!painted && program.waitForReadyRead(60000))
        painted = program.readAllStandardOutput().contains("welcome painted");
    const double elapsed = double(wall.nsecsElapsed()) / 1e6;
    program.waitForFinished(10000);
    if (!painted)
        return std::nullopt;
    return elapsed;
}

/** The home's database, after a first launch of the program made it. */
QString findDatabase(const QString &root)
{
    QDirIterator it(root + u"/XDG_DATA_HOME"_s, {u"Puzzles.db"_s}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

bool execute(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

/** Puzzles, one session each and its steps, written straight into the program's database. */
bool fillDatabase(const QString &path)
{
    sqlite3 *db = nullptr;
    const bool opened = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK;
    const auto close = qScopeGuard([db] { sqlite3_close(db); });
    if (!opened || !execute(db, "BEGIN"))
        return false;
    sqlite3_stmt *puzzle = nullptr;
    sqlite3_stmt *session = nullptr;
    sqlite3_stmt *step = nullptr;
    const auto finalize = qScopeGuard([&] {
        sqlite3_finalize(puzzle);
        sqlite3_finalize(session);
        sqlite3_finalize(step);
    });
    if (sqlite3_prepare_v2(db,
            "INSERT INTO Puzzle (contentHash, sourceID, title, author, publishDate, dateAdded, localFileName, percentComplete, isCompleted, "
            "lastModifiedDate) VALUES (?1, 'generated-daily', ?2, 'A. Constructor', ?3, 700000000, ?4, 1.0, 1, 700000000)",
            -1, &puzzle, nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v2(db, "INSERT INTO Session (sessionID, puzzleContentHash, startDate, lastModifiedDate, elapsedTime) VALUES (?1, ?2, ?3, ?3, 900)",
               -1, &session, nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v2(db, "INSERT INTO Step (sessionID, stepIndex, stepData, timestamp, uploadState) VALUES (?1, ?2, ?3, ?4, 2)", -1, &step, nullptr)
            != SQLITE_OK)
        return false;
    for (int i = 0; i < PuzzleCount; ++i) {
        const QByteArray hash = QByteArray::number(i).rightJustified(64, '0');
        const QByteArray sessionID = "session-" + QByteArray::number(i).rightJustified(8, '0');
        const double start = 400000000.0 + i * 86400.0;
        sqlite3_bind_text(puzzle, 1, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
        const QByteArray title = "Daily Puzzle " + QByteArray::number(i);
        sqlite3_bind_text(puzzle, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(puzzle, 3, 733000 + i);
        const QByteArray file = "Generated Daily " + QByteArray::number(i) + ".vantrel";
        sqlite3_bind_text(puzzle, 4, file.constData(), int(file.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(session, 1, sessionID.constData(), int(sessionID.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(session, 2, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(session, 3, start);
        if (sqlite3_step(puzzle) != SQLITE_DONE || sqlite3_step(session) != SQLITE_DONE)
            return false;
        sqlite3_reset(puzzle);
        sqlite3_reset(session);
        for (int s = 0; s < StepsPerPuzzle; ++s) {
            const QByteArray data = "c" + QByteArray::number(s % 15) + ',' + QByteArray::number(s / 15 % 15) + ':' + char('A' + s % 26);
            sqlite3_bind_text(step, 1, sessionID.constData(), int(sessionID.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(step, 2, s);
            sqlite3_bind_text(step, 3, data.constData(), int(data.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(step, 4, start + s * 2.0);
            if (sqlite3_step(step) != SQLITE_DONE)
                return false;
            sqlite3_reset(step);
        }
    }
    return execute(db, "COMMIT") && execute(db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

/**
 * A home beside this program ("LargeLibraryLaunchHomes/<name>"), made by a first launch of the program and, for
 * the large library, filled with SQL; kept for later runs once "complete" is written.
 */
std::optional<Home> makeHome(const QString &name, bool large)
{
    Home home;
    home.root = QDir::cleanPath(QCoreApplication::applicationDirPath() + u"/../LargeLibraryLaunchHomes/"_s + name);
    const QString complete = home.root + u"/complete"_s;
    if (!QFile::exists(complete))
        QDir(home.root).removeRecursively();
    home.environment = vantrel::bench::privateHomeEnvironment(home.root);
    home.environment.insert(u"VANTREL_EXIT_AFTER_WELCOME_PAINT"_s, u"1"_s);
    if (QFile::exists(complete)) {
        home.databasePath = findDatabase(home.root);
        return home.databasePath.isEmpty() ? std::nullopt : std::optional(home);
    }
    // The first launch brings the empty library in and makes the database.
    if (!launchUntilWelcomePaint(home, false))
        return std::nullopt;
    home.databasePath = findDatabase(home.root);
    if (home.databasePath.isEmpty() || (large && !fillDatabase(home.databasePath)))
        return std::nullopt;
    std::fprintf(stderr, "library home %s: %lld bytes of database\n", qPrintable(home.root), QFileInfo(home.databasePath).size());
    QFile marker(complete);
    if (!marker.open(QIODevice::WriteOnly))
        return std::nullopt;
    return home;
}

double median(std::vector<double> values)
{
    return vantrel::bench::percentile(std::move(values), 0.5);
}

void BM_WelcomePaintWithLargeLibrary(benchmark::State &state)
{
    const std::optional<Home> empty = makeHome(u"empty"_s, false);
    const std::optional<Home> large = makeHome(u"large"_s, true);
    if (!empty || !large) {
        state.SkipWithError("the library homes could not be made");
        return;
    }
    // One launch of each first: the files the program reads are in the page cache for all of them.
    if (!launchUntilWelcomePaint(*empty, true) || !launchUntilWelcomePaint(*large, true) || !launchUntilWelcomePaint(*large, false)) {
        state.SkipWithError("the welcome window did not paint");
        return;
    }
    std::vector<double> emptyTimes, largeTimes, uncleanTimes;
    for (auto _ : state) {
        const std::optional<double> emptyTime = launchUntilWelcomePaint(*empty, true);
        const std::optional<double> largeTime = launchUntilWelcomePaint(*large, true);
        const std::optional<double> uncleanTime = launchUntilWelcomePaint(*large, false);
        if (!emptyTime || !largeTime || !uncleanTime) {
            state.SkipWithError("the welcome window did not paint");
            return;
        }
        emptyTimes.push_back(*emptyTime);
        largeTimes.push_back(*largeTime);
        uncleanTimes.push_back(*uncleanTime);
        state.SetIterationTime(*largeTime / 1000.0);
    }
    state.counters["empty_ms"] = median(emptyTimes);
    state.counters["large_ms"] = median(largeTimes);
    state.counters["unclean_ms"] = median(uncleanTimes);
    state.counters["large_ratio"] = median(largeTimes) / median(emptyTimes);
    state.counters["unclean_ratio"] = median(uncleanTimes) / median(emptyTimes);
}
BENCHMARK(BM_WelcomePaintWithLargeLibrary)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return vantrel::bench::runBenchmarks(argc, argv);
}
