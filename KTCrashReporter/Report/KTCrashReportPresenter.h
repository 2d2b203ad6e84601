#pragma once

#include <KTCrashReporter/ktcrashreporter_export.h>

#include <KTCrashReporter/Report/KTCrashReport.h>
#include <Platform/Core/Dates/Date.h>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

/** What the watchdog knows of the process whose report is wanted. */
struct KTCrashReportRequest
{
    QString targetBundlePath;
    qint64 appProcessID = 0;
    QString companyName;
    /** When watching began: the report's launch date. */
    platform::Date limitDate;
    QString consoleLogPath;
    /** Accepted and unused: reports are files the user attaches to a message. */
    std::optional<QUrl> submissionURL;
    std::optional<QString> userInfo;
    bool operator==(const KTCrashReportRequest &) const = default;
};

/**
 * Prepares the crash report of an ended process when it is made, saving it as a file, and shows it in a
 * window. Main thread only.
 */
class KTCRASHREPORTER_EXPORT KTCrashReportPresenter
{
public:
    using Factory = std::function<std::unique_ptr<KTCrashReportPresenter>(const KTCrashReportRequest &request)>;

    /**
     * Makes the report of \a request's process and saves it; nothing when no report could be written (the
     * folder cannot be made, the disk is full). \a appIconImage is not shown.
     */
    [[nodiscard]] static std::unique_ptr<KTCrashReportPresenter> make(const QString &targetBundlePath, qint64 appProcessID, const QString &companyName,
        const platform::Date &limitDate, const QString &consoleLogPath, const std::optional<QUrl> &submissionURL, const std::optional<QString> &userInfo,
        const QImage &appIconImage = {});
    /** Replaces what make() builds (empty: the real presenter); for tests. */
    static void setFactory(Factory factory);

    /**
     * Notes what only the living process can tell, when watching begins: the length of its console log at
     * \a consoleLogPath (the report shows what was written after) and the path of its executable.
     */
    static void noteWatchedProcess(qint64 pid, const QString &consoleLogPath);

    virtual ~KTCrashReportPresenter();

    /** Shows the report; \a completion runs once, when the person is done with it. */
    virtual void presentCrashReport(std::function<void()> completion);

    const KTCrashReport &report() const { return m_report; }
    QString reportPath() const { return m_reportPath; }
    /** "<name> quit unexpectedly". */
    QString title() const;
    /** The window while it is shown. */
    QWidget *window() const { return m_window; }

protected:
    KTCrashReportPresenter() = default;

private:
    static std::unique_ptr<KTCrashReportPresenter> makeReal(const KTCrashReportRequest &request);

    KTCrashReport m_report;
    QString m_reportPath;
    QPointer<QWidget> m_window;
};
