#include "KeyEvent.h"

#include <Platform/UI/Keyboard/VirtualKeyCodes.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>

namespace platform
{

namespace
{

// The platform character of a key that types no text (or whose text Qt gives as a control character we do
// not want to rely on), or 0 when the key's own text stands.
char16_t characterForKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return KeyCharacter::UpArrow;
    case Qt::Key_Down:
        return KeyCharacter::DownArrow;
    case Qt::Key_Left:
        return KeyCharacter::LeftArrow;
    case Qt::Key_Right:
        return KeyCharacter::RightArrow;
    case Qt::Key_Insert:
        return KeyCharacter::Insert;
    case Qt::Key_Delete:
        return KeyCharacter::ForwardDelete;
    case Qt::Key_Home:
        return KeyCharacter::Home;
    case Qt::Key_End:
        return KeyCharacter::End;
    case Qt::Key_PageUp:
        return KeyCharacter::PageUp;
    case Qt::Key_PageDown:
        return KeyCharacter::PageDown;
    case Qt::Key_Print:
        return KeyCharacter::PrintScreen;
    case Qt::Key_ScrollLock:
        return KeyCharacter::ScrollLock;
    case Qt::Key_Pause:
        return KeyCharacter::Pause;
    case Qt::Key_Clear:
        return KeyCharacter::Clear;
    case Qt::Key_Help:
        return KeyCharacter::Help;
    case Qt::Key_Return:
        return KeyCharacter::Return;
    case Qt::Key_Enter:
        return KeyCharacter::Enter;
    case Qt::Key_Tab:
        return KeyCharacter::Tab;
    case Qt::Key_Backtab:
        return KeyCharacter::BackTab;
    case Qt::Key_Escape:
        return KeyCharacter::Escape;
    case Qt::Key_Backspace:
        return KeyCharacter::Delete;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return char16_t(KeyCharacter::F1 + (key - Qt::Key_F1));
    return 0;
}

// The flag a modifier key itself stands for (0 for other keys).
ModifierFlags flagOfModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return ModifierShift;
    case Qt::Key_Control:
        return ModifierCommand;
    case Qt::Key_Meta:
        return ModifierControl;
    case Qt::Key_Alt:
        return ModifierOption;
    case Qt::Key_CapsLock:
        return ModifierCapsLock;
    default:
        return 0;
    }
}

// Under X11 and Wayland a key event's native scan code is the XKB keycode; other platforms (offscreen, or
// an event a program made) give numbers that name no key.
std::optional<quint16> virtualKeyCodeOf(const QKeyEvent &event)
{
    if (event.nativeScanCode() == 0)
        return std::nullopt;
    const QString platform = QGuiApplication::platformName();
    if (platform != u"xcb" && !platform.startsWith(u"wayland"))
        return std::nullopt;
    return virtualKeyCodeForXkbKeyCode(event.nativeScanCode());
}

bool isFunctionKey(char16_t c)
{
    return c >= 0xF700 && c <= 0xF8FF;
}

} // namespace

ModifierFlags modifierFlagsFromQt(Qt::KeyboardModifiers modifiers)
{
    ModifierFlags flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ModifierShift;
    if (modifiers & Qt::ControlModifier)
        flags |= ModifierCommand;
    if (modifiers & Qt::MetaModifier)
        flags |= ModifierControl;
    if (modifiers & Qt::AltModifier)
        flags |= ModifierOption;
    if (modifiers & Qt::KeypadModifier)
        flags |= ModifierNumericPad;
    return flags;
}

KeyEvent KeyEvent::keyDown(const QString &characters, ModifierFlags flags)
{
    KeyEvent event;
    event.characters = characters;
    event.charactersIgnoringModifiers = characters;
    event.modifierFlags = flags;
    return event;
}

KeyEvent KeyEvent::keyDown(char16_t character, ModifierFlags flags)
{
    KeyEvent event = keyDown(QString(QChar(character)), flags);
    if (isFunctionKey(character))
        event.modifierFlags |= ModifierFunction;
    return event;
}

KeyEvent KeyEvent::fromQKeyEvent(const QKeyEvent &qt)
{
    KeyEvent event;
    switch (qt.type()) {
    case QEvent::KeyRelease:
        event.type = Type::KeyUp;
        break;
    default:
        event.type = Type::KeyDown;
        break;
    }
    const int key = qt.key();
    event.keyCode = key;
    event.virtualKeyCode = virtualKeyCodeOf(qt);
    event.isARepeat = qt.isAutoRepeat();
    event.modifierFlags = modifierFlagsFromQt(qt.modifiers());

    if (const ModifierFlags own = flagOfModifierKey(key); own || key == Qt::Key_AltGr) {
        // Qt reports a modifier key's own modifier as it was before the key changed it; the platform reports
        // the state after the change.
        event.type = Type::FlagsChanged;
        if (qt.type() == QEvent::KeyRelease)
            event.modifierFlags &= ~own;
        else
            event.modifierFlags |= own;
        return event;
    }

    if (const char16_t c = characterForKey(key)) {
        event.characters = QString(QChar(c));
        event.charactersIgnoringModifiers = event.characters;
        if (isFunctionKey(c))
            event.modifierFlags |= ModifierFunction;
        return event;
    }

    event.characters = qt.text();
    // Qt gives control characters (or nothing) as the text of Ctrl-letter and Meta-letter; the key code
    // still names the character (upper-case for letters, in Latin-1 and beyond too), which is what a
    // shortcut handler asks for.
    if (key >= Qt::Key_Space && key < Qt::Key_Escape && QChar::isPrint(char32_t(key))) {
        const char32_t code = char32_t(key);
        QString base = QString::fromUcs4(&code, 1);
        if (!(qt.modifiers() & Qt::ShiftModifier))
            base = base.toLower();
        event.charactersIgnoringModifiers = base;
        // With Command or Control held a key types no text of its own (X11 gives control characters, QTest
        // the unshifted letter): the key stands for its character, Shift applied, as shortcuts expect.
        if (qt.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            event.characters = event.charactersIgnoringModifiers;
        else if (event.characters.isEmpty() || event.characters.at(0).unicode() < 0x20 || event.characters.at(0).unicode() == 0x7F)
            event.characters.clear();
    } else {
        event.charactersIgnoringModifiers = event.characters;
    }
    return event;
}

} // namespace platform
