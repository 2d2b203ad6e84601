/*
 * Finds images and layouts by name. Images pass through the process-wide named-image cache, while
 * layouts are built anew on each call and need an owner, whose class selects the library to
 * search.
 */
#include "KTBundleResources.h"

#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Services/NamedImageCache.h>

#include <QImageReader>
#include <QObject>
#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

QString ktCachedImageKey(const QString &name)
{
    return u"KTUIKitCachedImage-"_s + name;
}

std::optional<KTNativeImage> ktImageNamed(const platform::Bundle &bundle, const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    const QString key = ktCachedImageKey(name);
    if (const std::optional<platform::NamedImageCache::Entry> cached = platform::NamedImageCache::image(key))
        return KTNativeImage {cached->image, cached->size};
    // The bare name comes first, so "icon.png" is found as given and "icon" goes on to icon.png. A
    // file that exists but cannot be decoded does not end the search.
    for (const QString &extension : {QString(), u"png"_s, u"svg"_s, u"jpg"_s, u"gif"_s, u"tiff"_s}) {
        const std::optional<QString> path = bundle.resourcePath(name, extension);
        if (!path)
            continue;
        QImageReader reader(*path);
        QImage image;
        if (!reader.read(&image))
            continue;
        // The size is in device-independent units: 64 by 64 pixels at a ratio of 2 give 32 by 32.
        const KTNativeImage result {image, image.deviceIndependentSize()};
        platform::NamedImageCache::setImage(key, {result.image, result.size});
        return result;
    }
    return std::nullopt;
}

bool ktLoadNibNamed(const QString &name, QObject *owner, QList<QWidget *> *topLevelObjects)
{
    if (!owner)
        return false;
    const QString library = platform::LayoutRegistry::libraryForClass(*owner->metaObject());
    QWidget *top = platform::LayoutRegistry::load(library, name, owner);
    if (!top)
        return false;
    if (topLevelObjects) {
        // A top-level widget that has a parent is left to that parent when no list is given.
        topLevelObjects->append(top);
    } else if (!top->parent()) {
        // Nobody takes the top-level widget: it goes with its owner.
        QObject::connect(owner, &QObject::destroyed, top, [guarded = QPointer<QWidget>(top)] { delete guarded.data(); });
    }
    return true;
}

bool ktLoadNibNamed(const QString &name, QObject *owner)
{
    return ktLoadNibNamed(name, owner, nullptr);
}
