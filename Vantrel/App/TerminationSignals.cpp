#include "TerminationSignals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace
{

Q_LOGGING_CATEGORY(lcTerminationSignals, "vantrel.app.signals")

constexpr int PoliteSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Read by the handler, which may only use async-signal-safe calls and lock-free atomics.
std::atomic<int> s_writeFD {-1};
std::atomic<bool> s_received {false};
int s_readFD = -1;

void onPoliteSignal(int signal)
{
    const int savedErrno = errno;
    if (s_received.exchange(true)) {
        // Asked again while the quit runs: the default end, now. The signal is blocked while this handler runs,
        // so the one raised here arrives as soon as it returns.
        struct sigaction defaultAction
        {
        };
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset(&defaultAction.sa_mask);
        ::sigaction(signal, &defaultAction, nullptr);
        ::raise(signal);
        errno = savedErrno;
        return;
    }
    const unsigned char byte = static_cast<unsigned char>(signal);
    const ssize_t written = ::write(s_writeFD.load(), &byte, 1);
    (void)written;
    errno = savedErrno;
}

void restoreDefaults()
{
    struct sigaction defaultAction
    {
    };
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (const int signal : PoliteSignals)
        ::sigaction(signal, &defaultAction, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_quit(std::move(quit))
{
    if (s_writeFD.load() >= 0) {
        qCWarning(lcTerminationSignals, "The termination signals are handled already");
        return;
    }
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC | O_NONBLOCK) < 0) {
        qCWarning(lcTerminationSignals, "No pipe for the termination signals: they end Vantrel without quitting");
        return;
    }
    s_readFD = channel[0];
    s_writeFD.store(channel[1]);
    s_received.store(false);
    m_notifier = new QSocketNotifier(s_readFD, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);

    struct sigaction action
    {
    };
    action.sa_handler = onPoliteSignal;
    // Interrupted system calls go on: the signal only asks the main thread to quit.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : PoliteSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    restoreDefaults();
    delete m_notifier;
    m_notifier = nullptr;
    ::close(s_writeFD.exchange(-1));
    ::close(s_readFD);
    s_readFD = -1;
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    ssize_t count;
    do
        count = ::read(s_readFD, &byte, 1);
    while (count < 0 && errno == EINTR);
    if (count != 1 || m_receivedSignal)
        return;
    m_receivedSignal = byte;
    qCInfo(lcTerminationSignals, "Quitting on signal %d", int(byte));
    if (m_quit)
        m_quit();
}
