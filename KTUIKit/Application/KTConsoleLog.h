#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QByteArray>
#include <QString>

/**
 * The application's console log: "Logs/Console.log" in the application support folder, trimmed at start-up
 * and then made the process's standard error so that everything logged there lands at its end.
 */

/** How much of the log is kept at most: the last 102400 bytes, from the first line after a line break. */
inline constexpr qint64 KTConsoleLogKeptLength = 102400;

/**
 * What is kept of a log of \a fileLength bytes whose last (at most KTConsoleLogKeptLength) bytes are \a tail:
 * all of it when the log is not longer than the limit; else what follows the first run of line feeds and
 * carriage returns in the tail (nothing when the tail holds no line break or ends in that run).
 */
KTUIKIT_EXPORT QByteArray ktKeptConsoleLogBytes(const QByteArray &tail, qint64 fileLength);
/**
 * Trims the log at \a path as ktKeptConsoleLogBytes() says, reading only its last KTConsoleLogKeptLength
 * bytes. A missing or unreadable file counts as empty; every file error is ignored.
 */
KTUIKIT_EXPORT void ktTrimConsoleLog(const QString &path);
/**
 * Opens \a path for appending (creating it) and only then makes it the process's standard error, so a log
 * that cannot be opened leaves standard error as it was. Answers whether standard error now goes there.
 */
KTUIKIT_EXPORT bool ktRedirectStandardErrorToFile(const QString &path);
/**
 * Creates \a logsFolder, trims "Console.log" in it and redirects standard error there; answers the log's path.
 */
KTUIKIT_EXPORT QString ktEnableConsoleLoggingInFolder(const QString &logsFolder);
