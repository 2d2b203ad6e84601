// Entry point of the launch tests: isolates the user folders, records every start-up step from the first
// (the application object) on, makes the one application object (a VantrelApp, offscreen) and its
// delegate, and runs GoogleTest. Each test launches once, so ctest runs each in its own process.

#include <tests/support/UserFolders.h>

#include "LaunchTestSupport.h"
#include "SessionBus.h"

#include <Vantrel/App/VantrelApp.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <unistd.h>

QStringList g_launchSteps;

// The package updater's service and the notifications are fakes on a private bus, never the machine's.
[[maybe_unused]] static const bool s_onPrivateBus = vantrel::test::runOnPrivateSessionBus(vantrel::test::SessionBusServices::BusOnly);

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    vantrel::test::isolateUserFolders(home);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    VantrelApp::setLaunchStepObserver([](const QString &step) { g_launchSteps.append(step); });
    const int terminal = ::dup(STDERR_FILENO);
    VantrelApp app(argc, argv);
    // The application sends standard error to its console log; tests keep theirs on the terminal.
    if (terminal >= 0) {
        ::dup2(terminal, STDERR_FILENO);
        ::close(terminal);
    }
    RecordingDelegate delegate;
    return RUN_ALL_TESTS();
}
