#include "KeyboardLayout.h"

#include <Platform/UI/Keyboard/VirtualKeyCodes.h>

#include <xkbcommon/xkbcommon.h>

#include <QByteArray>

namespace platform
{

namespace
{

struct DeadKey
{
    xkb_keysym_t keysym;
    char16_t accent;
};

// The spacing form of each dead key's accent: what the key shows as its name.
constexpr DeadKey DeadKeys[] = {
    {XKB_KEY_dead_grave, u'`'},
    {XKB_KEY_dead_acute, u'\u00B4'},
    {XKB_KEY_dead_circumflex, u'^'},
    {XKB_KEY_dead_tilde, u'~'},
    {XKB_KEY_dead_macron, u'\u00AF'},
    {XKB_KEY_dead_breve, u'\u02D8'},
    {XKB_KEY_dead_abovedot, u'\u02D9'},
    {XKB_KEY_dead_diaeresis, u'\u00A8'},
    {XKB_KEY_dead_abovering, u'\u02DA'},
    {XKB_KEY_dead_doubleacute, u'\u02DD'},
    {XKB_KEY_dead_caron, u'\u02C7'},
    {XKB_KEY_dead_cedilla, u'\u00B8'},
    {XKB_KEY_dead_ogonek, u'\u02DB'},
};

// Keys whose control character differs from what XKB gives them: the keypad's Enter types 3, and the key
// in the keypad's Clear position (Num Lock on these keyboards) the Escape character, as Clear keys do.
char32_t controlCharacterOf(xkb_keysym_t keysym)
{
    switch (keysym) {
    case XKB_KEY_KP_Enter:
        return 3;
    case XKB_KEY_Num_Lock:
    case XKB_KEY_Clear:
        return 27;
    case XKB_KEY_ISO_Left_Tab:
        return 9;
    default:
        return 0;
    }
}

struct ContextDeleter
{
    void operator()(xkb_context *context) const { xkb_context_unref(context); }
};
using ContextPointer = std::unique_ptr<xkb_context, ContextDeleter>;

QByteArray nameOrEmpty(const QString &name)
{
    return name.toUtf8();
}

const char *orNull(const QByteArray &bytes)
{
    return bytes.isEmpty() ? nullptr : bytes.constData();
}

} // namespace

KeyboardLayout::KeyboardLayout(xkb_keymap *keymap, const InputSource &source)
    : m_keymap(keymap)
    , m_source(source)
{
    if (const xkb_mod_index_t shift = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT); shift != XKB_MOD_INVALID)
        m_shiftMask = 1u << shift;
    if (const xkb_mod_index_t numLock = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_NUM); numLock != XKB_MOD_INVALID)
        m_numLockMask = 1u << numLock;
    if (m_source.group >= xkb_keymap_num_layouts(keymap))
        m_source.group = 0;
}

KeyboardLayout::~KeyboardLayout()
{
    xkb_keymap_unref(m_keymap);
}

std::shared_ptr<const KeyboardLayout> KeyboardLayout::fromInputSource(const InputSource &source)
{
    const ContextPointer context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context)
        return nullptr;
    const QByteArray rules = nameOrEmpty(source.rules), model = nameOrEmpty(source.model), layout = nameOrEmpty(source.layout),
                     variant = nameOrEmpty(source.variant), options = nameOrEmpty(source.options);
    const xkb_rule_names names {orNull(rules), orNull(model), orNull(layout), orNull(variant), orNull(options)};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return nullptr;
    return std::shared_ptr<const KeyboardLayout>(new KeyboardLayout(keymap, source));
}

std::shared_ptr<const KeyboardLayout> KeyboardLayout::fromDefaults()
{
    const ContextPointer context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context)
        return nullptr;
    xkb_keymap *keymap = xkb_keymap_new_from_names(context.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return nullptr;
    InputSource source;
    source.rules = QString::fromUtf8(qgetenv("XKB_DEFAULT_RULES"));
    source.model = QString::fromUtf8(qgetenv("XKB_DEFAULT_MODEL"));
    source.layout = QString::fromUtf8(qgetenv("XKB_DEFAULT_LAYOUT"));
    source.variant = QString::fromUtf8(qgetenv("XKB_DEFAULT_VARIANT"));
    source.options = QString::fromUtf8(qgetenv("XKB_DEFAULT_OPTIONS"));
    return std::shared_ptr<const KeyboardLayout>(new KeyboardLayout(keymap, source));
}

std::shared_ptr<const KeyboardLayout> KeyboardLayout::fromKeymap(xkb_keymap *keymap, const InputSource &source)
{
    if (!keymap)
        return nullptr;
    return std::shared_ptr<const KeyboardLayout>(new KeyboardLayout(xkb_keymap_ref(keymap), source));
}

std::optional<QString> KeyboardLayout::translate(quint16 virtualKeyCode, bool shift) const
{
    const std::optional<quint32> keycode = xkbKeyCodeForVirtualKeyCode(virtualKeyCode);
    if (!keycode || *keycode < xkb_keymap_min_keycode(m_keymap) || *keycode > xkb_keymap_max_keycode(m_keymap)
        || xkb_keymap_num_layouts_for_key(m_keymap, *keycode) == 0)
        return std::nullopt;
    // A fresh state per translation: nothing a dead key did carries over, and the layout stays shareable.
    xkb_state *state = xkb_state_new(m_keymap);
    if (!state)
        return std::nullopt;
    xkb_state_update_mask(state, shift ? m_shiftMask : 0, 0, m_numLockMask, 0, 0, m_source.group);
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state, *keycode);
    xkb_state_unref(state);

    if (keysym == XKB_KEY_NoSymbol)
        return QString();
    for (const DeadKey &dead : DeadKeys) {
        if (dead.keysym == keysym)
            return QString(QChar(dead.accent));
    }
    char32_t character = controlCharacterOf(keysym);
    if (!character)
        character = xkb_keysym_to_utf32(keysym);
    if (!character)
        return QString();
    return QString::fromUcs4(&character, 1);
}

} // namespace platform
