#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <QString>
#include <QStringList>

/**
 * `vantrel --sync-diagnostics`: prints the sync diagnostics report on standard output and answers the exit code (0).
 * It runs before the single-instance hand-off, shows no window and needs no display; the library's database is
 * read when "Puzzles.db" exists, never created or changed. Syncing runs, as the report says, in the user's running
 * Vantrel when there is one.
 */
class VANTRELAPP_EXPORT SyncDiagnosticsCommand
{
public:
    static inline const QString argument = QStringLiteral("--sync-diagnostics");

    /** Whether the command line asks for the report. */
    static bool isRequested(int argc, char **argv);
    /** Makes the program's core application, prints the report and answers the exit code. */
    static int run(int argc, char **argv);
    /** "<host name>, <operating system's pretty name>, <CPU architecture>". */
    static QString deviceDescription();
};
