/*
 * Reads a text from the compiled-in web resources as UTF-8, registering the resource set once, on
 * the first request, before any file is opened.
 */
#include "KTWebResources.h"

#include <KTUIKit/Web/Logging.h>

#include <QFile>

static void initKTUIKitWebResources()
{
    Q_INIT_RESOURCE(KTUIKitWeb);
}

QString ktWebResourceText(const QString &name)
{
    static const bool initialised = (initKTUIKitWebResources(), true);
    (void)initialised;
    QFile file(QStringLiteral(":/KTUIKitWeb/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcKTUIKitWeb) << "Missing web resource" << name;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}
