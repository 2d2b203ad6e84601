#include "KTConsoleLog.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

QByteArray ktKeptConsoleLogBytes(const QByteArray &tail, qint64 fileLength)
{
    if (fileLength <= KTConsoleLogKeptLength)
        return tail;
    const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    qsizetype index = 0;
    while (index < tail.size() && !isBreak(tail.at(index)))
        ++index;
    while (index < tail.size() && isBreak(tail.at(index)))
        ++index;
    return tail.mid(index);
}

void ktTrimConsoleLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const qint64 length = file.size();
    if (length <= KTConsoleLogKeptLength)
        return;
    if (!file.seek(length - KTConsoleLogKeptLength))
        return;
    const QByteArray tail = file.read(KTConsoleLogKeptLength);
    file.close();
    if (tail.size() != KTConsoleLogKeptLength)
        return;
    const QByteArray kept = ktKeptConsoleLogBytes(tail, length);
    // Rewritten in place: the log is a convenience, and other processes may hold it open for appending.
    QFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(kept);
}

bool ktRedirectStandardErrorToFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // The log names the files the user opens: for the user's eyes only, also when an older log was not.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    const bool redirected = ::dup2(fd, STDERR_FILENO) >= 0;
    ::close(fd);
    return redirected;
}

QString ktEnableConsoleLoggingInFolder(const QString &logsFolder)
{
    QDir().mkpath(logsFolder);
    const QString path = QDir(logsFolder).filePath(u"Console.log"_s);
    ktTrimConsoleLog(path);
    ktRedirectStandardErrorToFile(path);
    return path;
}
