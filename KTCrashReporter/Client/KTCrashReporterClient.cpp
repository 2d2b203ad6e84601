#include "KTCrashReporterClient.h"

#include <KTCrashReporter/Capture/KTCrashSignal.h>
#include <KTCrashReporter/Logging.h>
#include <KTCrashReporter/Ports/KTMessagePort.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// Everything the signal handler reads is set before the handler is installed, or is atomic.
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
struct sigaction s_previous[NSIG];
std::atomic<int> s_listenFD {-1};
std::atomic<int> s_connectionFD {-1};
std::atomic<pid_t> s_watchdogPID {0};
std::atomic<bool> s_watchdogStartFailed {false};
std::atomic<pid_t> s_capturingThread {0};
std::atomic<bool> s_captureDone {false};
std::atomic<bool> s_launched {false};
std::atomic<bool> s_cleanQuitAnnounced {false};
// The main thread's stack for the handler, so an overflow of its own stack is caught too.
alignas(16) char s_alternateStack[128 * 1024];

long long monotonicMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

void sleepMilliseconds(long milliseconds)
{
    timespec pause {0, milliseconds * 1000000L};
    while (::nanosleep(&pause, &pause) < 0 && errno == EINTR) { }
}

// The connection the watchdog made to the application's port: accepted here, in the handler, the first time
// it is needed. Only a connection the kernel names as the watchdog's counts. A crash soon after launch waits
// for the watchdog, just started, to connect, for as long as it lives (at most WatchdogConnectionTimeout).
constexpr int WatchdogConnectionTimeoutMilliseconds = 10000;

int watchdogConnection()
{
    if (const int fd = s_connectionFD.load(); fd >= 0)
        return fd;
    const int listener = s_listenFD.load();
    if (listener < 0)
        return -1;
    const long long deadline = monotonicMilliseconds() + WatchdogConnectionTimeoutMilliseconds;
    for (;;) {
        // The watchdog is started on another thread: until its process identifier is known, no connection can be
        // told to be its own.
        const pid_t watchdog = s_watchdogPID.load();
        if (watchdog <= 0) {
            if (s_watchdogStartFailed.load() || monotonicMilliseconds() >= deadline)
                return -1;
            sleepMilliseconds(10);
            continue;
        }
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || monotonicMilliseconds() >= deadline || ::kill(watchdog, 0) < 0)
                return -1;
            pollfd waiting {listener, POLLIN, 0};
            ::poll(&waiting, 1, 100);
            continue;
        }
        ucred peer {};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid == s_watchdogPID.load() && peer.uid == ::getuid()) {
            s_connectionFD.store(fd);
            return fd;
        }
        ::close(fd);
    }
}

void sendAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t count = ::send(fd, data, length, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        data += count;
        length -= size_t(count);
    }
}

void waitForAcknowledgement(int fd)
{
    const long long deadline = monotonicMilliseconds() + KTCrashReporterClient::AcknowledgementTimeoutSeconds * 1000LL;
    for (;;) {
        const long long left = deadline - monotonicMilliseconds();
        if (left <= 0)
            return;
        pollfd waiting {fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        char acknowledgement = 0;
        const ssize_t count = ::recv(fd, &acknowledgement, 1, 0);
        if (count < 0 && errno == EINTR)
            continue;
        return;
    }
}

// Async-signal-safe and nothing else: no allocation, no locks, no Qt.
void onFatalSignal(int signal, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    const pid_t thread = pid_t(::syscall(SYS_gettid));
    pid_t expected = 0;
    if (s_capturingThread.compare_exchange_strong(expected, thread)) {
        if (const int fd = watchdogConnection(); fd >= 0) {
            KTCrashSignalFrame frame;
            frame.signal = signal;
            frame.code = info ? info->si_code : 0;
            frame.faultAddress = info ? quint64(reinterpret_cast<quintptr>(info->si_addr)) : 0;
            frame.threadID = thread;
#if defined(__x86_64__)
            if (context) {
                const auto *registers = static_cast<const ucontext_t *>(context);
                frame.instructionPointer = quint64(registers->uc_mcontext.gregs[REG_RIP]);
                frame.stackPointer = quint64(registers->uc_mcontext.gregs[REG_RSP]);
            }
#elif defined(__aarch64__)
            if (context) {
                const auto *registers = static_cast<const ucontext_t *>(context);
                frame.instructionPointer = quint64(registers->uc_mcontext.pc);
                frame.stackPointer = quint64(registers->uc_mcontext.sp);
            }
#else
            (void)context;
#endif
            char bytes[KTMessagePort::HeaderLength + KTCrashSignalFrameLength];
            qToLittleEndian<qint32>(KTCrashSignalFrameIdentifier, bytes);
            qToLittleEndian<quint32>(quint32(KTCrashSignalFrameLength), bytes + 4);
            ktEncodeCrashSignalFrame(frame, bytes + KTMessagePort::HeaderLength);
            sendAll(fd, bytes, sizeof bytes);
            waitForAcknowledgement(fd);
        }
        s_captureDone.store(true);
    } else if (expected != thread) {
        // Another thread is being captured: this one waits for that, then ends the process its own way.
        const long long deadline = monotonicMilliseconds() + (KTCrashReporterClient::AcknowledgementTimeoutSeconds + 5) * 1000LL;
        while (!s_captureDone.load() && monotonicMilliseconds() < deadline)
            sleepMilliseconds(10);
    }
    ::sigaction(signal, &s_previous[signal], nullptr);
    // A fault the processor raised happens again when the handler returns, now under the previous
    // disposition; a signal that was sent, or one whose instruction would not run again, is raised anew.
    const bool repeats = (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE) && info && info->si_code > 0;
    if (!repeats)
        ::syscall(SYS_tgkill, ::getpid(), thread, signal);
    errno = savedErrno;
}

void installSignalHandlers()
{
    stack_t stack {};
    stack.ss_sp = s_alternateStack;
    stack.ss_size = sizeof s_alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action
    {
    };
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : FatalSignals)
        ::sigaction(signal, &action, &s_previous[signal]);
}

void announceAtExit()
{
    KTCrashReporterClient::announceCleanQuit();
}

// Starts the watchdog as a grandchild: never this process's child (no zombie, and this process's end does not
// take it along), yet in its session and process group, so a terminal's Ctrl+C ends both.
pid_t startDetached(const QString &program, const QStringList &arguments)
{
    std::vector<std::string> storage;
    storage.push_back(QFile::encodeName(program).toStdString());
    for (const QString &argument : arguments)
        storage.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (std::string &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) < 0)
        return -1;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return -1;
    }
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ssize_t ignored = ::write(channel[1], &grandchild, sizeof grandchild);
        (void)ignored;
        ::_exit(0);
    }
    ::close(channel[1]);
    pid_t grandchild = -1;
    ssize_t count;
    do
        count = ::read(channel[0], &grandchild, sizeof grandchild);
    while (count < 0 && errno == EINTR);
    ::close(channel[0]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    return count == sizeof grandchild ? grandchild : -1;
}

} // namespace

QStringList KTCrashReporterClient::watchdogArguments(const Configuration &configuration, qint64 pid)
{
    QStringList arguments {u"-pidToWatch"_s, QString::number(pid), u"-company"_s, configuration.companyName};
    if (configuration.serverPostURL)
        arguments << u"-serverPostURL"_s << configuration.serverPostURL->toString();
    arguments << u"-targetBundlePath"_s << configuration.targetBundlePath << u"-targetConsoleLogFile"_s << configuration.consoleLogPath << u"-userInfo"_s
              << configuration.userInfo << u"-useMachMessageMonitoring"_s << u"YES"_s;
    return arguments;
}

bool KTCrashReporterClient::launch(const Configuration &configuration)
{
    if (s_launched.exchange(true))
        return false;
    const QFileInfo watchdog(configuration.watchdogPath);
    if (!watchdog.isFile() || !watchdog.isExecutable()) {
        qCWarning(lcKTCrashReporter).noquote() << "No crash reporter at" << configuration.watchdogPath << "; crashes are not reported";
        return false;
    }
    const qint64 pid = ::getpid();
    const int listener = KTMessagePort::listenOnPort(KTMessagePort::applicationPortName(pid));
    if (listener < 0) {
        qCWarning(lcKTCrashReporter).noquote() << "Could not vend the crash reporter's port; crashes are not reported";
        return false;
    }
    s_listenFD.store(listener);
    // Copying a large process's page tables for the fork takes long: the watchdog starts on a thread of its own, and
    // the main thread goes on at once.
    std::thread([program = watchdog.absoluteFilePath(), arguments = watchdogArguments(configuration, pid)] {
        const pid_t watchdogPID = startDetached(program, arguments);
        if (watchdogPID <= 0) {
            s_watchdogStartFailed.store(true);
            qCWarning(lcKTCrashReporter).noquote() << "Could not start the crash reporter" << program;
            return;
        }
        // Kernels that allow tracing only of descendants let this one watchdog read the stacks (the setting holds
        // for the whole process, whichever thread makes it).
        ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(watchdogPID), 0, 0, 0);
        s_watchdogPID.store(watchdogPID);
    }).detach();
    installSignalHandlers();
    std::atexit(announceAtExit);
    if (QCoreApplication *application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, [] { announceCleanQuit(); });
    return true;
}

qint64 KTCrashReporterClient::watchdogPID()
{
    return s_watchdogPID.load();
}

void KTCrashReporterClient::announceCleanQuit()
{
    if (s_listenFD.load() < 0 || s_cleanQuitAnnounced.exchange(true))
        return;
    const qint64 pid = ::getpid();
    if (KTMessagePort::sendMessage(KTMessagePort::watchdogPortName(pid), qint32(pid), {}, 1000))
        return;
    // The watchdog has no port yet, so it has not looked this process's port up either: withdrawing the port
    // now makes that look-up fail, and the watchdog ends without a report instead of taking this end for a crash.
    const int listener = s_listenFD.exchange(-1);
    ::close(listener);
}
