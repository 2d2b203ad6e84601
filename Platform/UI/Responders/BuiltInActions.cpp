/*
 * Maps action strings such as "copy:" onto Qt's text widgets and windows, so these take part in
 * action dispatch without code of their own. An action name is first turned into an EditAction,
 * then the object's type decides what happens. Responding looks at type and action alone,
 * performing calls the widget or the window's undo manager, and validating reads the current state
 * to say whether an item should be enabled. The three entry points must accept the same pairs of
 * object and action, because callers pick a receiver with one and use it with another.
 */
#include "BuiltInActions_p.h"

#include <Platform/Core/Undo/UndoManager.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace platform::detail
{

namespace
{

enum class EditAction { None, Cut, Copy, Paste, SelectAll, Delete, Undo, Redo };

// The lookup is exact, colon included: "copy:" gives Copy, while "copy" and "Copy:" give None,
// which the callers treat as not built in.
EditAction editAction(const QString &action)
{
    static const QHash<QString, EditAction> actions {
        {u"cut:"_s, EditAction::Cut},
        {u"copy:"_s, EditAction::Copy},
        {u"paste:"_s, EditAction::Paste},
        {u"selectAll:"_s, EditAction::SelectAll},
        {u"delete:"_s, EditAction::Delete},
        {u"undo:"_s, EditAction::Undo},
        {u"redo:"_s, EditAction::Redo},
    };
    return actions.value(action, EditAction::None);
}

bool clipboardHasText()
{
    // Asks for text, so a clipboard that holds just an image leaves Paste disabled.
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard && !clipboard->text().isEmpty();
}

// The state of a text widget that decides which editing actions make sense.
struct TextState
{
    bool readOnly = false;
    bool hasSelection = false;
    bool isEmpty = true;
    bool canUndo = false;
    bool canRedo = false;
};

// qobject_cast accepts null and subclasses, so a null object gives nullopt and a QTextBrowser
// counts as a QTextEdit.
std::optional<TextState> textState(const QObject *object)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(object))
        return TextState {line->isReadOnly(), line->hasSelectedText(), line->text().isEmpty(), line->isUndoAvailable(), line->isRedoAvailable()};
    if (const auto *text = qobject_cast<const QTextEdit *>(object))
        return TextState {text->isReadOnly(), text->textCursor().hasSelection(), text->document()->isEmpty(), text->document()->isUndoAvailable(),
            text->document()->isRedoAvailable()};
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(object))
        return TextState {plain->isReadOnly(), plain->textCursor().hasSelection(), plain->document()->isEmpty(), plain->document()->isUndoAvailable(),
            plain->document()->isRedoAvailable()};
    return std::nullopt;
}

// A template because the three widget classes have these slots without a common base class that
// declares them.
template<typename Edit>
void performOnText(Edit *edit, EditAction action)
{
    switch (action) {
    case EditAction::Cut:
        edit->cut();
        break;
    case EditAction::Copy:
        edit->copy();
        break;
    case EditAction::Paste:
        edit->paste();
        break;
    case EditAction::SelectAll:
        edit->selectAll();
        break;
    case EditAction::Undo:
        edit->undo();
        break;
    case EditAction::Redo:
        edit->redo();
        break;
    // Delete differs between the widgets, so builtInPerformAction() handles it before coming here.
    case EditAction::Delete:
    case EditAction::None:
        break;
    }
}

bool isWindowObject(const QObject *object)
{
    const auto *widget = qobject_cast<const QWidget *>(object);
    return widget && widget->isWindow();
}

} // namespace

bool builtInRespondsToAction(const QObject *object, const QString &action)
{
    const EditAction edit = editAction(action);
    if (edit == EditAction::None)
        return false;
    // The state's values are ignored here. A focused line edit with nothing to undo still claims
    // "undo:", so the action does not pass on to the window's undo manager; validation then
    // disables the item.
    if (textState(object))
        return true;
    return (edit == EditAction::Undo || edit == EditAction::Redo) && isWindowObject(object);
}

// True means the object took the action, not that anything changed: copying without a selection
// also answers true.
bool builtInPerformAction(QObject *object, const QString &action)
{
    const EditAction edit = editAction(action);
    if (edit == EditAction::None)
        return false;
    if (auto *line = qobject_cast<QLineEdit *>(object)) {
        // del() removes the selection or, without one, the character after the cursor.
        if (edit == EditAction::Delete)
            line->del();
        else
            performOnText(line, edit);
        return true;
    }
    if (auto *text = qobject_cast<QTextEdit *>(object)) {
        // textCursor() returns a copy, but it edits the same document, so the removal shows in the
        // widget. Without a selection nothing happens.
        if (edit == EditAction::Delete)
            text->textCursor().removeSelectedText();
        else
            performOnText(text, edit);
        return true;
    }
    if (auto *plain = qobject_cast<QPlainTextEdit *>(object)) {
        if (edit == EditAction::Delete)
            plain->textCursor().removeSelectedText();
        else
            performOnText(plain, edit);
        return true;
    }
    if ((edit == EditAction::Undo || edit == EditAction::Redo) && isWindowObject(object)) {
        // isWindowObject() has already proved that the object is a QWidget, which the static_cast
        // relies on.
        UndoManager *undo = windowUndoManager(static_cast<QWidget *>(object));
        if (edit == EditAction::Undo)
            undo->undo();
        else
            undo->redo();
        return true;
    }
    return false;
}

// Nullopt means there is no built-in opinion, which validateUserInterfaceItem() reads as enabled;
// false disables the item.
std::optional<bool> builtInValidate(QObject *object, const UserInterfaceItem &item)
{
    const EditAction edit = editAction(item.action);
    if (edit == EditAction::None)
        return std::nullopt;
    if (const auto state = textState(object)) {
        switch (edit) {
        case EditAction::Cut:
        case EditAction::Delete:
            return state->hasSelection && !state->readOnly;
        case EditAction::Copy:
            return state->hasSelection;
        case EditAction::Paste:
            return !state->readOnly && clipboardHasText();
        case EditAction::SelectAll:
            return !state->isEmpty;
        case EditAction::Undo:
            return state->canUndo && !state->readOnly;
        case EditAction::Redo:
            return state->canRedo && !state->readOnly;
        case EditAction::None:
            break;
        }
        return std::nullopt;
    }
    if ((edit == EditAction::Undo || edit == EditAction::Redo) && isWindowObject(object)) {
        UndoManager *undo = windowUndoManager(static_cast<QWidget *>(object));
        // A menu item names what it would undo or redo, as "Undo Typing".
        if (QAction *menuItem = item.menuItem())
            menuItem->setText(edit == EditAction::Undo ? undo->undoMenuItemTitle() : undo->redoMenuItemTitle());
        return edit == EditAction::Undo ? undo->canUndo() : undo->canRedo();
    }
    return std::nullopt;
}

} // namespace platform::detail
