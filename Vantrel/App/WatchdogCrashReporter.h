#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <Vantrel/App/KTCrashReporter.h>

#include <optional>

/**
 * The real crash reporter: starts the watchdog program "vantrel-crash-reporter" from the program's own folder to
 * watch this process, and catches its fatal signals. Reports are files the watchdog saves and shows; nothing is
 * sent. VANTREL_NO_CRASH_REPORTER=1 starts nothing (for program runs of tests, screenshots and debuggers).
 */
class VANTRELAPP_EXPORT WatchdogCrashReporter final : public KTCrashReporter
{
public:
    /** The watchdog program's file name, beside the application's. */
    static inline const QString WatchdogProgramName = QStringLiteral("vantrel-crash-reporter");

    void setCompanyName(const QString &name) override { m_companyName = name; }
    /** Kept and handed to the watchdog, which sends nothing there. */
    void setHttpPostAddress(const QUrl &address) override { m_address = address; }
    void launchReporter() override;
    void announceCleanQuit() override;

private:
    QString m_companyName;
    std::optional<QUrl> m_address;
};
