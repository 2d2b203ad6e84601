/*
 * Turns the pid and exit status of an ended process into one of three actions, comparing the pid
 * first.
 */
#include "KTWatchdogTerminationPolicy.h"

int KTWatchdogTerminationPolicy::actionWithTerminatedProcessID(qint64 terminatedProcessID, qint64 watchedProcessID, int exitStatus)
{
    if (terminatedProcessID != watchedProcessID)
        return ActionIgnore;
    return exitStatus == 0 ? ActionQuitNormally : ActionTerminatedUnexpectedly;
}
