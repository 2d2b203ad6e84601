#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vantrel::test
{

/**
 * Another process holding a coordinated claim on a path (the FileCoordinatorHelper program of the platform
 * tests), for tests of coordination between processes. The claim lasts until release() or destruction.
 */
class ClaimHoldingProcess
{
public:
    /**
     * Starts the helper at `helperPath` claiming `path` for "read" or "write". Claims meet where XDG_RUNTIME_DIR
     * says: a claim on another process's files is started in that process's `environment`.
     */
    ClaimHoldingProcess(
        const QString &helperPath, const QString &mode, const QString &path, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(helperPath, {mode, path});
    }
    ~ClaimHoldingProcess() { release(); }
    ClaimHoldingProcess(const ClaimHoldingProcess &) = delete;
    ClaimHoldingProcess &operator=(const ClaimHoldingProcess &) = delete;

    /** Waits (for real, the helper is another process) until the helper reports its claim held. */
    bool waitUntilClaimed()
    {
        if (!m_process.waitForStarted(30000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30000))
                return false;
        }
        return m_process.readLine().trimmed() == QByteArray("claimed");
    }

    /** Tells the helper to end its claim and waits until it has exited. */
    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished(30000);
    }

private:
    QProcess m_process;
};

} // namespace vantrel::test
