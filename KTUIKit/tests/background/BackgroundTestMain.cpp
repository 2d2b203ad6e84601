// Entry point of the background-application tests: isolates the user folders, makes the one application object
// (a KTBackgroundApplication, offscreen) and runs GoogleTest.

#include <tests/support/UserFolders.h>

#include <KTUIKit/Application/KTBackgroundApplication.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    vantrel::test::isolateUserFolders(home);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int terminal = ::dup(STDERR_FILENO);
    KTBackgroundApplication app(argc, argv);
    // The application sends standard error to its console log: the test output goes back to the terminal.
    if (terminal >= 0) {
        ::dup2(terminal, STDERR_FILENO);
        ::close(terminal);
    }
    return RUN_ALL_TESTS();
}
