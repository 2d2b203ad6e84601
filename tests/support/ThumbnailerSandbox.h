#pragma once

// The sandbox GNOME Files runs thumbnailers in, as a bubblewrap command: read-only /usr and the loader cache, /proc
// and /dev, no network and no other namespace shared, a private temporary folder holding the output and the input
// (bound read-only under a name that keeps its extension), and no home folder, /etc/fonts or /var/cache.

#include <QString>
#include <QStringList>

#include <utility>

namespace vantrel::test
{

/**
 * The bwrap command line running `program` with `arguments` in that sandbox. `temporary` becomes its /tmp, `input`
 * is bound read-only as `inside` (a path in /tmp), and each pair of `readOnlyBinds` binds a folder outside at a path
 * inside (an install, or a build, that the program needs).
 */
inline QStringList gnomeThumbnailerSandbox(const QString &bwrap, const QList<std::pair<QString, QString>> &readOnlyBinds, const QString &temporary,
    const QString &input, const QString &inside, const QString &program, const QStringList &arguments)
{
    QStringList command {bwrap, QStringLiteral("--ro-bind"), QStringLiteral("/usr"), QStringLiteral("/usr"), QStringLiteral("--ro-bind"),
        QStringLiteral("/etc/ld.so.cache"), QStringLiteral("/etc/ld.so.cache"), QStringLiteral("--symlink"), QStringLiteral("usr/lib"), QStringLiteral("/lib"),
        QStringLiteral("--symlink"), QStringLiteral("usr/lib64"), QStringLiteral("/lib64"), QStringLiteral("--symlink"), QStringLiteral("usr/bin"),
        QStringLiteral("/bin"), QStringLiteral("--symlink"), QStringLiteral("usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("--proc"),
        QStringLiteral("/proc"), QStringLiteral("--dev"), QStringLiteral("/dev"), QStringLiteral("--chdir"), QStringLiteral("/"), QStringLiteral("--setenv"),
        QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"), QStringLiteral("--unshare-all"), QStringLiteral("--die-with-parent")};
    for (const auto &[outside, at] : readOnlyBinds)
        command << QStringLiteral("--ro-bind") << outside << at;
    command << QStringLiteral("--bind") << temporary << QStringLiteral("/tmp") << QStringLiteral("--ro-bind") << input << inside << program << arguments;
    return command;
}

} // namespace vantrel::test
