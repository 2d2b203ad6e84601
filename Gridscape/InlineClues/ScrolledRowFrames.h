#pragma once

#include <Gridscape/InlineClues/InlineClueTypes.h>
#include <Gridscape/gridscape_export.h>

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

/**
 * Where the rows of each scrolling clue list currently are, and the scrolling that keeps the selected clue's
 * row in view. One record per list view, shared by all its lists; each list is known by its key ("continuous",
 * "section-across", "wrapped-2", …).
 *
 * A selection that comes from the grid centres its row. A row the user clicked in the list moves the list as
 * little as possible: just far enough that the row and the rows right before and after it are fully visible.
 * Main thread only.
 */
class GRIDSCAPE_EXPORT ScrolledRowFrames
{
public:
    struct List
    {
        /** Each laid-out row's frame, with the origin at the top-left of the list's visible area. */
        QHash<inlineclues::ClueID, QRectF> frames;
        double viewportHeight = 0;
        /** The bottom of the pinned section header, never below 0; 0 without one. */
        double pinnedHeaderBottom = 0;
    };

    /** A request to scroll a row so that its top lands at anchorY × (visible height − row height). */
    struct ScrollRequest
    {
        inlineclues::ClueID row;
        double anchorY = 0.5;
        bool animated = false;
        bool operator==(const ScrollRequest &) const = default;
    };

    /** The list stored under \a key, made empty on first use. */
    List &list(const QString &key);
    bool contains(const QString &key) const { return m_lists.contains(key); }

    /** The row's frame lies within top − 0.5 and bottom + 0.5; a row without a frame is not visible. */
    static bool isRowVisible(const inlineclues::ClueID &row, const List &list, double top, double bottom);

    /** Centring the target on first show and after a resize: never animated. */
    static std::optional<ScrollRequest> centerSelection(const std::optional<inlineclues::ClueID> &target);

    /**
     * The scrolling after a selection change for a list with rows \a rowIDs in order: centred when the
     * selection came from the grid, else the least movement. Animated unless \a reducesMotion.
     */
    static std::optional<ScrollRequest> scrollToSelection(const std::optional<inlineclues::ClueID> &target, const QList<inlineclues::ClueID> &rowIDs,
        const List &list, bool isSelectionChosenInList, bool reducesMotion);

private:
    QHash<QString, std::shared_ptr<List>> m_lists;
};
