// The crash reporter: watches the process its arguments name and shows a report when it dies.

#include <CrashReporter/CrashReporterAppDelegate.h>

#include <KTUIKit/Application/KTApplication.h>
#include <Platform/Core/Defaults/UserDefaults.h>

#include <csignal>
#include <cstdlib>

#include <unistd.h>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    // Debug information is read from local files only: without the variable, elfutils never asks a server.
    // The program starts again without it, before the stack reader could have seen it.
    if (std::getenv("DEBUGINFOD_URLS")) {
        ::unsetenv("DEBUGINFOD_URLS");
        ::execv("/proc/self/exe", argv);
    }
    // A shutdown, a terminal's Ctrl+C or a closed terminal ends the watchdog at once, even when the program
    // that started it ignored these signals.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
    // Its own preferences and support folder, never the watched application's.
    platform::UserDefaults::setStandardBundleIdentifier(u"com.fenwary.crashreporter"_s);
    KTApplication application(argc, argv);
    CrashReporterAppDelegate delegate;
    application.finishLaunching();
    return application.exec();
}
