#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Cells/Control.h>
#include <Platform/UI/Controls/TextFieldCell.h>
#include <Platform/UI/Views/LayoutHooks.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

class QLineEdit;

namespace platform
{

/** Posted (sender: the field) when editing in place begins. */
inline constexpr char16_t ControlTextDidBeginEditingNotification[] = u"ControlTextDidBeginEditingNotification";
/** Posted (sender: the field) after each change the person makes to the text while editing. */
inline constexpr char16_t ControlTextDidChangeNotification[] = u"ControlTextDidChangeNotification";
/** Posted (sender: the field) when editing ends; user info "TextMovement" says how (TextMovement values). */
inline constexpr char16_t ControlTextDidEndEditingNotification[] = u"ControlTextDidEndEditingNotification";

/** How editing ended: the key that ended it, or another way (focus moved away, a program ended it). */
enum class TextMovement : int { Other = 0, Return = 0x10, Tab = 0x11, Backtab = 0x12, Cancel = 0x17 };

/**
 * A text field: a control that draws through its TextFieldCell and, when editable or selectable, is edited in
 * place by a line editor laid over the cell's drawing rectangle. A click or keyboard focus begins editing;
 * Return ends it and sends the action, Tab and Shift-Tab end it and move the focus, Escape ends it and puts
 * back the text it began with, and losing the focus ends it keeping the text. While editing, every change is
 * stored into the cell at once (so measurements follow the typing) and textDidChange() runs.
 *
 * Its intrinsic size is the cell's size: one line of the whole text, or for a wrapping field the height at
 * preferredMaxLayoutWidth() (no intrinsic width), or at its current width while that is 0.
 */
class PLATFORMUI_EXPORT TextField : public QWidget, public LayoutHooks, public Control
{
    Q_OBJECT
public:
    /** An editable, bezeled field with a background. */
    explicit TextField(QWidget *parent = nullptr);
    /** An editable, bezeled field showing \a text. */
    explicit TextField(const QString &text, QWidget *parent = nullptr);
    ~TextField() override;

    /** A label: not editable nor selectable, no bezel, no background. */
    static TextField *label(const QString &text, QWidget *parent = nullptr);
    /** A label that wraps its text. */
    static TextField *wrappingLabel(const QString &text, QWidget *parent = nullptr);

    TextFieldCell *cell() const override { return m_cell.get(); }
    /** Replaces the cell (taking ownership); the new cell gets this field as its control view. */
    void setCell(std::unique_ptr<TextFieldCell> cell);

    QVariant objectValue() const override;
    void setObjectValue(const QVariant &value) override;
    void setStringValue(const QString &value) override;
    AttributedString attributedStringValue() const;
    virtual void setAttributedStringValue(const AttributedString &value);

    QFont font() const;
    /** The cell's font; also the editor's while one is open. */
    void setFont(const QFont &font);
    Color textColor() const { return m_cell->textColor(); }
    void setTextColor(const Color &color);
    TextAlignment alignment() const { return m_cell->alignment(); }
    void setAlignment(TextAlignment alignment);
    bool isEditable() const { return m_cell->isEditable(); }
    void setEditable(bool editable);
    bool isSelectable() const { return m_cell->isSelectable(); }
    void setSelectable(bool selectable);
    bool isBezeled() const { return m_cell->isBezeled(); }
    void setBezeled(bool bezeled);
    bool drawsBackground() const { return m_cell->drawsBackground(); }
    void setDrawsBackground(bool draws);
    QString placeholderString() const { return m_cell->placeholderString(); }
    void setPlaceholderString(const QString &placeholder);
    /** The width a wrapping field's intrinsic height is measured at (0: its current width). */
    double preferredMaxLayoutWidth() const { return m_preferredMaxLayoutWidth; }
    void setPreferredMaxLayoutWidth(double width);

    int tag() const override { return m_tag; }
    void setTag(int tag) override { m_tag = tag; }
    QString action() const override { return m_action; }
    void setAction(const QString &action) override { m_action = action; }
    QObject *target() const override { return m_target; }
    void setTarget(QObject *target) override { m_target = target; }
    bool isControlEnabled() const override { return isEnabled(); }
    void setControlEnabled(bool enabled) override { setEnabled(enabled); }

    // Editing in place.
    bool isEditing() const { return m_editor != nullptr; }
    /** The editor while editing, else null. */
    QLineEdit *currentEditor() const { return m_editor; }
    /**
     * Opens the editor over the cell (no effect unless the field is editable or selectable): the cell's
     * fieldEditorForView() when it supplies one, else a new line editor.
     */
    void beginEditing();
    /** Closes the editor; Cancel puts back the text editing began with. */
    void endEditing(TextMovement movement = TextMovement::Other);

    QSizeF intrinsicContentSize() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    /** Runs after each change the person makes while editing; posts ControlTextDidChangeNotification. */
    virtual void textDidChange();
    /** Runs when the frame size changes, after the widget has its new size. */
    virtual void frameSizeChanged(const QSize &oldSize);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void valueChanged();
    void updateFocusPolicy();
    void placeEditor();
    /** Whether an editor is open that the field made (and so configures). */
    bool ownEditor() const { return m_editor && !m_editorSupplied; }

    std::unique_ptr<TextFieldCell> m_cell;
    QLineEdit *m_editor = nullptr;
    // Whether the cell supplied m_editor: then it is shown and hidden, never configured or deleted here.
    bool m_editorSupplied = false;
    QVariant m_valueBeforeEditing;
    QPointer<QObject> m_target;
    QString m_action;
    double m_preferredMaxLayoutWidth = 0;
    int m_tag = 0;
    bool m_ending = false;
};

} // namespace platform
