/*
 * Offers completions under a text field while the person types and routes Return through the
 * delegate. Each text change asks the provider for terms, ranks them into one model shared with
 * the completer, and shows or hides the pop-up. A choice made in the list comes back through the
 * main queue, replaces the text and is then reported to the delegate. Return is caught in the
 * event filter, on the list or on the editor, and ends in the same decision code. One flag,
 * cleared at each refill that shows the list, separates a term the person moved to from the one
 * preselected.
 */
#include "KTAutocompletingTextField.h"

#include <KTFoundation/Strings/KTStringSearch.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Events/KeyEvent.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>

KTAutocompletingTextFieldDelegate::~KTAutocompletingTextFieldDelegate() = default;

void KTAutocompletingTextFieldDelegate::autocompletingTextFieldDidSelectCompletion(KTAutocompletingTextField *, const QString &) { }

std::optional<KTAutocompletingTextFieldReturnBehavior> KTAutocompletingTextFieldDelegate::autocompletingTextFieldReturnBehaviorForText(
    KTAutocompletingTextField *, const QString &)
{
    return std::nullopt;
}

void KTAutocompletingTextFieldDelegate::autocompletingTextFieldDidChange(KTAutocompletingTextField *) { }

KTAutocompletingTextField::KTAutocompletingTextField(QWidget *parent)
    : platform::TextField(parent)
    , m_model(new QStringListModel(this))
{
    m_completer = new QCompleter(m_model, this);
    // The model already holds exactly the terms to show, in ranked order. A filtering mode would
    // match them against the text again and drop those that only contain it or differ in accents.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    // The choice reaches the field after the list has finished handling the click or key that made it.
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &completion) {
        // The field can be destroyed before the queued call runs; the guarded pointer is then null
        // and the choice is dropped.
        QPointer<KTAutocompletingTextField> field(this);
        platform::MainQueue::async([field, completion] {
            if (field)
                field->completionChosen(completion);
        });
    });
    // Installed after the completer's own filter on its list, so it sees the list's keys first.
    m_completer->popup()->installEventFilter(this);
    m_beginEditingObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromUtf16(platform::ControlTextDidBeginEditingNotification), this, [this](const platform::Notification &) { editingDidBegin(); });
}

KTAutocompletingTextField::~KTAutocompletingTextField() = default;

// Sorts each term into the first group whose test it passes, so the strictest match wins and a
// term matching none is left out. With "re" typed and the terms André, Bore, Résumé, red, the
// groups hold red, Résumé, Bore and André, in that order. Repeated terms from the provider stay
// repeated, and without a provider the result is empty.
QStringList KTAutocompletingTextField::orderedCompletions(const QString &partialText) const
{
    platform::checkMainThread("KTAutocompletingTextField::orderedCompletions");
    if (!m_provider)
        return {};
    const QStringList terms = m_provider(partialText);
    QStringList groups[4];
    for (const QString &term : terms) {
        if (ktHasPrefixIgnoringCase(term, partialText))
            groups[0].append(term);
        else if (ktRangeOfString(
                     term, partialText, KTStringSearchOption::CaseInsensitive | KTStringSearchOption::Anchored | KTStringSearchOption::DiacriticInsensitive)
                     .location
            != KTStringRange::NotFound)
            groups[1].append(term);
        else if (ktRangeOfString(term, partialText, KTStringSearchOption::CaseInsensitive).location != KTStringRange::NotFound)
            groups[2].append(term);
        else if (ktRangeOfString(term, partialText, KTStringSearchOption::CaseInsensitive | KTStringSearchOption::DiacriticInsensitive).location
            != KTStringRange::NotFound)
            groups[3].append(term);
    }
    return groups[0] + groups[1] + groups[2] + groups[3];
}

bool KTAutocompletingTextField::isShowingCompletions() const
{
    return m_completer && m_completer->popup() && m_completer->popup()->isVisible();
}

// Runs at the start of each editing session, because the editor to watch is only looked up then.
// Installing the same filter on the same editor again does not make it run twice; Qt just moves it
// to the front.
void KTAutocompletingTextField::editingDidBegin()
{
    if (QLineEdit *editor = currentEditor()) {
        // Installed after the field's own filter, so it sees Return first.
        editor->installEventFilter(this);
        m_completer->setWidget(editor);
    }
}

void KTAutocompletingTextField::textDidChange()
{
    platform::TextField::textDidChange();
    updateCompletionList();
    // Told last, so a delegate that asks whether completions are showing gets the state for the
    // new text.
    if (m_delegate)
        m_delegate->autocompletingTextFieldDidChange(this);
}

void KTAutocompletingTextField::updateCompletionList()
{
    const QString text = stringValue();
    // Empty text never reaches the provider; it simply closes the list.
    const QStringList list = text.isEmpty() ? QStringList() : orderedCompletions(text);
    m_model->setStringList(list);
    QLineEdit *editor = currentEditor();
    if (list.isEmpty() || !editor) {
        if (m_completer->popup())
            m_completer->popup()->hide();
        return;
    }
    m_completer->setWidget(editor);
    m_completer->complete(editor->rect());
    // Refilling the model discards the list's current row, so the first term is preselected again
    // after each change.
    m_completer->popup()->setCurrentIndex(m_model->index(0));
    // An arrow key pressed in the previous list must not count for this one, or Return would take
    // the new first term unasked.
    m_movedInList = false;
}

void KTAutocompletingTextField::completionChosen(const QString &completion)
{
    if (m_completer->popup())
        m_completer->popup()->hide();
    setStringValue(completion);
    // An open editor gets the text as well, so that what is being edited agrees with the field's
    // value.
    if (QLineEdit *editor = currentEditor())
        editor->setText(completion);
    if (m_delegate)
        m_delegate->autocompletingTextFieldDidSelectCompletion(this, completion);
}

// Reports the text directly, without asking the delegate for a Return behavior, closing the list
// or ending editing.
void KTAutocompletingTextField::insertNewline()
{
    const QString text = stringValue();
    if (!text.isEmpty() && m_delegate)
        m_delegate->autocompletingTextFieldDidSelectCompletion(this, text);
}

bool KTAutocompletingTextField::handleReturn()
{
    const QString text = stringValue();
    const std::optional<KTAutocompletingTextFieldReturnBehavior> behavior
        = m_delegate ? m_delegate->autocompletingTextFieldReturnBehaviorForText(this, text) : std::nullopt;
    // An empty optional equals neither value compared here, so with no delegate or no decision
    // control falls through to the usual Return below.
    if (behavior == KTAutocompletingTextFieldReturnBehavior::beep) {
        QApplication::beep();
        return true;
    }
    if (behavior == KTAutocompletingTextFieldReturnBehavior::acceptText) {
        if (!text.isEmpty() && m_delegate)
            m_delegate->autocompletingTextFieldDidSelectCompletion(this, text);
        return true;
    }
    if (m_completer->popup())
        m_completer->popup()->hide();
    // The usual Return: editing ends (sending the field's action) and the window's default button is pressed.
    endEditing(platform::TextMovement::Return);
    // The search covers nested children too, and stops after the first button that qualifies so
    // that one Return clicks only one.
    for (QPushButton *button : window()->findChildren<QPushButton *>()) {
        if (button->isDefault() && button->isEnabled() && button->isVisible()) {
            button->click();
            break;
        }
    }
    return true;
}

bool KTAutocompletingTextField::eventFilter(QObject *watched, QEvent *event)
{
    // While the list shows it has the keyboard. Return there follows the field's rule for the typed text unless
    // the person chose a term with the arrow keys: the list's first term is only a suggestion, and taking it
    // would turn a new entry into an existing one that merely begins the same.
    if (m_completer && watched == m_completer->popup() && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            m_movedInList = true;
            // The key is only noted here; returning false lets the list move its selection itself.
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Letting the key through leaves the completer to activate the current term, which
            // arrives later in completionChosen().
            if (m_movedInList)
                return false;
            // The list closes before the delegate is asked, so it is gone even when the answer is
            // a beep.
            m_completer->popup()->hide();
            return handleReturn();
        default:
            return false;
        }
    }
    if (watched == currentEditor() && event->type() == QEvent::KeyPress) {
        const platform::KeyEvent key = platform::KeyEvent::fromQKeyEvent(*static_cast<QKeyEvent *>(event));
        const char16_t character = key.firstCharacterIgnoringModifiers();
        if (character == platform::KeyCharacter::Return || character == platform::KeyCharacter::Enter)
            return handleReturn();
    }
    return platform::TextField::eventFilter(watched, event);
}
