// Test entry point: isolates every user folder in a private temporary directory, creates the Qt
// application object (offscreen for GUI tests) and runs GoogleTest.

#include "UserFolders.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#ifdef VANTREL_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    vantrel::test::isolateUserFolders(home);

#ifdef VANTREL_TEST_GUI
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Web views: the engine shares OpenGL contexts, which must be asked for before the application object;
    // headless there is no GPU, and Chromium refuses its sandbox when the tests run as root.
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
