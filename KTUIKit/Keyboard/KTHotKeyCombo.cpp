#include "KTHotKeyCombo.h"

#include <KTUIKit/Keyboard/KTKeyTranslator.h>
#include <KTUIKit/Logging.h>

#include <Platform/UI/Events/KeyboardModifiers.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

using namespace Qt::Literals::StringLiterals;

namespace
{

constexpr platform::ModifierFlags CommandFlag = platform::ModifierCommand;

struct SpecialKey
{
    quint16 keyCode;
    char16_t menuKeyEquivalent;
    Qt::Key qtKey;
};

// Keys named rather than typed: the key equivalent menus take, and the key QKeySequence names them by.
constexpr SpecialKey SpecialKeys[] = {
    {36, 0x21A9, Qt::Key_Return},
    {48, 0x21E5, Qt::Key_Tab},
    {49, 0x2423, Qt::Key_Space},
    {51, 0x232B, Qt::Key_Backspace},
    {53, 0x238B, Qt::Key_Escape},
    {71, 0x2327, Qt::Key_Clear},
    {76, 0x2324, Qt::Key_Enter},
    {114, 0xFE56, Qt::Key_Help},
    {115, 0x2196, Qt::Key_Home},
    {116, 0x21DE, Qt::Key_PageUp},
    {117, 0x2326, Qt::Key_Delete},
    {119, 0x2198, Qt::Key_End},
    {121, 0x21DF, Qt::Key_PageDown},
    {123, 0x21E0, Qt::Key_Left},
    {124, 0x21E2, Qt::Key_Right},
    {125, 0x21E3, Qt::Key_Down},
    {126, 0x21E1, Qt::Key_Up},
    {122, 0xF704, Qt::Key_F1},
    {120, 0xF705, Qt::Key_F2},
    {99, 0xF706, Qt::Key_F3},
    {118, 0xF707, Qt::Key_F4},
    {96, 0xF708, Qt::Key_F5},
    {97, 0xF709, Qt::Key_F6},
    {98, 0xF70A, Qt::Key_F7},
    {100, 0xF70B, Qt::Key_F8},
    {101, 0xF70C, Qt::Key_F9},
    {109, 0xF70D, Qt::Key_F10},
    {103, 0xF70E, Qt::Key_F11},
    {111, 0xF70F, Qt::Key_F12},
    {105, 0xF710, Qt::Key_F13},
    {107, 0xF711, Qt::Key_F14},
    {113, 0xF712, Qt::Key_F15},
    {106, 0xF713, Qt::Key_F16},
    {64, 0xF714, Qt::Key_F17},
    {79, 0xF715, Qt::Key_F18},
    {80, 0xF716, Qt::Key_F19},
};

const SpecialKey *specialKey(quint16 keyCode)
{
    for (const SpecialKey &key : SpecialKeys) {
        if (key.keyCode == keyCode)
            return &key;
    }
    return nullptr;
}

// The key as Qt names it: a named key's Qt key, or the upper-cased character the key types with Command
// (Qt's keys for characters are their upper-case code points). 0 when the key types nothing.
int qtKeyOf(quint16 keyCode)
{
    if (const SpecialKey *special = specialKey(keyCode))
        return special->qtKey;
    char16_t buffer[1] = {0};
    if (KTKeyTranslator::currentTranslator().getUniCharsForVirtualKeyCode(qint16(keyCode), CommandFlag, buffer) == 0 || buffer[0] == 0)
        return 0;
    const QString upper = QString(QChar(buffer[0])).toUpper();
    return upper.size() == 1 ? upper.at(0).unicode() : buffer[0];
}

// The modifier names in the order and words of the application's menus (Qt's shortcut text).
QString modifierPrefix(platform::ModifierFlags flags)
{
    QString prefix;
    if (flags & platform::ModifierControl)
        prefix += u"Meta+"_s;
    if (flags & platform::ModifierCommand)
        prefix += u"Ctrl+"_s;
    if (flags & platform::ModifierOption)
        prefix += u"Alt+"_s;
    if (flags & platform::ModifierShift)
        prefix += u"Shift+"_s;
    return prefix;
}

std::shared_ptr<KTHotKeyCombo> unparsable(const QString &shortcut)
{
    qCWarning(lcKTUIKit, "%s", qUtf8Printable(u"Could not create keyboard shortcut with user-provided shortcut string: "_s + shortcut));
    return nullptr;
}

const bool s_registered = [] {
    KTCoder::registerClass(KTHotKeyCombo::CodingClassName, [](KTCoder &coder) -> KTCodingObject { return KTHotKeyCombo::fromCoder(coder); });
    KTCoder::registerClassName(KTHotKeyCombo::LegacyCodingClassName, KTHotKeyCombo::CodingClassName);
    return true;
}();

} // namespace

KTHotKeyCombo::KTHotKeyCombo(quint16 virtualKeyCode, quint32 carbonModifiers)
    : m_virtualKeyCode(virtualKeyCode)
    , m_modifiers(carbonModifiers)
{
    (void)s_registered;
}

std::shared_ptr<KTHotKeyCombo> KTHotKeyCombo::hotKeyCombo(quint16 virtualKeyCode, quint32 carbonModifiers)
{
    return std::make_shared<KTHotKeyCombo>(virtualKeyCode, carbonModifiers);
}

std::shared_ptr<KTHotKeyCombo> KTHotKeyCombo::hotKeyComboWithCocoaModifiers(quint16 virtualKeyCode, platform::ModifierFlags modifiers)
{
    return hotKeyCombo(virtualKeyCode, carbonModifiersForAppKitModifiers(modifiers));
}

std::shared_ptr<KTHotKeyCombo> KTHotKeyCombo::hotKeyComboWithKeyCharacter(const QString &keyCharacter, platform::ModifierFlags modifiers)
{
    if (keyCharacter.isEmpty())
        return nullptr;
    const quint16 keyCode = KTKeyTranslator::currentTranslator().virtualKeyCodeForCharacter(keyCharacter.at(0).unicode());
    return hotKeyComboWithCocoaModifiers(keyCode, modifiers);
}

std::shared_ptr<KTHotKeyCombo> KTHotKeyCombo::hotKeyComboWithNaturalLanguageShortcutString(const QString &shortcut)
{
    QString text = shortcut;
    QString keyDescription;
    if (text.contains(u"\\-"_s)) {
        text.remove(u"\\-"_s);
        keyDescription = u"-"_s;
    }
    platform::ModifierFlags flags = 0;
    const QStringList parts = text.split(u'-', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString word = part.toLower();
        if (word == u"cmd" || word == u"command")
            flags |= platform::ModifierCommand;
        else if (word == u"option" || word == u"opt")
            flags |= platform::ModifierOption;
        else if (word == u"shift")
            flags |= platform::ModifierShift;
        else if (word == u"control" || word == u"ctrl")
            flags |= platform::ModifierControl;
        else
            keyDescription = word;
    }
    if (keyDescription.isEmpty())
        return unparsable(text);
    const QString character = characterStringFromNaturalLanguageKeyDescription(keyDescription);
    // Only one character or a function key names a key: "space" or "f20" would otherwise become the key of
    // their first letter, and a character no key types the A key.
    if (character.size() != 1)
        return unparsable(text);
    const char16_t unit = character.at(0).unicode();
    const bool functionKey = unit >= 0xF704 && unit <= 0xF716;
    if (!functionKey && !KTKeyTranslator::currentTranslator().keyCodeForCharacter(unit))
        return unparsable(text);
    return hotKeyComboWithKeyCharacter(character, flags);
}

quint32 KTHotKeyCombo::carbonModifiersForAppKitModifiers(platform::ModifierFlags modifiers)
{
    return platform::carbonModifierFlags(modifiers);
}

QString KTHotKeyCombo::characterStringFromNaturalLanguageKeyDescription(const QString &description)
{
    const QString lower = description.toLower();
    if (lower.startsWith(u'f') && lower.size() > 1) {
        bool ok = false;
        const int n = lower.mid(1).toInt(&ok, 10);
        if (ok && n >= 1 && n <= 19)
            return QString(QChar(char16_t(platform::KeyCharacter::F1 + (n - 1))));
    }
    return description;
}

platform::ModifierFlags KTHotKeyCombo::cocoaModifiers() const
{
    return platform::modifierFlagsFromCarbon(m_modifiers);
}

quint8 KTHotKeyCombo::carbonMenuModifiers() const
{
    const platform::ModifierFlags flags = cocoaModifiers();
    quint8 menu = 0;
    if (flags & platform::ModifierShift)
        menu |= 1;
    if (flags & platform::ModifierOption)
        menu |= 2;
    if (flags & platform::ModifierControl)
        menu |= 4;
    if (!(flags & platform::ModifierCommand))
        menu |= 8;
    return menu;
}

QString KTHotKeyCombo::characters() const
{
    const QString prefix = modifierPrefix(cocoaModifiers());
    if (const SpecialKey *special = specialKey(m_virtualKeyCode))
        return prefix + QKeySequence(special->qtKey).toString(QKeySequence::NativeText);
    char16_t buffer[1] = {0};
    if (KTKeyTranslator::currentTranslator().getUniCharsForVirtualKeyCode(qint16(m_virtualKeyCode), CommandFlag, buffer) == 0)
        return prefix;
    return prefix + QString(QChar(buffer[0])).toUpper();
}

QString KTHotKeyCombo::stringForCocoaMenuShortcut() const
{
    if (const SpecialKey *special = specialKey(m_virtualKeyCode))
        return QString(QChar(special->menuKeyEquivalent));
    return keyCharacter().toLower();
}

QString KTHotKeyCombo::keyCharacter() const
{
    platform::checkMainThread("KTHotKeyCombo::keyCharacter");
    const std::optional<QString> typed = KTKeyTranslator::shared().stringForVirtualKeyCode(m_virtualKeyCode, CommandFlag);
    return typed ? typed->toLower() : QString();
}

KTHotKeyDescription KTHotKeyCombo::hotKeyDescription() const
{
    return {characters(), keyCharacter(), m_virtualKeyCode, m_modifiers};
}

QKeySequence KTHotKeyCombo::keySequence() const
{
    const int key = qtKeyOf(m_virtualKeyCode);
    if (!key)
        return QKeySequence();
    return QKeySequence(QKeyCombination(platform::qtModifiersFromFlags(cocoaModifiers()), Qt::Key(key)));
}

QStringList KTHotKeyCombo::allPossibleDisplayStrings()
{
    platform::checkMainThread("KTHotKeyCombo::allPossibleDisplayStrings");
    QStringList strings;
    strings.reserve(256);
    const quint32 allFour = carbonModifiersForAppKitModifiers(platform::KeyboardModifierMask);
    for (int keyCode = 0; keyCode < 256; ++keyCode)
        strings.append(KTHotKeyCombo(quint16(keyCode), allFour).characters());
    return strings;
}

void KTHotKeyCombo::encodeWithCoder(KTCoder &coder) const
{
    coder.encodeValue(m_virtualKeyCode);
    coder.encodeValue(m_modifiers);
}

std::shared_ptr<KTHotKeyCombo> KTHotKeyCombo::fromCoder(KTCoder &coder)
{
    const std::optional<quint32> keyCode = coder.decodeUInt32Value();
    const std::optional<quint32> modifiers = coder.decodeUInt32Value();
    if (!keyCode || !modifiers || *keyCode > 0xFFFF)
        return nullptr;
    return hotKeyCombo(quint16(*keyCode), *modifiers);
}
