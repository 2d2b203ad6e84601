#pragma once

#include <Gridscape/InlineClues/ConnectedFlow.h>
#include <Gridscape/InlineClues/InlineClueTypes.h>

#include <QFont>
#include <QList>

#include <optional>

namespace inlineclues
{

/**
 * Clue columns around a grid in the top-left corner of the list's area: the columns with their items, the font
 * scale at which everything fits, and, when even the smallest scale does not fit, the connected flow through
 * which all columns scroll together.
 */
struct WrappedLayout
{
    using Item = WrappedLayoutItem;
    using Column = WrappedLayoutColumn;

    /** The model's font at the scale that was used. */
    QFont font;
    /** The widest number text of all rows in `font`, rounded up to a whole point. */
    double numberColumnWidth = 0;
    /** From the first column frame up to the last one that received an item. */
    QList<Column> columns;
    int itemCount = 0;
    /** Present only when the last column overflows and the flow can scroll. */
    std::optional<ConnectedFlow> connectedFlow;

    bool operator==(const WrappedLayout &) const = default;
};

} // namespace inlineclues
