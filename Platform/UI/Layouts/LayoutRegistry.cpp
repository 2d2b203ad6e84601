/*
 * Maps a library and layout name to a builder function, and a class name to the library it belongs
 * to. Code registers builders up front, and load() later looks one up and runs it to create the
 * widget. Both tables share one mutex, but building is confined to the main thread.
 */
#include "LayoutRegistry.h"

#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Logging.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QHash>
#include <QMetaObject>
#include <QPair>
#include <QWidget>

#include <mutex>

namespace platform
{

namespace
{

struct Registry
{
    std::mutex mutex;
    QHash<QPair<QString, QString>, LayoutRegistry::Builder> layouts;
    QHash<QString, QString> classLibraries;
};

// Created on first use, so registrations made during static initialization work in any order.
Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void LayoutRegistry::registerLayout(const QString &library, const QString &name, Builder builder)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Registering the same library and name again replaces the earlier builder.
    r.layouts.insert({library, name}, std::move(builder));
}

void LayoutRegistry::unregisterLayout(const QString &library, const QString &name)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.layouts.remove({library, name});
}

bool LayoutRegistry::hasLayout(const QString &library, const QString &name)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.layouts.contains({library, name});
}

QWidget *LayoutRegistry::load(const QString &library, const QString &name, QObject *owner)
{
    checkMainThread("LayoutRegistry::load");
    // Copied out so that the builder runs without the lock; a builder that loads another layout
    // would otherwise deadlock on the mutex.
    Builder builder;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        builder = r.layouts.value({library, name});
    }
    if (!builder) {
        qCWarning(lcPlatformUI, "No layout named %ls in %ls", qUtf16Printable(name), qUtf16Printable(library));
        return nullptr;
    }
    return builder(owner);
}

void LayoutRegistry::registerClass(const QMetaObject &metaObject, const QString &library)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.classLibraries.insert(QString::fromLatin1(metaObject.className()), library);
}

QString LayoutRegistry::libraryForClass(const QMetaObject &metaObject)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Only the exact class name is looked up, not its base classes; unregistered classes fall back
    // to the main bundle.
    return r.classLibraries.value(QString::fromLatin1(metaObject.className()), Bundle::MainBundleName);
}

} // namespace platform
