// The real watchdog program watching a small program that crashes, is killed, is traced or quits.

#include <KTCrashReporter/Ports/KTMessagePort.h>

#include <tests/support/CrashWatchSupport.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using vantrel::test::processEventsUntil;

namespace
{

// The helper programs are expected next to the test program, whatever the working directory is.
QString programPath(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

/** A program started with fork and exec (not QProcess: a test traces one of them, and waits for it itself). */
struct ProgramRun
{
    pid_t pid = -1;
    // The write end of the program's standard input; the test writes to it to let the program go
    // on, and closes it at the end.
    int input = -1;
    QString outputPath;
};

// Prepares everything that allocates memory before the fork, so the child only opens, duplicates
// and executes. Should execve() fail, the child exits with 127, which the tests then see as its
// status.
ProgramRun spawn(const QString &program, const QStringList &arguments, const QStringList &environment, const QString &outputPath)
{
    std::vector<std::string> storage {QFile::encodeName(program).toStdString()};
    for (const QString &argument : arguments)
        storage.push_back(argument.toStdString());
    std::vector<std::string> environmentStorage;
    for (const QString &entry : environment)
        environmentStorage.push_back(entry.toStdString());
    // The pointers lead into the strings of storage, so they are taken only once that vector has
    // stopped growing; a reallocation would leave them dangling. execve() needs the closing null
    // in both lists.
    std::vector<char *> argv;
    for (std::string &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &entry : environmentStorage)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const QByteArray output = QFile::encodeName(outputPath);
    int input[2];
    // Close-on-exec keeps the pipe's own descriptors out of this and later programs, while the
    // copy dup2() makes as standard input stays open. A failure returns a run with pid -1.
    if (::pipe2(input, O_CLOEXEC) < 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(input[0]);
    return {pid, input[1], outputPath};
}

/** The wait status once the program ended, or nothing after \a milliseconds. */
std::optional<int> waitForEnd(pid_t pid, int milliseconds)
{
    int status = 0;
    pid_t ended = 0;
    // With WNOHANG, waitpid() gives 0 while the program runs, its pid once it has ended and -1 on
    // an error. The last two both stop the wait, but only the pid yields a status.
    processEventsUntil([&] { return (ended = ::waitpid(pid, &status, WNOHANG)) != 0; }, milliseconds);
    if (ended != pid)
        return std::nullopt;
    return status;
}

class CrashReporterEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(QDir().mkpath(m_folder.filePath(u"Target/Logs"_s)));
    }

    QString consoleLog() const { return m_folder.filePath(u"Target/Logs/Console.log"_s); }
    QString reportsFolder() const { return m_folder.filePath(u"Target/Crash Reports"_s); }
    QString presentation() const { return m_folder.filePath(u"presented"_s); }

    ProgramRun runTarget(const QString &mode, const QStringList &extra = {})
    {
        QStringList environment;
        for (const QString &entry : QProcessEnvironment::systemEnvironment().toStringList()) {
            // Both variables are dropped from the inherited environment: the first is set anew
            // below, and the second must be present only where a test adds it.
            if (!entry.startsWith(u"ASAN_OPTIONS="_s) && !entry.startsWith(u"DEBUGINFOD_URLS="_s))
                environment.append(entry);
        }
        // The signal reaches the program's own end, not the sanitizer's report; a crashed program's leaks are no news.
        environment << u"ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:handle_abort=0"_s
                    << u"VANTREL_TEST_CRASH_PRESENTATION="_s + presentation() << extra;
        return spawn(programPath(u"CrashReporterTestTarget"_s), {mode, programPath(u"vantrel-crash-reporter"_s), consoleLog()}, environment,
            m_folder.filePath(u"output-"_s + mode));
    }
    /** The watchdog's process identifier once the program has started it. */
    qint64 watchdogOf(const ProgramRun &run)
    {
        QByteArray output;
        // Waits for the whole line, so that a half-written pid is not read.
        processEventsUntil([&] { return (output = vantrel::test::fileContents(run.outputPath)).contains('\n'); }, 30000);
        if (!output.startsWith("launched "))
            return 0;
        std::printf("[          ] %s", output.constData());
        // Skips the nine characters of "launched " and takes the next word: "launched 4321 ..."
        // gives 4321. A word that is no number gives 0, the same as no launch.
        return output.mid(9).split(' ').value(0).toLongLong();
    }
    /** Waits until the watchdog has looked the program's port up: from then on, its end is noticed. */
    bool waitUntilWatched(const ProgramRun &run)
    {
        // The program's listening socket carries the name once, and on Linux the accepted side of
        // a connection carries it too. A count of two therefore means that the watchdog has
        // connected.
        return processEventsUntil([&] { return vantrel::test::abstractSocketsNamed(KTMessagePort::applicationPortName(run.pid)) >= 2; }, 30000);
    }
    /** The text of the report the watchdog presented, once it did. */
    QString presentedReport()
    {
        // The file holds the report's path on its first line and the title on its second; two line
        // ends mean both are complete.
        processEventsUntil([&] { return vantrel::test::fileContents(presentation()).count('\n') >= 2; }, 60000);
        const QList<QByteArray> lines = vantrel::test::fileContents(presentation()).split('\n');
        if (lines.size() < 2)
            return {};
        m_title = QString::fromUtf8(lines.at(1));
        // The report must lie directly in the watched program's folder for crash reports, not in
        // one of the watchdog's own.
        EXPECT_TRUE(QFileInfo(QString::fromUtf8(lines.at(0))).absolutePath() == QFileInfo(reportsFolder()).absoluteFilePath());
        return QString::fromUtf8(vantrel::test::fileContents(QString::fromUtf8(lines.at(0))));
    }
    QString title() const { return m_title; }

private:
    QTemporaryDir m_folder;
    QString m_title;
};

TEST_F(CrashReporterEndToEnd, ACleanEndLeavesNoReport)
{
    // Both ways to finish normally have to announce the quit: returning from main and calling
    // exit().
    for (const QString &mode : {u"return"_s, u"exit"_s}) {
        SCOPED_TRACE(mode.toStdString());
        const ProgramRun run = runTarget(mode);
        const qint64 watchdog = watchdogOf(run);
        ASSERT_GT(watchdog, 0);
        const auto status = waitForEnd(run.pid, 30000);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        QElapsedTimer gone;
        gone.start();
        // The watchdog may still be starting when the program ends at once (a sanitizer build on a busy machine takes
        // seconds to start): it ends as soon as it has looked for the program.
        EXPECT_TRUE(processEventsUntil([&] { return vantrel::test::processHasEnded(watchdog); }, 10000)) << "the watchdog is still there";
        std::printf("[          ] watchdog gone %lld ms after the program's end\n", gone.elapsed());
        // Neither a presented report nor even the folder for reports may have been created.
        EXPECT_FALSE(QFileInfo::exists(presentation()));
        EXPECT_FALSE(QFileInfo::exists(reportsFolder()));
        ::close(run.input);
    }
}

TEST_F(CrashReporterEndToEnd, ASegmentationFaultIsReportedWithTheStacksAndNothingLeavesTheComputer)
{
    // Debug information is never looked up over the network, even when the environment names a server.
    QTcpServer server;
    // Plays the debug information server named in the environment; it only has to notice whether
    // somebody connects.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const ProgramRun run = runTarget(u"wait-then-segv"_s, {u"DEBUGINFOD_URLS=http://127.0.0.1:%1/"_s.arg(server.serverPort())});
    ASSERT_GT(watchdogOf(run), 0);
    // The fault is triggered only after the watchdog has connected, so its start-up time cannot
    // affect the result.
    ASSERT_TRUE(waitUntilWatched(run));
    QElapsedTimer capture;
    capture.start();
    ASSERT_EQ(::write(run.input, "go\n", 3), 3);
    const auto status = waitForEnd(run.pid, 60000);
    std::printf("[          ] from the fault to the program's end: %lld ms\n", capture.elapsed());
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV) << "the program still ends by its signal";
    const QString report = presentedReport();
    ASSERT_FALSE(report.isEmpty());
    EXPECT_EQ(title(), u"Target quit unexpectedly"_s);
    EXPECT_TRUE(report.contains(u"SIGSEGV (address not mapped to object)"_s)) << report.toStdString();
    const qsizetype crashed = report.indexOf(u"(crashed):"_s);
    ASSERT_GE(crashed, 0) << report.toStdString();
    // Cuts out the crashed thread's part, so that the function is not merely found in some other
    // thread. With the heading at 500 and the next thread at 900, mid() takes 400 characters;
    // without a next thread, -1 takes the rest.
    const qsizetype nextThread = report.indexOf(u"\nThread "_s, crashed);
    EXPECT_TRUE(report.mid(crashed, nextThread < 0 ? -1 : nextThread - crashed).contains(u"vantrelTestCrashHere"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"Modules:"_s));
    EXPECT_TRUE(report.contains(u"CrashReporterTestTarget"_s));
    // A module line has the address range, two spaces, a build ID of at least 16 hexadecimal
    // digits, two spaces and the path.
    EXPECT_TRUE(report.contains(QRegularExpression(u"0x[0-9a-f]{16} - 0x[0-9a-f]{16}  [0-9a-f]{16,}  \\S*CrashReporterTestTarget"_s))) << "a build ID";
    // The report quotes the console log, but only what was written after the launch.
    EXPECT_TRUE(report.contains(u"a line written while watched"_s));
    EXPECT_FALSE(report.contains(u"a line from before the launch"_s));
    EXPECT_TRUE(report.contains(u"Target 1.0 (7) - org.example.target"_s));
    // QTcpServer accepts connections in the event loop, so without this turn a connection attempt
    // could go unnoticed by the next check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(server.hasPendingConnections());
    ::close(run.input);
}

TEST_F(CrashReporterEndToEnd, AnAbortIsReported)
{
    // This mode needs no line on its input: it aborts by itself, and the test does not wait for
    // the watchdog to connect first.
    const ProgramRun run = runTarget(u"abort"_s);
    const auto status = waitForEnd(run.pid, 60000);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGABRT);
    const QString report = presentedReport();
    EXPECT_TRUE(report.contains(u"Cause:         SIGABRT"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"(crashed):"_s));
    ::close(run.input);
}

TEST_F(CrashReporterEndToEnd, AKilledProcessIsReportedWithoutStacks)
{
    const ProgramRun run = runTarget(u"wait"_s);
    ASSERT_GT(watchdogOf(run), 0);
    ASSERT_TRUE(waitUntilWatched(run));
    ::kill(run.pid, SIGKILL);
    ASSERT_TRUE(waitForEnd(run.pid, 30000));
    const QString report = presentedReport();
    // SIGKILL cannot be caught, so the program has no chance to record anything, and the watchdog
    // knows only that the port ended without a quit message.
    EXPECT_TRUE(report.contains(u"ended without quitting; no fatal signal was caught (it may have been killed)"_s)) << report.toStdString();
    EXPECT_FALSE(report.contains(u"Thread "_s));
    ::close(run.input);
}

TEST_F(CrashReporterEndToEnd, AProcessTracedByAnotherKeepsItsSignalInTheReport)
{
    const ProgramRun run = runTarget(u"wait-then-segv"_s);
    ASSERT_GT(watchdogOf(run), 0);
    ASSERT_TRUE(waitUntilWatched(run));
    // Linux allows one tracer per process, so while the test holds that place nobody else can
    // attach to read the stacks. PTRACE_SEIZE attaches without stopping the program.
    ASSERT_EQ(::ptrace(PTRACE_SEIZE, run.pid, nullptr, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::write(run.input, "go\n", 3), 3);
    int status = 0;
    // A debugger's part: every signal is passed on, until the program has ended.
    while (::waitpid(run.pid, &status, __WALL) == run.pid && WIFSTOPPED(status)) {
        // The bits above 16 name a ptrace event. For a group stop there is no signal to deliver,
        // so 0 is passed; a plain stop by signal 11 has 0 up there, and 11 is handed back to the
        // program.
        const int signal = (status >> 16) == PTRACE_EVENT_STOP ? 0 : WSTOPSIG(status);
        ::ptrace(PTRACE_CONT, run.pid, nullptr, reinterpret_cast<void *>(quintptr(signal)));
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
    const QString report = presentedReport();
    EXPECT_TRUE(report.contains(u"SIGSEGV"_s)) << report.toStdString();
    // The signal and the fault's address are still reported; only the stacks are lost.
    EXPECT_TRUE(report.contains(u"the backtrace could not be taken"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"Fault at:      "_s));
    ::close(run.input);
}

TEST(CrashReporterProgram, ItEndsAtOnceWhenThereIsNothingToWatch)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        QString logLine;
    } const cases[] = {
        {"no process", {}, u"Fenwary Crash Reporter launched without required target process argument. Quitting..."_s},
        {"a process that vends no port", {u"-pidToWatch"_s, QString::number(::getpid()), u"-useMachMessageMonitoring"_s, u"YES"_s},
            u"Crash reporter failed to connect to host. Did you forget to vend a CFMessagePort from the host?"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        QTemporaryDir data;
        QStringList environment;
        for (const QString &entry : QProcessEnvironment::systemEnvironment().toStringList()) {
            // The data folder is pointed at a temporary one, so the watchdog's log can be read
            // from there and the user's own files stay out of the test.
            if (!entry.startsWith(u"XDG_DATA_HOME="_s) && !entry.startsWith(u"ASAN_OPTIONS="_s))
                environment.append(entry);
        }
        environment << u"XDG_DATA_HOME="_s + data.path() << u"ASAN_OPTIONS=detect_leaks=0"_s;
        QElapsedTimer elapsed;
        elapsed.start();
        const ProgramRun run = spawn(programPath(u"vantrel-crash-reporter"_s), row.arguments, environment, data.filePath(u"output"_s));
        const auto status = waitForEnd(run.pid, 30000);
        std::printf("[          ] %s: ended after %lld ms\n", row.name, elapsed.elapsed());
        ASSERT_TRUE(status);
        // Having nothing to watch is an ordinary end: the reason is in the log, not in the exit
        // status.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        // Its own console log, under its own name.
        const QString log = QString::fromUtf8(vantrel::test::fileContents(data.filePath(u"Fenwary Crash Reporter/Logs/Console.log"_s)));
        EXPECT_TRUE(log.contains(row.logLine)) << log.toStdString();
        ::close(run.input);
    }
}

} // namespace
