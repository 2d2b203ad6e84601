#pragma once

#include <Gridscape/gridscape_export.h>

#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleFocusDirection.h>

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

/**
 * The values the inline clue list is made of: clue identities, rows, sections, the selection, and the items
 * and columns of a wrapped layout. Plain values, copied freely; InlineClueListModel names them as its own.
 */
namespace inlineclues
{

/** A clue by its direction and its number in the puzzle model (not the number shown, which is one more). */
struct ClueID
{
    PuzzleFocusDirection direction = PuzzleFocusDirection::across;
    qint64 number = 0;
    bool operator==(const ClueID &) const = default;
};

GRIDSCAPE_EXPORT size_t qHash(const ClueID &id, size_t seed = 0) noexcept;

/**
 * One clue of a section. `clueText` is the clue without its number, in the model's font and without a
 * colour of its own: the same text measures a row's height and draws it, so the two always agree.
 */
struct Row
{
    ClueID id;
    std::shared_ptr<const PuzzleClue> clue;
    /** The number shown, followed by ".". */
    QString numberText;
    PuzzleClue::DisplayText clueText;

    GRIDSCAPE_EXPORT bool operator==(const Row &other) const;
};

struct Section
{
    PuzzleFocusDirection direction = PuzzleFocusDirection::across;
    QString title;
    QString accessibilityLabel;
    QList<Row> rows;

    bool operator==(const Section &) const = default;
};

/** The active clue (the word the cursor is in) and the crossing clue (the other direction through the cursor). */
struct Selection
{
    std::optional<ClueID> activeClueID;
    std::optional<ClueID> crossingClueID;

    /** The active clue when it runs in \a direction, else the crossing clue when it does, else none. */
    GRIDSCAPE_EXPORT std::optional<ClueID> clueID(PuzzleFocusDirection direction) const;
    bool operator==(const Selection &) const = default;
};

/** One heading or row placed in a wrapped layout or a connected flow. */
struct WrappedLayoutItem
{
    struct Heading
    {
        Section section;
        /** 0 when the heading opens a column, 12 otherwise. */
        double topPadding = 0;
        bool operator==(const Heading &) const = default;
    };
    struct RowContent
    {
        Row row;
        /** The row's text at the layout's scale. */
        PuzzleClue::DisplayText clueText;
        GRIDSCAPE_EXPORT bool operator==(const RowContent &other) const;
    };
    using Content = std::variant<Heading, RowContent>;

    /** "heading-across", "row-down-12", … */
    QString id;
    Content content;
    /** The item's place in the whole flow, headings and rows counted together from 0. */
    int readingIndex = 0;

    const Heading *heading() const { return std::get_if<Heading>(&content); }
    const RowContent *row() const { return std::get_if<RowContent>(&content); }
    bool operator==(const WrappedLayoutItem &) const = default;
};

struct WrappedLayoutColumn
{
    /** The index of its frame among the column frames. */
    int id = 0;
    /** In the list area's coordinates (origin top-left). */
    QRectF frame;
    QList<WrappedLayoutItem> items;
    /** The items are taller together than the frame. */
    bool scrolls = false;
    bool operator==(const WrappedLayoutColumn &) const = default;
};

} // namespace inlineclues

Q_DECLARE_METATYPE(inlineclues::Selection)
