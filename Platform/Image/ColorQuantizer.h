#pragma once

#include <PlatformImage/platformimage_export.h>

#include <QImage>
#include <QList>
#include <QRgb>

#include <optional>
#include <vector>

namespace platform
{

/** An image reduced to an indexed palette, as a GIF frame stores it. */
struct PLATFORMIMAGE_EXPORT QuantizedImage
{
    QSize size;
    /** At most 256 opaque colours (the transparent entry, if any, among them). */
    QList<QRgb> palette;
    /** The palette index standing for transparent pixels, if the image has any. */
    std::optional<int> transparentIndex;
    /** One palette index per pixel, row by row. */
    std::vector<quint8> indices;
};

/**
 * Reduces images to at most 256 colours. Pixels less than half opaque become one transparent entry; the
 * others keep their colour exactly when the image has few enough of them, and are otherwise grouped by
 * median cut: the colour box holding the most pixel spread is split at its weighted median along its longest
 * side until there are enough boxes, and each box is shown as the pixel-weighted mean of its colours.
 *
 * Pure functions; any thread.
 */
class PLATFORMIMAGE_EXPORT ColorQuantizer
{
public:
    static constexpr int MaximumColors = 256;
    /** \a image (any format, not null) reduced to at most \a maximumColors entries (2 to 256). */
    static QuantizedImage quantize(const QImage &image, int maximumColors = MaximumColors);
};

} // namespace platform
