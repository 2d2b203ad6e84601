/*
 * Edits a line of text in which finished entries become tokens: single object-replacement
 * characters whose char format carries the represented object and its display string. The document
 * is the store of the tokens, so reading the value walks its fragments, and changing it clears and
 * rebuilds the document. Typed text becomes tokens on Return, Tab, a tokenizing character, a paste
 * or the end of editing, through tokenizeTypedText(), which asks the delegate for objects. The
 * text view handles keys, completions and focus; the field tracks the editing session and passes
 * values to a sink or an action.
 */
#include "KTTokenField.h"
#include "KTTokenField_p.h"

#include <KTUIKit/Text/KTFieldEditor.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Responders/ResponderChain.h>
#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QtCore/QMimeData>
#include <QtCore/QStringListModel>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QHBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

constexpr QChar TokenCharacter = QChar::ObjectReplacementCharacter;
constexpr double TokenPadding = 4.0;

struct Token
{
    QVariant object;
    QString display;
};

// The tokens of \a document in order (a run of equal tokens shares one fragment).
QList<Token> tokensOf(const QTextDocument *document)
{
    QList<Token> tokens;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() != KTTokenObjectInterface::ObjectType)
                continue;
            for (int i = 0; i < fragment.length(); ++i)
                tokens.append({format.property(KTTokenObjectInterface::RepresentedObjectProperty),
                    format.property(KTTokenObjectInterface::DisplayStringProperty).toString()});
        }
    }
    return tokens;
}

void insertToken(QTextCursor &cursor, const Token &token)
{
    QTextCharFormat format;
    format.setObjectType(KTTokenObjectInterface::ObjectType);
    // Centred on the line, as the typed text beside it.
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    format.setProperty(KTTokenObjectInterface::RepresentedObjectProperty, token.object);
    format.setProperty(KTTokenObjectInterface::DisplayStringProperty, token.display);
    cursor.insertText(QString(TokenCharacter), format);
    // Without this reset, text typed after the token would inherit the object type, and tokensOf()
    // would count it as tokens.
    cursor.setCharFormat(QTextCharFormat());
}

} // namespace

// Drawing tokens.

QSizeF KTTokenObjectInterface::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    const QFontMetricsF metrics(document->defaultFont());
    const QString text = format.property(DisplayStringProperty).toString();
    // The extra 2 makes up for the one unit drawObject() takes off each side: a text 30 wide gets
    // 30 + 8 + 2 = 40, and the box drawn in it is 38 wide, the text plus its padding.
    return {metrics.horizontalAdvance(text) + 2 * TokenPadding + 2, metrics.height()};
}

void KTTokenObjectInterface::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int, const QTextFormat &format)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect.adjusted(1, 0.5, -1, -0.5);
    const QPalette palette = document->parent() && document->parent()->isWidgetType() ? static_cast<QWidget *>(document->parent())->palette() : QPalette();
    QColor fill = palette.color(QPalette::Highlight);
    fill.setAlphaF(0.25);
    painter->setBrush(fill);
    painter->setPen(QPen(palette.color(QPalette::Highlight), 1));
    painter->drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter->setPen(palette.color(QPalette::Text));
    painter->setFont(document->defaultFont());
    painter->drawText(box, Qt::AlignCenter, format.property(DisplayStringProperty).toString());
    painter->restore();
}

// The delegate's defaults.

KTTokenFieldDelegate::~KTTokenFieldDelegate() = default;

// By default the typed text itself is the object. An override that returns nullopt makes
// tokenizeTypedText() and setStringValue() drop that text.
std::optional<QVariant> KTTokenFieldDelegate::representedObjectForEditingString(KTTokenField &, const QString &editingString)
{
    return QVariant(editingString);
}

QString KTTokenFieldDelegate::displayStringForRepresentedObject(KTTokenField &, const QVariant &object)
{
    return object.toString();
}

QStringList KTTokenFieldDelegate::completionsForSubstring(KTTokenField &, const QString &)
{
    return {};
}

// The Tab registry.

KTIgnoredTabKeyTokenViewsRegistry &KTIgnoredTabKeyTokenViewsRegistry::sharedRegistry()
{
    static KTIgnoredTabKeyTokenViewsRegistry *registry = new KTIgnoredTabKeyTokenViewsRegistry;
    return *registry;
}

// Marks a view whose completion was just taken with Tab, for insertTab() to find. The mark goes
// with the next such Tab or after 0.2 seconds, whichever comes first. The closure holds the view
// weakly because it may be destroyed in the meantime; the registry itself is never deleted, so
// capturing its address is sound.
void KTIgnoredTabKeyTokenViewsRegistry::registerTokenTextView(KTTokenTextView *view)
{
    platform::checkMainThread("KTIgnoredTabKeyTokenViewsRegistry::registerTokenTextView");
    m_views.removeAll(QPointer<KTTokenTextView>());
    if (!isTokenTextViewRegistered(view))
        m_views.append(view);
    QPointer<KTTokenTextView> weak(view);
    platform::MainQueue::asyncAfter(0.2, [this, weak] {
        if (weak)
            unregisterTokenTextView(weak);
    });
}

void KTIgnoredTabKeyTokenViewsRegistry::unregisterTokenTextView(KTTokenTextView *view)
{
    m_views.removeAll(QPointer<KTTokenTextView>(view));
    m_views.removeAll(QPointer<KTTokenTextView>());
}

bool KTIgnoredTabKeyTokenViewsRegistry::isTokenTextViewRegistered(const KTTokenTextView *view) const
{
    // A null view must answer false: entries of destroyed views have become null and would compare
    // equal to it.
    return view && std::any_of(m_views.begin(), m_views.end(), [view](const QPointer<KTTokenTextView> &registered) { return registered == view; });
}

// The text view.

KTTokenTextView::KTTokenTextView(QWidget *parent)
    : QTextEdit(parent)
{
    ktConfigureAsFieldEditor(this);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    document()->documentLayout()->registerHandler(KTTokenObjectInterface::ObjectType, new KTTokenObjectInterface(this));
    m_completionModel = new QStringListModel(this);
    m_completer = new QCompleter(m_completionModel, this);
    m_completer->setWidget(this);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->popup()->installEventFilter(this);
    // Moving through the pop-up inserts a provisional completion, activating a row a final one.
    // Both replace the range that updateCompletions() stored, and Movement::Other leaves the
    // result as typed text, to be tokenized later.
    connect(m_completer, qOverload<const QString &>(&QCompleter::highlighted), this,
        [this](const QString &word) { insertCompletion(word, m_completionRange.first, m_completionRange.second, Movement::Other, false); });
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
        [this](const QString &word) { insertCompletion(word, m_completionRange.first, m_completionRange.second, Movement::Other, true); });
}

KTTokenTextView::~KTTokenTextView() = default;

KTTokenField *KTTokenTextView::tokenField() const
{
    return qobject_cast<KTTokenField *>(parentWidget());
}

// For the typed text "jo" and the word "John" the result is "john". It must also begin with the
// whole text of the field, so there is no provisional completion when a token or other text
// precedes the typed letters.
std::optional<QString> KTTokenTextView::provisionalCompletion(const QString &typed, const QString &word, const QString &wholeString)
{
    QString completion = word;
    // The typed letters keep their case; the rest comes from the completion.
    if (completion.startsWith(typed, Qt::CaseInsensitive))
        completion = typed + completion.mid(typed.size());
    if (!completion.startsWith(wholeString))
        return std::nullopt;
    return completion;
}

// Skips leading white space and refuses a range that reaches past the end of the selection. In
// "ab, cd" with the caret at 6, start 3 and length 3 become start 4 and length 2, which ends at 6
// and is accepted.
std::optional<std::pair<int, int>> KTTokenTextView::trimmedCompletionRange(const QString &text, int start, int length, int selectionStart, int selectionLength)
{
    if (start < 0)
        return std::nullopt;
    while (length > 0 && start < text.size() && text.at(start).isSpace()) {
        ++start;
        --length;
    }
    if (start + length > selectionStart + selectionLength)
        return std::nullopt;
    return std::pair {start, length};
}

std::optional<std::pair<int, int>> KTTokenTextView::rangeForUserCompletion() const
{
    const QString text = toPlainText();
    const QTextCursor cursor = textCursor();
    const int caret = cursor.position();
    const QString tokenizing = tokenField() ? tokenField()->tokenizingCharacterSet() : u","_s;
    // Walks back from the caret to the nearest token or tokenizing character, so that just the
    // entry being typed is completed. Cursor positions can index the plain text because a token
    // takes up one character in it.
    int start = caret;
    while (start > 0 && text.at(start - 1) != TokenCharacter && !tokenizing.contains(text.at(start - 1)))
        --start;
    return trimmedCompletionRange(text, start, caret - start, cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
}

int KTTokenTextView::provisionalTailLength(int start, int length) const
{
    // Only while the provisional completion is still there as inserted, right where the typed text is.
    if (m_provisionalCompletion.size() <= length || std::pair {start, length} != m_completionRange)
        return 0;
    const QString text = toPlainText();
    if (text.mid(start, m_provisionalCompletion.size()) != m_provisionalCompletion)
        return 0;
    return int(m_provisionalCompletion.size()) - length;
}

void KTTokenTextView::insertCompletion(const QString &word, int start, int length, Movement movement, bool isFinal)
{
    // A provisional completion shown before replaces its own tail, so the typed text is completed once.
    const int tail = provisionalTailLength(start, length);
    // Say "jo" was typed at 0 and "john" is showing: the tail is 2 and the cursor spans 0 to 4.
    // Highlighting "jordan" cuts the tail out of a copy of the text to recover "jo", replaces the
    // span, and selects 2 to 6.
    QTextCursor cursor = textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length + tail, QTextCursor::KeepAnchor);
    if (!isFinal) {
        QString whole = toPlainText();
        whole.remove(start + length, tail);
        const auto completion = provisionalCompletion(whole.mid(start, length), word, whole);
        if (!completion)
            return;
        cursor.insertText(*completion);
        m_provisionalCompletion = *completion;
        // The completed part stays selected, so typing on replaces it.
        cursor.setPosition(start + length);
        cursor.setPosition(start + int(completion->size()), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        return;
    }
    m_provisionalCompletion.clear();
    cursor.insertText(word);
    setTextCursor(cursor);
    if (movement == Movement::Tab)
        KTIgnoredTabKeyTokenViewsRegistry::sharedRegistry().registerTokenTextView(this);
    // Return and Tab make the completion a token at once.
    if (movement != Movement::Other)
        insertNewline();
}

// Returns false when no pop-up is open and also when it has no chosen row, so that the caller
// handles the key in the ordinary way. In the second case the pop-up is closed all the same.
bool KTTokenTextView::takeCompletionFromPopup(Movement movement)
{
    QAbstractItemView *popup = m_completer->popup();
    if (!popup->isVisible())
        return false;
    const QModelIndex current = popup->currentIndex();
    popup->hide();
    if (!current.isValid())
        return false;
    insertCompletion(current.data(m_completer->completionRole()).toString(), m_completionRange.first, m_completionRange.second, movement, true);
    return true;
}

// Tab normally tokenizes the typed text and moves the focus on. While the view is marked by a
// completion just taken with Tab, it tokenizes and stays in the field if typed text is left. The
// mark is spent either way.
void KTTokenTextView::insertTab()
{
    auto &registry = KTIgnoredTabKeyTokenViewsRegistry::sharedRegistry();
    if (registry.isTokenTextViewRegistered(this)) {
        registry.unregisterTokenTextView(this);
        const QString tokenizing = tokenField() ? tokenField()->tokenizingCharacterSet() : QString();
        const QString text = toPlainText();
        const bool typedTextLeft
            = std::any_of(text.begin(), text.end(), [&tokenizing](QChar c) { return !c.isSpace() && c != TokenCharacter && !tokenizing.contains(c); });
        if (typedTextLeft) {
            insertNewline();
            return;
        }
    }
    if (KTTokenField *field = tokenField())
        field->tokenizeTypedText();
    focusNextPrevChild(true);
}

void KTTokenTextView::insertNewline()
{
    if (KTTokenField *field = tokenField())
        field->tokenizeTypedText();
    ensureCursorVisible();
}

void KTTokenTextView::updateCompletions()
{
    KTTokenField *field = tokenField();
    const auto range = rangeForUserCompletion();
    if (!field || !range || range->second == 0) {
        m_completer->popup()->hide();
        return;
    }
    // Stored before the pop-up opens, because its highlighted and activated signals use this
    // range. The provisional completion is forgotten since it belonged to the text before the
    // latest key.
    m_completionRange = *range;
    m_provisionalCompletion.clear();
    const QStringList completions = field->completionsFor(toPlainText().mid(range->first, range->second));
    if (completions.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    m_completionModel->setStringList(completions);
    // The pop-up takes the rectangle's width: as wide as its longest completion, from the caret.
    QRect rect = cursorRect();
    QAbstractItemView *popup = m_completer->popup();
    rect.setWidth(popup->sizeHintForColumn(0) + popup->frameWidth() * 2 + 24);
    m_completer->complete(rect);
}

bool KTTokenTextView::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Plain Tab is taken here, before the base class can use it for a focus change or a tab
        // character.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
            // The pop-up's completer hands its keys here first: Tab takes the completion chosen in it.
            if (!takeCompletionFromPopup(Movement::Tab))
                insertTab();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void KTTokenTextView::keyPressEvent(QKeyEvent *event)
{
    const QString tokenizing = tokenField() ? tokenField()->tokenizingCharacterSet() : QString();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!takeCompletionFromPopup(Movement::Return))
            insertNewline();
        event->accept();
        return;
    }
    // The tokenizing character itself is swallowed: with a comma in the set, typing "ann," leaves
    // a token for ann and no comma.
    if (!event->text().isEmpty() && tokenizing.contains(event->text().at(0))) {
        insertNewline();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
    // The base class has inserted the character by now, so the completion range includes it.
    // Arrows and Backspace carry no printable text and ask for no completions.
    if (!event->text().isEmpty() && event->text().at(0).isPrint())
        updateCompletions();
}

void KTTokenTextView::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    // Plain text only: pasted tokens are typed text until tokenized.
    QString text = source->text();
    // A line break becomes a space, which separates tokens only if the tokenizing set contains a
    // space.
    text.replace(u'\n', u' ');
    textCursor().insertText(text);
    if (KTTokenField *field = tokenField()) {
        field->tokenizeTypedText();
        if (!m_pasting)
            field->pasted();
    }
}

void KTTokenTextView::dropEvent(QDropEvent *event)
{
    m_pasting = true; // a drop inserts like a paste but reports as a drop
    // The base class inserts through insertFromMimeData(), so the dropped text is already
    // tokenized when dropped() reports it.
    QTextEdit::dropEvent(event);
    m_pasting = false;
    if (KTTokenField *field = tokenField(); field && event->isAccepted())
        field->dropped();
}

void KTTokenTextView::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    // Switching windows or opening a pop-up, such as the completion list, does not end the editing
    // session.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        if (KTTokenField *field = tokenField())
            field->endedEditing();
    }
}

// The field.

KTTokenField::KTTokenField(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_textView = ktFieldEditor<KTTokenTextView>(this);
    layout->addWidget(m_textView);
    setFocusProxy(m_textView);
    const int height = QFontMetrics(m_textView->font()).height() + 2 * int(KTFieldEditorLinePadding) + 4;
    m_textView->setFixedHeight(height);
    // Coming back from a pop-up finds m_editing still set, so the running session is not started
    // again.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now == m_textView && !m_editing)
            beganEditing();
    });
    m_observers.push_back(platform::NotificationCenter::defaultCenter().addMainThreadObserver(
        platform::WindowDidResignKeyNotification, nullptr, [this](const platform::Notification &notification) { windowResignedKey(notification); }));
}

KTTokenField::~KTTokenField() = default;

// A null object or an empty property turns pushing off. With continuouslyUpdates the value is
// pushed after a paste or a drop even during editing; without it, only a drop outside editing
// pushes.
void KTTokenField::setValueSink(QObject *object, const QByteArray &property, bool continuouslyUpdates)
{
    m_sinkObject = object;
    m_sinkProperty = property;
    m_sinkContinuous = continuouslyUpdates;
}

QVariant KTTokenField::objectValue() const
{
    QVariantList objects;
    for (const Token &token : tokensOf(m_textView->document()))
        objects.append(token.object);
    return objects;
}

// Replaces the whole content, unfinished typed text included, and leaves the caret after the last
// token. A value that does not convert to a list empties the field.
void KTTokenField::setObjectValue(const QVariant &value)
{
    m_textView->clear();
    QTextCursor cursor = m_textView->textCursor();
    // The cast gives null when there is no delegate or it does not implement this interface; the
    // defaults then supply the display string.
    auto *delegate = dynamic_cast<KTTokenFieldDelegate *>(m_delegate.data());
    KTTokenFieldDelegate defaults;
    for (const QVariant &object : value.toList())
        insertToken(cursor, {object, (delegate ? delegate : &defaults)->displayStringForRepresentedObject(*this, object)});
    m_textView->setTextCursor(cursor);
}

// Joins the objects' own strings, not their display strings, with a comma whatever the tokenizing
// set is.
QString KTTokenField::stringValue() const
{
    QStringList texts;
    for (const QVariant &object : objectValue().toList())
        texts.append(object.toString());
    return texts.join(u',');
}

void KTTokenField::setStringValue(const QString &value)
{
    QVariantList objects;
    // Splitting an empty string would give one empty part, hence the separate case. Parts reach
    // the delegate untrimmed: "a, b" asks for "a" and " b".
    const QStringList parts = value.isEmpty() ? QStringList() : value.split(u',');
    for (const QString &part : parts) {
        if (const auto object = representedObjectFor(part))
            objects.append(*object);
    }
    setObjectValue(objects);
}

std::optional<QVariant> KTTokenField::representedObjectFor(const QString &editingString)
{
    KTTokenFieldDelegate defaults;
    auto *delegate = dynamic_cast<KTTokenFieldDelegate *>(m_delegate.data());
    return (delegate ? delegate : &defaults)->representedObjectForEditingString(*this, editingString);
}

QStringList KTTokenField::completionsFor(const QString &substring)
{
    auto *delegate = dynamic_cast<KTTokenFieldDelegate *>(m_delegate.data());
    return delegate ? delegate->completionsForSubstring(*this, substring) : QStringList();
}

// Rebuilds the field from its text. A token character takes the next existing token; a run of
// other characters is split at the tokenizing characters, trimmed and given to the delegate. One
// token T followed by "ann, bob", with a comma in the set, gives T, ann, bob. Blank parts and
// parts the delegate refuses disappear, and the caret ends up after the last token.
void KTTokenField::tokenizeTypedText(int)
{
    const QString text = m_textView->toPlainText();
    // Read before the document is cleared, since the objects live in its formats. The list and the
    // plain text run in the same order, so counting token characters is enough to pair them.
    QList<Token> existing = tokensOf(m_textView->document());
    KTTokenFieldDelegate defaults;
    auto *delegate = dynamic_cast<KTTokenFieldDelegate *>(m_delegate.data());
    QList<Token> tokens;
    qsizetype nextToken = 0;
    QString typed;
    const auto flushTyped = [&] {
        QString part;
        const auto flushPart = [&] {
            const QString trimmed = part.trimmed();
            part.clear();
            if (trimmed.isEmpty())
                return;
            if (const auto object = representedObjectFor(trimmed))
                tokens.append({*object, (delegate ? delegate : &defaults)->displayStringForRepresentedObject(*this, *object)});
        };
        for (const QChar c : std::as_const(typed)) {
            if (m_tokenizingCharacters.contains(c))
                flushPart();
            else
                part += c;
        }
        flushPart();
        typed.clear();
    };
    for (const QChar c : text) {
        if (c == TokenCharacter) {
            flushTyped();
            if (nextToken < existing.size())
                tokens.append(existing.at(nextToken++));
        } else {
            typed += c;
        }
    }
    // Text after the last token has no token character behind it to trigger the flush.
    flushTyped();
    m_textView->clear();
    QTextCursor cursor = m_textView->textCursor();
    for (const Token &token : std::as_const(tokens))
        insertToken(cursor, token);
    m_textView->setTextCursor(cursor);
}

void KTTokenField::beganEditing()
{
    m_editing = true;
}

// focusOutEvent() and windowResignedKey() can both end the same session; the guard makes the
// second call do nothing.
void KTTokenField::endedEditing()
{
    if (!m_editing)
        return;
    tokenizeTypedText();
    // A token typed twice stays once, where it first was.
    QVariantList unique;
    for (const QVariant &object : objectValue().toList()) {
        if (!unique.contains(object))
            unique.append(object);
    }
    // Objects a, b, a become a, b; the document is rebuilt only when something was removed.
    if (unique.size() != objectValue().toList().size())
        setObjectValue(unique);
    m_editing = false;
}

void KTTokenField::pushToSink()
{
    if (m_sinkObject && !m_sinkProperty.isEmpty())
        m_sinkObject->setProperty(m_sinkProperty.constData(), objectValue());
}

void KTTokenField::pasted()
{
    if (m_sinkObject && m_sinkContinuous)
        pushToSink();
}

// A sink takes precedence over target and action. During editing a drop reaches only a continuous
// sink, and the action is sent only outside editing.
void KTTokenField::dropped()
{
    if (m_sinkObject) {
        if (!m_editing || m_sinkContinuous)
            pushToSink();
    } else if (!m_editing && m_target && !m_action.isEmpty()) {
        sendAction(this);
    }
}

// Ends editing when the field's own window, one that becomes key only if needed, stops being key.
// focusOutEvent() ignores a focus loss caused by window deactivation, so the session has to be
// closed here.
void KTTokenField::windowResignedKey(const platform::Notification &notification)
{
    QWidget *w = window();
    if (notification.sender != w || !m_editing || !platform::becomesKeyOnlyIfNeeded(w))
        return;
    if (w->focusWidget() == m_textView || isAncestorOf(w->focusWidget()))
        platform::makeFirstResponder(w, nullptr);
    // Giving up the first responder may already have ended the session through focusOutEvent().
    // This handles a focus or session that is still there, and a repeated endedEditing() returns
    // at once.
    if (m_textView->hasFocus() || m_editing) {
        m_textView->clearFocus();
        endedEditing();
    }
}
