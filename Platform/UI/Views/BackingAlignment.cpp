/*
 * Snaps rectangles to whole device pixels. The rectangle is scaled to pixels, each axis is aligned
 * on its own from two of its minimum, maximum and extent, and the result is scaled back. The
 * overload taking a view first moves the rectangle into window coordinates and afterwards moves it
 * back. Options that do not fit an axis are logged and replaced by outward alignment.
 */
#include "BackingAlignment.h"

#include <Platform/UI/Logging.h>

#include <QtWidgets/QWidget>

#include <cmath>

namespace platform
{

namespace
{

enum class Mode { None, Inward, Outward, Nearest, Conflict };

// The same bit sits in three groups, 8 apart, for inward, outward and nearest. Setting it in more
// than one group is a conflict.
Mode modeOf(AlignmentOptions options, int bit)
{
    const bool inward = options & (1ull << bit);
    const bool outward = options & (1ull << (bit + 8));
    const bool nearest = options & (1ull << (bit + 16));
    const int count = int(inward) + int(outward) + int(nearest);
    if (count > 1)
        return Mode::Conflict;
    return inward ? Mode::Inward : outward ? Mode::Outward : nearest ? Mode::Nearest : Mode::None;
}

/** Tolerance for values that are whole pixels up to floating-point noise (10.2 × 2 is 20.4, 0.1 × 3 is not 0.3). */
constexpr double Noise = 1e-9;

// Inward and outward round in opposite directions at the two edges: inward moves a minimum up and
// a maximum down. Subtracting Noise before ceil, or adding it before floor, keeps 3.0000000001 at
// 3 instead of jumping to 4.
double alignEdge(double pixels, Mode mode, bool minimumEdge)
{
    switch (mode) {
    case Mode::Inward:
        return minimumEdge ? std::ceil(pixels - Noise) : std::floor(pixels + Noise);
    case Mode::Outward:
        return minimumEdge ? std::floor(pixels + Noise) : std::ceil(pixels - Noise);
    case Mode::Nearest:
        return std::round(pixels);
    case Mode::None:
    case Mode::Conflict:
        break;
    }
    return pixels;
}

double alignExtent(double pixels, Mode mode)
{
    switch (mode) {
    case Mode::Inward:
        return std::floor(pixels + Noise);
    case Mode::Outward:
        return std::ceil(pixels - Noise);
    case Mode::Nearest:
        return std::round(pixels);
    case Mode::None:
    case Mode::Conflict:
        break;
    }
    return pixels;
}

/** Aligns one axis given in pixels; answers false when the options do not describe it. */
bool alignAxis(double &minimum, double &maximum, Mode minMode, Mode maxMode, Mode extentMode)
{
    if (minMode == Mode::Conflict || maxMode == Mode::Conflict || extentMode == Mode::Conflict)
        return false;
    const int given = int(minMode != Mode::None) + int(maxMode != Mode::None) + int(extentMode != Mode::None);
    if (given != 2)
        return false;
    if (minMode != Mode::None && maxMode != Mode::None) {
        minimum = alignEdge(minimum, minMode, true);
        // Inward alignment can make the edges cross: 10.2 to 10.8 becomes 11 and 10. The maximum
        // is then raised to 11, giving an empty extent rather than a negative one.
        maximum = std::max(minimum, alignEdge(maximum, maxMode, false));
    } else if (minMode != Mode::None) {
        // The extent must be taken before the minimum moves. For 3.4 to 7.9 with a nearest minimum
        // and an outward extent, 4.5 becomes 5 and the result is 3 to 8.
        const double extent = alignExtent(maximum - minimum, extentMode);
        minimum = alignEdge(minimum, minMode, true);
        maximum = minimum + extent;
    } else {
        const double extent = alignExtent(maximum - minimum, extentMode);
        maximum = alignEdge(maximum, maxMode, false);
        minimum = maximum - extent;
    }
    return true;
}

} // namespace

double backingScaleFactor(const QWidget *view)
{
    return view ? view->devicePixelRatioF() : 1.0;
}

QRectF backingAlignedRect(const QRectF &rect, AlignmentOptions options, double scale)
{
    // Written as a negation so that NaN is replaced as well as zero and negative scales.
    if (!(scale > 0.0))
        scale = 1.0;
    double left = rect.left() * scale, right = (rect.left() + rect.width()) * scale;
    double top = rect.top() * scale, bottom = (rect.top() + rect.height()) * scale;
    // Even bits describe the horizontal axis and odd bits the vertical one, in the order minimum,
    // maximum, extent.
    const bool xOk = alignAxis(left, right, modeOf(options, 0), modeOf(options, 2), modeOf(options, 4));
    const bool yOk = alignAxis(top, bottom, modeOf(options, 1), modeOf(options, 3), modeOf(options, 5));
    if (!xOk || !yOk) {
        qCCritical(lcPlatformUI) << "Backing alignment options must give exactly two of minimum, maximum and extent per axis:" << Qt::hex << options;
        // Starts again from the untouched rectangle, so both axes go outward even if only one was
        // wrong. AlignAllEdgesOutward must itself pass alignAxis, or this call would never end.
        return backingAlignedRect(rect, AlignAllEdgesOutward, scale);
    }
    return QRectF(left / scale, top / scale, (right - left) / scale, (bottom - top) / scale);
}

QRectF backingAlignedRect(const QWidget *view, const QRectF &rect, AlignmentOptions options)
{
    if (!view)
        return backingAlignedRect(rect, options, 1.0);
    // The grid is the window's: a view at a fractional pixel offset aligns to the window's pixels.
    const QPointF offset = QPointF(view->mapTo(view->window(), QPoint(0, 0)));
    // At scale 1.5 a view 1 unit into its window has its left edge at pixel 1.5; aligned outward,
    // that goes to pixel 1, about -0.33 in the view's coordinates.
    return backingAlignedRect(rect.translated(offset), options, backingScaleFactor(view)).translated(-offset);
}

} // namespace platform
