// Application start: from the start of main to the end of did-finish-launching, with a 10 MB console log to
// trim and empty plug-in folders. One application object per process, so each run is a child process (this
// program started again with --launch); the child measures its own span and prints it, and the parent reports
// it as the iteration's time. The whole process (exec, libraries, exit) and the making of the application object
// are counters of their own.

#include <KTUIKit/Application/KTApplication.h>
#include <KTUIKit/Application/KTApplicationDelegate.h>

#include <Platform/UI/Application/Application.h>

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

QString s_program;
QString s_consoleLog;

/** Fills the console log with 10 MB of lines like a long-running application's. */
void writeLargeConsoleLog()
{
    QFile log(s_consoleLog);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QByteArray line = "2026-12-16 18:00:00.000 Vantrel[4242] Downloaded “Sunday Stumper” from Puzzle Society in 0.42 s\n";
    QByteArray block;
    while (block.size() < 1 << 20)
        block += line;
    for (int i = 0; i < 10; ++i)
        log.write(block);
    // On disk, as a log written over days is: a just-written file would have the trimming wait for its writeback.
    log.flush();
    ::fsync(log.handle());
}

/** Runs the child once; answers its own measured span in nanoseconds and its output's other lines. */
std::optional<qint64> runChild(QStringList *lines, qint64 *processNanoseconds, const QString &mode = u"--launch"_s)
{
    QProcess child;
    QElapsedTimer wall;
    wall.start();
    child.start(s_program, {mode});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return std::nullopt;
    if (processNanoseconds)
        *processNanoseconds = wall.nsecsElapsed();
    QStringList output = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (output.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 span = output.takeFirst().toLongLong(&ok);
    if (lines)
        *lines = output;
    return ok ? std::optional<qint64>(span) : std::nullopt;
}

void BM_LaunchWithLargeConsoleLog(benchmark::State &state)
{
    double processTotal = 0;
    double applicationTotal = 0;
    qint64 trimmedSize = 0;
    for (auto _ : state) {
        writeLargeConsoleLog();
        qint64 process = 0;
        QStringList lines;
        const std::optional<qint64> span = runChild(&lines, &process);
        if (!span) {
            state.SkipWithError("the launch did not finish");
            return;
        }
        state.SetIterationTime(double(*span) / 1e9);
        processTotal += double(process);
        if (lines.size() > 2)
            applicationTotal += lines.at(2).toDouble();
        trimmedSize = QFileInfo(s_consoleLog).size();
    }
    state.counters["whole_process_ms"] = processTotal / 1e6 / double(state.iterations());
    state.counters["log_bytes_after"] = double(trimmedSize);
    // Of the measured span: making the application object (the console log is trimmed there).
    state.counters["application_object_ms"] = applicationTotal / 1e6 / double(state.iterations());
}
BENCHMARK(BM_LaunchWithLargeConsoleLog)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

/** For comparison: a plain QApplication made and nothing else, the floor the kit's launch stands on. */
void BM_PlainApplicationObject(benchmark::State &state)
{
    for (auto _ : state) {
        const std::optional<qint64> span = runChild(nullptr, nullptr, u"--plain"_s);
        if (!span) {
            state.SkipWithError("the plain application did not start");
            return;
        }
        state.SetIterationTime(double(*span) / 1e9);
    }
}
BENCHMARK(BM_PlainApplicationObject)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

/** The child: the application, a plain kit delegate, and the launch up to the end of did-finish-launching. */
int launchChild(int argc, char **argv, std::chrono::steady_clock::time_point start)
{
    KTApplication app(argc, argv);
    const auto made = std::chrono::steady_clock::now() - start;
    KTApplicationDelegate delegate;
    platform::Application::setDelegate(&delegate);
    app.finishLaunching();
    const auto span = std::chrono::steady_clock::now() - start;
    std::printf("%lld\n%s\n%s\n%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(span).count()),
        qPrintable(app.pathForConsoleLoggingToAppSupportFolder()), qPrintable(delegate.userPlugInsFolderPath()),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(made).count()));
    std::fflush(stdout);
    platform::Application::setDelegate(nullptr);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const auto start = std::chrono::steady_clock::now();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], "--launch") == 0)
        return launchChild(argc, argv, start);
    if (argc > 1 && std::strcmp(argv[1], "--plain") == 0) {
        QApplication plain(argc, argv);
        const auto span = std::chrono::steady_clock::now() - start;
        std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(span).count()));
        return 0;
    }

    // Every run shares one private home, so the console log and the plug-in folders are the benchmark's own.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString path = home.path() + u'/' + QString::fromLatin1(variable);
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }
    qputenv("HOME", QFile::encodeName(home.path()));

    QCoreApplication app(argc, argv);
    s_program = QCoreApplication::applicationFilePath();
    // A first run makes the folders and names the log and the user's plug-in folder.
    QStringList paths;
    if (!runChild(&paths, nullptr) || paths.size() < 2) {
        std::fprintf(stderr, "the first launch failed\n");
        return 1;
    }
    s_consoleLog = paths.at(0);
    QDir().mkpath(paths.at(1));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
