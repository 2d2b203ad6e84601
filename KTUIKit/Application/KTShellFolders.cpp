#include "KTShellFolders.h"

#include "KTApplicationInfo.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

QString ktShellApplicationSupportFolderPath(const QString &subfolder)
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + u"/.local/share"_s;
    QString path = dataHome + u'/' + ktApplicationName();
    if (!subfolder.isEmpty())
        path += u'/' + subfolder;
    return QDir::cleanPath(path);
}

QString ktShellApplicationPluginsFolderPath()
{
    const QString path = ktShellApplicationSupportFolderPath(u"Plug-Ins"_s);
    if (!QDir().mkpath(path))
        return {};
    return path;
}
