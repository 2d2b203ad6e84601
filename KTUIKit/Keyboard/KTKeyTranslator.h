#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Events/KeyEvent.h>

#include <QString>

#include <memory>
#include <optional>

class KTKeyboardState;

/**
 * Turns virtual key codes into the characters and names people see, over a keyboard state: keys that type the
 * same thing on every layout (function keys, arrows, Home, End, Page Up and Down, forward Delete, Help) come
 * from a fixed table, the rest from the layout, with the control characters a layout gives replaced by the
 * platform's key characters. Main thread only.
 */
class KTUIKIT_EXPORT KTKeyTranslator
{
public:
    /** The process's translator over a state that follows the system's layout, made on first use. */
    static KTKeyTranslator &shared();
    /** The translator key names are made with: shared(). */
    static KTKeyTranslator &currentTranslator() { return shared(); }

    /** A translator over a new state that follows the system's layout. */
    KTKeyTranslator();
    explicit KTKeyTranslator(std::shared_ptr<KTKeyboardState> keyboardState);

    std::shared_ptr<KTKeyboardState> currentKeyboardState() const { return m_currentKeyboardState; }
    void setCurrentKeyboardState(std::shared_ptr<KTKeyboardState> keyboardState) { m_currentKeyboardState = std::move(keyboardState); }

    /**
     * The one character \a keyCode types with \a modifiers: the fixed table's, whatever the layout; else the
     * layout's, with control characters replaced by key characters (8 is the delete character, 127 forward
     * Delete, 27 on the keypad's Clear key Clear…). None when the key types nothing or more than one unit.
     */
    std::optional<char16_t> character(quint16 keyCode, platform::ModifierFlags modifiers);
    /** character() as a one-character string. */
    std::optional<QString> stringForVirtualKeyCode(quint16 keyCode, platform::ModifierFlags modifiers);
    /** Writes character() into \a buffer (room for one unit at least) and answers 1, or 0 when there is none. */
    int getUniCharsForVirtualKeyCode(qint16 keyCode, platform::ModifierFlags modifiers, char16_t *buffer);
    /**
     * The key that types \a character: for key characters (U+F700–U+F8FF) the fixed table's key (0xFFFF for
     * those no key has), else the layout's first key. 0 when none is found.
     */
    quint16 virtualKeyCodeForCharacter(char16_t character);
    /** virtualKeyCodeForCharacter(), none when no key types \a character (rather than the A key's 0). */
    std::optional<quint16> keyCodeForCharacter(char16_t character);
    /**
     * A name for the key: "Enter", "Tab", "Space", "Clear", "Help", "F1"…, arrows and symbols for the keys
     * that type none, keypad digits in brackets ("[5]"), letters upper-case, other characters as they are.
     */
    std::optional<QString> displayString(quint16 keyCode, platform::ModifierFlags modifiers);

private:
    std::shared_ptr<KTKeyboardState> m_currentKeyboardState;
};
