#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

/**
 * The filled inside of a symbol's outline, as a mask: what lets a glow follow the outline of a symbol exactly,
 * at whatever font, size and scale the symbol is drawn.
 *
 * The mask comes from the symbol's own rendering: the ink is widened a little so that small gaps in the outline
 * close, everything reachable from the border without crossing it is the outside, and the outside is widened
 * back by the same amount. What remains is the symbol's silhouette with its inside filled.
 *
 * Masks are kept for the life of the process, one per distinct Key, and only successful results are kept. The
 * cache has no lock: main thread only.
 */
namespace SymbolInterior
{

/** Where a symbol is drawn: what its rendering, and so its mask, depends on. */
struct Environment
{
    /** The font of the control the symbol sits in. */
    std::optional<QFont> font;
    /** The symbol's size in points (it stands for the control's size and the symbol's scale). */
    QSize iconSize {16, 16};
    /** Pixels per point. */
    double displayScale = 1.0;
};

/**
 * A symbol's name and its environment. The desktop's text scaling shows in the font, so there is nothing for a
 * text size of its own to add.
 */
struct Key
{
    QString systemName;
    std::optional<QFont> font;
    QSize iconSize;
    double displayScale = 1.0;

    bool operator==(const Key &) const = default;
};

/** Combines the fields in order; +0 and −0 of the scale hash alike (they compare equal). */
VANTRELUI_EXPORT size_t qHash(const Key &key, size_t seed = 0);

/** A grid of flags (0 or 1) stored row by row. */
struct Grid
{
    std::vector<quint8> cells;
    int width = 0;
    int height = 0;

    bool operator==(const Grid &) const = default;
};

/** The widening for a display scale: the scale rounded half away from zero, and 1 below 2 (1, 2, 3 at scales 1, 2, 3). */
VANTRELUI_EXPORT int radius(double displayScale);

/**
 * The symbol of VantrelUI's images named `systemName`, drawn in `color` at the environment's size and scale (an
 * ARGB32 image of ceil(size × scale) pixels with that device pixel ratio). Nothing when there is no such symbol
 * or the size is empty.
 */
VANTRELUI_EXPORT std::optional<QImage> renderSymbol(const QString &systemName, const Environment &environment, const QColor &color = Qt::black);

/**
 * The image's ink as a grid with `radius` + 1 empty cells of padding on every side: a cell is set where the
 * pixel's alpha is 128 or more. Nothing for an empty image.
 */
VANTRELUI_EXPORT std::optional<Grid> paddedInkGrid(const QImage &image, int radius);

/**
 * The interior mask of `image` (w × h pixels): an ARGB32 premultiplied image of the same pixel size, opaque
 * white over the ink and everything it encloses, transparent elsewhere. Gaps in the outline narrower than about
 * 2 × `radius` pixels count as closed. Nothing for an empty image.
 */
VANTRELUI_EXPORT std::optional<QImage> interiorMask(const QImage &image, int radius);

/** A square dilation of `grid` by `radius` cells, clamped at its edges: a cell is set when a set cell lies within `radius` both ways. */
VANTRELUI_EXPORT std::vector<quint8> dilate(const std::vector<quint8> &grid, int width, int height, int radius);

/**
 * The interior mask of the symbol `systemName` in `environment`, with the environment's scale as its device
 * pixel ratio: from the cache when it holds the key, else computed and kept. Nothing (and nothing kept) when
 * the symbol cannot be drawn.
 */
VANTRELUI_EXPORT std::optional<QImage> image(const QString &systemName, const Environment &environment);

/** How many masks the cache holds (for tests). */
VANTRELUI_EXPORT qsizetype cachedMaskCount();
/** Empties the cache (for tests, which need to see masks being made). */
VANTRELUI_EXPORT void removeAllCachedMasks();

} // namespace SymbolInterior
