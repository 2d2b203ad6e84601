/*
 * Makes columns that show consecutive parts of one flow of items scroll together. The column under
 * the user's hand drives: its reported offsets are turned into scroll requests for the others, and
 * on release a resting place is computed that all columns approach together. Positions count
 * items, with fractions inside an item, while offsets are distances scrolled within one column;
 * the flow converts between them. Requests go out through callbacks, and m_offsets changes only
 * when the view reports back through offsetChanged(). A drag runs from phaseChanged() through
 * offsetChanged() and usually settledOffset() to the idle phase, which aligns everything.
 */
#include "ConnectedColumnScrolling.h"

#include <Platform/UI/Animation/AnimationTiming.h>

#include <algorithm>
#include <cmath>

namespace
{
// Offsets closer than this to where a column already is are not asked for.
constexpr double OffsetTolerance = 0.25;
constexpr double Epsilon = 0.000001;
} // namespace

ConnectedColumnScrolling::ConnectedColumnScrolling(inlineclues::ConnectedFlow flow)
    : m_flow(std::move(flow))
{
    const auto columns = size_t(m_flow.columnCount());
    // Reads m_flow, because the flow parameter has been moved from by now.
    m_visibleHeights = m_flow.visibleHeights(m_flow.columnStarts(0));
    m_offsets.assign(columns, 0.0);
    m_startOffsets.assign(columns, 0.0);
    m_startVisibleHeights.assign(columns, 0.0);
}

// A column's offset 0 is the start of its own item range, not of the whole flow, so that start is
// subtracted.
double ConnectedColumnScrolling::offsetForStart(int column, double start) const
{
    return m_flow.offsetOfPosition(start, column) - m_flow.offsetOfPosition(m_flow.columnRanges[size_t(column)].first, column);
}

// Content 900 high in a frame 400 high can scroll by 500; content shorter than its frame gives 0
// instead of a negative limit.
double ConnectedColumnScrolling::maximumOffset(int column) const
{
    const auto &[first, last] = m_flow.columnRanges[size_t(column)];
    return std::max(0.0, m_flow.offsetOfPosition(last, column) - m_flow.offsetOfPosition(first, column) - m_flow.columnFrames.at(column).height());
}

void ConnectedColumnScrolling::request(int column, double offset, bool animated)
{
    if (scrollRequested)
        scrollRequested({column, offset, animated});
}

void ConnectedColumnScrolling::setVisibleHeights(std::vector<double> heights)
{
    if (heights == m_visibleHeights)
        return;
    m_visibleHeights = std::move(heights);
    if (visibleHeightsChanged)
        visibleHeightsChanged();
}

// Follows the scroll phases of all columns, but an idle report counts only from the driving
// column, so a follower coming to rest does not end the drag.
void ConnectedColumnScrolling::phaseChanged(int column, Phase phase)
{
    switch (phase) {
    case Phase::tracking:
    case Phase::interacting:
        // Grabbing the flow again while it settles starts a new drag from where the columns are.
        if (m_drivingColumn == column && !m_settling)
            return;
        beginDriving(column);
        return;
    case Phase::decelerating:
    case Phase::animating:
        return;
    case Phase::idle:
        if (m_drivingColumn == column)
            endDriving(column);
        return;
    }
}

// Takes the snapshot that later movement is measured against. Dropping the settling state makes
// the columns follow the hand again rather than head for the old resting place.
void ConnectedColumnScrolling::beginDriving(int column)
{
    m_drivingColumn = column;
    m_startOffsets = m_offsets;
    m_startVisibleHeights = m_visibleHeights;
    m_settling.reset();
}

void ConnectedColumnScrolling::offsetChanged(int column, double offset)
{
    if (column < 0 || size_t(column) >= m_offsets.size())
        return;
    m_offsets[size_t(column)] = offset;
    // Followers also report the offsets requested of them; passing on just the driving column's
    // keeps those reports from setting off further requests.
    if (m_drivingColumn == column)
        followDrivingColumn(column, offset);
}

// Moves the other columns by the same distance as the driving one, and while settling bends each
// path so that it ends at that column's own resting offset.
void ConnectedColumnScrolling::followDrivingColumn(int column, double offset)
{
    const auto c = size_t(column);
    const double delta = offset - m_startOffsets[c];
    double progress = 0;
    if (m_settling) {
        const double distance = m_settling->restingOffsets[c] - m_settling->releaseOffset;
        // Released at 120 and resting at 220, an offset of 170 gives 0.5. A distance under 0.5
        // counts as finished, which also avoids dividing by zero.
        progress = std::abs(distance) < 0.5 ? 1.0 : std::clamp((offset - m_settling->releaseOffset) / distance, 0.0, 1.0);
    }
    // Copied because the request callback may lead back into this object and reset m_settling
    // during the loop.
    const std::optional<Settling> settling = m_settling;
    for (int i = 0; i < m_flow.columnCount(); ++i) {
        if (i == column)
            continue;
        const auto index = size_t(i);
        double wanted = m_startOffsets[index] + delta;
        // Adds the gap between the resting offset and where plain following would land, scaled by
        // progress. If the driver started at 100 and rests at 220, a follower that started at 200
        // would land at 320; with a resting offset of 310 the correction is -10, so halfway it
        // adds -5.
        if (settling)
            wanted += (settling->restingOffsets[index] - (m_startOffsets[index] + settling->restingOffsets[c] - m_startOffsets[c])) * progress;
        const double target = std::min(maximumOffset(i), std::max(0.0, wanted));
        if (std::abs(target - m_offsets[index]) > OffsetTolerance)
            request(i, target, false);
    }
    if (settling) {
        std::vector<double> heights(m_startVisibleHeights.size());
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = m_startVisibleHeights[i] + (settling->restingVisibleHeights[i] - m_startVisibleHeights[i]) * progress;
        setVisibleHeights(std::move(heights));
    }
}

// Given the offset a released column would coast to, returns where it should stop and stores the
// matching rest state for all columns. Columns that are not driving get no value, which leaves
// their target alone.
std::optional<double> ConnectedColumnScrolling::settledOffset(int column, double proposedOffset)
{
    if (m_drivingColumn != column)
        return std::nullopt;
    const auto c = size_t(column);
    // Carries the movement over to column 0: a proposed 400 with starts of 100 here and 40 there
    // gives 340. The resulting position is the hint passed along when looking for the first
    // column's start.
    const double columnZeroOffset = proposedOffset - m_startOffsets[c] + m_startOffsets[0];
    const double hint = m_flow.positionAtOffset(m_flow.offsetOfPosition(m_flow.columnRanges[0].first, 0) + columnZeroOffset, 0);
    const double target = m_flow.positionAtOffset(m_flow.offsetOfPosition(m_flow.columnRanges[c].first, column) + proposedOffset, column);
    const double first = m_flow.firstColumnStart(column, target, hint);
    const std::vector<double> starts = m_flow.columnStarts(first);
    Settling settling;
    settling.releaseOffset = m_offsets[c];
    for (int i = 0; i < m_flow.columnCount(); ++i)
        settling.restingOffsets.push_back(offsetForStart(i, starts[size_t(i)]));
    settling.restingVisibleHeights = m_flow.visibleHeights(starts);
    settling.firstColumnStart = first;
    m_settling = settling;
    return settling.restingOffsets[c];
}

void ConnectedColumnScrolling::endDriving(int column)
{
    // A drag can end without settledOffset() having been called; the rest state is then worked out
    // from where the column stands now.
    if (!m_settling)
        settledOffset(column, m_offsets[size_t(column)]);
    if (!m_settling)
        return;
    // The start is read before the state holding it is cleared, and the driver is cleared before
    // the final requests, so the offsets they cause are not treated as a drag.
    const double first = m_settling->firstColumnStart;
    m_drivingColumn.reset();
    m_settling.reset();
    applyFirstColumnStart(first, true);
}

// Brings all columns to the layout that follows from one start position. The visible heights are
// set at once, whether or not the scrolling is animated.
void ConnectedColumnScrolling::applyFirstColumnStart(double start, bool animated)
{
    m_firstColumnStart = start;
    const std::vector<double> starts = m_flow.columnStarts(start);
    const bool withSpring = animated && !platform::reducesMotion();
    for (int i = 0; i < m_flow.columnCount(); ++i) {
        const double target = offsetForStart(i, starts[size_t(i)]);
        if (std::abs(target - m_offsets[size_t(i)]) > OffsetTolerance)
            request(i, target, withSpring);
    }
    setVisibleHeights(m_flow.visibleHeights(starts));
}

// Item + 1 marks the item's end; going back one frame height from there finds the start that puts
// the item at the column's bottom. Column 0 may start partway through an item, while other columns
// round up, so 5.3 becomes 6.
double ConnectedColumnScrolling::columnStartEndingWithItem(int column, int item) const
{
    const double start = m_flow.positionAtOffset(m_flow.offsetOfPosition(item + 1, column) - m_flow.columnFrames.at(column).height(), column);
    return column == 0 ? start : std::ceil(start);
}

void ConnectedColumnScrolling::revealActiveClue(const inlineclues::Selection &selection, bool chosenInList, bool animated)
{
    // A reveal during a drag is dropped, since it would pull the columns away from the user's
    // hand.
    if (!selection.activeClueID || m_drivingColumn)
        return;
    int index = -1;
    for (int k = 0; k < m_flow.itemCount(); ++k) {
        const auto *row = m_flow.items.at(k).row();
        if (row && row->row.id == *selection.activeClueID) {
            index = k;
            break;
        }
    }
    if (index < 0)
        return;
    const int itemCount = m_flow.itemCount();
    const int columns = m_flow.columnCount();
    const double current = m_firstColumnStart;
    const std::vector<double> starts = m_flow.columnStarts(current);
    double first = 0;
    if (chosenInList) {
        // Keep the row and its neighbours in view with as little movement as possible.
        int column = 0;
        // Finds the last column starting at or before the row: with starts 0, 8 and 16, index 10
        // belongs to column 1. The small tolerance absorbs rounding in the computed starts.
        for (int c = 0; c < columns; ++c) {
            if (starts[size_t(c)] <= index + Epsilon)
                column = c;
        }
        // A hidden previous row is brought to the top of the column; otherwise a hidden row or
        // next row is brought in at the bottom, with next limited to the last item.
        if (index > 0 && !m_flow.showsItemWhole(index - 1, starts)) {
            first = m_flow.firstColumnStart(column, index - 1, current);
        } else if (!m_flow.showsItemWhole(index, starts) || (index + 1 < itemCount && !m_flow.showsItemWhole(index + 1, starts))) {
            const int next = std::min(itemCount - 1, index + 1);
            first = m_flow.firstColumnStart(column, columnStartEndingWithItem(column, next), current);
        } else {
            return;
        }
    } else {
        if (m_flow.showsItemWhole(index, starts))
            return;
        // A row above the visible part goes to the top of column 0, as far as the flow can scroll;
        // a row further on goes to the bottom of the last column.
        if (starts[0] > index)
            first = std::min(double(index), m_flow.maximumFirstColumnStart);
        else
            first = m_flow.firstColumnStart(columns - 1, columnStartEndingWithItem(columns - 1, index), current);
    }
    applyFirstColumnStart(first, animated);
}
