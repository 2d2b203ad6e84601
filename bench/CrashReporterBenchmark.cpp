// The crash reporter, both ends:
//  - launchReporter() on the main thread: the real reporter vends its port, catches the signals and hands the
//    watchdog's start to a thread of its own. It launches once per process, so each run is a child process (this
//    program started again with --launch-reporter) that times its own call and prints it. Goal: under 5 ms. How
//    long until the watchdog's process is known, and until it watches, are counters.
//  - The real `vantrel` program sent SIGSEGV once its watchdog watches: from the signal until the program has
//    ended, its stacks captured on the way (goal: under 3 s). Until the report is saved and presented (through the
//    watchdog's test hook, not a window) is a counter.

#include "BenchmarkSupport.h"
#include "ProgramHomeSupport.h"

#include <KTCrashReporter/Client/KTCrashReporterClient.h>
#include <KTCrashReporter/Ports/KTMessagePort.h>
#include <Vantrel/App/WatchdogCrashReporter.h>

#include <tests/support/CrashWatchSupport.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace
{

QString s_program;
QString s_home;

long long nanosecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

/**
 * The child: launches the real reporter, then waits until its watchdog watches and quits cleanly, so the watchdog
 * ends without a report. Prints the call's wall and processor time, and the moments the watchdog was started and
 * watched (all in nanoseconds), and the watchdog's process identifier.
 */
int launchChild(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    WatchdogCrashReporter reporter;
    reporter.setCompanyName(u"Fenwary"_s);
    const double cpuStart = vantrel::bench::threadMicros();
    const auto start = std::chrono::steady_clock::now();
    reporter.launchReporter();
    const long long call = nanosecondsSince(start);
    const double cpu = vantrel::bench::threadMicros() - cpuStart;

    const bool started = vantrel::test::processEventsUntil([] { return KTCrashReporterClient::watchdogPID() != 0; }, 30000);
    const long long watchdogStarted = nanosecondsSince(start);
    const QString port = KTMessagePort::applicationPortName(QCoreApplication::applicationPid());
    const bool watched = started && vantrel::test::processEventsUntil([&] { return vantrel::test::abstractSocketsNamed(port) >= 2; }, 30000);
    const long long watchdogWatched = nanosecondsSince(start);
    std::printf("%lld %lld %lld %lld %lld\n", call, static_cast<long long>(cpu * 1000.0), watchdogStarted, watchdogWatched,
        static_cast<long long>(KTCrashReporterClient::watchdogPID()));
    reporter.announceCleanQuit();
    return watched ? 0 : 1;
}

struct Launch
{
    long long callNanoseconds = 0;
    long long cpuNanoseconds = 0;
    long long startedNanoseconds = 0;
    long long watchedNanoseconds = 0;
    qint64 watchdog = 0;
};

std::optional<Launch> runLaunchChild(const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(s_program, {u"--launch-reporter"_s});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 5)
        return std::nullopt;
    return Launch {fields[0].toLongLong(), fields[1].toLongLong(), fields[2].toLongLong(), fields[3].toLongLong(), fields[4].toLongLong()};
}

void BM_LaunchReporter(benchmark::State &state)
{
    QProcessEnvironment environment = vantrel::bench::privateHomeEnvironment(s_home);
    environment.insert(u"VANTREL_NO_CRASH_REPORTER"_s, u"0"_s);
    // A report of a child would be a fault of the benchmark: answered through the hook, never in a window.
    const QString presentation = s_home + u"/presented-launch"_s;
    environment.insert(u"VANTREL_TEST_CRASH_PRESENTATION"_s, presentation);
    std::vector<double> calls;
    double cpu = 0;
    double started = 0;
    double watched = 0;
    for (auto _ : state) {
        const std::optional<Launch> launch = runLaunchChild(environment);
        if (!launch) {
            state.SkipWithError("the child did not launch a watching watchdog");
            return;
        }
        state.SetIterationTime(double(launch->callNanoseconds) / 1e9);
        calls.push_back(double(launch->callNanoseconds) / 1e6);
        cpu += double(launch->cpuNanoseconds);
        started += double(launch->startedNanoseconds);
        watched += double(launch->watchedNanoseconds);
        // One watchdog at a time: the next child does not share the machine with the last one's.
        vantrel::test::processEventsUntil([&] { return vantrel::test::processHasEnded(launch->watchdog); }, 30000);
    }
    const double runs = double(state.iterations());
    state.counters["p95_ms"] = vantrel::bench::percentile(calls, 0.95);
    state.counters["cpu_ms"] = cpu / 1e6 / runs;
    state.counters["watchdog_started_ms"] = started / 1e6 / runs;
    state.counters["watchdog_watching_ms"] = watched / 1e6 / runs;
    if (QFileInfo::exists(presentation))
        state.SkipWithError("a clean quit left a crash report");
}

void BM_SignalToProgramEnd(benchmark::State &state)
{
    const QString root = s_home + u"/program"_s;
    QProcessEnvironment environment = vantrel::bench::privateHomeEnvironment(root);
    environment.insert(u"VANTREL_NO_CRASH_REPORTER"_s, u"0"_s);
    const QString presentation = root + u"/presented"_s;
    environment.insert(u"VANTREL_TEST_CRASH_PRESENTATION"_s, presentation);
    for (const char *variable : {"VANTREL_TEST_TYPE", "VANTREL_TEST_REPORT", "VANTREL_TEST_QUIT", "VANTREL_SCREENSHOT", "VANTREL_MEASURE_FIRST_PAINT"})
        environment.remove(QString::fromLatin1(variable));
    // A puzzle window open, as when a user's session crashes (the welcome window alone without the fixtures).
    QStringList arguments;
    const QString puzzle = root + u"/test.puz"_s;
    if (QFile::exists(puzzle) || QFile::copy(QStringLiteral(VANTREL_FIXTURES_DIR "/puz/kotwords__test.puz"), puzzle))
        arguments.append(puzzle);
    const QString reports = root + u"/XDG_DATA_HOME/Vantrel/Crash Reports"_s;

    double presented = 0;
    for (auto _ : state) {
        QFile::remove(presentation);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(root);
        program.start(QStringLiteral(VANTREL_PROGRAM), arguments);
        if (!program.waitForStarted()) {
            state.SkipWithError("the program did not start");
            return;
        }
        const qint64 pid = program.processId();
        const QString port = KTMessagePort::applicationPortName(pid);
        if (!vantrel::test::processEventsUntil([&] { return vantrel::test::abstractSocketsNamed(port) >= 2; }, 60000)) {
            state.SkipWithError("the watchdog never watched");
            return;
        }
        const qint64 watchdog = vantrel::test::watchdogWatching(pid);
        // The start's work done, so the capture is measured, not the start's last steps beside it.
        QThread::msleep(1000);

        const auto signalled = std::chrono::steady_clock::now();
        ::kill(pid_t(pid), SIGSEGV);
        const bool ended = program.waitForFinished(60000);
        const long long end = nanosecondsSince(signalled);
        if (!ended || program.exitStatus() != QProcess::CrashExit || program.exitCode() != SIGSEGV) {
            state.SkipWithError("the program did not end by its signal");
            return;
        }
        if (!vantrel::test::processEventsUntil([&] { return vantrel::test::fileContents(presentation).count('\n') >= 2; }, 60000)) {
            state.SkipWithError("no report was presented");
            return;
        }
        presented += double(nanosecondsSince(signalled));
        const QString report = QString::fromUtf8(vantrel::test::fileContents(QString::fromUtf8(vantrel::test::fileContents(presentation).split('\n').at(0))));
        if (!report.contains(u"SIGSEGV"_s) || !report.contains(u"\nThread %1 "_s.arg(pid))) {
            state.SkipWithError("the report lacks the signal or the main thread");
            return;
        }
        state.SetIterationTime(double(end) / 1e9);
        vantrel::test::processEventsUntil([&] { return watchdog == 0 || vantrel::test::processHasEnded(watchdog); }, 30000);
        QDir(reports).removeRecursively();
    }
    state.counters["report_presented_ms"] = presented / 1e6 / double(state.iterations());
}

} // namespace

BENCHMARK(BM_LaunchReporter)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignalToProgramEnd)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--launch-reporter") == 0)
        return launchChild(argc, argv);

    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    s_home = home.path();
    QCoreApplication application(argc, argv);
    s_program = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
