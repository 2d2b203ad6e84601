/*
 * Watches one process through a pidfd, which becomes readable when the process ends, and then
 * calls the handler once with the pid and executable path.
 */
#include "KTProcessTerminationMonitor.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

KTProcessTerminationMonitor::KTProcessTerminationMonitor(qint64 pid, Handler handler, QObject *parent)
    : QObject(parent)
    , m_pid(pid)
    , m_path(QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(pid)))
    , m_handler(std::move(handler))
{
    m_fd = pid > 0 ? int(::syscall(SYS_pidfd_open, pid_t(pid), 0)) : -1;
    if (m_fd < 0) {
        // Deferred to the event loop, so the handler does not run inside the constructor.
        QTimer::singleShot(0, this, [this] { announce(); });
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { announce(); });
}

KTProcessTerminationMonitor::~KTProcessTerminationMonitor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void KTProcessTerminationMonitor::announce()
{
    // The pidfd stays readable after the process ends, so an enabled notifier would fire again on
    // each turn.
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (auto handler = std::exchange(m_handler, nullptr))
        handler({{ProcessIdentifierKey, m_pid}, {ApplicationPathKey, m_path}});
}
