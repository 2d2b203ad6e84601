#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Keyboard/KTHotKeyDescription.h>

#include <KTFoundation/Preferences/KTCoder.h>
#include <KTFoundation/Scripting/KTContainableObject.h>

#include <Platform/UI/Events/KeyEvent.h>

#include <QKeySequence>
#include <QString>
#include <QStringList>

#include <memory>

/**
 * One keystroke a person can assign to a command: a virtual key code (the key's position, see
 * Platform/UI/Keyboard/VirtualKeyCodes.h) and the keyboard modifiers, stored in the older mask (Command 0x100,
 * Shift 0x200, Option 0x800, Control 0x1000). Immutable and compared by value; held by std::shared_ptr,
 * every factory answering null for "none".
 *
 * Names follow the platform's modifiers: Command is the Ctrl key, Control the Super key (Qt's Meta), Option Alt.
 * So the words of a written shortcut mean "cmd"/"command" the Ctrl key, "control"/"ctrl" the Super key and
 * "option"/"opt" Alt. Display strings name keys as the application's menus do ("Ctrl+Shift+K", "Meta+Alt+F5").
 *
 * Creating and naming combinations is main-thread work (it goes through the key translator); the values may
 * be passed between threads.
 */
class KTUIKIT_EXPORT KTHotKeyCombo : public KTContainableObject, public KTSecureCoding
{
public:
    static inline const QString CodingClassName = QStringLiteral("KTHotKeyCombo");
    /** The class's older archive name, still read and recorded as a fallback. */
    static inline const QString LegacyCodingClassName = QStringLiteral("HotKeyCombo");

    KTHotKeyCombo(quint16 virtualKeyCode, quint32 carbonModifiers);

    [[nodiscard]] static std::shared_ptr<KTHotKeyCombo> hotKeyCombo(quint16 virtualKeyCode, quint32 carbonModifiers);
    [[nodiscard]] static std::shared_ptr<KTHotKeyCombo> hotKeyComboWithCocoaModifiers(quint16 virtualKeyCode, platform::ModifierFlags modifiers);
    /** The key typing the first unit of \a keyCharacter on the current layout (key code 0 when none does); null for "". */
    [[nodiscard]] static std::shared_ptr<KTHotKeyCombo> hotKeyComboWithKeyCharacter(const QString &keyCharacter, platform::ModifierFlags modifiers);
    /**
     * A shortcut in words, such as "cmd-shift-k", "Control-\-" (a backslash before the hyphen key) or "opt-f5".
     * None, with a log line, when there is no key part, when the key part is a word other than f1 to f19, or
     * when no key of the current layout types it: a misspelt shortcut must not become another keystroke.
     */
    [[nodiscard]] static std::shared_ptr<KTHotKeyCombo> hotKeyComboWithNaturalLanguageShortcutString(const QString &shortcut);
    static quint32 carbonModifiersForAppKitModifiers(platform::ModifierFlags modifiers);
    /** "f1" to "f19" (any case) as the function key's character; anything else unchanged. */
    static QString characterStringFromNaturalLanguageKeyDescription(const QString &description);

    quint16 virtualKeyCode() const { return m_virtualKeyCode; }
    quint32 modifiers() const { return m_modifiers; }
    quint32 carbonModifiers() const { return m_modifiers; }
    platform::ModifierFlags cocoaModifiers() const;
    /** Shift 1, Option 2, Control 4, and 8 when Command is not held. */
    quint8 carbonMenuModifiers() const;

    /** The modifiers shifted left by 16 bits, or-ed with the key code. */
    quint32 hash() const { return (m_modifiers << 16) | m_virtualKeyCode; }
    bool operator==(const KTHotKeyCombo &other) const { return hash() == other.hash(); }

    /** The display string: the modifiers' names in the menus' order, then the key's name ("Ctrl+Shift+F1"). */
    QString characters() const;
    QString description() const { return characters(); }
    /** The key equivalent a menu item takes: a key character for named keys, else keyCharacter(). */
    QString stringForCocoaMenuShortcut() const;
    /** What the key types with Command held, lower-cased; "" when nothing. */
    QString keyCharacter() const;
    KTHotKeyDescription hotKeyDescription() const;
    /** The shortcut QAction takes; empty when the key types nothing. */
    QKeySequence keySequence() const;

    /** The display strings of key codes 0 to 255, each with all four modifiers (for measuring the widest). */
    static QStringList allPossibleDisplayStrings();

    QString codingClassName() const override { return CodingClassName; }
    void encodeWithCoder(KTCoder &coder) const override;
    QStringList classFallbacksForKeyedArchiver() const override { return {LegacyCodingClassName}; }
    static std::shared_ptr<KTHotKeyCombo> fromCoder(KTCoder &coder);

private:
    quint16 m_virtualKeyCode;
    quint32 m_modifiers;
};

template<>
struct std::hash<KTHotKeyCombo>
{
    std::size_t operator()(const KTHotKeyCombo &combo) const noexcept { return combo.hash(); }
};
