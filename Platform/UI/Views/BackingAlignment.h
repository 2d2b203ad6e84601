#pragma once

#include <PlatformUI/platformui_export.h>

#include <QtCore/QRectF>
#include <QtCore/QtGlobal>

class QWidget;

namespace platform
{

/**
 * How each edge (or extent) of a rectangle moves onto whole backing pixels, in the platform's bit values.
 * Per axis exactly two of minimum edge, maximum edge and extent are given; inward shrinks the rectangle,
 * outward grows it, nearest rounds (halves away from zero).
 */
enum AlignmentOption : quint64 {
    AlignMinXInward = 1ull << 0,
    AlignMinYInward = 1ull << 1,
    AlignMaxXInward = 1ull << 2,
    AlignMaxYInward = 1ull << 3,
    AlignWidthInward = 1ull << 4,
    AlignHeightInward = 1ull << 5,
    AlignMinXOutward = 1ull << 8,
    AlignMinYOutward = 1ull << 9,
    AlignMaxXOutward = 1ull << 10,
    AlignMaxYOutward = 1ull << 11,
    AlignWidthOutward = 1ull << 12,
    AlignHeightOutward = 1ull << 13,
    AlignMinXNearest = 1ull << 16,
    AlignMinYNearest = 1ull << 17,
    AlignMaxXNearest = 1ull << 18,
    AlignMaxYNearest = 1ull << 19,
    AlignWidthNearest = 1ull << 20,
    AlignHeightNearest = 1ull << 21,
    /** The rectangle is in flipped coordinates (accepted; alignment is symmetric here). */
    AlignRectFlipped = 1ull << 63,
    AlignAllEdgesInward = 0xFull,
    AlignAllEdgesOutward = 0xF00ull,
    AlignAllEdgesNearest = 0xF0000ull,
};
using AlignmentOptions = quint64;

/** Backing pixels per point of the widget's screen (Qt's device pixel ratio): 1.0, or 2.0 on a double-density screen. */
PLATFORMUI_EXPORT double backingScaleFactor(const QWidget *view);

/**
 * `rect` (in points) with its edges moved onto the pixel grid of `scale` pixels per point, as `options` say.
 * Options that do not give exactly two of edge, edge and extent per axis are reported as a programmer error
 * and the rectangle is aligned outward.
 */
PLATFORMUI_EXPORT QRectF backingAlignedRect(const QRectF &rect, AlignmentOptions options, double scale);

/** As above for a rectangle in `view`'s coordinates, on the pixel grid of the view's window. */
PLATFORMUI_EXPORT QRectF backingAlignedRect(const QWidget *view, const QRectF &rect, AlignmentOptions options);

} // namespace platform
