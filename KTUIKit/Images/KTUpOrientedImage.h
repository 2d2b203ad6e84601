#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QImage>

#include <optional>

/**
 * A new upright copy of \a image, whose pixels are stored with the EXIF orientation \a orientation: 2 mirrors
 * left to right, 3 turns half a turn, 4 mirrors top to bottom, 5 transposes (mirrors across the main
 * diagonal), 6 turns a quarter turn clockwise, 7 transverses (mirrors across the other diagonal), 8 turns a
 * quarter turn counter-clockwise; 5 to 8 exchange width and height. 1 and any other number give an
 * unchanged copy.
 *
 * The copy is drawn into a drawing context in the image's colour space (sRGB for a mask) with its alpha
 * layout. Nothing when no context can be made (a null image). Any thread.
 */
KTUIKIT_EXPORT std::optional<QImage> KTNewUpOrientedImageFromImageWithOrientation(const QImage &image, int orientation);
