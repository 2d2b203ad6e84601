/*
 * Starts the crash watchdog with a configuration drawn from the main bundle and the running
 * application, and passes on the news of a clean quit.
 */
#include "WatchdogCrashReporter.h"

#include <KTCrashReporter/Client/KTCrashReporterClient.h>
#include <KTUIKit/Application/KTApplication.h>
#include <KTUIKit/Application/KTApplicationInfo.h>
#include <Platform/Core/Resources/Bundle.h>

#include <QDir>

void WatchdogCrashReporter::launchReporter()
{
    // Only the number 1 switches the reporter off; unset, "0" or "true" lets it start.
    if (qEnvironmentVariableIntValue("VANTREL_NO_CRASH_REPORTER") == 1)
        return;
    const QString folder = platform::Bundle::mainBundle().bundlePath();
    KTCrashReporterClient::Configuration configuration;
    configuration.watchdogPath = QDir(folder).filePath(WatchdogProgramName);
    configuration.companyName = m_companyName;
    configuration.serverPostURL = m_address;
    configuration.targetBundlePath = folder;
    // Without a shared KTApplication the log path keeps the configuration's initial value, and the
    // launch goes on.
    if (const KTApplication *application = KTApplication::ktSharedApplication())
        configuration.consoleLogPath = application->pathForConsoleLoggingToAppSupportFolder();
    configuration.userInfo = ktVerboseVersionString();
    KTCrashReporterClient::launch(configuration);
}

void WatchdogCrashReporter::announceCleanQuit()
{
    KTCrashReporterClient::announceCleanQuit();
}
