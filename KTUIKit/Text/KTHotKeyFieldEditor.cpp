#include "KTHotKeyFieldEditor.h"

#include <KTUIKit/Keyboard/KTHotKeyCombo.h>
#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Controls/TextField.h>
#include <Platform/UI/Keyboard/VirtualKeyCodes.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QtCore/QHash>
#include <QtGui/QKeyEvent>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace
{

using platform::ModifierCommand;
using platform::ModifierControl;
using platform::ModifierOption;
using platform::ModifierShift;

constexpr platform::ModifierFlags CountingModifiers = ModifierShift | ModifierControl | ModifierOption | ModifierCommand;

// F1 to F16 in order.
constexpr std::array<quint16, 16> FunctionKeyCodes {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106};

// The virtual key code of a key that types no text, for events whose window system did not say which key it was.
std::optional<quint16> virtualKeyCodeForNonTextCharacter(char16_t character)
{
    namespace Key = platform::KeyCharacter;
    namespace Code = platform::VirtualKey;
    if (character >= Key::F1 && character < Key::F1 + FunctionKeyCodes.size())
        return FunctionKeyCodes[character - Key::F1];
    static const QHash<char16_t, quint16> codes {{Key::Return, Code::Return}, {Key::Enter, Code::KeypadEnter}, {Key::Tab, Code::Tab}, {Key::BackTab, Code::Tab},
        {Key::Delete, Code::Delete}, {Key::Escape, Code::Escape}, {Key::Space, Code::Space}, {Key::ForwardDelete, Code::ForwardDelete}, {Key::Home, Code::Home},
        {Key::End, Code::End}, {Key::PageUp, Code::PageUp}, {Key::PageDown, Code::PageDown}, {Key::LeftArrow, Code::LeftArrow},
        {Key::RightArrow, Code::RightArrow}, {Key::UpArrow, Code::UpArrow}, {Key::DownArrow, Code::DownArrow}, {Key::Help, Code::Help}};
    const auto found = codes.constFind(character);
    return found == codes.constEnd() ? std::nullopt : std::optional<quint16>(*found);
}

std::optional<quint16> keyCodeOf(const platform::KeyEvent &event)
{
    if (event.virtualKeyCode)
        return event.virtualKeyCode;
    return event.charactersIgnoringModifiers.isEmpty() ? std::nullopt : virtualKeyCodeForNonTextCharacter(event.firstCharacterIgnoringModifiers());
}

std::shared_ptr<KTHotKeyCombo> comboFor(const platform::KeyEvent &event)
{
    if (const auto code = keyCodeOf(event))
        return KTHotKeyCombo::hotKeyComboWithCocoaModifiers(*code, event.modifierFlags);
    // A text key reported without its position: the key typing that character on the current layout.
    return KTHotKeyCombo::hotKeyComboWithKeyCharacter(event.charactersIgnoringModifiers.toLower(), event.modifierFlags);
}

} // namespace

KTHotKeyFieldEditor::KTHotKeyFieldEditor(QWidget *parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    setAlignment(Qt::AlignCenter);
    setContextMenuPolicy(Qt::NoContextMenu);
    setText(localizedEmptyShortcutPlaceholderText());
}

KTHotKeyFieldEditor::~KTHotKeyFieldEditor() = default;

QString KTHotKeyFieldEditor::localizedEmptyShortcutPlaceholderText()
{
    return KTUIKitLocalizedString(u"(none)"_s);
}

bool KTHotKeyFieldEditor::keyCodeIsFunctionKey(quint16 keyCode)
{
    return std::find(FunctionKeyCodes.begin(), FunctionKeyCodes.end(), keyCode) != FunctionKeyCodes.end();
}

void KTHotKeyFieldEditor::setHotKey(const std::shared_ptr<KTHotKeyCombo> &hotKey)
{
    platform::checkMainThread("KTHotKeyFieldEditor::setHotKey");
    if (m_hotKey && hotKey && *m_hotKey == *hotKey)
        return;
    m_hotKey = hotKey;
    setText(m_hotKey ? m_hotKey->characters() : localizedEmptyShortcutPlaceholderText());
}

KTHotKeyFieldEditor::KeyRule KTHotKeyFieldEditor::ruleFor(const platform::KeyEvent &event) const
{
    namespace Key = platform::KeyCharacter;
    // A modifier pressed or let go on its own names no combination yet: under X11 it even carries its key's code,
    // and recording it would end the edit before the key it goes with is pressed.
    if (event.type != platform::KeyEvent::Type::KeyDown)
        return KeyRule::Swallow;
    const bool modified = (event.modifierFlags & CountingModifiers) != 0;
    if (!modified) {
        switch (event.firstCharacterIgnoringModifiers()) {
        case Key::Tab:
        case Key::BackTab:
            return KeyRule::PassOn;
        case Key::Return:
        case Key::Enter:
            return KeyRule::Finish;
        case Key::Delete:
            return KeyRule::Clear;
        default:
            break;
        }
        const auto code = keyCodeOf(event);
        if (!m_allowsUnmodifiedKeystrokes && !(code && keyCodeIsFunctionKey(*code)))
            return KeyRule::Swallow;
    }
    return KeyRule::Record;
}

bool KTHotKeyFieldEditor::performKeyEquivalent(const platform::KeyEvent &event)
{
    switch (ruleFor(event)) {
    case KeyRule::PassOn:
        return false;
    case KeyRule::Finish:
        finishEditing();
        return true;
    case KeyRule::Clear:
        setHotKey(nullptr);
        finishEditing();
        return true;
    case KeyRule::Swallow:
        return true;
    case KeyRule::Record:
        break;
    }
    const auto combo = comboFor(event);
    if (!combo)
        return true; // no key can be named for it: swallowed
    setHotKey(combo);
    setText(combo->characters());
    finishEditing();
    return true;
}

void KTHotKeyFieldEditor::finishEditing()
{
    Q_EMIT editingFinished();
    // Inside a field: end its editing as an "other" movement, so no action is sent and no default button pressed.
    if (auto *field = qobject_cast<platform::TextField *>(parentWidget()); field && field->currentEditor() == this)
        field->endEditing(platform::TextMovement::Other);
}

bool KTHotKeyFieldEditor::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // A key this editor records goes to it, not to a menu item or window shortcut holding the same keys.
        const auto rule = ruleFor(platform::KeyEvent::fromQKeyEvent(*static_cast<QKeyEvent *>(event)));
        if (rule != KeyRule::PassOn) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        // Tab never reaches keyPressEvent on its own: QWidget::event would move the focus first.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
    }
    return QLineEdit::event(event);
}

void KTHotKeyFieldEditor::keyPressEvent(QKeyEvent *event)
{
    if (performKeyEquivalent(platform::KeyEvent::fromQKeyEvent(*event)))
        event->accept();
    else
        event->ignore();
}

void KTHotKeyFieldEditor::focusInEvent(QFocusEvent *event)
{
    platform::NotificationCenter::defaultCenter().post(kHotKeyEditingStarted, this);
    QLineEdit::focusInEvent(event);
}

void KTHotKeyFieldEditor::focusOutEvent(QFocusEvent *event)
{
    platform::NotificationCenter::defaultCenter().post(kHotKeyEditingStopped, this);
    QLineEdit::focusOutEvent(event);
}
