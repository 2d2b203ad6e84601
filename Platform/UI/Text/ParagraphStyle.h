#pragma once

#include <QtCore/QList>
#include <QtCore/QtGlobal>

namespace platform
{

/** A tab stop of a paragraph: where the text after the tab starts (left) or ends (right). */
struct TextTabStop
{
    enum class Alignment { Left, Right };

    /** Distance from the line's leading edge. */
    qreal location = 0;
    Alignment alignment = Alignment::Left;

    bool operator==(const TextTabStop &) const = default;
};

/**
 * How the lines of one paragraph sit in their container. A paragraph takes the style of its first character.
 *
 * Tab stops count from the paragraph's first-line indent on every line of the paragraph, so a tab on a wrapped
 * line (rare in practice) lands as if that line began at the first-line indent.
 */
struct ParagraphStyle
{
    QList<TextTabStop> tabStops;
    /** Left edge of the paragraph's first line, from the container's left edge. */
    qreal firstLineHeadIndent = 0;
    /** Left edge of the paragraph's other lines. */
    qreal headIndent = 0;
    /**
     * Right edge of every line: zero or negative is a distance in from the container's right edge (−4 leaves
     * four points free), positive is a distance from the container's left edge.
     */
    qreal tailIndent = 0;

    bool operator==(const ParagraphStyle &) const = default;
};

/** A span of UTF-16 units of a text. */
struct TextRange
{
    int location = 0;
    int length = 0;

    int end() const { return location + length; }
    bool contains(int index) const { return index >= location && index < end(); }
    bool operator==(const TextRange &) const = default;
};

} // namespace platform
