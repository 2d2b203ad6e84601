/*
 * Searches and replaces text through a client interface, with adapters for Qt's two text editors
 * and a widget that lays out the find bar above the content. An action enters at performAction,
 * which drops it unless validateAction agrees; that check is also what guarantees the client,
 * container and search text the later steps use unchecked. The search text is not kept in the
 * finder but read from the find pasteboard on each use. Matches travel as start and length pairs,
 * from find to the client's selectRange and from replaceAll to its replaceRange.
 */
#include "TextFinder.h"

#include <Platform/UI/Services/Pasteboard.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QtGui/QTextCursor>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include <optional>

namespace platform
{

namespace
{

// The helpers are templates because QTextEdit and QPlainTextEdit offer the same cursor methods
// without a common base class that declares them.
template<class Edit>
TextRange selectedRangeIn(const Edit *edit)
{
    if (!edit)
        return {0, 0};
    const QTextCursor cursor = edit->textCursor();
    // selectionStart is never after selectionEnd, whichever way the user dragged, so the length is
    // never negative. Without a selection it is 0 and the start is the caret.
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

template<class Edit>
void selectInEdit(Edit *edit, TextRange range)
{
    if (!edit)
        return;
    QTextCursor cursor = edit->textCursor();
    // The first call moves the anchor along with the caret, the second leaves the anchor behind.
    // Range {4, 3} thus selects from 4 to 7.
    cursor.setPosition(range.first);
    cursor.setPosition(range.first + range.second, QTextCursor::KeepAnchor);
    // textCursor() handed out a copy, so the editor shows the new selection only once the cursor
    // is set back.
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
}

template<class Edit>
void replaceInEdit(Edit *edit, TextRange range, const QString &text)
{
    if (!edit)
        return;
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(range.first);
    cursor.setPosition(range.first + range.second, QTextCursor::KeepAnchor);
    // Inserting replaces what the cursor has selected, and with an empty range it only inserts.
    // The cursor edits the document directly, so it need not be set back; the user's own selection
    // is not set here.
    cursor.insertText(text);
}

} // namespace

TextFinderClient::~TextFinderClient() = default;
TextFinderBarContainer::~TextFinderBarContainer() = default;

PlainTextEditFinderClient::PlainTextEditFinderClient(QPlainTextEdit *edit)
    : m_edit(edit)
{
}

QString PlainTextEditFinderClient::string() const
{
    return m_edit ? m_edit->toPlainText() : QString();
}

TextRange PlainTextEditFinderClient::selectedRange() const
{
    return selectedRangeIn(m_edit.data());
}

void PlainTextEditFinderClient::selectRange(TextRange range)
{
    selectInEdit(m_edit.data(), range);
}

bool PlainTextEditFinderClient::isEditable() const
{
    return m_edit && !m_edit->isReadOnly();
}

void PlainTextEditFinderClient::replaceRange(TextRange range, const QString &text)
{
    replaceInEdit(m_edit.data(), range, text);
}

TextEditFinderClient::TextEditFinderClient(QTextEdit *edit)
    : m_edit(edit)
{
}

QString TextEditFinderClient::string() const
{
    return m_edit ? m_edit->toPlainText() : QString();
}

TextRange TextEditFinderClient::selectedRange() const
{
    return selectedRangeIn(m_edit.data());
}

void TextEditFinderClient::selectRange(TextRange range)
{
    selectInEdit(m_edit.data(), range);
}

bool TextEditFinderClient::isEditable() const
{
    return m_edit && !m_edit->isReadOnly();
}

void TextEditFinderClient::replaceRange(TextRange range, const QString &text)
{
    replaceInEdit(m_edit.data(), range, text);
}

FindBarContainerView::FindBarContainerView(QWidget *parent)
    : QWidget(parent)
{
}

FindBarContainerView::~FindBarContainerView() = default;

void FindBarContainerView::setContentView(QWidget *view)
{
    m_content = view;
    if (view)
        view->setParent(this);
    placeViews();
}

void FindBarContainerView::setFindBarView(QWidget *view)
{
    m_bar = view;
    if (view) {
        view->setParent(this);
        // Changing the parent hides a widget, and the visibility may have been chosen before there
        // was a bar, so the remembered state is applied here.
        view->setVisible(m_barVisible);
    }
    placeViews();
}

void FindBarContainerView::setFindBarVisible(bool visible)
{
    m_barVisible = visible;
    if (m_bar)
        m_bar->setVisible(visible);
    placeViews();
}

void FindBarContainerView::findBarViewDidChangeHeight()
{
    // The bar's height is read afresh on each placement, so a bar that grows or shrinks has to
    // report it here for the content to move.
    placeViews();
}

void FindBarContainerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeViews();
}

void FindBarContainerView::placeViews()
{
    // The bar keeps its own height (frame-based), the content takes the rest.
    int top = 0;
    if (m_bar && m_barVisible) {
        // A bar that has no height yet gets the one its size hint asks for.
        const int height = m_bar->height() > 0 ? m_bar->height() : m_bar->sizeHint().height();
        m_bar->setGeometry(0, 0, width(), height);
        top = height;
    }
    if (m_content)
        m_content->setGeometry(0, top, width(), std::max(0, height() - top));
}

TextFinder::TextFinder(QObject *parent)
    : QObject(parent)
{
}

TextFinder::~TextFinder() = default;

QString TextFinder::searchString()
{
    // A pasteboard without a string reads as an empty search text, which validateAction takes as
    // nothing to search for.
    return Pasteboard::find().string(Pasteboard::StringType).value_or(QString());
}

bool TextFinder::validateAction(int action) const
{
    // Searching needs both a text to look for and a client to look in; replacing also needs the
    // client to be editable.
    const bool hasText = !searchString().isEmpty() && m_client;
    const bool editable = m_client && m_client->isEditable();
    switch (action) {
    case ShowFindInterface:
    case HideFindInterface:
        return m_container != nullptr;
    case ShowReplaceInterface:
    case HideReplaceInterface:
        return m_container != nullptr && editable;
    case NextMatch:
    case PreviousMatch:
        return hasText;
    case ReplaceAll:
    case Replace:
    case ReplaceAndFind:
    case ReplaceAllInSelection:
        return hasText && editable;
    case SetSearchString:
        // An empty selection is refused, so this action cannot overwrite the search text with
        // nothing.
        return m_client && m_client->selectedRange().second > 0;
    case SelectAll:
    case SelectAllInSelection:
    default:
        return false;
    }
}

std::optional<TextRange> TextFinder::find(const QString &text, int from, bool backwards) const
{
    const QString needle = searchString();
    if (needle.isEmpty())
        return std::nullopt;
    qsizetype at;
    if (backwards) {
        // The last match ending at or before \a from, else (wrapping around) the last one.
        at = from - needle.size() >= 0 ? text.lastIndexOf(needle, from - needle.size(), Qt::CaseInsensitive) : -1;
        if (at < 0)
            at = text.lastIndexOf(needle, -1, Qt::CaseInsensitive);
    } else {
        // Starting at the end of the selection skips the match that is selected now. When it is
        // the only one, the wrap-around finds it again.
        at = text.indexOf(needle, from, Qt::CaseInsensitive);
        if (at < 0)
            at = text.indexOf(needle, 0, Qt::CaseInsensitive);
    }
    if (at < 0)
        return std::nullopt;
    return TextRange {int(at), int(needle.size())};
}

void TextFinder::replaceAll(TextRange within)
{
    const QString needle = searchString();
    const QString replacement = m_replacement ? m_replacement() : QString();
    const QString text = m_client->string();
    // From the end, so earlier ranges stay where they are.
    QList<qsizetype> matches;
    // The needle must not be empty, or the search would not advance; validateAction sees to that.
    // Matches do not overlap and must lie wholly within the range: "aa" in "aaaa" is found at 0
    // and 2, but within {0, 3} only at 0.
    for (qsizetype at = text.indexOf(needle, within.first, Qt::CaseInsensitive); at >= 0 && at + needle.size() <= within.first + within.second;
         at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
        matches.prepend(at);
    // All matches come from the text as it was before the first replacement, so a replacement that
    // contains the needle is not replaced again.
    for (const qsizetype at : std::as_const(matches))
        m_client->replaceRange({int(at), int(needle.size())}, replacement);
}

void TextFinder::performAction(int action)
{
    checkMainThread("TextFinder::performAction");
    // The cases below use the client and the container without null checks, so an action that
    // needs either must be refused by validateAction.
    if (!validateAction(action))
        return;
    switch (action) {
    case ShowFindInterface:
    case ShowReplaceInterface:
        if (action == ShowReplaceInterface)
            m_replaceShown = true;
        // Both show actions bring up the bar. Hiding the replace interface later clears only its
        // flag and leaves the bar as it is.
        m_container->setFindBarVisible(true);
        break;
    case HideFindInterface:
        m_container->setFindBarVisible(false);
        break;
    case HideReplaceInterface:
        m_replaceShown = false;
        break;
    case NextMatch:
    case PreviousMatch: {
        const TextRange selection = m_client->selectedRange();
        const bool backwards = action == PreviousMatch;
        // The search continues from the edge of the selection that faces its direction. Without a
        // match the selection stays.
        if (const auto match = find(m_client->string(), backwards ? selection.first : selection.first + selection.second, backwards))
            m_client->selectRange(*match);
        break;
    }
    case Replace:
    case ReplaceAndFind: {
        const TextRange selection = m_client->selectedRange();
        const QString selected = m_client->string().mid(selection.first, selection.second);
        // Replaces only when the selection is itself a match, ignoring case; otherwise replace and
        // find just moves on to the next match.
        if (selected.compare(searchString(), Qt::CaseInsensitive) == 0) {
            const QString replacement = m_replacement ? m_replacement() : QString();
            m_client->replaceRange(selection, replacement);
            // Selecting the replacement makes the following search start behind it: {4, 3}
            // replaced by five characters becomes {4, 5}, and the search goes on from 9.
            m_client->selectRange({selection.first, int(replacement.size())});
        }
        if (action == ReplaceAndFind)
            performAction(NextMatch);
        break;
    }
    case ReplaceAll:
        replaceAll({0, int(m_client->string().size())});
        break;
    case ReplaceAllInSelection:
        replaceAll(m_client->selectedRange());
        break;
    case SetSearchString: {
        const TextRange selection = m_client->selectedRange();
        Pasteboard find = Pasteboard::find();
        find.declareTypes({Pasteboard::StringType});
        // searchString() reads the same pasteboard, so the next find already uses this text.
        find.setString(Pasteboard::StringType, m_client->string().mid(selection.first, selection.second));
        break;
    }
    default:
        break;
    }
}

} // namespace platform
