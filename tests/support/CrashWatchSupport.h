#pragma once

// What the tests of the crash reporter's watch share: waiting for other processes and sockets, reading the
// system's socket table and process list.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QString>

namespace vantrel::test
{

/** Runs the event loop until \a done holds; false after \a milliseconds (a peer that never answers). */
template<typename Predicate>
bool processEventsUntil(Predicate done, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/**
 * Sockets bound to the abstract name \a name in the system's table: the listening one, and one more for each
 * connection made to it. Two or more once a watchdog has looked the application's port up.
 */
inline int abstractSocketsNamed(const QString &name)
{
    const QByteArray table = fileContents(QStringLiteral("/proc/net/unix"));
    const QByteArray needle = ' ' + ('@' + name.toUtf8()) + '\n';
    int count = 0;
    for (qsizetype at = table.indexOf(needle); at >= 0; at = table.indexOf(needle, at + 1))
        ++count;
    return count;
}

/** Whether process \a pid has ended (gone, or a zombie its new parent has not collected yet). */
inline bool processHasEnded(qint64 pid)
{
    const QByteArray stat = fileContents(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return stat.isEmpty() || (close > 0 && stat.mid(close + 2, 1) == "Z");
}

/** The live process whose command line holds "-pidToWatch <pid>": the watchdog of \a pid, or 0. */
inline qint64 watchdogWatching(qint64 pid)
{
    const QByteArray wanted = "-pidToWatch" + QByteArray(1, '\0') + QByteArray::number(pid) + '\0';
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        if (number && fileContents(QStringLiteral("/proc/%1/cmdline").arg(candidate)).contains(wanted) && !processHasEnded(candidate))
            return candidate;
    }
    return 0;
}

} // namespace vantrel::test
