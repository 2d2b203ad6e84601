/*
 * Finds the area enclosed by a symbol's outline and returns it as a mask. image() renders the
 * symbol from its SVG resource, turns its alpha into a grid of ink cells, widens the ink to close
 * small gaps, floods the outside from the border, and keeps what the flood did not reach. The grid
 * steps share one radius, which also sets the padding around the image. Finished masks stay in one
 * cache that has no lock, so calls belong on the main thread.
 */
#include "SymbolInterior.h"

#include <Platform/Core/Dispatch/MainQueue.h>

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QtSvg/QSvgRenderer>

#include <algorithm>
#include <bit>
#include <cmath>

using namespace Qt::StringLiterals;

namespace SymbolInterior
{

namespace
{

QHash<Key, QImage> &maskCache()
{
    static QHash<Key, QImage> cache;
    return cache;
}

} // namespace

size_t qHash(const Key &key, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.systemName);
    // Mixing in whether a font is present keeps a key without one apart from the keys that have
    // one.
    seed = combine(seed, key.font.has_value() ? 1 : 0);
    if (key.font)
        seed = combine(seed, *key.font);
    seed = combine(seed, key.iconSize.width());
    seed = combine(seed, key.iconSize.height());
    // +0 and −0 are equal keys, so they must hash alike; the bit pattern alone would tell them apart.
    const double scale = key.displayScale == 0.0 ? 0.0 : key.displayScale;
    return combine(seed, std::bit_cast<quint64>(scale));
}

// The widening in pixels grows with the scale: 1.25 gives 1, 1.5 gives 2 and 3 gives 3, up to 64.
// NaN and infinity give 1, tested before the conversion to int, which is undefined for them.
int radius(double displayScale)
{
    const double rounded = std::round(displayScale);
    return rounded < 2.0 || !std::isfinite(rounded) ? 1 : int(std::min(rounded, 64.0));
}

std::optional<QImage> renderSymbol(const QString &systemName, const Environment &environment, const QColor &color)
{
    const double scale = environment.displayScale;
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (environment.iconSize.isEmpty() || !(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    QFile file(u":/VantrelUI/Images/Replay/"_s + systemName + u".svg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QSvgRenderer renderer(file.readAll());
    if (!renderer.isValid())
        return std::nullopt;
    const QSize pixels(int(std::ceil(environment.iconSize.width() * scale)), int(std::ceil(environment.iconSize.height() * scale)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Drawn in points; the image's device pixel ratio maps them to pixels.
    renderer.render(&painter, QRectF(QPointF(), QSizeF(environment.iconSize)));
    // Only the shape counts: the symbol takes the colour it is given.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(), QSizeF(environment.iconSize)), color);
    painter.end();
    return image;
}

// With radius 1 the padding is 2, so a 10 × 10 image becomes a 14 × 14 grid. Ink at the image's
// edge sits in column 2 and widens to column 1, which leaves column 0 open for the flood.
std::optional<Grid> paddedInkGrid(const QImage &image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    if (w < 1 || h < 1)
        return std::nullopt;
    // The padding keeps the widened ink off the border ring, where the outside's flood fill starts.
    const int padding = std::max(radius, 0) + 1;
    const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    if (alpha.isNull())
        return std::nullopt;
    Grid grid {std::vector<quint8>(size_t(w + 2 * padding) * size_t(h + 2 * padding), 0), w + 2 * padding, h + 2 * padding};
    for (int y = 0; y < h; ++y) {
        const uchar *row = alpha.constScanLine(y);
        quint8 *cells = grid.cells.data() + size_t(y + padding) * size_t(grid.width) + size_t(padding);
        // The top bit splits the alpha in half: 127 is empty, 128 is ink.
        for (int x = 0; x < w; ++x)
            cells[x] = (row[x] & 0x80) ? 1 : 0;
    }
    return grid;
}

// Spreads each set cell into a square of side 2 × radius + 1, first along rows, then along
// columns, which costs far less than visiting the whole square for each cell. Each pass writes to
// a new grid, so cells just set do not spread again. Spreading stops at the grid's edges.
std::vector<quint8> dilate(const std::vector<quint8> &grid, int width, int height, int radius)
{
    const auto at = [width](int x, int y) { return size_t(y) * size_t(width) + size_t(x); };
    std::vector<quint8> rows(grid.size(), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!grid[at(x, y)])
                continue;
            for (int column = std::max(0, x - radius); column <= std::min(width - 1, x + radius); ++column)
                rows[at(column, y)] = 1;
        }
    }
    std::vector<quint8> result(grid.size(), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!rows[at(x, y)])
                continue;
            for (int row = std::max(0, y - radius); row <= std::min(height - 1, y + radius); ++row)
                result[at(x, row)] = 1;
        }
    }
    return result;
}

// The mask covers the outline as well as its inside. Take a closed shape over columns 10 to 20
// with radius 1: widened it spans 9 to 21, the flood stops at 8 and 22, and widening the outside
// brings it to 9 and 21, so 10 to 20 remain. A gap in the outline is closed when it is at most
// twice the radius wide.
std::optional<QImage> interiorMask(const QImage &image, int radius)
{
    const std::optional<Grid> ink = paddedInkGrid(image, radius);
    if (!ink)
        return std::nullopt;
    const int width = ink->width;
    const int height = ink->height;
    const std::vector<quint8> widened = dilate(ink->cells, width, height, radius);

    // The outside: everything the border reaches without crossing the widened ink, filled with an explicit
    // stack so that a large image cannot exhaust the call stack.
    std::vector<quint8> outside(widened.size(), 0);
    // Holds cell indices, y × width + x. The border cells are the seeds, and the reserved space
    // fits exactly those.
    std::vector<int> stack;
    stack.reserve(size_t(2 * (width + height)));
    for (int x = 0; x < width; ++x) {
        stack.push_back(x);
        stack.push_back((height - 1) * width + x);
    }
    for (int y = 0; y < height; ++y) {
        stack.push_back(y * width);
        stack.push_back(y * width + width - 1);
    }
    while (!stack.empty()) {
        // A cell can be pushed several times, as the corners are, but it is marked when popped and
        // then skipped, so the loop ends. The tests on x keep a step sideways from wrapping into
        // the neighbouring row.
        const int index = stack.back();
        stack.pop_back();
        if (outside[size_t(index)] || widened[size_t(index)])
            continue;
        outside[size_t(index)] = 1;
        const int x = index % width;
        const int y = index / width;
        if (x > 0)
            stack.push_back(index - 1);
        if (x < width - 1)
            stack.push_back(index + 1);
        if (y > 0)
            stack.push_back(index - width);
        if (y < height - 1)
            stack.push_back(index + width);
    }
    // Widening the outside gives back the band the first widening took from the shape.
    const std::vector<quint8> outsideBack = dilate(outside, width, height, radius);

    // Must match the padding of paddedInkGrid(), or the mask shifts against the symbol. It does
    // for radii from 0 up; radius() gives at least 1.
    const int padding = radius + 1;
    QImage mask(image.width(), image.height(), QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull())
        return std::nullopt;
    for (int y = 0; y < mask.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(mask.scanLine(y));
        const quint8 *cells = outsideBack.data() + size_t(y + padding) * size_t(width) + size_t(padding);
        for (int x = 0; x < mask.width(); ++x)
            row[x] = cells[x] ? 0u : 0xFFFFFFFFu;
    }
    return mask;
}

// A failure is not cached, so the next call tries again. The key holds no colour, because the mask
// depends on the symbol's alpha and callers tint the result.
std::optional<QImage> image(const QString &systemName, const Environment &environment)
{
    Q_ASSERT(platform::MainQueue::isMainThread());
    const Key key {systemName, environment.font, environment.iconSize, environment.displayScale};
    QHash<Key, QImage> &cache = maskCache();
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    const std::optional<QImage> rendered = renderSymbol(systemName, environment);
    if (!rendered)
        return std::nullopt;
    std::optional<QImage> mask = interiorMask(*rendered, radius(environment.displayScale));
    if (!mask)
        return std::nullopt;
    // Set before the insertion, so that a mask found in the cache has the same point size as a
    // fresh one.
    mask->setDevicePixelRatio(environment.displayScale);
    cache.insert(key, *mask);
    return mask;
}

qsizetype cachedMaskCount()
{
    return maskCache().size();
}

// Later calls to image() render their masks again.
void removeAllCachedMasks()
{
    maskCache().clear();
}

} // namespace SymbolInterior
