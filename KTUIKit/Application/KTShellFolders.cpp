/*
 * Composes the shell's folder paths from the general application folder functions; the support
 * path is only put together as text, while a missing plug-ins path becomes an empty string.
 */
#include "KTShellFolders.h"

#include "KTApplicationFolders.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

QString ktShellApplicationSupportFolderPath(const QString &subfolder)
{
    QString path = ktDefaultApplicationSupportBaseFolderPath() + u'/' + ktApplicationSupportFolderName();
    if (!subfolder.isEmpty())
        path += u'/' + subfolder;
    return QDir::cleanPath(path);
}

QString ktShellApplicationPluginsFolderPath()
{
    return ktApplicationPluginsFolderPath().value_or(QString());
}
