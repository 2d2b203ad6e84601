#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Controls/SearchField.h>
#include <Platform/UI/Responders/ActionResponder.h>

/**
 * The search field at the top of a search menu. It edits as a focused field does inside an open menu, and can be
 * told to keep the keyboard: while suspendEndEditing() or retainFirstResponder() is set it refuses to resign first
 * responder, and takes the focus straight back when something in its window takes it anyway.
 *
 * Its editing rules: Tab, Shift-Tab, Return, Enter (with any modifiers) and a plain forward delete do nothing in
 * the field; Return, Enter and forward delete go on to the menu, so that Return still chooses the highlighted
 * item. Alt or Meta pressed alone stays in the field, where a menu would close at it. Every other key edits as
 * usual. While the field has the keyboard the application's global hot keys are
 * suspended (KTHotKeyController), so that a hot key typed as search text stays text. Main thread only.
 */
class KTUIKIT_EXPORT KTSearchMenuSearchField : public platform::SearchField, public platform::FirstResponderHooks
{
    Q_OBJECT
public:
    explicit KTSearchMenuSearchField(QWidget *parent = nullptr);
    ~KTSearchMenuSearchField() override;

    /** While true the field does not end editing: it keeps the keyboard. */
    bool suspendEndEditing() const { return m_suspendEndEditing; }
    void setSuspendEndEditing(bool suspend) { m_suspendEndEditing = suspend; }
    /** While true the field refuses to resign first responder. */
    bool retainFirstResponder() const { return m_retainFirstResponder; }
    void setRetainFirstResponder(bool retain) { m_retainFirstResponder = retain; }

    /**
     * Performs the editing command \a selector on the field: the caret and selection moves ("moveLeft:",
     * "moveWordRightAndModifySelection:", "moveToBeginningOfLine:"…), the deletions ("deleteBackward:",
     * "deleteWordForward:", "deleteToEndOfLine:"…) and "selectAll:", "copy:", "cut:", "paste:",
     * "pasteAsPlainText:", "undo:" and "redo:". The Tab, newline, line-break, forward-delete and centring commands
     * are ignored, and so is any other. Answers whether the field performed the command.
     */
    bool doCommandBySelector(const QString &selector);

    bool becomeFirstResponder() override { return true; }
    bool resignFirstResponder() override;

protected:
    bool doCommand(const QString &command) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool holdsFocus() const { return m_suspendEndEditing || m_retainFirstResponder; }
    void setHotKeysSuspended(bool suspended);

    bool m_suspendEndEditing = false;
    bool m_retainFirstResponder = false;
    bool m_suspendedHotKeys = false;
};
