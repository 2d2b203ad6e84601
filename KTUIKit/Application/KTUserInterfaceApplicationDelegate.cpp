#include "KTUserInterfaceApplicationDelegate.h"

#include "KTPlugIn.h"
#include "KTShellFolders.h"

#include <KTFoundation/Files/KTFolderListing.h>
#include <KTUIKit/Logging.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>

using namespace Qt::Literals::StringLiterals;

namespace
{
QPointer<KTUserInterfaceApplicationDelegate> &sharedControllerSlot()
{
    static QPointer<KTUserInterfaceApplicationDelegate> controller;
    return controller;
}
} // namespace

KTPlugIn::~KTPlugIn() = default;

KTUserInterfaceApplicationDelegate::KTUserInterfaceApplicationDelegate(QObject *parent)
    : QObject(parent)
{
    setSharedController(this);
}

KTUserInterfaceApplicationDelegate::~KTUserInterfaceApplicationDelegate()
{
    // The previous handler is not put back: it may belong to an object that has gone meanwhile.
    if (m_registeredForURLEvents)
        platform::URLEventDispatcher::removeHandler();
}

KTUserInterfaceApplicationDelegate *KTUserInterfaceApplicationDelegate::sharedController()
{
    return sharedControllerSlot();
}

void KTUserInterfaceApplicationDelegate::setSharedController(KTUserInterfaceApplicationDelegate *controller)
{
    sharedControllerSlot() = controller;
}

QString KTUserInterfaceApplicationDelegate::builtInPlugInsFolderPath() const
{
    return QCoreApplication::applicationDirPath() + u"/PlugIns"_s;
}

QString KTUserInterfaceApplicationDelegate::userPlugInsFolderPath() const
{
    return ktShellApplicationPluginsFolderPath();
}

void KTUserInterfaceApplicationDelegate::ktLoadPlugIns()
{
    QStringList folders;
    const QString builtIn = builtInPlugInsFolderPath();
    if (!builtIn.isEmpty() && QFileInfo(builtIn).isDir())
        folders << builtIn;
    const QString user = userPlugInsFolderPath();
    if (!user.isEmpty())
        folders << user;
    for (const QString &folder : std::as_const(folders)) {
        const QStringList paths = ktSimpleArrayOfPathsInFolder(folder);
        for (const QString &path : paths) {
            const QString extension = QFileInfo(path).suffix();
            if (extension == u"appex"_s || extension == u"xctest"_s)
                continue;
            ktLoadPlugin(QUrl::fromLocalFile(path));
        }
    }
}

QPluginLoader *KTUserInterfaceApplicationDelegate::loadedPlugin(const QString &path) const
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return nullptr;
    const QList<QPluginLoader *> loaders = findChildren<QPluginLoader *>(QString(), Qt::FindDirectChildrenOnly);
    for (QPluginLoader *loader : loaders)
        if (QFileInfo(loader->fileName()).canonicalFilePath() == canonical)
            return loader;
    return nullptr;
}

QPluginLoader *KTUserInterfaceApplicationDelegate::ktLoadPlugin(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    // The system hands back the library it already holds for a path, so setting it up again would only run the
    // same root object twice.
    if (QPluginLoader *loaded = loadedPlugin(path))
        return loaded;
    // Reading the metadata runs none of the library's code: anything that is not a plug-in of the kit is
    // passed over as "not a plug-in" before it is loaded.
    auto loader = std::make_unique<QPluginLoader>(path);
    if (loader->metaData().value(u"IID"_s).toString() != QLatin1StringView(KTPlugIn_iid))
        return nullptr;
    if (!loader->load()) {
        qCWarning(lcKTUIKit, "%ls", qUtf16Printable(u"Failed to load plugin at "_s + url.toString() + u" with error "_s + loader->errorString()));
        return nullptr;
    }
    QObject *instance = loader->instance();
    auto *plugIn = qobject_cast<KTPlugIn *>(instance);
    if (!plugIn) {
        qCWarning(lcKTUIKit, "%ls", qUtf16Printable(u"Failed to identify principal class for plugin at "_s + url.toString()));
        return nullptr;
    }
    bool initialized = false;
    try {
        initialized = plugIn->initialize();
    } catch (const std::exception &error) {
        qCWarning(lcKTUIKit, "Plug-in set-up threw: %s", error.what());
    }
    if (!initialized) {
        qCWarning(lcKTUIKit, "%ls", qUtf16Printable(u"Failed to initialize principal class for plugin at "_s + url.toString()));
        return nullptr;
    }
    m_loadedPluginInstances << instance;
    // Loaded code stays for the life of the process; the loader is kept with the delegate.
    loader->setParent(this);
    return loader.release();
}
