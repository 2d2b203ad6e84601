/*
 * Maps mouse positions in a window to character positions in a text edit, and answers questions
 * about single characters. A window point is first converted to document coordinates, then
 * hit-tested against the laid-out lines, which gives a character and the fraction of it passed.
 * The insertion index is rounded from that fraction, with special handling of line breaks. Indices
 * are document positions, counted in UTF-16 units.
 */
#include "KTTextViewConveniences.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace
{

// Where the point falls: a character and how far through it (0 at its leading edge, 1 at its trailing edge).
struct GlyphHit
{
    qsizetype index = 0;
    double fraction = 0;
    // The point lies on the empty line that follows a final line break.
    bool onExtraLine = false;
};

GlyphHit hitTest(const QTextDocument *document, QPointF point)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const QTextBlock last = document->lastBlock();
    // A block's length counts its separator, so an empty block has length 1. The text "ab" plus a
    // break makes two blocks, the second of them empty.
    const bool endsWithBreak = document->blockCount() > 1 && last.length() <= 1;
    // The first line whose bottom lies below the point (the last line when none does).
    QTextBlock hitBlock;
    QTextLine hitLine;
    QPointF blockOrigin;
    bool found = false;
    for (QTextBlock block = document->begin(); block.isValid() && !found; block = block.next()) {
        const QRectF blockRect = layout->blockBoundingRect(block);
        const QTextLayout *blockLayout = block.layout();
        for (int i = 0; i < blockLayout->lineCount() && !found; ++i) {
            hitBlock = block;
            hitLine = blockLayout->lineAt(i);
            blockOrigin = blockRect.topLeft();
            // The hit variables are set before this test, so a point below all lines keeps the
            // last line, and a point above the text takes the first.
            found = point.y() < hitLine.rect().translated(blockOrigin).bottom();
        }
    }
    GlyphHit hit;
    if (!hitLine.isValid())
        return hit;
    if (endsWithBreak && hitBlock == last) {
        // The empty last line belongs to the final line break before it.
        hit.index = last.position() - 1;
        hit.fraction = 1;
        hit.onExtraLine = true;
        return hit;
    }
    const double x = point.x() - blockOrigin.x();
    const int start = hitLine.textStart();
    const int end = start + hitLine.textLength();
    // The separator is not part of the line's text: for the block "ab" the length is 3 and the
    // text ends at 2.
    const bool lastLineOfBlock = end >= hitBlock.length() - 1;
    const bool breakFollows = lastLineOfBlock && hitBlock.next().isValid();
    if (start == end || x >= hitLine.cursorToX(end)) {
        // Past the line's text: the line break ending it, or its last character.
        if (breakFollows) {
            hit.index = hitBlock.position() + hitBlock.length() - 1;
            hit.fraction = 1;
        } else {
            // On a wrapped line no break follows, so the last character of this line is taken; an
            // empty line gives its start with fraction 0.
            hit.index = hitBlock.position() + std::max(start, end - 1);
            hit.fraction = start == end ? 0 : 1;
        }
        return hit;
    }
    int character = hitLine.xToCursor(x, QTextLine::CursorOnCharacter);
    // Left of the text this gives the first character. The line is not empty here, so end - 1 is
    // at least start.
    character = std::clamp(character, start, end - 1);
    const double left = hitLine.cursorToX(character);
    const double right = hitLine.cursorToX(character + 1);
    hit.index = hitBlock.position() + character;
    // With edges at 10 and 18, x = 15 gives 0.625, past the middle. A character without positive
    // width counts as not passed.
    hit.fraction = right > left ? (x - left) / (right - left) : 0;
    return hit;
}

} // namespace

bool ktIsLineBreakAtCharacterIndex(const QString &text, qsizetype index)
{
    if (index < 0 || index >= text.size())
        return false;
    switch (text.at(index).unicode()) {
    case 10:
    case 12:
    case 0x2028:
    case 0x2029:
        return true;
    case 13:
        // In a CR LF pair only the line feed counts, so the pair is one break.
        return index + 1 >= text.size() || text.at(index + 1).unicode() != 10;
    default:
        return false;
    }
}

bool ktIsLineBreakAtCharacterIndex(const QTextEdit *textView, qsizetype index)
{
    return textView && ktIsLineBreakAtCharacterIndex(textView->toPlainText(), index);
}

bool ktCharacterIndexIsEndOfString(const QTextEdit *textView, qsizetype index)
{
    return textView && textView->toPlainText().size() == index + 1;
}

QPointF ktTextContainerPositionFromWindowMousePosition(const QTextEdit *textView, QPoint windowPosition)
{
    if (!textView)
        return {};
    const QWidget *viewport = textView->viewport();
    const QPoint inViewport = viewport->mapFrom(textView->window(), windowPosition);
    // The viewport shows a scrolled part of the document: y = 20 with the scroll bar at 300 is
    // document y = 320.
    return QPointF(inViewport) + QPointF(textView->horizontalScrollBar()->value(), textView->verticalScrollBar()->value());
}

qsizetype ktGlyphIndexForWindowMousePosition(const QTextEdit *textView, QPoint windowPosition)
{
    if (!textView)
        return 0;
    // Plain text has one unit per document position, with a line feed for each block break, so hit
    // indices apply to it directly.
    const QString text = textView->toPlainText();
    const GlyphHit hit = hitTest(textView->document(), ktTextContainerPositionFromWindowMousePosition(textView, windowPosition));
    if (hit.fraction <= 0.5)
        return hit.index;
    if (!ktIsLineBreakAtCharacterIndex(text, hit.index))
        return hit.index + 1;
    if (hit.index + 1 < text.size())
        return hit.index; // an insertion goes before the break
    // For "ab" plus a final break, a point on the empty line below gives 3, while one to the right
    // of "ab" gives 2, before the break.
    return hit.onExtraLine ? hit.index + 1 : hit.index;
}

KTTextRange ktCharacterRangeForInsertionAtWindowMousePosition(const QTextEdit *textView, QPoint windowPosition)
{
    return KTTextRange {ktGlyphIndexForWindowMousePosition(textView, windowPosition), 0};
}

std::optional<QTextImageFormat> ktTextAttachmentAtCharacterIndex(const QTextEdit *textView, qsizetype index, KTTextRange range)
{
    if (!textView || index < range.location || index >= range.location + range.length)
        return std::nullopt;
    QTextDocument *document = textView->document();
    // characterCount() includes the final block separator, which is not text; excluding it also
    // keeps index + 1 a valid position.
    if (index < 0 || index >= document->characterCount() - 1)
        return std::nullopt;
    QTextCursor cursor(document);
    cursor.setPosition(int(index));
    // charFormat() describes the character before the cursor, so the cursor must end up just after
    // the one asked about.
    cursor.setPosition(int(index) + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat format = cursor.charFormat();
    if (!format.isImageFormat())
        return std::nullopt;
    return format.toImageFormat();
}

std::optional<QTextImageFormat> ktTextAttachmentAtCharacterIndex(const QTextEdit *textView, qsizetype index)
{
    return ktTextAttachmentAtCharacterIndex(textView, index, KTTextRange {index, 1});
}
