#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>
#include <vector>

namespace platform
{

/** An ICO file holding each image as PNG data; nothing for no images or one larger than 256 × 256. */
std::optional<QByteArray> writeICO(const std::vector<QImage> &images);
/** A TIFF file with one page per image (8-bit RGB or RGBA, Deflate), written with libtiff in memory. */
std::optional<QByteArray> writeTIFF(const std::vector<QImage> &images);

} // namespace platform
