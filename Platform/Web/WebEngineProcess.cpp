/*
 * Sets up Qt WebEngine's environment before the application starts and hands web links to the
 * desktop. A link passes the scheme and host check first, then goes to the replaceable opener, or
 * to QDesktopServices when none is set.
 */
#include "WebEngineProcess.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QDesktopServices>

#include <mutex>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{
std::mutex &openerMutex()
{
    static std::mutex mutex;
    return mutex;
}

WebEngineProcess::Opener &customOpener()
{
    static WebEngineProcess::Opener opener;
    return opener;
}
} // namespace

void WebEngineProcess::prepareBeforeApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() != 0)
        return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Flags already in the environment are kept: "--a" becomes "--a --no-sandbox".
    if (!flags.contains("--no-sandbox")) {
        flags = flags.isEmpty() ? QByteArray("--no-sandbox") : flags + " --no-sandbox";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

bool WebEngineProcess::isExternallyOpenable(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == "http"_L1 || scheme == "https"_L1;
}

bool WebEngineProcess::openExternalLink(const QUrl &url)
{
    if (!isExternallyOpenable(url)) {
        qCWarning(lcPlatformWeb) << "Not opening a link of scheme" << url.scheme() << "outside the application";
        return false;
    }
    Opener opener;
    {
        // The opener is copied under the lock and called after its release, so an opener that
        // itself calls setExternalOpener does not deadlock on this non-recursive mutex.
        std::lock_guard lock(openerMutex());
        opener = customOpener();
    }
    if (opener)
        opener(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

void WebEngineProcess::setExternalOpener(Opener opener)
{
    std::lock_guard lock(openerMutex());
    customOpener() = std::move(opener);
}

} // namespace platform
