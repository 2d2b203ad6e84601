#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QPoint>
#include <QString>
#include <QTextImageFormat>

#include <optional>

class QTextEdit;
class QWidget;

/** A range of UTF-16 units of a text. */
struct KTUIKIT_EXPORT KTTextRange
{
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const KTTextRange &) const = default;
};

/**
 * Whether the unit at \a index of \a text ends a line: line feed, form feed, line and paragraph separators
 * do; a carriage return does unless a line feed follows it (then the line feed is the end).
 */
KTUIKIT_EXPORT bool ktIsLineBreakAtCharacterIndex(const QString &text, qsizetype index);
/** The same on a text view's text. */
KTUIKIT_EXPORT bool ktIsLineBreakAtCharacterIndex(const QTextEdit *textView, qsizetype index);
/** Whether \a index is the last unit of the text view's text. */
KTUIKIT_EXPORT bool ktCharacterIndexIsEndOfString(const QTextEdit *textView, qsizetype index);

/** A point of \a textView's window converted to the coordinates of its text (document) layout. */
KTUIKIT_EXPORT QPointF ktTextContainerPositionFromWindowMousePosition(const QTextEdit *textView, QPoint windowPosition);
/**
 * Where an insertion at a point of the window belongs: the index of the character under the point, or the
 * next one when the point lies past that character's middle, except that an insertion goes before a line
 * break, and after a final line break only on the empty line below it.
 */
KTUIKIT_EXPORT qsizetype ktGlyphIndexForWindowMousePosition(const QTextEdit *textView, QPoint windowPosition);
/** The empty range at that index. */
KTUIKIT_EXPORT KTTextRange ktCharacterRangeForInsertionAtWindowMousePosition(const QTextEdit *textView, QPoint windowPosition);

/** The image (attachment) at \a index when it lies within \a range, else nothing. */
KTUIKIT_EXPORT std::optional<QTextImageFormat> ktTextAttachmentAtCharacterIndex(const QTextEdit *textView, qsizetype index, KTTextRange range);
KTUIKIT_EXPORT std::optional<QTextImageFormat> ktTextAttachmentAtCharacterIndex(const QTextEdit *textView, qsizetype index);
