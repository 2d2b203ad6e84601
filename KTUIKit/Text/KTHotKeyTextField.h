#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Text/KTVerticallyCenteredTextFieldCell.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Controls/TextField.h>

#include <QtCore/QPointer>

#include <memory>
#include <optional>
#include <vector>

class KTHotKeyCombo;
class KTHotKeyConfirmButton;
class KTHotKeyFieldEditor;
class KTRestoreDefaultButton;

/**
 * The cell of a keyboard-shortcut recorder: it hands its field the one editor all recorders share (with this
 * cell's allowsUnmodifiedKeystrokes()), starts the recording when it does, and keeps the text clear of the
 * accessory buttons of a bezeled recorder. Main thread only.
 */
class KTUIKIT_EXPORT KTHotKeyTextFieldCell : public KTVerticallyCenteredTextFieldCell
{
public:
    KTHotKeyTextFieldCell();
    ~KTHotKeyTextFieldCell() override;

    bool allowsUnmodifiedKeystrokes() const { return m_allowsUnmodifiedKeystrokes; }
    void setAllowsUnmodifiedKeystrokes(bool allows) { m_allowsUnmodifiedKeystrokes = allows; }

    /** The process's one recorder editor, made on first use (again if something destroyed it). */
    static KTHotKeyFieldEditor *sharedFieldEditor();

    QLineEdit *fieldEditorForView(platform::TextField &field) override;
    /** The usual rectangle, inset by up to 18 points on either side in a bezeled recorder. */
    QRectF drawingRectForBounds(const QRectF &bounds) const override;

private:
    bool m_allowsUnmodifiedKeystrokes = false;
};

/**
 * A field for choosing a keyboard shortcut: it shows hotKey() as modifier symbols and a key ("(none)" without
 * one), records the next combination pressed after a click, and shows at its right edge a confirm button while
 * recording and a restore button while the value differs from defaultHotKey() (both only when bezeled). While
 * any recorder records, the process's global hot keys are suspended. The window never gives it the keyboard on
 * its own (no Tab focus); a click does. A recording interrupted by the window resigning key resumes when it
 * becomes key again. Main thread only.
 */
class KTUIKIT_EXPORT KTHotKeyTextField : public platform::TextField
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
public:
    explicit KTHotKeyTextField(QWidget *parent = nullptr);
    /** A recorder drawn by \a cell, which must be a KTHotKeyTextFieldCell: any other is a programming error. */
    explicit KTHotKeyTextField(std::unique_ptr<platform::TextFieldCell> cell, QWidget *parent = nullptr);
    ~KTHotKeyTextField() override;

    std::shared_ptr<KTHotKeyCombo> hotKey() const { return m_hotKey; }
    /** Shows \a hotKey (also in the editor while recording); every assignment updates the buttons. */
    void setHotKey(const std::shared_ptr<KTHotKeyCombo> &hotKey);
    std::shared_ptr<KTHotKeyCombo> defaultHotKey() const { return m_defaultHotKey; }
    void setDefaultHotKey(const std::shared_ptr<KTHotKeyCombo> &hotKey);
    bool isRecording() const { return m_recording; }
    bool allowsUnmodifiedKeyboardShortuts() const;
    void setAllowsUnmodifiedKeyboardShortuts(bool allows);

    /** While recording: ends it, keeping what was recorded. Otherwise nothing. */
    void confirmHotKey(QObject *sender);
    void stopRecording();
    /** Sets the default as the value, then sends the field's action (also when it was the value already). */
    void restoreDefaultHotKey(QObject *sender);

    void setFont(const QFont &font);
    void setBezeled(bool bezeled);

    QWidget *confirmButton() const;
    QWidget *restoreButton() const;

    QSizeF intrinsicContentSize() const override;

Q_SIGNALS:
    void isRecordingChanged(bool recording);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class KTHotKeyTextFieldCell;
    void setRecording(bool recording);
    void updateAccessoryButtons();
    void positionAccessoryButtons();
    double widestPossibleContentWidth() const;
    void editingEnded();
    void windowResignedKey(const platform::Notification &notification);
    void windowBecameKey(const platform::Notification &notification);

    KTHotKeyConfirmButton *m_confirmButton = nullptr;
    KTRestoreDefaultButton *m_restoreButton = nullptr;
    std::shared_ptr<KTHotKeyCombo> m_hotKey;
    std::shared_ptr<KTHotKeyCombo> m_defaultHotKey;
    mutable std::optional<double> m_cachedIntrinsicWidth;
    std::vector<platform::ObserverToken> m_observers;
    bool m_recording = false;
    bool m_wasFirstResponder = false;
};
