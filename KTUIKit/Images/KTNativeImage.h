#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QImage>
#include <QSizeF>

/**
 * The image the interface shows for a KTImage: the decoded pixels and the size the image has on screen
 * (points), which may differ from the pixel size (a 2× image, an image given a size by its owner).
 */
struct KTUIKIT_EXPORT KTNativeImage
{
    QImage image;
    QSizeF size;

    bool isNull() const { return image.isNull(); }
    bool operator==(const KTNativeImage &) const = default;
};
