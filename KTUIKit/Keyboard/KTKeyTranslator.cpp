/*
 * Translates key codes to characters and display names, and characters back to key codes. Forward
 * lookups meet in character(), which tries the fixed table first and then asks the keyboard state,
 * turning the control characters it gets back into key characters. displayString() names that
 * result in a chain of tests, and the other forward methods only repackage it. The reverse lookup
 * picks one source by range: the fixed table for 0xF700 to 0xF8FF, the keyboard state for the
 * rest. The state pointer may be null; only the fixed table then answers.
 */
#include "KTKeyTranslator.h"

#include <KTUIKit/Keyboard/KTKeyboardState.h>

#include <Platform/UI/Threading/MainThreadChecker.h>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace
{

// Marks table rows whose character has no key. keyCodeForCharacter() returns it as an ordinary
// find, so callers see 0xFFFF rather than none.
constexpr quint16 NoKey = 0xFFFF;

struct FixedKey
{
    quint16 keyCode;
    char16_t character;
};

// Keys that type the same on every layout, and the key characters no key types (code 0xFFFF): 72 rows.
constexpr std::array<FixedKey, 72> FixedKeys = [] {
    // The groups add up to 20 + 10 + 16 + 1 + 24 + 1 = 72 rows and cover 0xF700 to 0xF747 once
    // each. The size must match: a row too many fails to compile, and a row too few leaves {0, 0},
    // which would catch key code 0.
    std::array<FixedKey, 72> rows {};
    std::size_t n = 0;
    constexpr quint16 functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    // The position in functionKeys decides the character, so the order matters: code 122 at index
    // 0 gets 0xF704 (F1), code 90 at index 19 gets 0xF717 (F20).
    for (std::size_t i = 0; i < std::size(functionKeys); ++i)
        rows[n++] = {functionKeys[i], char16_t(0xF704 + i)};
    constexpr FixedKey named[] = {
        {126, 0xF700}, {125, 0xF701}, {123, 0xF702}, {124, 0xF703}, {117, 0xF728}, {115, 0xF729}, {119, 0xF72B}, {116, 0xF72C}, {121, 0xF72D}, {114, 0xF746}};
    for (const FixedKey &row : named)
        rows[n++] = row;
    // This loop and the rows below fill the gaps between the named keys, so that the reverse
    // lookup finds each character up to 0xF747.
    for (char16_t c = 0xF718; c <= 0xF727; ++c)
        rows[n++] = {NoKey, c};
    rows[n++] = {NoKey, 0xF72A};
    for (char16_t c = 0xF72E; c <= 0xF745; ++c)
        rows[n++] = {NoKey, c};
    rows[n++] = {NoKey, 0xF747};
    return rows;
}();

std::optional<char16_t> fixedCharacter(quint16 keyCode)
{
    for (const FixedKey &row : FixedKeys) {
        if (row.keyCode == keyCode)
            return row.character;
    }
    return std::nullopt;
}

// The control characters a layout gives keys that type no text, as the platform's key characters.
std::optional<char16_t> replacingControlCharacter(char16_t character, quint16 keyCode)
{
    switch (character) {
    case 1:
        return char16_t(0xF729);
    case 4:
        return char16_t(0xF72B);
    case 5:
        return char16_t(0xF746);
    case 8:
        return char16_t(0xF73E);
    case 11:
        return char16_t(0xF72C);
    case 12:
        return char16_t(0xF72D);
    case 16:
        return fixedCharacter(keyCode).value_or(0);
    case 27:
        // Key code 71 becomes 0xF739, shown as "Clear"; from other keys 27 stays as it is and is
        // shown as the Escape symbol.
        return keyCode == 71 ? char16_t(0xF739) : char16_t(27);
    case 28:
        return char16_t(0xF702);
    case 29:
        return char16_t(0xF703);
    case 30:
        return char16_t(0xF700);
    case 31:
        return char16_t(0xF701);
    case 127:
        return char16_t(0xF728);
    default:
        return character;
    }
}

// None means the character has no special name, and displayString() goes on to its later tests.
std::optional<QString> namedDisplay(char16_t character)
{
    switch (character) {
    case 3:
        return u"Enter"_s;
    case 9:
        return u"Tab"_s;
    case 13:
        return u"\u21A9"_s;
    case 27:
        return u"\u238B"_s;
    case 32:
        return u"Space"_s;
    case 0xF700:
        return u"\u2191"_s;
    case 0xF701:
        return u"\u2193"_s;
    case 0xF702:
        return u"\u2190"_s;
    case 0xF703:
        return u"\u2192"_s;
    case 0xF728:
        return u"\u2326"_s;
    case 0xF729:
        return u"\u2196"_s;
    case 0xF72B:
        return u"\u2198"_s;
    case 0xF72C:
        return u"\u21DE"_s;
    case 0xF72D:
        return u"\u21DF"_s;
    case 0xF739:
        return u"Clear"_s;
    case 0xF73E:
        return u"\u232B"_s;
    case 0xF746:
        return u"Help"_s;
    default:
        return std::nullopt;
    }
}

// Tests the character alone; the number row types the same ones, so displayString() also looks at
// the key code.
bool isKeypadCharacter(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'*' || c == u'+' || c == u'-' || c == u'.' || c == u'/' || c == u'=';
}

} // namespace

KTKeyTranslator &KTKeyTranslator::shared()
{
    platform::checkMainThread("KTKeyTranslator::shared");
    static KTKeyTranslator translator;
    return translator;
}

KTKeyTranslator::KTKeyTranslator()
    : KTKeyTranslator(std::make_shared<KTKeyboardState>())
{
}

KTKeyTranslator::KTKeyTranslator(std::shared_ptr<KTKeyboardState> keyboardState)
    : m_currentKeyboardState(std::move(keyboardState))
{
}

std::optional<char16_t> KTKeyTranslator::character(quint16 keyCode, platform::ModifierFlags modifiers)
{
    // Coming first, the table makes these keys ignore the modifiers and work even without a
    // keyboard state.
    if (const std::optional<char16_t> fixed = fixedCharacter(keyCode))
        return fixed;
    if (!m_currentKeyboardState)
        return std::nullopt;
    const std::optional<QString> typed = m_currentKeyboardState->translate(keyCode, modifiers);
    // A character outside the basic plane takes two UTF-16 units and is turned away here, as is an
    // empty string.
    if (!typed || typed->size() != 1)
        return std::nullopt;
    return replacingControlCharacter(typed->at(0).unicode(), keyCode);
}

std::optional<QString> KTKeyTranslator::stringForVirtualKeyCode(quint16 keyCode, platform::ModifierFlags modifiers)
{
    const std::optional<char16_t> c = character(keyCode, modifiers);
    return c ? std::optional<QString>(QString(QChar(*c))) : std::nullopt;
}

int KTKeyTranslator::getUniCharsForVirtualKeyCode(qint16 keyCode, platform::ModifierFlags modifiers, char16_t *buffer)
{
    const std::optional<char16_t> c = character(quint16(keyCode), modifiers);
    if (!c)
        return 0;
    // Writes one unit and no terminator; when the answer is 0 the buffer is left untouched.
    buffer[0] = *c;
    return 1;
}

quint16 KTKeyTranslator::virtualKeyCodeForCharacter(char16_t character)
{
    return keyCodeForCharacter(character).value_or(0);
}

std::optional<quint16> KTKeyTranslator::keyCodeForCharacter(char16_t character)
{
    // This range is settled by the table alone: 0xF748 to 0xF8FF have no row and give none without
    // asking the layout.
    if (character >= 0xF700 && character <= 0xF8FF) {
        for (const FixedKey &row : FixedKeys) {
            if (row.character == character)
                return row.keyCode;
        }
        return std::nullopt;
    }
    if (!m_currentKeyboardState)
        return std::nullopt;
    return m_currentKeyboardState->virtualKeyCode(character);
}

std::optional<QString> KTKeyTranslator::displayString(quint16 keyCode, platform::ModifierFlags modifiers)
{
    const std::optional<char16_t> c = character(keyCode, modifiers);
    // character() can answer a real 0, for control character 16 from a key outside the table; it
    // has no name to show.
    if (!c || *c == 0)
        return std::nullopt;
    if (std::optional<QString> named = namedDisplay(*c))
        return named;
    // Key codes from 61 up count as the keypad: a '5' from code 87 shows as "[5]", from code 23 as
    // plain "5".
    if (isKeypadCharacter(*c))
        return keyCode >= 61 ? u"[%1]"_s.arg(QChar(*c)) : QString(QChar(*c));
    // 0xF704 - 0xF703 gives "F1", and 0xF726 - 0xF703 = 35 gives "F35".
    if (*c >= 0xF704 && *c <= 0xF726)
        return u"F%1"_s.arg(int(*c) - 0xF703);
    // Only a to z are raised; a letter such as "é" is shown as typed.
    if (*c >= u'a' && *c <= u'z')
        return QString(QChar(*c)).toUpper();
    return QString(QChar(*c));
}
