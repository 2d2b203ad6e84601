#include "KTSearchMenuSearchField.h"

#include <KTUIKit/Keyboard/KTHotKeyController.h>

#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QSet>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{

using SearchFieldCommand = std::function<void(QLineEdit &field)>;

// Deletes the selection, else what \a move marks from the caret (nothing when it marks nothing).
SearchFieldCommand deletingCommand(void (QLineEdit::*move)(bool))
{
    return [move](QLineEdit &field) {
        if (!field.hasSelectedText())
            (field.*move)(true);
        if (field.hasSelectedText())
            field.del();
    };
}

const QHash<QString, SearchFieldCommand> &searchFieldCommands()
{
    static const QHash<QString, SearchFieldCommand> table {
        {u"moveLeft:"_s, [](QLineEdit &field) { field.cursorBackward(false); }},
        {u"moveLeftAndModifySelection:"_s, [](QLineEdit &field) { field.cursorBackward(true); }},
        {u"moveRight:"_s, [](QLineEdit &field) { field.cursorForward(false); }},
        {u"moveRightAndModifySelection:"_s, [](QLineEdit &field) { field.cursorForward(true); }},
        {u"moveWordLeft:"_s, [](QLineEdit &field) { field.cursorWordBackward(false); }},
        {u"moveWordLeftAndModifySelection:"_s, [](QLineEdit &field) { field.cursorWordBackward(true); }},
        {u"moveWordRight:"_s, [](QLineEdit &field) { field.cursorWordForward(false); }},
        {u"moveWordRightAndModifySelection:"_s, [](QLineEdit &field) { field.cursorWordForward(true); }},
        {u"moveToBeginningOfLine:"_s, [](QLineEdit &field) { field.home(false); }},
        {u"moveToBeginningOfLineAndModifySelection:"_s, [](QLineEdit &field) { field.home(true); }},
        {u"moveToEndOfLine:"_s, [](QLineEdit &field) { field.end(false); }},
        {u"moveToEndOfLineAndModifySelection:"_s, [](QLineEdit &field) { field.end(true); }},
        {u"deleteBackward:"_s, [](QLineEdit &field) { field.backspace(); }},
        {u"deleteWordBackward:"_s, deletingCommand(&QLineEdit::cursorWordBackward)},
        {u"deleteToBeginningOfLine:"_s, deletingCommand(&QLineEdit::home)},
        {u"deleteWordForward:"_s, deletingCommand(&QLineEdit::cursorWordForward)},
        {u"deleteToEndOfLine:"_s, deletingCommand(&QLineEdit::end)},
        {u"selectAll:"_s, [](QLineEdit &field) { field.selectAll(); }},
        {u"copy:"_s, [](QLineEdit &field) { field.copy(); }},
        {u"cut:"_s, [](QLineEdit &field) { field.cut(); }},
        {u"paste:"_s, [](QLineEdit &field) { field.paste(); }},
        // A line edit takes plain text only.
        {u"pasteAsPlainText:"_s, [](QLineEdit &field) { field.paste(); }},
        {u"undo:"_s, [](QLineEdit &field) { field.undo(); }},
        {u"redo:"_s, [](QLineEdit &field) { field.redo(); }},
    };
    return table;
}

// Commands that would end the search or leave the field: a search field in a menu has no use for them.
const QSet<QString> &ignoredSearchFieldCommands()
{
    static const QSet<QString> ignored {u"insertTab:"_s, u"insertTabIgnoringFieldEditor:"_s, u"deleteForward:"_s, u"insertNewline:"_s,
        u"insertNewlineIgnoringFieldEditor:"_s, u"insertLineBreak:"_s, u"centerSelectionInVisibleArea:"_s};
    return ignored;
}

} // namespace

KTSearchMenuSearchField::KTSearchMenuSearchField(QWidget *parent)
    : platform::SearchField(parent)
{
}

KTSearchMenuSearchField::~KTSearchMenuSearchField()
{
    setHotKeysSuspended(false);
}

bool KTSearchMenuSearchField::doCommandBySelector(const QString &selector)
{
    if (ignoredSearchFieldCommands().contains(selector))
        return false;
    const auto command = searchFieldCommands().constFind(selector);
    if (command == searchFieldCommands().cend())
        return false;
    (*command)(*this);
    return true;
}

bool KTSearchMenuSearchField::resignFirstResponder()
{
    return !holdsFocus();
}

bool KTSearchMenuSearchField::doCommand(const QString &command)
{
    if (command == TabCommand || command == BacktabCommand || command == NewlineCommand)
        return true;
    return platform::SearchField::doCommand(command);
}

void KTSearchMenuSearchField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Alt || event->key() == Qt::Key_AltGr || event->key() == Qt::Key_Meta) {
        // A menu closes when Alt alone reaches it; held for a word move or a shortcut, it must not end the search.
        event->accept();
        return;
    }
    const bool plainForwardDelete = event->key() == Qt::Key_Delete && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || plainForwardDelete) {
        // Nothing happens in the field; the menu around it may still act on the key.
        event->ignore();
        return;
    }
    platform::SearchField::keyPressEvent(event);
}

void KTSearchMenuSearchField::focusInEvent(QFocusEvent *event)
{
    platform::SearchField::focusInEvent(event);
    setHotKeysSuspended(true);
}

void KTSearchMenuSearchField::focusOutEvent(QFocusEvent *event)
{
    QWidget *taker = QApplication::focusWidget();
    if (holdsFocus() && taker && taker != this && taker->window() == window()) {
        // Something in the field's own window took the keyboard while the field must keep it: take it back at once.
        setFocus(Qt::OtherFocusReason);
        return;
    }
    platform::SearchField::focusOutEvent(event);
    setHotKeysSuspended(false);
}

void KTSearchMenuSearchField::setHotKeysSuspended(bool suspended)
{
    if (suspended == m_suspendedHotKeys)
        return;
    m_suspendedHotKeys = suspended;
    KTHotKeyController::sharedHotKeyController()->setHotKeyHandlersSuspended(suspended);
}
