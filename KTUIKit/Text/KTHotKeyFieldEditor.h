#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Events/KeyEvent.h>

#include <QtWidgets/QLineEdit>

#include <memory>

class KTHotKeyCombo;

/** Posted on the default centre, with the editor as sender, when a hot-key editor takes or loses the keyboard. */
inline const QString kHotKeyEditingStarted = QStringLiteral("HotKeyEditingStarted");
inline const QString kHotKeyEditingStopped = QStringLiteral("HotKeyEditingStopped");

/**
 * The editor of a keyboard-shortcut recorder while it records: read-only, without caret or context menu, the
 * combination centred. The next key pressed with Shift, Control, Alt or Ctrl (or a function key, or any key when
 * allowsUnmodifiedKeystrokes()) becomes hotKey() and ends the editing; Backspace alone clears it and ends the
 * editing; Return and Enter alone end the editing unchanged; Tab and Shift-Tab alone are left to the field (they
 * move the focus); any other key alone, Escape too, is swallowed. While editing it takes the keys it would record
 * before menu shortcuts do, so Ctrl+Q is recorded instead of quitting.
 *
 * The editor ends editing as a field's "other" movement, never as Return: a recorded combination neither sends
 * the field's action nor presses a default button. Main thread only.
 */
class KTUIKIT_EXPORT KTHotKeyFieldEditor : public QLineEdit
{
    Q_OBJECT
public:
    explicit KTHotKeyFieldEditor(QWidget *parent = nullptr);
    ~KTHotKeyFieldEditor() override;

    /** What shows when there is no combination: the kit's "(none)". */
    static QString localizedEmptyShortcutPlaceholderText();
    /** Whether a virtual key code is one of F1 to F16. */
    static bool keyCodeIsFunctionKey(quint16 keyCode);

    std::shared_ptr<KTHotKeyCombo> hotKey() const { return m_hotKey; }
    /** Shows \a hotKey's display string (or the placeholder); an equal combination changes nothing. */
    void setHotKey(const std::shared_ptr<KTHotKeyCombo> &hotKey);
    bool allowsUnmodifiedKeystrokes() const { return m_allowsUnmodifiedKeystrokes; }
    void setAllowsUnmodifiedKeystrokes(bool allows) { m_allowsUnmodifiedKeystrokes = allows; }

    /** Records, clears or swallows \a event; false when the key is left to the field (Tab and Shift-Tab alone). */
    bool performKeyEquivalent(const platform::KeyEvent &event);

Q_SIGNALS:
    /** The editor finished: a combination was recorded or cleared, or Return or Enter was pressed alone. */
    void editingFinished();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    enum class KeyRule { PassOn, Finish, Clear, Swallow, Record };
    KeyRule ruleFor(const platform::KeyEvent &event) const;
    void finishEditing();

    std::shared_ptr<KTHotKeyCombo> m_hotKey;
    bool m_allowsUnmodifiedKeystrokes = false;
};
