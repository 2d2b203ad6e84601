#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QSize>
#include <QSizeF>

#include <functional>
#include <optional>

/**
 * What the puzzle window's size answer depends on, gathered from the window so the answer stays a pure
 * function: the chrome around the grid, the grid's dimensions, the window's minimum size, the screen's limit,
 * the backing scale and the kind of resize.
 */
struct VANTRELUI_EXPORT PuzzleWindowGeometry
{
    /** The window's frame size less the grid view's size: everything around the grid. */
    QSizeF chromeSize;
    /** The grid's columns and rows; 0 counts as 1. */
    QSize gridDimensions;
    QSizeF minimumSize;
    /** The screen's limit on a frame of the given size; the size itself when not set. */
    std::function<QSizeF(QSizeF)> constrainToScreen;
    double backingScale = 1.0;
    /** The window is full screen: the whole grid must fit, so the smaller cell is always taken. */
    bool fullScreen = false;
    /** The size is asked for a zoom (maximise) or a standard frame: it counts as shrinking. */
    bool zooming = false;
};

/**
 * Keeps the puzzle window at a size that shows the grid in whole square cells of one integral size, at least
 * 20 points. Holds the memo of the last question and answer: a repeated question gets the stored answer, and
 * whether a resize grows or shrinks the window is judged against the last proposed size (growing takes the
 * larger of the two candidate cells, shrinking the smaller).
 */
class VANTRELUI_EXPORT PuzzleWindowSizer
{
public:
    /** The smallest cell the window shows, in points. */
    static constexpr double minimumCellSize = 20.0;
    /**
     * The side a new window's grid reaches at least along its longer dimension (a 15 × 15 grid of 30-point
     * cells), so a small puzzle opens with room for its header and clue lists.
     */
    static constexpr double minimumNewGridExtent = 15 * 30 + 1;

    /**
     * The cell a new window opens at: \a preferredCell (the user's zoom), raised for a small grid to reach
     * minimumNewGridExtent, then lowered to the largest whole cell with which the whole frame (chrome, grid and
     * lines) fits \a available, when given; never below minimumCellSize.
     */
    static double initialCellSize(double preferredCell, QSize gridDimensions, QSizeF chromeSize, std::optional<QSizeF> available, double backingScale);

    /** Starts the memo from the window's current frame size (asked and answered). */
    void reset(QSizeF frameSize)
    {
        m_lastProposedSize = frameSize;
        m_lastConstrainedSize = frameSize;
    }
    /** The frame size the window takes instead of `proposed`. */
    QSizeF constrainedWindowSizeForProposedSize(QSizeF proposed, const PuzzleWindowGeometry &geometry);

    QSizeF lastProposedSize() const { return m_lastProposedSize; }
    QSizeF lastConstrainedSize() const { return m_lastConstrainedSize; }

private:
    QSizeF m_lastProposedSize;
    QSizeF m_lastConstrainedSize;
};
