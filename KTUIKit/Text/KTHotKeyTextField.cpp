/*
 * Runs the recording of a keyboard shortcut in a text field, using one editor shared by the
 * recorders. When the cell hands out that editor, it suspends the global hot keys, loads the
 * field's combination and marks the field as recording. However the edit ends, the end-editing
 * notification leads to editingEnded(), which copies the editor's combination back, resumes the
 * hot keys and clears the recording state. That state, the bezel and the default combination
 * decide which accessory button shows. Window key changes interrupt a recording and start it
 * again.
 */
#include "KTHotKeyTextField.h"

#include <KTUIKit/Extensions/KTWindowEditing.h>
#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Keyboard/KTHotKeyController.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <KTUIKit/Text/KTFieldEditor.h>
#include <KTUIKit/Text/KTHotKeyFieldEditor.h>
#include <KTUIKit/Views/KTHotKeyConfirmButton.h>
#include <KTUIKit/Views/KTRestoreDefaultButton.h>

#include <KTFoundation/Errors/KTException.h>

#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Responders/ResponderChain.h>
#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Views/BackingAlignment.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace
{

// Equals the button's 14 points plus the 4 point margin that positionAccessoryButtons() leaves at
// the right edge; change them together.
constexpr double AccessoryInset = 18.0;
constexpr double ButtonSize = 14.0;

// Does nothing without a shared controller. Each recorder that suspends must resume, in
// editingEnded() or, if it is destroyed while recording, in its destructor.
void suspendHotKeys(bool suspended)
{
    if (KTHotKeyController *controller = KTHotKeyController::sharedHotKeyController())
        controller->setHotKeyHandlersSuspended(suspended);
}

} // namespace

// The cell.

KTHotKeyTextFieldCell::KTHotKeyTextFieldCell() = default;

KTHotKeyTextFieldCell::~KTHotKeyTextFieldCell() = default;

KTHotKeyFieldEditor *KTHotKeyTextFieldCell::sharedFieldEditor()
{
    platform::checkMainThread("KTHotKeyTextFieldCell::sharedFieldEditor");
    static QPointer<KTHotKeyFieldEditor> editor;
    // The QPointer turns null when the editor is destroyed, for instance along with a parent, and
    // the next call then builds a new one.
    if (!editor) {
        editor = new KTHotKeyFieldEditor;
        ktConfigureAsFieldEditor(editor.data());
        // The shown combination never looks selected.
        QPalette palette = editor->palette();
        // Has to follow ktConfigureAsFieldEditor(), which would otherwise put the system's
        // selection colours back.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Highlight, Qt::transparent);
            palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Text));
            palette.setColor(group, QPalette::Base, Qt::transparent);
        }
        editor->setPalette(palette);
    }
    return editor;
}

QLineEdit *KTHotKeyTextFieldCell::fieldEditorForView(platform::TextField &field)
{
    KTHotKeyFieldEditor *editor = sharedFieldEditor();
    editor->setAllowsUnmodifiedKeystrokes(m_allowsUnmodifiedKeystrokes);
    // Recording starts: the global hot keys step aside so the combination reaches the field.
    suspendHotKeys(true);
    if (auto *recorder = qobject_cast<KTHotKeyTextField *>(&field)) {
        editor->setFont(recorder->font());
        editor->setHotKey(recorder->hotKey());
        // Set separately because setHotKey() returns early for an equal combination and would
        // leave whatever text the editor had.
        editor->setText(recorder->hotKey() ? recorder->hotKey()->characters() : KTHotKeyFieldEditor::localizedEmptyShortcutPlaceholderText());
        // Comes last, so listeners to isRecordingChanged find the editor already loaded.
        recorder->setRecording(true);
    }
    return editor;
}

QRectF KTHotKeyTextFieldCell::drawingRectForBounds(const QRectF &bounds) const
{
    QRectF rect = KTVerticallyCenteredTextFieldCell::drawingRectForBounds(bounds);
    const auto *recorder = qobject_cast<const KTHotKeyTextField *>(controlView());
    if (recorder && recorder->isBezeled()) {
        // A 100 point wide rectangle keeps 64 points for text. One 20 points wide is inset by 10
        // on either side and ends at zero width instead of a negative one.
        const double inset = std::min(rect.width() / 2.0, AccessoryInset);
        rect.adjust(inset, 0, -inset, 0);
    }
    return rect;
}

// The field.

KTHotKeyTextField::KTHotKeyTextField(QWidget *parent)
    : KTHotKeyTextField(std::make_unique<KTHotKeyTextFieldCell>(), parent)
{
}

KTHotKeyTextField::KTHotKeyTextField(std::unique_ptr<platform::TextFieldCell> cell, QWidget *parent)
    : platform::TextField(parent)
{
    // A null cell fails this cast too.
    if (!dynamic_cast<KTHotKeyTextFieldCell *>(cell.get()))
        ktRaiseProgrammerErrorExceptionWithDescription(u"KTHotKeyTextField must be configured to use KTHotKeyTextFieldCell"_s);
    // The new cell takes over the field's present look before it replaces the old cell.
    cell->setBezeled(isBezeled());
    cell->setDrawsBackground(drawsBackground());
    cell->setFont(font());
    setCell(std::move(cell));
    setEditable(false);
    setSelectable(true);
    // The window never hands it the keyboard on its own, nor does Tab: only a click starts recording.
    setFocusPolicy(Qt::ClickFocus);

    m_restoreButton = new KTRestoreDefaultButton(this);
    const QString restoreTitle = KTUIKitLocalizedString(u"Restore default keyboard shortcut"_s);
    m_restoreButton->setToolTip(restoreTitle);
    m_restoreButton->setAccessibleName(restoreTitle);
    m_confirmButton = new KTHotKeyConfirmButton(this);
    connect(m_restoreButton, &QPushButton::clicked, this, [this] { restoreDefaultHotKey(m_restoreButton); });
    connect(m_confirmButton, &QPushButton::clicked, this, [this] { confirmHotKey(m_confirmButton); });
    for (QWidget *button : {static_cast<QWidget *>(m_confirmButton), static_cast<QWidget *>(m_restoreButton)}) {
        // A click on a button must not take the keyboard from the editor, as that could end the
        // recording before the click is handled.
        button->setFocusPolicy(Qt::NoFocus);
        // Hidden explicitly, so showing the field does not show them; updateAccessoryButtons()
        // relies on this flag through isHidden().
        button->hide();
    }
    positionAccessoryButtons();

    auto &centre = platform::NotificationCenter::defaultCenter();
    m_observers.push_back(centre.addObserver(
        QString::fromUtf16(platform::ControlTextDidEndEditingNotification), this, [this](const platform::Notification &) { editingEnded(); }));
    // No sender is named for the window notifications. The handlers compare it with window() when
    // called, so the field may move to another window.
    m_observers.push_back(centre.addMainThreadObserver(
        platform::WindowDidResignKeyNotification, nullptr, [this](const platform::Notification &notification) { windowResignedKey(notification); }));
    m_observers.push_back(centre.addMainThreadObserver(
        platform::WindowDidBecomeKeyNotification, nullptr, [this](const platform::Notification &notification) { windowBecameKey(notification); }));
}

KTHotKeyTextField::~KTHotKeyTextField()
{
    // The callbacks capture this, so they go first; otherwise endEditing() below could commit and
    // emit signals from a field being destroyed. With editingEnded() out of play, the hot keys
    // have to be resumed here.
    m_observers.clear();
    if (m_recording)
        suspendHotKeys(false);
    // The shared editor may sit inside this field: it outlives every field.
    if (KTHotKeyFieldEditor *editor = KTHotKeyTextFieldCell::sharedFieldEditor(); editor->parentWidget() == this) {
        endEditing();
        // Without this, the QWidget destructor would delete the shared editor as a child.
        editor->setParent(nullptr);
    }
}

// Null is a valid value, meaning no combination. The field's action is not sent from here; callers
// that want it send it themselves.
void KTHotKeyTextField::setHotKey(const std::shared_ptr<KTHotKeyCombo> &hotKey)
{
    platform::checkMainThread("KTHotKeyTextField::setHotKey");
    m_hotKey = hotKey;
    updateAccessoryButtons();
    setStringValue(m_hotKey ? m_hotKey->characters() : KTHotKeyFieldEditor::localizedEmptyShortcutPlaceholderText());
    // A value set while recording shows at once.
    if (m_recording && currentEditor() == KTHotKeyTextFieldCell::sharedFieldEditor())
        KTHotKeyTextFieldCell::sharedFieldEditor()->setHotKey(m_hotKey);
}

void KTHotKeyTextField::setDefaultHotKey(const std::shared_ptr<KTHotKeyCombo> &hotKey)
{
    // Affects just the restore button; the current value stays.
    m_defaultHotKey = hotKey;
    updateAccessoryButtons();
}

bool KTHotKeyTextField::allowsUnmodifiedKeyboardShortuts() const
{
    const auto *cell = dynamic_cast<const KTHotKeyTextFieldCell *>(this->cell());
    return cell && cell->allowsUnmodifiedKeystrokes();
}

void KTHotKeyTextField::setAllowsUnmodifiedKeyboardShortuts(bool allows)
{
    // Takes effect when the cell next hands out the editor; a recording already under way keeps
    // the setting it started with.
    if (auto *cell = dynamic_cast<KTHotKeyTextFieldCell *>(this->cell()))
        cell->setAllowsUnmodifiedKeystrokes(allows);
}

void KTHotKeyTextField::confirmHotKey(QObject *)
{
    if (!m_recording)
        return;
    // Taking the keyboard away from the editor ends the edit, and editingEnded() then commits the
    // value.
    if (QWidget *w = window(); w && platform::isWindowVisible(w))
        platform::makeFirstResponder(w, nullptr);
    // Covers an edit still open at this point, for example when the window is not visible and the
    // step above was skipped.
    if (isEditing())
        endEditing(platform::TextMovement::Other);
}

void KTHotKeyTextField::stopRecording()
{
    confirmHotKey(nullptr);
}

void KTHotKeyTextField::restoreDefaultHotKey(QObject *)
{
    // The value is set first, so the receiver of the action reads the restored combination.
    setHotKey(m_defaultHotKey);
    sendAction(this);
}

void KTHotKeyTextField::setFont(const QFont &font)
{
    platform::TextField::setFont(font);
    // The cached width was measured with the old font. It is dropped before the invalidation so
    // the next size request measures again.
    m_cachedIntrinsicWidth.reset();
    platform::invalidateIntrinsicContentSize(this);
}

void KTHotKeyTextField::setBezeled(bool bezeled)
{
    platform::TextField::setBezeled(bezeled);
    m_cachedIntrinsicWidth.reset();
    platform::invalidateIntrinsicContentSize(this);
    updateAccessoryButtons();
}

QWidget *KTHotKeyTextField::confirmButton() const
{
    return m_confirmButton;
}

QWidget *KTHotKeyTextField::restoreButton() const
{
    return m_restoreButton;
}

QSizeF KTHotKeyTextField::intrinsicContentSize() const
{
    const QSizeF size = platform::TextField::intrinsicContentSize();
    // The width depends on the widest combination, not the current one, so recording does not
    // resize the field. A widest text of 61.3 points gives 98 when bezeled (61.3 + 36, rounded
    // up).
    return {std::ceil(widestPossibleContentWidth() + (isBezeled() ? 2 * AccessoryInset : 0.0)), size.height()};
}

double KTHotKeyTextField::widestPossibleContentWidth() const
{
    if (m_cachedIntrinsicWidth)
        return *m_cachedIntrinsicWidth;
    // A measuring cell with this field's font and bezel, so the field's own text is untouched.
    platform::TextFieldCell measure;
    measure.setFont(font());
    measure.setBezeled(isBezeled());
    // The practically unlimited width keeps the bounds from restricting the measured text.
    const QRectF bounds(rect().topLeft(), QSizeF(double(std::numeric_limits<float>::max()), height()));
    double widest = 0;
    QStringList strings = KTHotKeyCombo::allPossibleDisplayStrings();
    // The placeholder counts as well, since a translation may be wider than the combinations.
    strings.append(KTHotKeyFieldEditor::localizedEmptyShortcutPlaceholderText());
    for (const QString &string : std::as_const(strings)) {
        measure.setStringValue(string);
        widest = std::max(widest, measure.cellSizeForBounds(bounds).width());
    }
    m_cachedIntrinsicWidth = widest;
    return widest;
}

void KTHotKeyTextField::setRecording(bool recording)
{
    if (m_recording == recording)
        return;
    // The state and the buttons are up to date before the signal goes out, and the check above
    // keeps a repeated value from emitting it.
    m_recording = recording;
    updateAccessoryButtons();
    Q_EMIT isRecordingChanged(recording);
}

void KTHotKeyTextField::editingEnded()
{
    if (!m_recording)
        return;
    // The commit: what the editor shows now, a cleared combination included.
    setHotKey(KTHotKeyTextFieldCell::sharedFieldEditor()->hotKey());
    // The value is stored and the hot keys are back before setRecording() emits, so listeners see
    // the finished state.
    suspendHotKeys(false);
    setRecording(false);
}

void KTHotKeyTextField::updateAccessoryButtons()
{
    // The confirm button is created after the restore button, so this one test covers both.
    if (!m_confirmButton)
        return;
    const bool confirm = isBezeled() && m_recording;
    // Needs a default to go back to and a value that is missing or different. It excludes confirm
    // through m_recording, which lets both buttons share one frame.
    const bool restore = isBezeled() && !m_recording && m_defaultHotKey && (!m_hotKey || !(*m_hotKey == *m_defaultHotKey));
    // Hidden while wanted, or shown while unwanted: visibility changes only when it is wrong.
    if (m_confirmButton->isHidden() == confirm)
        m_confirmButton->setVisible(confirm);
    if (m_restoreButton->isHidden() == restore)
        m_restoreButton->setVisible(restore);
}

void KTHotKeyTextField::positionAccessoryButtons()
{
    if (!m_confirmButton)
        return;
    // In a 200x22 field this is a 14 point square at x = 182, y = 4, before alignment to the
    // backing pixels.
    const QRectF wanted(width() - 4 - ButtonSize, height() / 2.0 - ButtonSize / 2, ButtonSize, ButtonSize);
    const QRect frame = platform::backingAlignedRect(this, wanted, platform::AlignAllEdgesNearest).toRect();
    m_confirmButton->setGeometry(frame);
    m_restoreButton->setGeometry(frame);
}

void KTHotKeyTextField::resizeEvent(QResizeEvent *event)
{
    platform::TextField::resizeEvent(event);
    positionAccessoryButtons();
}

void KTHotKeyTextField::windowResignedKey(const platform::Notification &notification)
{
    if (notification.sender != window())
        return;
    m_wasFirstResponder = false;
    if (!m_recording)
        return;
    // Despite its name, the flag records that a recording was interrupted. It is set here because
    // ending the edit clears m_recording.
    m_wasFirstResponder = true;
    ktEndAllEditing(window());
    if (isEditing())
        endEditing(platform::TextMovement::Other);
}

void KTHotKeyTextField::windowBecameKey(const platform::Notification &notification)
{
    if (notification.sender != window() || !m_wasFirstResponder)
        return;
    // Cleared at once, so one interruption resumes one recording.
    m_wasFirstResponder = false;
    setFocus(Qt::OtherFocusReason);
    // Starts the edit if taking the focus has not already done so.
    if (!isEditing())
        beginEditing();
}
