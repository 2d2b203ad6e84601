#pragma once

#include <KTUIKit/Images/KTNativeImage.h>
#include <KTUIKit/ktuikit_export.h>

#include <QList>
#include <QString>

#include <optional>

class QObject;
class QWidget;

namespace platform
{
class Bundle;
}

/** The key under which ktImageNamed() keeps an image in the named-image cache: "KTUIKitCachedImage-<name>". */
KTUIKIT_EXPORT QString ktCachedImageKey(const QString &name);
/**
 * The image resource \a name of \a bundle (with or without a png, svg, jpg, gif or tiff extension), served
 * from the named-image cache after the first load; none when the bundle has no such image. Main thread.
 */
KTUIKIT_EXPORT std::optional<KTNativeImage> ktImageNamed(const platform::Bundle &bundle, const QString &name);

/**
 * Builds the layout \a name registered by the library that holds \a owner's class (the main bundle's for
 * classes no library registered) with \a owner as its owner. The top-level widget goes to \a topLevelObjects
 * when given (the caller then owns it); otherwise it lives as long as \a owner. False when there is no such
 * layout or it cannot be built. Main thread.
 */
KTUIKIT_EXPORT bool ktLoadNibNamed(const QString &name, QObject *owner, QList<QWidget *> *topLevelObjects);
KTUIKIT_EXPORT bool ktLoadNibNamed(const QString &name, QObject *owner);
