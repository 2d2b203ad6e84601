// Entry point of the application tests: isolates the user folders, makes the one application object (a
// TestApplication, offscreen) and runs GoogleTest. Standard error, which the application sends to its
// console log, is given back to the terminal so test output stays visible.

#include <tests/support/UserFolders.h>

#include "TestApplication.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

bool g_standardErrorWentToConsoleLog = false;

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    vantrel::test::isolateUserFolders(home);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    const int terminal = ::dup(STDERR_FILENO);
    TestApplication app(argc, argv);
    struct stat standardError
    {
    };
    struct stat log
    {
    };
    g_standardErrorWentToConsoleLog = ::fstat(STDERR_FILENO, &standardError) == 0
        && ::stat(QFile::encodeName(app.pathForConsoleLoggingToAppSupportFolder()).constData(), &log) == 0 && standardError.st_ino == log.st_ino
        && standardError.st_dev == log.st_dev;
    if (terminal >= 0) {
        ::dup2(terminal, STDERR_FILENO);
        ::close(terminal);
    }
    return RUN_ALL_TESTS();
}
