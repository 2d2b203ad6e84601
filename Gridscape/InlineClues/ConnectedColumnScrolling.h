#pragma once

#include <Gridscape/InlineClues/ConnectedFlow.h>
#include <Gridscape/InlineClues/InlineClueTypes.h>
#include <Gridscape/gridscape_export.h>

#include <functional>
#include <optional>
#include <vector>

/**
 * Moves the columns of a connected flow together. The column the user drags drives: every other column follows
 * it at once, each within its own range. When the drag is let go the flow settles on a resting place where the
 * driving column starts on a whole item, every column arriving together; and a new selection scrolls the flow
 * just enough to show the active clue.
 *
 * The columns report their scroll phases and offsets; the coordinator answers with scroll requests (column,
 * offset, whether to animate with the spring). The whole scroll state is `firstColumnStart`, the position at
 * the top of column 0. Main thread only.
 */
class GRIDSCAPE_EXPORT ConnectedColumnScrolling
{
public:
    enum class Phase { idle, tracking, interacting, decelerating, animating };

    struct Settling
    {
        /** The driving column's offset when the resting place was decided. */
        double releaseOffset = 0;
        std::vector<double> restingOffsets;
        std::vector<double> restingVisibleHeights;
        double firstColumnStart = 0;
        bool operator==(const Settling &) const = default;
    };

    struct ScrollRequest
    {
        int column = 0;
        double offset = 0;
        /** With the settling spring; else at once. */
        bool animated = false;
        bool operator==(const ScrollRequest &) const = default;
    };

    explicit ConnectedColumnScrolling(inlineclues::ConnectedFlow flow);

    const inlineclues::ConnectedFlow &flow() const { return m_flow; }
    double firstColumnStart() const { return m_firstColumnStart; }
    const std::vector<double> &visibleHeights() const { return m_visibleHeights; }
    const std::vector<double> &offsets() const { return m_offsets; }
    std::optional<int> drivingColumn() const { return m_drivingColumn; }
    const std::optional<Settling> &settling() const { return m_settling; }

    /** Where requests go; a column applies one and reports its new offset through offsetChanged(). */
    std::function<void(const ScrollRequest &)> scrollRequested;
    /** After visibleHeights() changed. */
    std::function<void()> visibleHeightsChanged;

    /** The largest scroll offset of \a column: its range's height less its frame's. */
    double maximumOffset(int column) const;
    /** The offset at which \a column shows position \a start at its top. */
    double offsetForStart(int column, double start) const;

    void phaseChanged(int column, Phase phase);
    void offsetChanged(int column, double offset);
    /** Where a released gesture of the driving column comes to rest; none for another column. */
    std::optional<double> settledOffset(int column, double proposedOffset);
    /**
     * Shows the active clue of \a selection: with the least movement when it was picked in this list, else
     * at the flow's beginning or the end of the last column. Nothing while a column is driven.
     */
    void revealActiveClue(const inlineclues::Selection &selection, bool chosenInList, bool animated);

private:
    void beginDriving(int column);
    void endDriving(int column);
    void followDrivingColumn(int column, double offset);
    void applyFirstColumnStart(double start, bool animated);
    void setVisibleHeights(std::vector<double> heights);
    void request(int column, double offset, bool animated);
    /** Where \a column must start for item \a item to end at its bottom; whole for every column but the first. */
    double columnStartEndingWithItem(int column, int item) const;

    inlineclues::ConnectedFlow m_flow;
    double m_firstColumnStart = 0;
    std::vector<double> m_visibleHeights;
    std::vector<double> m_offsets;
    std::optional<int> m_drivingColumn;
    std::vector<double> m_startOffsets;
    std::vector<double> m_startVisibleHeights;
    std::optional<Settling> m_settling;
};
