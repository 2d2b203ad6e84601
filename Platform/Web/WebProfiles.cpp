/*
 * Creates the two web engine profiles on first use and returns the same pointers afterwards. Both
 * belong to the application object, which must therefore exist before the first call.
 */
#include "WebProfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{
QString dataFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // An empty XDG_DATA_HOME counts as unset.
    if (base.isEmpty())
        base = QDir::homePath() + "/.local/share"_L1;
    return base + "/Vantrel/WebContent"_L1;
}
} // namespace

QWebEngineProfile *WebProfiles::persistentProfile()
{
    static QWebEngineProfile *profile = [] {
        // A profile made with a storage name can write to disk; the one below has no name and
        // stays in memory.
        auto *made = new QWebEngineProfile(u"Vantrel"_s, QCoreApplication::instance());
        const QString folder = dataFolder();
        QDir().mkpath(folder);
        made->setPersistentStoragePath(folder + "/Storage"_L1);
        made->setCachePath(folder + "/Cache"_L1);
        made->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        return made;
    }();
    return profile;
}

QWebEngineProfile *WebProfiles::offTheRecordProfile()
{
    static QWebEngineProfile *profile = new QWebEngineProfile(QCoreApplication::instance());
    return profile;
}

} // namespace platform
