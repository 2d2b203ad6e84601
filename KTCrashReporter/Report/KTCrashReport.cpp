/*
 * Turns one ended process's data into a plain-text report and keeps the report files on disk.
 * text() writes a header, the cause, the stacks and modules when there is a capture, and last the
 * console log, for which consoleLogSince() cuts out the piece to show. folderAndName() and
 * fileName() give the folder, name and file name that save() needs; save() then writes the file
 * and removes surplus older ones. The date layout in fileName() and the filter in save() depend on
 * each other, so they must change together.
 */
#include "KTCrashReport.h"

#include <KTCrashReporter/Logging.h>

#include <KTFoundation/System/KTSystemInformation.h>
#include <Platform/Core/Files/AtomicFile.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/utsname.h>

using namespace Qt::StringLiterals;

namespace
{

QString dateText(const platform::Date &date)
{
    return date.toQDateTime().toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss t"_s);
}

// Pads to 16 digits so that addresses line up in columns: 0x10 becomes 0x0000000000000010.
QString hex(quint64 value)
{
    return u"0x"_s + QString::number(value, 16).rightJustified(16, u'0');
}

QString frameText(int index, const KTCapturedFrame &frame)
{
    QString text = u"%1  %2  "_s.arg(index, 3).arg(hex(frame.address));
    if (!frame.symbol.isEmpty())
        text += frame.symbol + u" + "_s + QString::number(frame.symbolOffset);
    else
        text += u"???"_s;
    if (!frame.module.isEmpty())
        text += u"  (%1 + 0x%2)"_s.arg(QFileInfo(frame.module).fileName(), QString::number(frame.moduleOffset, 16));
    if (!frame.file.isEmpty())
        text += u"  %1:%2"_s.arg(frame.file).arg(frame.line);
    return text;
}

} // namespace

QString KTCrashReport::text() const
{
    QString out;
    const auto line = [&out](const QString &text) { out += text + u'\n'; };
    line(u"Application:   "_s + name);
    line(u"Version:       "_s + version);
    line(u"Process:       "_s + QString::number(pid));
    line(u"Executable:    "_s + executablePath);
    line(u"Company:       "_s + company);
    line(u"Launched:      "_s + dateText(launchDate));
    line(u"Ended:         "_s + dateText(endDate));
    line(u"System:        "_s + ktCrashReportSystemDescription());
    line({});
    if (capture && capture->signal) {
        const KTCrashSignalFrame &signal = *capture->signal;
        line(u"Cause:         %1 (%2)"_s.arg(ktSignalName(signal.signal), ktSignalCodeDescription(signal.signal, signal.code)));
        line(u"Fault address: "_s + hex(signal.faultAddress));
        if (!capture->faultLocation.isEmpty())
            line(u"Fault at:      "_s + capture->faultLocation);
        line(u"Crashed thread: "_s + QString::number(signal.threadID));
    } else {
        line(u"Cause:         ended without quitting; no fatal signal was caught (it may have been killed)"_s);
    }
    // Tested apart from the signal, because a capture may hold threads, modules or a failure text
    // without one.
    if (capture) {
        if (!capture->failure.isEmpty()) {
            line({});
            line(u"Backtrace:     "_s + capture->failure);
        }
        for (const KTCapturedThread &thread : capture->threads) {
            line({});
            line(u"Thread %1%2%3:"_s.arg(thread.threadID)
                     .arg(thread.name.isEmpty() ? QString() : u" \u201c"_s + thread.name + u"\u201d"_s)
                     .arg(thread.crashed ? u" (crashed)"_s : QString()));
            for (size_t index = 0; index < thread.frames.size(); ++index)
                line(frameText(int(index), thread.frames[index]));
        }
        if (!capture->modules.empty()) {
            line({});
            line(u"Modules:"_s);
            for (const KTCapturedModule &module : capture->modules)
                line(u"%1 - %2  %3  %4"_s.arg(hex(module.start), hex(module.end), module.buildID.isEmpty() ? u"(no build ID)"_s : module.buildID, module.path));
        }
    }
    line({});
    line(u"Console log since launch:"_s);
    out += QString::fromUtf8(consoleLog);
    // An empty log adds nothing here, as the heading before it already ended with a newline.
    if (!out.endsWith(u'\n'))
        out += u'\n';
    return out;
}

QString ktCrashReportSystemDescription()
{
    utsname names {};
    const QString machine = ::uname(&names) == 0 ? QString::fromUtf8(names.machine) : QString();
    return u"%1 %2, kernel %3, %4"_s.arg(KTSystemInformation::platformIdentifier(), KTSystemInformation::userFriendlySystemVersion().value_or(QString()),
        KTSystemInformation::kernelRelease(), machine);
}

std::pair<QString, QString> KTCrashReportFiles::folderAndName(const QString &consoleLogPath, const QString &fallbackSupportFolder, const QString &fallbackName)
{
    // Two steps up from the file: /data/Vantrel/Logs/Console.log gives the folder
    // /data/Vantrel/Crash Reports and the name Vantrel.
    if (!consoleLogPath.isEmpty()) {
        // <support>/Logs/Console.log
        const QDir support = QFileInfo(QFileInfo(consoleLogPath).absolutePath()).absolutePath();
        return {support.filePath(u"Crash Reports"_s), support.dirName()};
    }
    return {QDir(fallbackSupportFolder).filePath(u"Crash Reports"_s), fallbackName};
}

// The date runs from year to second with leading zeros, so sorting the names as text sorts them by
// date.
QString KTCrashReportFiles::fileName(const QString &name, const platform::Date &date, qint64 pid)
{
    return u"%1_%2_%3.crash"_s.arg(name, date.toQDateTime().toLocalTime().toString(u"yyyy-MM-dd-HHmmss"_s)).arg(pid);
}

std::optional<QString> KTCrashReportFiles::save(const QString &folder, const QString &name, const QString &fileName, const QString &text)
{
    const QByteArray native = QFile::encodeName(folder);
    // Only a folder made here gets mode 0700; one that already exists keeps its own.
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) {
            qCWarning(lcKTCrashReporter).noquote() << "Could not create the crash reports folder" << folder;
            return std::nullopt;
        }
        ::chmod(native.constData(), 0700);
    }
    const QString path = QDir(folder).filePath(fileName);
    if (const auto error = platform::writeFileAtomically(
            QFile::encodeName(path).toStdString(), text.toUtf8(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)) {
        qCWarning(lcKTCrashReporter).noquote() << "Could not write the crash report" << path << ":" << error->localizedDescription();
        return std::nullopt;
    }
    // The file names sort by date within one name: keep the newest.
    QStringList reports = QDir(folder).entryList({name + u"_*.crash"_s}, QDir::Files, QDir::Name);
    // The pattern for Vantrel also matches Vantrel_Beta_2026-03-04-050607_7.crash. A date of 17
    // characters has to follow the name, with a dash at index 10 between day and time; index 10 of
    // Beta_2026-03-04 is a 0, so that report is neither counted nor removed.
    reports.removeIf([&](const QString &report) {
        const QString middle = report.mid(name.size() + 1);
        return middle.size() < 17 || middle.at(10) != u'-';
    });
    // The oldest name comes first. Taking it off the list even when its file cannot be removed
    // keeps the loop finite.
    while (reports.size() > KeptReportsPerName)
        QFile::remove(QDir(folder).filePath(reports.takeFirst()));
    return path;
}

QByteArray KTCrashReportFiles::consoleLogSince(const QString &path, qint64 offset, qint64 limit)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const qint64 length = file.size();
    qint64 start = offset <= length ? offset : 0;
    bool atLineStart = start == 0;
    // Keeps the newest bytes: with length 1000, offset 200 and limit 300, the 800 new bytes are
    // too many, so start moves to 700, which may lie inside a line.
    if (length - start > limit) {
        start = length - limit;
        atLineStart = false;
    }
    if (!file.seek(start))
        return {};
    QByteArray bytes = file.read(length - start);
    if (!atLineStart && start > 0) {
        // Begin at the first line start inside the piece, unless the byte before it ended a line.
        file.seek(start - 1);
        const QByteArray before = file.read(1);
        if (before != "\n") {
            // A piece without a newline is the middle or tail of one long line, and nothing of it
            // is returned.
            const qsizetype lineEnd = bytes.indexOf('\n');
            bytes = lineEnd < 0 ? QByteArray() : bytes.mid(lineEnd + 1);
        }
    }
    return bytes;
}
