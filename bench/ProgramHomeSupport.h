#pragma once

// What the benchmarks that run the real program share: a private home for its runs.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace vantrel::bench
{

/**
 * This process's environment with HOME and the XDG folders (made here) under \a root and the offscreen platform:
 * a program run there reads and writes nothing of the user's.
 */
inline QProcessEnvironment privateHomeEnvironment(const QString &root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = root + u'/' + QString::fromLatin1(variable);
        QDir().mkpath(path);
        environment.insert(QString::fromLatin1(variable), path);
    }
    QFile::setPermissions(root + QStringLiteral("/XDG_RUNTIME_DIR"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("HOME"), root);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

} // namespace vantrel::bench
