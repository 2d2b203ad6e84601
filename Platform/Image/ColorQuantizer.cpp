/*
 * Reduces an image to a small palette and one index byte per pixel. A first pass counts the opaque
 * colours; if they fit, each gets its own entry, otherwise median cut groups them and each group's
 * weighted average becomes one. A second pass looks up every pixel in the colour-to-index map
 * built on the way. Pixels with alpha below 128 stay out of the count and share one entry at the
 * end. Boxes are index ranges into one colour list, which the cut reorders in place, so they mean
 * nothing without that list.
 */
#include "ColorQuantizer.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace platform
{

namespace
{

struct ColorCount
{
    quint32 rgb = 0;
    quint32 count = 0;
};

int channel(quint32 rgb, int axis)
{
    // Axis 0 is red, 1 green and 2 blue. For 0x102030 and axis 1 the shift is 8, which leaves
    // 0x1020, and the mask gives 0x20.
    return int((rgb >> (16 - 8 * axis)) & 0xFF);
}

/** A run of colours (a range of the shared colour list) with its bounds. */
struct Box
{
    size_t begin = 0;
    size_t end = 0;
    std::array<int, 3> low {255, 255, 255};
    std::array<int, 3> high {0, 0, 0};
    quint64 pixels = 0;

    void measure(const std::vector<ColorCount> &colors)
    {
        // Reset to inverted bounds, so the first colour sets both and a box can be measured again
        // after its range shrinks.
        low = {255, 255, 255};
        high = {0, 0, 0};
        pixels = 0;
        for (size_t i = begin; i < end; ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                low[size_t(axis)] = std::min(low[size_t(axis)], channel(colors[i].rgb, axis));
                high[size_t(axis)] = std::max(high[size_t(axis)], channel(colors[i].rgb, axis));
            }
            pixels += colors[i].count;
        }
    }
    int longestAxis() const
    {
        int best = 0;
        for (int axis = 1; axis < 3; ++axis) {
            // Strictly greater, so on a tie the earlier axis stays.
            if (high[size_t(axis)] - low[size_t(axis)] > high[size_t(best)] - low[size_t(best)])
                best = axis;
        }
        return best;
    }
    int spread() const { return high[size_t(longestAxis())] - low[size_t(longestAxis())]; }
    /** How much splitting this box helps: its widest side weighted by the pixels in it. */
    double priority() const { return end - begin < 2 ? -1.0 : double(spread()) * double(pixels); }
};

std::vector<Box> medianCut(std::vector<ColorCount> &colors, int boxes)
{
    std::vector<Box> result(1);
    result[0].end = colors.size();
    result[0].measure(colors);
    while (int(result.size()) < boxes) {
        const auto widest = std::max_element(result.begin(), result.end(), [](const Box &a, const Box &b) { return a.priority() < b.priority(); });
        // Even the best box holds a single colour, so nothing can be split and fewer boxes than
        // asked for come back.
        if (widest->priority() < 0)
            break;
        Box box = *widest;
        const int axis = box.longestAxis();
        std::sort(colors.begin() + ptrdiff_t(box.begin), colors.begin() + ptrdiff_t(box.end),
            [axis](const ColorCount &a, const ColorCount &b) { return channel(a.rgb, axis) < channel(b.rgb, axis); });
        // The weighted median, kept strictly inside the box so both halves hold a colour.
        quint64 seen = 0;
        // With counts 1, 1 and 8 the half of 10 isn't reached before the last colour, so the loop
        // stops with the split at 2 and the upper half keeps that colour.
        size_t split = box.begin + 1;
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            seen += colors[i].count;
            split = i + 1;
            if (seen * 2 >= box.pixels)
                break;
        }
        Box upper;
        upper.begin = split;
        upper.end = box.end;
        upper.measure(colors);
        // The lower half is finished before push_back, which may move the storage and invalidate
        // this iterator.
        widest->end = split;
        widest->measure(colors);
        result.push_back(upper);
    }
    return result;
}

} // namespace

QuantizedImage ColorQuantizer::quantize(const QImage &source, int maximumColors)
{
    // At least 2, so one entry remains for opaque colours when transparency takes the other.
    maximumColors = std::clamp(maximumColors, 2, MaximumColors);
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QuantizedImage result;
    result.size = image.size();
    const int width = image.width();
    const int height = image.height();

    // Count the colours; runs of one colour, common in drawn pictures, need a single look-up.
    std::unordered_map<quint32, quint32> histogram;
    histogram.reserve(1024);
    bool hasTransparent = false;
    for (int y = 0; y < height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int x = 0;
        while (x < width) {
            const QRgb pixel = row[x];
            int run = 1;
            while (x + run < width && row[x + run] == pixel)
                ++run;
            if (qAlpha(pixel) < 128)
                hasTransparent = true;
            else
                histogram[pixel & 0xFFFFFF] += quint32(run);
            x += run;
        }
    }

    const int opaqueEntries = maximumColors - (hasTransparent ? 1 : 0);
    std::unordered_map<quint32, quint8> indexOf;
    indexOf.reserve(histogram.size());
    if (int(histogram.size()) <= opaqueEntries) {
        for (const auto &[rgb, count] : histogram) {
            indexOf.emplace(rgb, quint8(result.palette.size()));
            result.palette.append(qRgb(channel(rgb, 0), channel(rgb, 1), channel(rgb, 2)));
        }
    } else {
        std::vector<ColorCount> colors;
        colors.reserve(histogram.size());
        for (const auto &[rgb, count] : histogram)
            colors.push_back({rgb, count});
        // A fixed order makes the palette the same whatever order the hash table kept.
        std::sort(colors.begin(), colors.end(), [](const ColorCount &a, const ColorCount &b) { return a.rgb < b.rgb; });
        for (const Box &box : medianCut(colors, opaqueEntries)) {
            std::array<quint64, 3> sums {0, 0, 0};
            quint64 pixels = 0;
            for (size_t i = box.begin; i < box.end; ++i) {
                for (int axis = 0; axis < 3; ++axis)
                    sums[size_t(axis)] += quint64(channel(colors[i].rgb, axis)) * colors[i].count;
                pixels += colors[i].count;
                indexOf.emplace(colors[i].rgb, quint8(result.palette.size()));
            }
            pixels = std::max<quint64>(pixels, 1);
            // Adding half the divisor rounds to nearest: a sum of 7 over 2 pixels gives 4, not 3.
            result.palette.append(qRgb(int((sums[0] + pixels / 2) / pixels), int((sums[1] + pixels / 2) / pixels), int((sums[2] + pixels / 2) / pixels)));
        }
    }
    // Appended last, so the indices already given out stay valid.
    if (hasTransparent) {
        result.transparentIndex = int(result.palette.size());
        result.palette.append(qRgb(0, 0, 0));
    }
    // Reached only when the image has no pixels; the palette still gets one entry.
    if (result.palette.isEmpty())
        result.palette.append(qRgb(0, 0, 0));

    result.indices.resize(size_t(width) * size_t(height));
    quint8 *out = result.indices.data();
    for (int y = 0; y < height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // Zero is also a possible pixel value, so a separate flag marks the start of a row.
        QRgb previous = 0;
        quint8 previousIndex = 0;
        bool havePrevious = false;
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = row[x];
            if (!havePrevious || pixel != previous) {
                previous = pixel;
                havePrevious = true;
                // The first pass saw these same pixels, so the transparent index is set whenever
                // it is needed and the map holds each opaque colour.
                previousIndex = qAlpha(pixel) < 128 ? quint8(*result.transparentIndex) : indexOf.at(pixel & 0xFFFFFF);
            }
            *out++ = previousIndex;
        }
    }
    return result;
}

} // namespace platform
