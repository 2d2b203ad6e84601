// A small program the watchdog watches in the end-to-end tests: it starts the watchdog as the application does,
// writes to its console log before and after, then ends as its first argument says.
//   crash-reporter-test-target <mode> <watchdog> <console log>
// Modes: "return", "exit", "abort" (at once), "wait" (until killed), "wait-then-segv" (a line on standard input, then a
// line in the log and the fault).

#include <KTCrashReporter/Client/KTCrashReporterClient.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

using namespace Qt::StringLiterals;

// A store to an unmapped page: a plain fault for the processor, not an error the sanitizers stop at first.
extern "C" __attribute__((noinline, no_sanitize("address", "undefined"))) void vantrelTestCrashHere(volatile int *where)
{
    *where = 1;
}

namespace
{
void appendToLog(const QString &path, const char *line)
{
    QFile log(path);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(line);
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const QByteArray mode = argv[1];
    const QString consoleLog = QFile::decodeName(argv[3]);
    appendToLog(consoleLog, "a line from before the launch\n");
    KTCrashReporterClient::Configuration configuration;
    configuration.watchdogPath = QFile::decodeName(argv[2]);
    configuration.companyName = u"Fenwary"_s;
    configuration.targetBundlePath = QFileInfo(QFile::decodeName(argv[0])).absolutePath();
    configuration.consoleLogPath = consoleLog;
    configuration.userInfo = u"Target 1.0 (7) - org.example.target"_s;
    QElapsedTimer launching;
    launching.start();
    if (!KTCrashReporterClient::launch(configuration))
        return 3;
    const qint64 launchNanoseconds = launching.nsecsElapsed();
    appendToLog(consoleLog, "a line from after the launch\n");
    // The watchdog starts on a thread of its own: the tests want to know which process it is.
    while (KTCrashReporterClient::watchdogPID() == 0)
        ::usleep(1000);
    std::printf("launched %lld in %lld us\n", KTCrashReporterClient::watchdogPID(), launchNanoseconds / 1000);
    std::fflush(stdout);

    if (mode == "return")
        return 0;
    if (mode == "exit")
        std::exit(0);
    if (mode == "abort")
        std::abort();
    if (mode == "wait") {
        for (;;)
            ::pause();
    }
    if (mode == "wait-then-segv") {
        char line[16];
        if (std::fgets(line, sizeof line, stdin)) {
            appendToLog(consoleLog, "a line written while watched\n");
            vantrelTestCrashHere(reinterpret_cast<volatile int *>(std::uintptr_t(16)));
        }
    }
    return 4;
}
