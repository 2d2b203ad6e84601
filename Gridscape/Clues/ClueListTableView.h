#pragma once

#include <Gridscape/gridscape_export.h>

#include <KTUIKit/Tables/KTEventDelegatingTableView.h>

#include <QPalette>

/**
 * One clue table of the puzzle window. Its one column is as wide as the visible part of the table, and its rows
 * are as high as their clues wrapped to that width. It never takes keyboard focus: typing goes to the grid. Its selected
 * row is drawn in the active highlight only while highlightsSelectedClue() is on (the table of the current
 * typing direction) and the application is active, else in the inactive highlight. Main thread only.
 */
class GRIDSCAPE_EXPORT ClueListTableView : public KTEventDelegatingTableView
{
    Q_OBJECT
public:
    explicit ClueListTableView(QWidget *parent = nullptr);

    bool highlightsSelectedClue() const { return m_highlightsSelectedClue; }
    /**
     * Redraws the selection in the matching colour. A table that scrolls reloads its rows keeping the
     * selected row and the scroll position, then brings the selected row into view with a row of room.
     */
    void setHighlightsSelectedClue(bool highlights);
    /** Whether the selected row uses the active highlight: highlightsSelectedClue() while the application is active. */
    bool selectionShouldUsePrimaryColor() const;

    /** The background of the selected row as it is painted now. */
    QColor selectionColor() const;

    /** Scrolls so that the row and \a padding rows on either side of it are visible. */
    void scrollRowToVisible(int row, int padding);

protected:
    /** Whether the application is the active one; tests stand in for the window system here. */
    virtual bool isApplicationActive() const;
    /** Call when isApplicationActive() may have changed: repaints the selection in the matching colour. */
    void applicationActivityDidChange();

    void initViewItemOption(QStyleOptionViewItem *option) const override;
    bool event(QEvent *event) override;
    /** The clue column takes the visible width, and the rows are measured again for it (clues wrap). */
    void resizeEvent(QResizeEvent *event) override;
    void mouseDown(QMouseEvent *event) override;

private:
    bool m_highlightsSelectedClue = false;
};
