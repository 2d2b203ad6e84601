// The vantrel program: one launch per user, the start-up of the application, then the event loop.

#include <Vantrel/App/AppDelegate.h>
#include <Vantrel/App/ApplicationCloudSync.h>
#include <Vantrel/App/FirstGenerationPreferences.h>
#include <Vantrel/App/FirstPaintProbe.h>
#include <Vantrel/App/KTCrashReporter.h>
#include <Vantrel/App/MainThreadStallProbe.h>
#include <Vantrel/App/ScriptedSolvingHook.h>
#include <Vantrel/App/SingleInstance.h>
#include <Vantrel/App/SyncDiagnosticsCommand.h>
#include <Vantrel/App/TerminationSignals.h>
#include <Vantrel/App/VantrelApp.h>

#include <KTUIKit/News/KTFeedNewsPresenter.h>
#include <KTUIKit/Web/KTWebWindowFactories.h>

#include <Platform/Core/Defaults/UserDefaults.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <unistd.h>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    // A report for a support request: printed and done, before any window or the hand-off to a running Vantrel.
    if (SyncDiagnosticsCommand::isRequested(argc, argv))
        return SyncDiagnosticsCommand::run(argc, argv);
    // Chromium refuses its sandbox to root; anyone else keeps it.
    if (::geteuid() == 0) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray(flags + " --no-sandbox").trimmed());
    }
    // The web views share OpenGL contexts, which must be asked for before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    VantrelApp app(argc, argv);
    // Measuring hook of the start-up benchmark (VANTREL_MEASURE_FIRST_PAINT): the first window painted, then exit.
    FirstPaintProbe::installFromEnvironment(&app);
    // Measuring hook of scripts/memory (VANTREL_MEASURE_STALLS): the main thread's longest pause after the first paint.
    MainThreadStallProbe::installFromEnvironment(&app);
    // The windows belong to the desktop entry (its name and icon).
    QGuiApplication::setDesktopFileName(u"vantrel"_s);
    importFirstGenerationPreferences(platform::UserDefaults::standard());
    // The about box's credits and the acknowledgements are web windows, which the kit reaches through factories.
    KTInstallWebWindowFactories();
    // The news check asks only an https endpoint set in the defaults; none is built in, so none runs unless set.
    KTFeedNewsPresenter::install();
    // Sync goes to the CouchDB server of the settings once one is set; until then it stays off.
    ApplicationCloudSync::installSyncBackend();
    if (platform::UserDefaults::standard().objectForKey(u"IsUnitTesting"_s).isValid())
        return app.exec();

    QStringList arguments = app.arguments();
    arguments.removeFirst();
    const LaunchRequest request = LaunchRequest::fromArguments(arguments, QDir::currentPath());
    // A second launch hands its files to the first and ends; a launch with nothing to hand over raises it.
    if (SingleInstance::forward(request))
        return 0;
    // Only a launch that goes on to run watches for crashes: one that handed its files over starts no watchdog.
    KTCrashReporter::install();
    app.singleInstance().listen();

    AppDelegate delegate;
    app.singleInstance().setRequestHandler([&app](const LaunchRequest &forwarded) { app.openForwardedRequest(forwarded); });
    // kill, Ctrl+C in a terminal and the session's end quit as Quit does: the watchdog then sees a clean end.
    TerminationSignals terminationSignals([&delegate] { delegate.terminate(); });

    // Screenshot mode for checking the program under a virtual display: VANTREL_SCREENSHOT=<file.png> saves the
    // whole screen a few seconds after launch and quits. Set before the launch, which may run the welcome
    // window's modal loop; quitting ends that loop too, and the program then ends.
    bool screenshotTaken = false;
    if (const QString shot = qEnvironmentVariable("VANTREL_SCREENSHOT"); !shot.isEmpty())
        QTimer::singleShot(4000, &app, [shot, &screenshotTaken] {
            if (QScreen *screen = QGuiApplication::primaryScreen())
                screen->grabWindow(0).save(shot);
            screenshotTaken = true;
            // exit() ends a nested loop as well; quit() only acts once the main loop runs.
            QCoreApplication::exit(0);
        });
    app.launch(request);
    if (screenshotTaken)
        return 0;
    // Test hook of the end-to-end tests (VANTREL_TEST_TYPE, VANTREL_TEST_REPORT, VANTREL_TEST_QUIT).
    ScriptedSolvingHook::startFromEnvironment(&app);
    if (!VantrelApp::hasVisibleWindow())
        return 0; // the welcome window or the open panel was cancelled and nothing else is shown
    // A signal that came during the launch left only the launch's own loop (the welcome window's): the quit runs
    // again inside the main loop, whose end keeps the windows for the next launch.
    if (terminationSignals.receivedSignal())
        QTimer::singleShot(0, &delegate, [&delegate] { delegate.terminate(); });
    return app.exec();
}
