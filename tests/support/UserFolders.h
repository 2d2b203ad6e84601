#pragma once

// Every test entry point runs with its own home and XDG folders, so no test reads or writes the user's.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

namespace vantrel::test
{

/** Points HOME, the XDG folders and VANTREL_TEST_HOME into \a home (which must be valid) and creates them. */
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
}

} // namespace vantrel::test
