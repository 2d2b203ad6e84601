/*
 * Does the geometry of items flowing through several columns, turning fractional item positions
 * into offsets and back. The constructor sums the heights into tops first, because the conversions
 * read them, then uses the conversions to find how far the first column may go and what each
 * column can show. The first column's start alone fixes the other starts, since each column begins
 * where the one before it is cut. That relation only ever steps upward, which is what lets
 * bisection invert it for firstColumnStart().
 */
#include "ConnectedFlow.h"

#include <algorithm>
#include <cmath>

namespace inlineclues
{

namespace
{
// Positions are fractions of items; comparisons of whole positions allow for the arithmetic's rounding.
constexpr double Epsilon = 0.000001;
constexpr int BisectionSteps = 40;
} // namespace

// Expects one list of heights per column, each with an entry for every item.
ConnectedFlow::ConnectedFlow(QString flowID, QList<WrappedLayoutItem> flowItems, QList<QRectF> frames, std::vector<std::vector<double>> heights)
    : id(std::move(flowID))
    , items(std::move(flowItems))
    , columnFrames(std::move(frames))
    , itemHeights(std::move(heights))
{
    const int n = itemCount();
    const int columns = columnCount();
    itemTops.reserve(itemHeights.size());
    for (const std::vector<double> &columnHeights : itemHeights) {
        std::vector<double> tops(size_t(n) + 1, 0.0);
        for (int k = 0; k < n; ++k)
            tops[size_t(k) + 1] = tops[size_t(k)] + columnHeights[size_t(k)];
        itemTops.push_back(std::move(tops));
    }
    // Without columns there is no last column to measure: the maximum stays 0 and the ranges stay
    // empty.
    if (columns == 0)
        return;

    const int last = columns - 1;
    const double total = itemTops[size_t(last)][size_t(n)];
    const double lastHeight = columnFrames.at(last).height();
    const auto reachesEnd = [&](double firstStart) { return lastHeight + offsetOfPosition(columnStart(last, firstStart), last) >= total - 0.5; };
    // With ten items 20 tall and two frames 50 tall, the last column must start at item 8 (50 +
    // 160 reaches 200, 50 + 140 does not), which takes a first start of about 5.5. `high` reaches
    // the end at every step, so it is the bound to keep.
    if (!reachesEnd(0)) {
        double low = 0;
        double high = n;
        for (int step = 0; step < BisectionSteps; ++step) {
            const double middle = (low + high) / 2;
            (reachesEnd(middle) ? high : low) = middle;
        }
        maximumFirstColumnStart = high;
    }

    const std::vector<double> first = columnStarts(0);
    const std::vector<double> furthest = columnStarts(maximumFirstColumnStart);
    columnRanges.reserve(size_t(columns));
    // Starts grow with the first start, so the two extreme states bound each range. In the example
    // above, column 0 covers about 0 to 8 and column 1 covers 2 to 10.
    for (int c = 0; c < columns; ++c) {
        const double end = positionAtOffset(columnFrames.at(c).height() + offsetOfPosition(furthest[size_t(c)], c), c);
        columnRanges.emplace_back(first[size_t(c)], std::max(first[size_t(c)], end));
    }
}

double ConnectedFlow::offsetOfPosition(double position, int column) const
{
    const std::vector<double> &tops = itemTops[size_t(column)];
    // With heights 20 and 30, position 1.5 gives 0.5 * 30 + 20 = 35. Limiting the whole part to 0
    // keeps a negative position on item 0, so -0.5 gives -10.
    const double whole = std::max(std::floor(position), 0.0);
    if (whole < double(itemCount())) {
        const auto k = size_t(whole);
        return (position - whole) * itemHeights[size_t(column)][k] + tops[k];
    }
    return tops.back();
}

double ConnectedFlow::positionAtOffset(double offset, int column) const
{
    const int n = itemCount();
    const std::vector<double> &tops = itemTops[size_t(column)];
    if (offset <= 0)
        return 0;
    // An empty flow has returned by this point, so the search below has at least one item.
    if (offset >= tops.back())
        return n;
    // The last item whose top is at or above the offset.
    const auto after = std::upper_bound(tops.begin(), tops.begin() + n, offset);
    const auto k = size_t(std::clamp<std::ptrdiff_t>(after - tops.begin() - 1, 0, n - 1));
    const double height = itemHeights[size_t(column)][k];
    if (height <= 0)
        return double(k);
    return double(k) + (offset - tops[k]) / height;
}

double ConnectedFlow::nextColumnStart(int column, double start) const
{
    const double bottom = positionAtOffset(columnFrames.at(column).height() + offsetOfPosition(start, column), column);
    // Items 20 tall in a frame of 50 give a bottom of 2.5 from start 0, so the next column shows
    // item 2 whole. Epsilon keeps a bottom of 2.9999999 from counting as a cut through item 2.
    const double cut = std::floor(bottom + Epsilon);
    // Moving on by at least one item keeps the flow advancing when an item is taller than the
    // frame.
    return std::min(double(itemCount()), std::max(std::floor(start) + 1, cut));
}

double ConnectedFlow::columnStart(int column, double firstStart) const
{
    double start = firstStart;
    for (int c = 0; c < column; ++c)
        start = nextColumnStart(c, start);
    return start;
}

std::vector<double> ConnectedFlow::columnStarts(double firstColumnStart) const
{
    std::vector<double> starts;
    const int columns = columnCount();
    if (columns == 0)
        return starts;
    starts.reserve(size_t(columns));
    starts.push_back(firstColumnStart);
    for (int c = 0; c + 1 < columns; ++c)
        starts.push_back(nextColumnStart(c, starts.back()));
    return starts;
}

std::vector<double> ConnectedFlow::visibleHeights(const std::vector<double> &starts) const
{
    std::vector<double> heights;
    const int columns = std::min(columnCount(), int(starts.size()));
    heights.reserve(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        double height = columnFrames.at(c).height();
        if (c + 1 < columnCount()) {
            const double start = starts[size_t(c)];
            // The frame stays the limit because the next start can lie below it when an item is
            // taller than the frame.
            height = std::min(height, offsetOfPosition(nextColumnStart(c, start), c) - offsetOfPosition(start, c));
        }
        heights.push_back(height);
    }
    return heights;
}

bool ConnectedFlow::showsItemWhole(int item, const std::vector<double> &starts) const
{
    const int columns = std::min(columnCount(), int(starts.size()));
    for (int c = 0; c < columns; ++c) {
        const double start = starts[size_t(c)];
        // No column follows the last one, so its own bottom edge decides where it ends.
        const double end = c + 1 < columnCount() ? nextColumnStart(c, start) : positionAtOffset(columnFrames.at(c).height() + offsetOfPosition(start, c), c);
        if (start <= item + Epsilon && item + 1 <= end + Epsilon)
            return true;
    }
    return false;
}

// Bisects a step function, so `high` always satisfies the condition and the result lies on or just
// after the step. A position beyond reach gives the maximum, so callers read back the start they
// actually got.
double ConnectedFlow::smallestFirstStartReaching(int column, double position) const
{
    const double maximum = maximumFirstColumnStart;
    if (columnStart(column, 0) >= position)
        return 0;
    if (columnStart(column, maximum) < position)
        return maximum;
    double low = 0;
    double high = maximum;
    for (int step = 0; step < BisectionSteps; ++step) {
        const double middle = (low + high) / 2;
        (columnStart(column, middle) >= position ? high : low) = middle;
    }
    return high;
}

double ConnectedFlow::firstColumnStart(int column, double target, double preferred) const
{
    const double maximum = maximumFirstColumnStart;
    if (column <= 0)
        return std::min(maximum, std::max(target, 0.0));

    // The reachable start of the column nearest the target: where the step function first reaches the rounded
    // target, or the step just below when that lies nearer.
    const double wanted = std::round(target);
    const double reaching = smallestFirstStartReaching(column, wanted);
    double reachable = columnStart(column, reaching);
    // A later column can skip positions: when a tall item leaves the column before it, several
    // short ones may pass at once. The step below can then be nearer the target.
    if (reaching > 0) {
        const double below = columnStart(column, std::max(reaching - Epsilon, 0.0));
        if (below < reachable && std::abs(below - target) < std::abs(reachable - target))
            reachable = below;
    }

    // Every first start in [lower, upper] starts the column there; keep the one nearest the preferred value.
    const double lower = smallestFirstStartReaching(column, reachable);
    // Starts here are whole, so reaching `reachable + 0.5` means the next step, and the interval
    // ends Epsilon before it. If first starts from 0.5 up to 1.5 all put the column at item 3, a
    // preferred 1 stays and a preferred 0 becomes 0.5.
    double upper;
    if (columnStart(column, 0) >= reachable + 0.5)
        upper = std::max(lower, -Epsilon);
    else if (columnStart(column, maximum) < reachable + 0.5)
        upper = maximum;
    else
        upper = std::max(lower, smallestFirstStartReaching(column, reachable + 0.5) - Epsilon);
    return std::min(upper, std::max(preferred, lower));
}

} // namespace inlineclues
