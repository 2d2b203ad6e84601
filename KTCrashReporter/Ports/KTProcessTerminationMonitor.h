#pragma once

#include <KTCrashReporter/ktcrashreporter_export.h>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QSocketNotifier;

/**
 * Tells when another process ends, as the desktop's notice of a terminated application: with its process
 * identifier and its executable's path (read when watching begins). Linux tells a process's end to no one but
 * its parent with its exit status, so the notice carries none, and a reader takes the status as 0. The process
 * is watched through a pidfd, on the main thread.
 */
class KTCRASHREPORTER_EXPORT KTProcessTerminationMonitor : public QObject
{
public:
    static inline const QString ProcessIdentifierKey = QStringLiteral("NSApplicationProcessIdentifier");
    static inline const QString ApplicationPathKey = QStringLiteral("NSApplicationPath");
    static inline const QString ExitStatusKey = QStringLiteral("NSWorkspaceExitStatusKey");

    using Handler = std::function<void(const QVariantMap &userInfo)>;

    /** Watches \a pid; a process already gone is announced on the main queue's next turn. */
    KTProcessTerminationMonitor(qint64 pid, Handler handler, QObject *parent = nullptr);
    ~KTProcessTerminationMonitor() override;

private:
    void announce();

    qint64 m_pid = 0;
    QString m_path;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    Handler m_handler;
};
