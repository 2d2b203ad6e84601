#pragma once

#include <PlatformUI/platformui_export.h>

#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

namespace platform
{

/**
 * The process-wide cache of images by name: code that loads an image resource registers it here under a
 * name, and later requests are served from the cache instead of the file. Thread-safe.
 */
class PLATFORMUI_EXPORT NamedImageCache
{
public:
    /** An image with the size it has on screen (points). */
    struct Entry
    {
        QImage image;
        QSizeF size;
        bool operator==(const Entry &) const = default;
    };

    NamedImageCache() = delete;

    static std::optional<Entry> image(const QString &name);
    /** Registers (or, with a null image, removes) the image under \a name. */
    static void setImage(const QString &name, const Entry &entry);
    static void remove(const QString &name);
};

} // namespace platform
