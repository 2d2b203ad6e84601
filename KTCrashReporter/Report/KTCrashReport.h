#pragma once

#include <KTCrashReporter/ktcrashreporter_export.h>

#include <KTCrashReporter/Capture/KTCrashCapture.h>
#include <Platform/Core/Dates/Date.h>

#include <QByteArray>
#include <QString>

#include <optional>

/** Everything a crash report says about one ended process. */
struct KTCRASHREPORTER_EXPORT KTCrashReport
{
    /** The application's name: its support folder's name, or its executable's. */
    QString name;
    /** The version text the application passed along. */
    QString version;
    qint64 pid = 0;
    QString executablePath;
    QString company;
    platform::Date launchDate;
    platform::Date endDate;
    /** The console log's lines written while the process was watched. */
    QByteArray consoleLog;
    /** The stacks and modules read while the process lived; none when no fatal signal was caught. */
    std::optional<KTCrashCapture> capture;

    /** The report as the UTF-8 text saved in its file. */
    QString text() const;
};

/** Where reports are saved, and how many are kept. */
class KTCRASHREPORTER_EXPORT KTCrashReportFiles
{
public:
    /** Reports kept per application name; older ones are removed when a new one is saved. */
    static constexpr int KeptReportsPerName = 20;

    KTCrashReportFiles() = delete;

    /**
     * The folder of reports and the application's name for a watched process whose console log is
     * \a consoleLogPath: "<support>/Crash Reports" beside the log's "Logs" folder, named after <support>;
     * without a log, \a fallbackSupportFolder and \a fallbackName.
     */
    static std::pair<QString, QString> folderAndName(const QString &consoleLogPath, const QString &fallbackSupportFolder, const QString &fallbackName);
    /** "<name>_<yyyy-MM-dd-HHmmss>_<pid>.crash", the date in local time. */
    static QString fileName(const QString &name, const platform::Date &date, qint64 pid);
    /**
     * Writes \a text atomically as \a fileName in \a folder (made with mode 0700 when missing), mode 0600,
     * then removes all but the newest KeptReportsPerName reports of \a name. Answers the file's path, or
     * nothing (after a log line) when it could not be written.
     */
    static std::optional<QString> save(const QString &folder, const QString &name, const QString &fileName, const QString &text);
    /**
     * The end of the log at \a path from byte \a offset on (the log's length when watching began): at most
     * \a limit bytes, beginning at a line start. A log that became shorter than \a offset was trimmed or
     * replaced meanwhile and is read from its start.
     */
    static QByteArray consoleLogSince(const QString &path, qint64 offset, qint64 limit);
};

/** The description of the system for reports: the distribution, the kernel's release and the machine. */
KTCRASHREPORTER_EXPORT QString ktCrashReportSystemDescription();
