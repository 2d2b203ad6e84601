/*
 * Ends text editing in a window by handing first-responder status to the window itself, and can
 * put focus and selection back afterwards. endAllEditingPreservingFirstResponder() records the
 * focus widget and its selection, calls ktEndAllEditing(), runs the closure and then restores
 * both. The helpers above them reduce Qt's line, rich-text and plain-text widgets to one form of
 * selection, a start and a length.
 */
#include "KTWindowEditing.h"

#include <Platform/UI/Responders/ResponderChain.h>
#include <Platform/UI/Responders/WebContentResponder.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace
{

// Positions count from 0 in the widget's text; a length of 0 stands for a bare caret.
struct Range
{
    int location = 0;
    int length = 0;
};

// The focus widget's selection, when it is a text widget (Qt's text widgets have one selection each).
std::optional<Range> selectionOf(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget)) {
        if (line->hasSelectedText())
            return Range {line->selectionStart(), int(line->selectedText().size())};
        return Range {line->cursorPosition(), 0};
    }
    auto fromCursor = [](const QTextCursor &cursor) { return Range {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()}; };
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return fromCursor(text->textCursor());
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return fromCursor(plain->textCursor());
    return std::nullopt;
}

int textLength(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return int(line->text().size());
    // characterCount() includes the final paragraph separator that a document always has, so an
    // empty document gives 1 - 1 = 0.
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return text->document()->characterCount() - 1;
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return plain->document()->characterCount() - 1;
    return 0;
}

void select(QWidget *widget, Range range)
{
    if (auto *line = qobject_cast<QLineEdit *>(widget)) {
        if (range.length > 0)
            line->setSelection(range.location, range.length);
        else
            line->setCursorPosition(range.location);
        return;
    }
    // The anchor goes to the start and the moving end after it, so a selection made backwards
    // returns with its caret at the end.
    auto apply = [range](QTextCursor cursor) {
        cursor.setPosition(range.location);
        cursor.setPosition(range.location + range.length, QTextCursor::KeepAnchor);
        return cursor;
    };
    if (auto *text = qobject_cast<QTextEdit *>(widget))
        text->setTextCursor(apply(text->textCursor()));
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        plain->setTextCursor(apply(plain->textCursor()));
}

} // namespace

bool ktEndAllEditing(QWidget *window)
{
    if (!window)
        return true;
    window = window->window();
    QWidget *focus = window->focusWidget();
    if (!focus)
        return true;
    if (platform::webContentResponder(focus))
        return true;
    if (!platform::makeFirstResponder(window, window))
        platform::endEditing(window);
    return true;
}

void endAllEditingPreservingFirstResponder(QWidget *window, const std::function<void()> &closure)
{
    if (!window)
        return;
    window = window->window();
    // The closure may destroy the focus widget; this pointer then turns null and the window takes
    // the focus instead.
    QPointer<QWidget> responder = window->focusWidget();
    const std::optional<Range> saved = selectionOf(responder);
    // Decided before the closure runs, since the text may change length. An empty text widget
    // counts as well, with 0 == 0.
    const bool wholeTextSelected = saved && saved->location == 0 && saved->length == textLength(responder);

    ktEndAllEditing(window);
    if (closure)
        closure();
    platform::makeFirstResponder(window, responder ? responder.data() : window);

    if (saved) {
        QWidget *now = window->focusWidget();
        // The saved range belongs to the old widget, so nothing is selected if that widget is gone
        // or did not get the focus back.
        if (!responder || now != responder)
            return;
        const int length = textLength(now);
        if (wholeTextSelected) {
            select(now, Range {0, length});
        } else {
            Range range = *saved;
            // With location 3 and length 4 saved and a new text length of 5, 7 > 5 drops the
            // selection and puts the caret at 5, although position 3 still exists.
            if (range.location + range.length > length)
                range = Range {length, 0};
            select(now, range);
        }
    } else if (auto *web = platform::webContentResponder(responder)) {
        web->evaluateScriptWithoutWaiting(u"if (gKTDOMEditor) { gKTDOMEditor.restoreLastSelectionRange(); }"_s);
    }
}

void ktEndAllEditingPreservingFirstResponder(QWidget *window)
{
    endAllEditingPreservingFirstResponder(window, {});
}

QSizeF ktConvertToBacking(const QWidget *window, QSizeF size)
{
    const QRectF converted = platform::convertRectToBacking(window, QRectF(size.width(), size.height(), 1, 1));
    return QSizeF(converted.x(), converted.y());
}

QPointF ktConvertToBacking(const QWidget *window, QPointF point)
{
    return platform::convertRectToBacking(window, QRectF(point, QSizeF(1, 1))).topLeft();
}
