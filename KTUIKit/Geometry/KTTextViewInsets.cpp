/*
 * Keeps a text view's inset in the margins of its document's root frame, and hands out the
 * document, its layout and that frame. Both kinds of text view go through the same two helpers;
 * the functions come in pairs because QTextEdit and QPlainTextEdit share no base class that has
 * document(). A null view reads as zero insets or a null pointer, and setting insets on it does
 * nothing.
 */
#include "KTTextViewInsets.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

namespace
{

KTEdgeInsets insetsOf(const QTextDocument *document)
{
    if (!document)
        return {};
    const QTextFrameFormat format = document->rootFrame()->frameFormat();
    // Top and left stand for their opposite sides too, so a differing right or bottom margin set
    // elsewhere is not reported.
    return {format.topMargin(), format.leftMargin(), format.topMargin(), format.leftMargin()};
}

void setFrameInsets(QTextDocument *document, const KTEdgeInsets &insets)
{
    // Starting from the current format keeps the frame's other properties.
    QTextFrameFormat format = document->rootFrame()->frameFormat();
    format.setLeftMargin(insets.left);
    format.setRightMargin(insets.left);
    format.setTopMargin(insets.top);
    format.setBottomMargin(insets.top);
    document->rootFrame()->setFrameFormat(format);
}

} // namespace

KTEdgeInsets textContainerInsets(const QTextEdit *textView)
{
    return textView ? insetsOf(textView->document()) : KTEdgeInsets();
}

void setTextContainerInsets(QTextEdit *textView, const KTEdgeInsets &insets)
{
    if (textView && textView->document())
        setFrameInsets(textView->document(), insets);
}

KTEdgeInsets textContainerInsets(const QPlainTextEdit *textView)
{
    return textView ? insetsOf(textView->document()) : KTEdgeInsets();
}

void setTextContainerInsets(QPlainTextEdit *textView, const KTEdgeInsets &insets)
{
    if (!textView || !textView->document())
        return;
    // The plain-text layout reads only the document margin; it gets the width.
    textView->document()->setDocumentMargin(insets.left);
    // Must follow setDocumentMargin(), which rewrites the root frame's margins when its value
    // changes: left 6 and top 10 first give 6 all round, then 10 at top and bottom. In the other
    // order the height would be lost.
    setFrameInsets(textView->document(), insets);
}

QTextDocument *optionalTextStorage(const QTextEdit *textView)
{
    return textView ? textView->document() : nullptr;
}

QAbstractTextDocumentLayout *optionalLayoutManager(const QTextEdit *textView)
{
    QTextDocument *document = optionalTextStorage(textView);
    // The document keeps ownership of the layout.
    return document ? document->documentLayout() : nullptr;
}

QTextFrame *optionalTextContainer(const QTextEdit *textView)
{
    QTextDocument *document = optionalTextStorage(textView);
    return document ? document->rootFrame() : nullptr;
}

QTextDocument *optionalTextStorage(const QPlainTextEdit *textView)
{
    return textView ? textView->document() : nullptr;
}

QAbstractTextDocumentLayout *optionalLayoutManager(const QPlainTextEdit *textView)
{
    QTextDocument *document = optionalTextStorage(textView);
    return document ? document->documentLayout() : nullptr;
}

QTextFrame *optionalTextContainer(const QPlainTextEdit *textView)
{
    QTextDocument *document = optionalTextStorage(textView);
    return document ? document->rootFrame() : nullptr;
}
