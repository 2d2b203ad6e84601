#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <QObject>

#include <functional>

class QSocketNotifier;

/**
 * Turns the polite ends a process is sent into the Quit command: SIGTERM (kill, the end of a desktop session),
 * SIGINT (Ctrl+C in a terminal) and SIGHUP (its terminal or session gone). The handler only writes the signal to
 * a pipe; the main thread reads it and calls the quit function, so the quit runs as the command does (pending
 * steps written, windows kept for the next launch, the clean end told to the crash watchdog). A second such
 * signal while quitting ends the process at once, as the signal would without this object.
 *
 * One at a time per process; made on the main thread after the application object, which should own it. The
 * signals' default handling comes back when it goes.
 */
class VANTRELAPP_EXPORT TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void()> quit, QObject *parent = nullptr);
    ~TerminationSignals() override;

    /** Whether the handlers are in place (false when a pipe could not be made, or another object holds them). */
    bool isInstalled() const { return m_notifier != nullptr; }
    /** The signal that asked to quit, or 0. */
    int receivedSignal() const { return m_receivedSignal; }

private:
    void readSignal();

    std::function<void()> m_quit;
    QSocketNotifier *m_notifier = nullptr;
    int m_receivedSignal = 0;
};
