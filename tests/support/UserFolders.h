#pragma once

// Every test entry point runs with its own home and XDG folders, so no test reads or writes the user's.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vantrel::test
{

/**
 * Lets fontconfig see only the fonts the project installs, through the test-fonts.conf that the build puts beside
 * the executables: a font another package brings (a metric-compatible "Times") would otherwise change where text
 * breaks. Child processes inherit it. Without that file (a program copied elsewhere) nothing changes.
 */
inline void useOnlyTheProjectsFonts()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return;
    const std::filesystem::path configuration = executable.parent_path() / "test-fonts.conf";
    if (std::filesystem::is_regular_file(configuration, error))
        ::setenv("FONTCONFIG_FILE", configuration.c_str(), 1);
}

/**
 * Points HOME, the XDG folders and VANTREL_TEST_HOME into \a home (which must be valid) and creates them; fonts
 * come from the project's only (useOnlyTheProjectsFonts()).
 */
inline void isolateUserFolders(const QTemporaryDir &home)
{
    const QByteArray root = home.path().toLocal8Bit();
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QByteArray path = root + '/' + QByteArray(variable);
        QDir().mkpath(QString::fromLocal8Bit(path));
        ::setenv(variable, path.constData(), 1);
    }
    ::setenv("HOME", root.constData(), 1);
    ::setenv("VANTREL_TEST_HOME", root.constData(), 1);
    useOnlyTheProjectsFonts();
}

} // namespace vantrel::test
