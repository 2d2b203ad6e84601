#pragma once

#include <KTCrashReporter/ktcrashreporter_export.h>

#include <QtGlobal>

/** How the watchdog judges the end of a process it was told about. */
class KTCRASHREPORTER_EXPORT KTWatchdogTerminationPolicy
{
public:
    KTWatchdogTerminationPolicy() = delete;

    /** The process that ended is not the watched one. */
    static constexpr int ActionIgnore = 0;
    /** The watched process quit normally (exit status 0). */
    static constexpr int ActionQuitNormally = 1;
    /** The watched process ended with any other status. */
    static constexpr int ActionTerminatedUnexpectedly = 2;

    static int actionWithTerminatedProcessID(qint64 terminatedProcessID, qint64 watchedProcessID, int exitStatus);
};
