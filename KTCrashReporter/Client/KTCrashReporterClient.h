#pragma once

#include <KTCrashReporter/ktcrashreporter_export.h>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

/**
 * The application side of crash reporting. launch() vends the application's message port, starts the watchdog
 * program watching this process, and catches fatal signals: the first thread that faults writes one frame to
 * the watchdog, waits (at most 20 seconds) while the watchdog reads the stacks, then lets the signal end the
 * process as it would have. A clean quit is announced on the watchdog's port at the application's
 * aboutToQuit, or at exit() for a process that never ran its event loop.
 */
class KTCRASHREPORTER_EXPORT KTCrashReporterClient
{
public:
    struct Configuration
    {
        /** The watchdog program. */
        QString watchdogPath;
        QString companyName;
        std::optional<QUrl> serverPostURL;
        QString targetBundlePath;
        QString consoleLogPath;
        /** Handed to the report: the application's version text. */
        QString userInfo;
    };

    /** Seconds the faulting thread waits for the watchdog's acknowledgement. */
    static constexpr int AcknowledgementTimeoutSeconds = 20;

    KTCrashReporterClient() = delete;

    /**
     * Starts watching this process: vends the port and catches the signals at once, and starts the watchdog on a
     * thread of its own. Once per process; answers false (after a log line) when there is no watchdog program or
     * the port cannot be vended, and then catches nothing.
     */
    static bool launch(const Configuration &configuration);
    /** The watchdog's process identifier, or 0 until it has been started. */
    static qint64 watchdogPID();
    /**
     * Tells the watchdog that this process quits cleanly: once, finishing the write before it returns (at most
     * one second). Nothing before launch().
     */
    static void announceCleanQuit();
    /** The watchdog's command line for \a configuration and process \a pid (the program not included). */
    static QStringList watchdogArguments(const Configuration &configuration, qint64 pid);
};
