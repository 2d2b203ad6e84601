/*
 * Keeps a geometry record for each list key and turns a selection change into at most one scroll
 * request. The decisions are static and work only on the record and row order passed in; they move
 * nothing themselves, so the caller carries out the request. Frames must describe the current
 * scroll position, since visibility is judged from them.
 */
#include "ScrolledRowFrames.h"

#include <algorithm>

namespace
{
// Rows that reach this far past an edge still count as visible.
constexpr double VisibilityTolerance = 0.5;
// A clicked row's neighbour comes to rest this far above the bottom of the visible area.
constexpr double BottomMargin = 8;
} // namespace

ScrolledRowFrames::List &ScrolledRowFrames::list(const QString &key)
{
    // Indexing inserts a null pointer for a new key. The list lives behind that pointer, so the
    // returned reference survives a rehash when other keys are added.
    std::shared_ptr<List> &list = m_lists[key];
    if (!list)
        list = std::make_shared<List>();
    return *list;
}

bool ScrolledRowFrames::isRowVisible(const inlineclues::ClueID &row, const List &list, double top, double bottom)
{
    const auto it = list.frames.constFind(row);
    if (it == list.frames.constEnd())
        return false;
    return it->top() >= top - VisibilityTolerance && it->bottom() <= bottom + VisibilityTolerance;
}

std::optional<ScrolledRowFrames::ScrollRequest> ScrolledRowFrames::centerSelection(const std::optional<inlineclues::ClueID> &target)
{
    if (!target)
        return std::nullopt;
    return ScrollRequest {*target, 0.5, false};
}

std::optional<ScrolledRowFrames::ScrollRequest> ScrolledRowFrames::scrollToSelection(const std::optional<inlineclues::ClueID> &target,
    const QList<inlineclues::ClueID> &rowIDs, const List &list, bool isSelectionChosenInList, bool reducesMotion)
{
    if (!target)
        return std::nullopt;
    const qsizetype index = rowIDs.indexOf(*target);
    // A selection from the grid is always centred, even when its row is already visible.
    if (!isSelectionChosenInList || index < 0)
        return ScrollRequest {*target, 0.5, !reducesMotion};

    const double top = list.pinnedHeaderBottom;
    const double bottom = list.viewportHeight - BottomMargin;
    if (bottom <= top)
        return std::nullopt;
    // At either end of the list the target stands in for its missing neighbour.
    const inlineclues::ClueID previous = index > 0 ? rowIDs.at(index - 1) : *target;
    const inlineclues::ClueID next = index + 1 < rowIDs.size() ? rowIDs.at(index + 1) : *target;
    const auto heightOf = [&](const inlineclues::ClueID &row) {
        if (const auto it = list.frames.constFind(row); it != list.frames.constEnd())
            return it->height();
        if (const auto it = list.frames.constFind(*target); it != list.frames.constEnd())
            return it->height();
        return 0.0;
    };

    inlineclues::ClueID anchor = *target;
    double wantedTop = 0;
    // The previous row is tested first, so it wins when neighbours on both sides are hidden.
    if (!isRowVisible(previous, list, top, bottom)) {
        anchor = previous;
        wantedTop = top;
    } else if (isRowVisible(*target, list, top, bottom) && isRowVisible(next, list, top, bottom)) {
        return std::nullopt;
    } else {
        anchor = isRowVisible(next, list, top, bottom) ? *target : next;
        wantedTop = bottom - heightOf(anchor);
    }
    // Divides out the anchorY formula: viewport 300, row height 40 and bottom 292 give 252 / 260,
    // about 0.97, which puts the row's top at 252.
    const double room = list.viewportHeight - heightOf(anchor);
    if (room <= 0)
        return std::nullopt;
    return ScrollRequest {anchor, std::clamp(wantedTop / room, 0.0, 1.0), !reducesMotion};
}
