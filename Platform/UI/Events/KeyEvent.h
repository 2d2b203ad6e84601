#pragma once

#include <PlatformUI/platformui_export.h>

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <optional>

class QKeyEvent;

namespace platform
{

/**
 * Modifier flags of a key or mouse event, in the platform's bit positions. Command is the shortcut modifier
 * (Qt's Control on Linux), Control is Qt's Meta and Option is Alt.
 */
enum ModifierFlag : quint32 {
    ModifierCapsLock = 1u << 16,
    ModifierShift = 1u << 17,
    ModifierControl = 1u << 18,
    ModifierOption = 1u << 19,
    ModifierCommand = 1u << 20,
    ModifierNumericPad = 1u << 21,
    ModifierHelp = 1u << 22,
    ModifierFunction = 1u << 23,
    /** The bits that describe keys a person holds, without the numeric-pad and function marks. */
    ModifierDeviceIndependentMask = 0xFFFF0000u,
};
using ModifierFlags = quint32;

/** The characters the platform gives keys that type no text, and the control characters of a few that do. */
namespace KeyCharacter
{
constexpr char16_t Enter = 0x0003; // keypad Enter
constexpr char16_t Backspace = 0x0008;
constexpr char16_t Tab = 0x0009;
constexpr char16_t Newline = 0x000A;
constexpr char16_t Return = 0x000D;
constexpr char16_t BackTab = 0x0019;
constexpr char16_t Escape = 0x001B;
constexpr char16_t Space = 0x0020;
constexpr char16_t Delete = 0x007F; // the Backspace key
constexpr char16_t UpArrow = 0xF700;
constexpr char16_t DownArrow = 0xF701;
constexpr char16_t LeftArrow = 0xF702;
constexpr char16_t RightArrow = 0xF703;
constexpr char16_t F1 = 0xF704; // F2… follow in order up to F35
constexpr char16_t Insert = 0xF727;
constexpr char16_t ForwardDelete = 0xF728;
constexpr char16_t Home = 0xF729;
constexpr char16_t Begin = 0xF72A;
constexpr char16_t End = 0xF72B;
constexpr char16_t PageUp = 0xF72C;
constexpr char16_t PageDown = 0xF72D;
constexpr char16_t PrintScreen = 0xF72E;
constexpr char16_t ScrollLock = 0xF72F;
constexpr char16_t Pause = 0xF730;
constexpr char16_t Clear = 0xF739;
constexpr char16_t Help = 0xF746;
} // namespace KeyCharacter

/**
 * A key press or release in the platform's vocabulary: every key handler reads this, never QKeyEvent.
 *
 * `characters` is what the key types with its modifiers; `charactersIgnoringModifiers` what it types without
 * them, except that Shift still applies (as on the platform, Shift-a gives "A"). Keys that type no text carry
 * one of the KeyCharacter codes in both, so arrows, Home, End and function keys are never empty.
 */
struct PLATFORMUI_EXPORT KeyEvent
{
    enum class Type { KeyDown, KeyUp, FlagsChanged };

    Type type = Type::KeyDown;
    QString characters;
    QString charactersIgnoringModifiers;
    ModifierFlags modifierFlags = 0;
    /** Qt's key code (Qt::Key), kept for handlers that need the physical key. */
    int keyCode = 0;
    /**
     * The key's position as a virtual key code (Platform/UI/Keyboard/VirtualKeyCodes.h), what hot keys store;
     * none when the window system does not say which key it was (offscreen, synthesised events).
     */
    std::optional<quint16> virtualKeyCode;
    bool isARepeat = false;

    bool hasModifier(ModifierFlag flag) const { return (modifierFlags & flag) != 0; }
    /** The first character ignoring modifiers, or 0 when there is none. */
    char16_t firstCharacterIgnoringModifiers() const { return charactersIgnoringModifiers.isEmpty() ? 0 : charactersIgnoringModifiers.at(0).unicode(); }

    bool operator==(const KeyEvent &) const = default;

    /** A key-down event typing `characters` (also used as the characters ignoring modifiers). */
    static KeyEvent keyDown(const QString &characters, ModifierFlags flags = 0);
    /** A key-down event of one non-text key, such as KeyCharacter::LeftArrow. */
    static KeyEvent keyDown(char16_t character, ModifierFlags flags = 0);

    /** Translates a Qt key event; the one place where QKeyEvent meets the platform's vocabulary. */
    static KeyEvent fromQKeyEvent(const QKeyEvent &event);
};

/** Translates Qt's keyboard modifiers into the platform's flags. */
PLATFORMUI_EXPORT ModifierFlags modifierFlagsFromQt(Qt::KeyboardModifiers modifiers);

} // namespace platform
