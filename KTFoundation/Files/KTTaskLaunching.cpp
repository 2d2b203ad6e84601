/*
 * Starts a prepared QProcess after checking that its program can be run, and blocks until the
 * start succeeds or fails. The check comes first so that a bad path gets its own error code and a
 * helpful sentence; whatever fails after that is reported with the process's own text.
 */
#include <KTFoundation/Files/KTTaskLaunching.h>

#include <KTFoundation/Files/KTFilePath_p.h>
#include <KTFoundation/System/KTFoundationBundle.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

const QString KTFoundationTaskLaunchingDomain = u"KTFoundationTaskLaunchingDomain"_s;

namespace
{

platform::Error launchError(qint64 code, const QString &reason)
{
    return platform::Error(KTFoundationTaskLaunchingDomain, long(code), {{platform::Error::LocalizedFailureReasonKey, reason}});
}

} // namespace

bool ktLaunch(QProcess &task, platform::Error *error)
{
    // A reused error object is cleared first, so after success it holds nothing from an earlier
    // call.
    if (error)
        *error = platform::Error();
    const QString program = task.program();
    // A program given by name is looked up in PATH as execvp would; a path must name an executable file.
    const QString resolved = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    const QFileInfo info(resolved);
    // isFile() is needed besides isExecutable() because directories usually carry the execute bit
    // too. The resolved path serves this check only; the task still starts with the program as
    // set.
    if (program.isEmpty() || resolved.isEmpty() || !info.isFile() || !info.isExecutable()) {
        if (error) {
            const QString english
                = u"The task could not be run because of a problem with the file’s path, or permissions on the file itself. Try running chmod +x on the file to make it executable, and make sure it has read permissions for your user account."_s;
            *error = launchError(KTFoundationTaskLaunchingInvalidArgumentError, KTFoundationLocalizedString(english));
        }
        return false;
    }
    task.start();
    // start() returns at once, so this wait is what turns a failed launch into a result; it blocks
    // the calling thread.
    if (task.waitForStarted())
        return true;
    if (error) {
        const QString reason = task.errorString().isEmpty() ? u"The task could not be started."_s : task.errorString();
        *error = launchError(KTFoundationTaskLaunchingUnknownExceptionError, reason);
    }
    return false;
}
